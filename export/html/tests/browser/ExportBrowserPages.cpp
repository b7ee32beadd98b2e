// Writes the pages the browser test opens: the browser fixture paper in every
// HTML theme, and two hostile manuscripts (markup, and math) in the standard
// and one article theme.
// Usage: export_html_browser_pages <fixtures folder> <output folder>

#include "export/html/HTMLArticlePage.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>

#include <cmath>
#include <cstdio>

using namespace lumivarka;
using namespace Qt::StringLiterals;

namespace {

// Returns no value when the file cannot be opened, which keeps that case apart from an empty file,
// whose text is an empty string.
std::optional<QString> readText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return QString::fromUtf8(file.readAll());
}

bool writeText(const QString& path, const QString& text)
{
    QFile file(path);
    // Truncating removes the tail of a longer page from an earlier run. Empty text writes zero
    // bytes and still counts as success, since only a negative result is an error. The flush makes
    // a failure of the buffered write visible here, before the destructor closes the file.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text.toUtf8()) >= 0 && file.flush();
}

// A chart-like PNG large enough to see in a screenshot.
QByteArray growthPNG()
{
    QImage image(480, 240, QImage::Format_RGB32);
    // A new QImage holds undefined pixels, so the background must be filled before anything is
    // drawn.
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::darkGray, 2));
    painter.drawLine(40, 210, 460, 210);
    painter.drawLine(40, 210, 40, 20);
    QPainterPath curve(QPointF(40, 205));
    // Draws a logistic curve, with t running from 0 to 12 over 420 pixels. At x = 0 the height is
    // 180 / 20 = 9, so y is 201; at x = 420 the height is almost 180 and y is about 30, just below
    // the top of the axis. The value is subtracted because y grows downwards.
    for (int x = 0; x <= 420; x += 10) {
        const double t = x / 420.0 * 12;
        curve.lineTo(40 + x, 210 - 180 / (1 + 19 * std::exp(-0.8 * t)));
    }
    painter.setPen(QPen(QColor(0x2a, 0x6f, 0xdb), 4));
    painter.drawPath(curve);
    // Ends painting before the image is encoded, so that the saved data holds the finished
    // drawing.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A one-page PDF bar chart: the export shows it as an image browsers display.
QByteArray chartPDF()
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // The page has no margins and 72 units to the inch, so one unit is one point and the 320 by
    // 160 rectangle below covers it exactly. These settings belong before the painter starts on
    // the first page.
    writer.setPageSize(QPageSize(QSizeF(320, 160), QPageSize::Point));
    writer.setPageMargins(QMarginsF());
    writer.setResolution(72);
    QPainter painter(&writer);
    painter.fillRect(QRectF(0, 0, 320, 160), Qt::white);
    // Both bars stand on the same base line at y = 150: 40 + 110 and 80 + 70.
    painter.fillRect(QRectF(40, 40, 80, 110), QColor(0xd9, 0x7b, 0x29));
    painter.fillRect(QRectF(180, 80, 80, 70), QColor(0x2a, 0x9d, 0x8f));
    // Ending the painter completes the PDF. Without it, the returned bytes would lack the closing
    // parts of the document.
    painter.end();
    return bytes;
}

Reference reference(const QString& key, const QString& author, qint64 year, const QString& title)
{
    Reference entry;
    entry.key = key;
    entry.author = author;
    entry.year = year;
    entry.title = title;
    return entry;
}

