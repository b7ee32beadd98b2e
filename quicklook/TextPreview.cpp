/*
 * Turns a paper's manuscript into one HTML page in a single pass over its lines. The first bytes
 * are read and decoded, comments are removed from the whole text, and a loop sorts the lines into
 * the paragraph or preformatted block being gathered, which is written out when a line of another
 * kind arrives. Text is escaped as it enters the markup, so the body passed on is finished HTML.
 * An unreadable title merely leaves out the heading; an unreadable manuscript is an error.
 */
#include "quicklook/TextPreview.h"

#include "quicklook/PackageFiles.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace lumivarka::quicklook {

namespace {

// Spaces and tabs only: other white space is text here.
QStringView trimmedLine(QStringView line)
{
    qsizetype start = 0;
    qsizetype end = line.size();
    while (start < end && (line[start] == u' ' || line[start] == u'\t'))
        ++start;
    while (end > start && (line[end - 1] == u' ' || line[end - 1] == u'\t'))
        --end;
    return line.sliced(start, end - start);
}

// Gathers the open block as raw lines and escapes them on output. An unset preformatted block
// differs from an empty one: a fence with nothing in it still gives an empty block, while emitting
// an unset one does nothing.
class BodyWriter {
public:
    void paragraphLine(QStringView line) { m_paragraph.append(line.toString()); }

    void preformattedLine(QStringView line)
    {
        if (!m_preformatted)
            m_preformatted = QStringList();
        m_preformatted->append(line.toString());
    }

    void startPreformatted() { m_preformatted = QStringList(); }
    bool hasPreformatted() const { return m_preformatted.has_value(); }

    void emitParagraph()
    {
        if (m_paragraph.isEmpty())
            return;
        m_out += u"<p>"_s + escapeHTML(m_paragraph.join(u' ')) + u"</p>\n"_s;
        m_paragraph.clear();
    }

    void emitPreformatted()
    {
        if (!m_preformatted)
            return;
        m_out += u"<pre>"_s + escapeHTML(m_preformatted->join(u'\n')) + u"</pre>\n"_s;
        m_preformatted.reset();
    }

    void emitHeading(const PreviewHeading& heading)
    {
        const QString level = QString::number(heading.level);
        m_out += u"<h"_s + level + u'>' + escapeHTML(heading.text) + u"</h"_s + level + u">\n"_s;
    }

    // Lines not yet emitted are not included, so both emit calls come first.
    QString take() { return std::move(m_out); }

private:
    QString m_out;
    QStringList m_paragraph;
    std::optional<QStringList> m_preformatted;
};

const QString noteLine = u"<p class=\"note\">Text preview \u2014 open the paper in Lumivarka for its layout.</p>\n"_s;

} // namespace

// Goes over the input once, so the ampersand of an inserted entity is not escaped again.
QString escapeHTML(QStringView text)
{
    QString escaped;
    escaped.reserve(text.size() + text.size() / 8);
    for (const QChar c : text) {
        if (c == u'&')
            escaped += u"&amp;"_s;
        else if (c == u'<')
            escaped += u"&lt;"_s;
        else if (c == u'>')
            escaped += u"&gt;"_s;
        else
            escaped += c;
    }
    return escaped;
}

// One to six marks must be followed by a space and some text: "### Data" gives level min(3, 3) + 1
// = 4, whereas "#tag" and a run of seven marks are no headings.
std::optional<PreviewHeading> previewHeading(QStringView trimmed)
{
    qsizetype marks = 0;
    while (marks < trimmed.size() && trimmed[marks] == u'#')
        ++marks;
    if (marks < 1 || marks > 6)
        return std::nullopt;
    const QStringView rest = trimmed.sliced(marks);
    if (rest.isEmpty() || rest.front() != u' ')
        return std::nullopt;
    const QStringView text = trimmedLine(rest);
    return PreviewHeading{int(std::min<qsizetype>(marks, 3) + 1), text.toString()};
}