PaperSettings paperSettings()
{
    PaperSettings settings;
    settings.titlePage.title = u"Growth of cultures in two media"_s;
    AuthorEntry first;
    first.name = u"Ann Lee"_s;
    first.affiliation = u"Institute of Microbiology, Uni A"_s;
    first.orcid = u"0000-0002-1825-0097"_s;
    first.isCorresponding = true;
    AuthorEntry second;
    second.name = u"Karl Müller"_s;
    second.affiliation = u"Lab B & Partners"_s;
    // The ampersand here and the umlaut in the name above put escaping and UTF-8 output to the
    // test in an ordinary paper.
    settings.titlePage.structuredAuthors = {first, second};
    settings.titlePage.customFields = {
        MetadataField{QUuid(), u"Keywords"_s, u"growth; media; cultures"_s},
        MetadataField{QUuid(), u"DOI"_s, u"10.1000/xyz123"_s},
    };
    settings.references = {
        reference(u"smith2020"_s, u"Smith, Ann"_s, 2020, u"Growth in broth"_s),
        reference(u"doe2021"_s, u"Doe, Jane and Roe, Richard"_s, 2021, u"Counting colonies"_s),
        reference(u"mueller2019"_s, u"Müller, Karl"_s, 2019, u"Wachstum"_s),
    };
    // Results are entered in the cache directly, under a key made of the language, a line break
    // and the expression. The separator must stay as it is for a lookup to find them.
    settings.computeCache.values.insert(u"python\ndoubling"_s, u"3.5"_s);
    settings.computeCache.values.insert(u"r\nn"_s, u"96"_s);
    settings.includeTableOfContents = true;
    return settings;
}

} // namespace

// Returns 2 for wrong usage, 1 when a folder, fixture or page fails, and 0 once all pages are
// written.
int main(int argc, char** argv)
{
    // Must come before the argument check, because Qt removes its own options from argc and argv,
    // and before any painting.
    QGuiApplication application(argc, argv);
    if (argc != 3) {
        std::fputs("usage: export_html_browser_pages <fixtures folder> <output folder>\n", stderr);
        return 2;
    }
    const QDir fixtures(QString::fromLocal8Bit(argv[1]));
    const QDir output(QString::fromLocal8Bit(argv[2]));
    // Creates missing parent folders too, and succeeds when the folder already exists.
    if (!QDir().mkpath(output.path())) {
        std::fputs("cannot create the output folder\n", stderr);
        return 1;
    }
    // All three fixtures are read before the first page is written, so an unreadable one leaves no
    // partial set behind.
    const std::optional<QString> paper = readText(fixtures.filePath(u"browser-paper.md"_s));
    const std::optional<QString> hostile = readText(fixtures.filePath(u"hostile-paper.md"_s));
    const std::optional<QString> hostileMath = readText(fixtures.filePath(u"hostile-math-paper.md"_s));
    if (!paper || !hostile || !hostileMath) {
        std::fputs("cannot read the fixtures\n", stderr);
        return 1;
    }
    // A fixed day keeps the export from depending on the date of the run.
    const Date day = Date::fromDateTime(QDateTime(QDate(2026, 3, 1), QTime(12, 0)));
    const HTMLExporter::Media media{{u"growth.png"_s, growthPNG()}, {u"chart.pdf"_s, chartPDF()}};

    PaperSettings settings = paperSettings();
    // Only the theme changes between rounds; text, settings and images are shared, so differences
    // between these pages come from the theme. Its raw value also names the file.
    for (const HTMLExportTheme theme : {HTMLExportTheme::standard, HTMLExportTheme::paper, HTMLExportTheme::feature,
             HTMLExportTheme::margin, HTMLExportTheme::journal}) {
        settings.htmlTheme = theme;
        const QString page = HTMLExporter::exportPage(*paper, settings, media, {}, {}, day);
        if (!writeText(output.filePath(rawValue(theme) + u".html"_s), page))
            return 1;
    }

    PaperSettings hostileSettings;
    // If this title reached the page unescaped, it would close the title element and start a
    // script.
    hostileSettings.titlePage.title = u"</title><script>alert(10)</script>"_s;
    for (const HTMLExportTheme theme : {HTMLExportTheme::standard, HTMLExportTheme::paper}) {
        hostileSettings.htmlTheme = theme;
        const QString page = HTMLExporter::exportPage(*hostile, hostileSettings, {}, {}, {}, day);
        // The prefixes keep these files apart from the ordinary pages, which use the same two
        // theme names.
        if (!writeText(output.filePath(u"hostile-"_s + rawValue(theme) + u".html"_s), page))
            return 1;
        const QString mathPage = HTMLExporter::exportPage(*hostileMath, hostileSettings, {}, {}, {}, day);
        if (!writeText(output.filePath(u"hostile-math-"_s + rawValue(theme) + u".html"_s), mathPage))
            return 1;
    }
    return 0;
}