QString markdownPreviewHTML(const QString& text)
{
    BodyWriter body;
    bool inFence = false;
    const QStringList lines = text.split(u'\n');
    for (const QString& line : lines) {
        const QStringView trimmed = trimmedLine(line);
        // Tested first, so inside a fence a pipe or a heading mark stays text. Whatever follows
        // the marker, such as a language name, is dropped.
        if (trimmed.startsWith(u"```"_s) || trimmed.startsWith(u"~~~"_s)) {
            if (inFence) {
                body.emitPreformatted();
                inFence = false;
            } else {
                body.emitParagraph();
                // Table rows just above would otherwise be lost when the fence starts its own
                // list.
                body.emitPreformatted();
                body.startPreformatted();
                inFence = true;
            }
            continue;
        }
        if (inFence) {
            // The untrimmed line, which keeps the indentation of code.
            body.preformattedLine(line);
            continue;
        }
        if (trimmed.startsWith(u'|')) {
            body.emitParagraph();
            body.preformattedLine(trimmed);
            continue;
        }
        // A line that is no table row ends the table. An image line is then dropped without ending
        // a paragraph, so the text lines around it join into one.
        body.emitPreformatted();
        if (trimmed.isEmpty()) {
            body.emitParagraph();
        } else if (const std::optional<PreviewHeading> heading = previewHeading(trimmed)) {
            body.emitParagraph();
            body.emitHeading(*heading);
        } else if (!trimmed.startsWith(u"!["_s)) {
            body.paragraphLine(trimmed);
        }
    }
    // Closes a fence or table still open at the end. At most one of the two blocks holds lines
    // here, so the order of these calls does not matter.
    body.emitPreformatted();
    body.emitParagraph();
    return body.take();
}

// Escapes the title but inserts the body as it is, so the body must already be escaped.
QString previewPage(const QString& title, const QString& body)
{
    return u"<!doctype html>\n<html><head><meta charset=\"utf-8\"><title>"_s + escapeHTML(title)
        + u"</title>\n<style>\n"_s
          u":root { color-scheme: light dark; }\n"
          u"body { font: 15px/1.55 -apple-system, \"Helvetica Neue\", sans-serif; max-width: 680px;\n"
          u"       margin: 40px auto; padding: 0 28px; background: Canvas; color: CanvasText; }\n"
          u"h1 { font-size: 26px; line-height: 1.25; margin: 0 0 24px; }\n"
          u"h2 { font-size: 20px; margin: 28px 0 8px; }\n"
          u"h3, h4 { font-size: 16px; margin: 22px 0 6px; }\n"
          u"p { margin: 0 0 12px; }\n"
          u"pre { font: 12px/1.45 ui-monospace, Menlo, monospace; padding: 10px 12px; border-radius: 6px;\n"
          u"      background: color-mix(in srgb, CanvasText 6%, Canvas); overflow-x: auto; }\n"
          u".note { font-size: 12px; color: GrayText; margin-bottom: 28px; }\n"
          u"</style></head>\n<body>\n"
        + body + u"</body></html>"_s;
}

QString previewTitle(const QString& packagePath)
{
    const std::optional<QByteArray> bytes = readPackageMember(packagePath, packageMembers::settings, settingsReadLimit);
    return bytes ? previewTitleFromSettings(*bytes) : QString();
}

QString previewTitleFromSettings(const QByteArray& settings)
{
    // Bytes that do not parse give a null document, which is no object and so ends in an empty
    // title.
    const QJsonDocument document = QJsonDocument::fromJson(settings);
    if (!document.isObject())
        return {};
    const QJsonValue titlePage = document.object().value(u"titlePage"_s);
    if (!titlePage.isObject())
        return {};
    const QJsonValue title = titlePage.toObject().value(u"title"_s);
    if (!title.isString())
        return {};
    return title.toString().trimmed();
}

std::expected<QByteArray, QString> textPreviewData(const QString& packagePath)
{
    QFile manuscript;
    if (auto opened = openPackageMember(manuscript, packagePath, packageMembers::manuscript); !opened)
        return std::unexpected(opened.error());
    const QByteArray bytes = manuscript.read(textPreviewReadLimit);
    // An empty manuscript and a failed read can both give no bytes; the error state tells them
    // apart.
    if (manuscript.error() != QFileDevice::NoError)
        return std::unexpected(manuscript.errorString());
    manuscript.close();
    return textPreviewPage(bytes, previewTitle(packagePath));
}

QByteArray textPreviewPage(const QByteArray& manuscript, const QString& title)
{
    // Invalid or cut sequences become U+FFFD; nothing says the text was cut.
    QString text = QString::fromUtf8(manuscript);

    QString body = noteLine;
    if (!title.isEmpty())
        body += u"<h1>"_s + escapeHTML(title) + u"</h1>\n"_s;
    // Removed before the text is split, as a comment may span lines. The match stops at the first
    // end mark, so text between two comments stays; a comment without an end mark stays too and
    // shows escaped.
    static const QRegularExpression comments(u"<!--[\\s\\S]*?-->"_s);
    text.remove(comments);
    body += markdownPreviewHTML(text);
    return previewPage(title, body).toUtf8();
}

} // namespace lumivarka::quicklook
