// Hostile papers through every format: nothing the text, the settings or a
// media file name hold may become a script, an event handler, a script link or
// a style over the page, and a media file whose name no folder can hold is
// left out of every format alike, the rest exported.

#include "ExportTexts.h"

#include "export/quarto/QuartoProject.h"
#include "manuscript/ExportSafety.h"
#include "manuscript/ExportValidator.h"
#include "platform/MarkupEscaping.h"
#include "testing/ImageTesting.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace lumivarka::exporttest {
namespace {

QString htmlPage(const ExportInputs& inputs, HTMLExportTheme theme)
{
    ExportInputs themed = inputs;
    themed.settings.htmlTheme = theme;
    return QString::fromUtf8(HTMLExporter::exportHTML(themed).value().data);
}

// The contents of the formula elements, the only text the page's math
// engine reads.
QStringList formulaElements(const QString& page)
{
    QStringList formulas;
    static const QRegularExpression element(
        u"<(span|div) class=\"lumivarka-math\">(.*?)</\\1>"_s, QRegularExpression::DotMatchesEverythingOption);
    for (const QRegularExpressionMatch& match : element.globalMatch(page))
        formulas.append(match.captured(2));
    return formulas;
}

// The engine's configuration: it reads nothing but the formula elements.
void expectMathOnlyInFormulaElements(const QString& page)
{
    if (!page.contains(u"window.MathJax = "_s))
        return;
    EXPECT_TRUE(page.contains(u"elements: ['.lumivarka-math']"_s));
}

const HTMLExportTheme themes[] = {HTMLExportTheme::standard, HTMLExportTheme::paper, HTMLExportTheme::journal,
    HTMLExportTheme::feature, HTMLExportTheme::margin};

TEST(ExportSafety, NoPageCarriesAScriptLinkOrStyleFromTheText)
{
    const struct {
        const char* name;
        QString manuscript;
        QString kept; // what the page still shows of it
    } cases[] = {
        {"a link in math", u"Area $\\href{javascript:alert(1)}{x^2}$ here.\n"_s, u"x^2"_s},
        {"a required extension and a style", u"See $\\require{html}\\style{position:fixed;top:0}{x}$.\n"_s,
            u"position:fixed"_s},
        {"a class", u"See $\\class{overlay}{x}$.\n"_s, u"overlay"_s},
        {"an id", u"See $\\cssId{main}{x}$.\n"_s, u"main"_s},
        {"data attributes", u"See $\\data{a=1}{x}$.\n"_s, u"a=1"_s},
        {"a token with attributes", u"See $\\mmlToken{mi}[href=\"javascript:alert(1)\"]{x}$.\n"_s, u"mmlToken"_s},
        {"a box with a style", u"See $\\bbox[position:fixed;inset:0]{x}$.\n"_s, u"bbox"_s},
        {"display math", u"```math\n\\href{javascript:alert(1)}{E=mc^2}\n```\n"_s, u"E=mc^2"_s},
        {"text that looks like math", u"Not math: \\\\(\\href{javascript:alert(1)}{x}\\\\) and \\\\[y\\\\].\n"_s,
            u"Not math"_s},
        {"an environment in text", u"\\begin{array}\\href{javascript:alert(1)}{x}\\end{array}\n"_s, u"array"_s},
        {"a script link", u"[Click](javascript:alert(1)) here.\n"_s, u"Click"_s},
        {"a script picture", u"An ![icon](javascript:alert(1)) inline.\n"_s, u"icon"_s},
        {"a figure outside the page", u"![Secret](../../etc/passwd)\n"_s, u"Secret"_s},
        {"raw script and handler", u"<script>alert(1)</script> <img src=x onerror=alert(1)>\n"_s, u"alert(1)"_s},
    };
    for (const auto& c : cases) {
        const ExportInputs inputs{.manuscript = c.manuscript, .settings = PaperSettings{}};
        for (const HTMLExportTheme theme : themes) {
            const QString page = htmlPage(inputs, theme);
            const std::string label = std::string(c.name) + " in theme " + std::to_string(int(theme));
            // Text may show the words; no attribute may hold them.
            static const QRegularExpression scriptAttribute(
                u"=\\s*[\"']?\\s*javascript:"_s, QRegularExpression::CaseInsensitiveOption);
            EXPECT_FALSE(scriptAttribute.match(page).hasMatch()) << label << "\n" << page.toStdString();
            EXPECT_FALSE(page.contains(u"etc/passwd"_s)) << label;
            EXPECT_FALSE(page.contains(u"<script>alert"_s)) << label;
            EXPECT_FALSE(QRegularExpression(u"<[a-z]+[^>]*\\sonerror="_s).match(page).hasMatch()) << label;
            for (const QString& formula : formulaElements(page))
                EXPECT_FALSE(exportSafety::unsafeMathCommand(formula)) << label << ": " << formula.toStdString();
            expectMathOnlyInFormulaElements(page);
            EXPECT_TRUE(page.contains(escapeHTML(c.kept))) << label << "\n" << page.toStdString();
        }
    }

    // Harmless math is still typeset, drawn into the page with no script.
    const QString page = htmlPage({.manuscript = u"Area $\\boxed{x^2}$ and $\\frac{1}{2}$.\n"_s}, themes[0]);
    const QStringList formulas = formulaElements(page);
    ASSERT_EQ(formulas.size(), 2) << page.toStdString();
    EXPECT_TRUE(formulas[0].contains(u"aria-label=\"\\boxed{x^2}\""_s)) << formulas[0].toStdString();
    EXPECT_TRUE(formulas[1].contains(u"aria-label=\"\\frac{1}{2}\""_s)) << formulas[1].toStdString();
    EXPECT_FALSE(page.contains(u"<script"_s));
}

TEST(ExportSafety, RefusedMathIsNamedInTheWarnings)
{
    const QList<ExportWarning> one
        = ExportValidator::refusedMathWarnings(u"Area $\\href{javascript:alert(1)}{x^2}$ and $y$.\n"_s);
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(one.first().id, u"math-refused"_s);
    EXPECT_TRUE(one.first().message.contains(u"“\\href”"_s)) << one.first().message.toStdString();

    const QList<ExportWarning> two = ExportValidator::refusedMathWarnings(
        u"> ```math\n> \\style{color:red}{x}\n> ```\n\nThen $\\class{a}{b}$.\n"_s);
    ASSERT_EQ(two.size(), 1);
    EXPECT_TRUE(two.first().message.startsWith(u"2 formulas"_s)) << two.first().message.toStdString();

    EXPECT_TRUE(ExportValidator::refusedMathWarnings(
        u"$\\frac{a}{b}$, `$\\href{x}{y}$` in code, and\n\n```latex\n\\href{a}{b}\n```\n"_s)
                    .isEmpty());
}

PaperSettings hostileSettings(const QString& logo)
{
    PaperSettings settings;
    settings.titlePage.title = u"<script>alert(1)</script> *Bold* [x](javascript:alert(2))"_s;
    MetadataField subtitle;
    subtitle.label = u"Subtitle"_s;
    subtitle.value = u"<img src=x onerror=alert(3)> $y$"_s;
    MetadataField logoField;
    logoField.label = u"Logo"_s;
    logoField.value = logo;
    settings.titlePage.customFields = {subtitle, logoField};
    return settings;
}

TEST(ExportSafety, SettingsTextIsTextInEveryFormat)
{
    const QMap<QString, QByteArray> media{{u"logo.png"_s, testing::pngBytes(QSize(8, 8), Qt::red)}};
    for (const QString& logo : {u"javascript:alert(4)"_s, u"../../etc/passwd"_s, u"/etc/passwd"_s,
             u"media/logo.png) <script>alert(5)</script>"_s}) {
        const ExportInputs inputs{.manuscript = u"Body.\n"_s, .settings = hostileSettings(logo), .media = media};
        const QString markdown
            = QString::fromUtf8(DocumentExporter::exportMarkdown(inputs).value().folderFiles.value(u"Paper.md"_s));
        const ExportPayload quarto = QuartoSource::exportQuarto(inputs).value();
        const QString qmd = QString::fromUtf8(quarto.folderFiles.value(u"paper.qmd"_s));
        // A tag or a link that no backslash turns into text.
        static const QRegularExpression rawTag(u"(?<!\\\\)<(script|img)"_s);
        static const QRegularExpression scriptLink(u"(?<!\\\\)\\]\\(<?javascript:"_s);
        for (const QString& written : {markdown, qmd}) {
            EXPECT_FALSE(rawTag.match(written).hasMatch()) << logo.toStdString() << "\n" << written.toStdString();
            EXPECT_FALSE(scriptLink.match(written).hasMatch()) << logo.toStdString() << "\n" << written.toStdString();
            for (const QString& raw : {u"![]("_s, u"alert(4)"_s, u"etc/passwd"_s, u"alert(5)"_s})
                EXPECT_FALSE(written.contains(raw)) << logo.toStdString() << ": " << raw.toStdString() << "\n"
                                                    << written.toStdString();
        }
        EXPECT_TRUE(markdown.contains(u"# \\<script>alert(1)\\</script> \\*Bold\\* \\[x\\](javascript:alert(2))"_s))
            << markdown.toStdString();
        EXPECT_TRUE(qmd.contains(u"title: \""_s)) << qmd.toStdString();
    }

    // A logo in the package still leads both files.
    const ExportInputs inputs{
        .manuscript = u"Body.\n"_s, .settings = hostileSettings(u"media/logo.png"_s), .media = media};
    const QString markdown
        = QString::fromUtf8(DocumentExporter::exportMarkdown(inputs).value().folderFiles.value(u"Paper.md"_s));
    EXPECT_TRUE(markdown.startsWith(u"![](media/logo.png)\n\n"_s)) << markdown.toStdString();
    const QString qmd = QString::fromUtf8(QuartoSource::exportQuarto(inputs).value().folderFiles.value(u"paper.qmd"_s));
    EXPECT_TRUE(qmd.contains(u"![](media/logo.png)\n\n"_s)) << qmd.toStdString();

    // The escaped lines read back as the settings' own text in the formats that
    // render the prepared Markdown.
    const std::optional<Texts> texts = exportTexts(u"Body.\n"_s, hostileSettings({}));
    if (!texts)
        GTEST_SKIP() << "python3 with html5lib and python-docx, unzip or pdftotext is missing";
    for (const auto& [format, text] : texts->rendered().asKeyValueRange()) {
        EXPECT_TRUE(text.contains(u"<script>alert(1)</script> *Bold* [x](javascript:alert(2))"_s))
            << format.toStdString() << "\n"
            << text.toStdString();
        EXPECT_TRUE(text.contains(u"<img src=x onerror=alert(3)> $y$"_s)) << format.toStdString();
    }
}

MetadataField field(const QString& label, const QString& value)
{
    MetadataField result;
    result.label = label;
    result.value = value;
    return result;
}

// A title page whose every text is `hostile`: the authors' names,
// affiliations, e-mails and ORCID iDs, an investigator's name and address,
// the article type, the keywords, a sponsor, a field of the writer's own
// (label and value), and the older one-line author and affiliation.
PaperSettings hostileTitlePage(const QString& hostile, bool studyProtocol)
{
    PaperSettings settings;
    settings.titlePage.title = u"Plain title"_s;
    AuthorEntry lead;
    lead.name = hostile;
    lead.affiliation = hostile;
    lead.orcid = hostile;
    lead.isCorresponding = true;
    lead.fields = {field(u"Email"_s, hostile)};
    AuthorEntry second;
    second.name = u"Second "_s + hostile;
    AuthorEntry investigator;
    investigator.role = ContributorRole::investigator;
    investigator.name = hostile;
    investigator.affiliation = hostile;
    investigator.fields = {field(u"Department"_s, hostile), field(u"Email"_s, hostile)};
    settings.titlePage.structuredAuthors = {lead, second, investigator};
    settings.titlePage.customFields = {field(u"Article type"_s, studyProtocol ? u"Protocol "_s + hostile : hostile),
        field(u"Keywords"_s, hostile + u", second"_s), field(u"Sponsor"_s, hostile + u"\n"_s + hostile),
        field(hostile, hostile)};
    return settings;
}

// The older form: a title page without structured authors.
PaperSettings hostileOneLineAuthors(const QString& hostile)
{
    PaperSettings settings;
    settings.titlePage.title = u"Plain title"_s;
    settings.titlePage.authors = hostile;
    settings.titlePage.affiliation = hostile;
    return settings;
}

// Whether python3 reads YAML here.
bool readsYAML()
{
    static const bool reads = output(u"/usr/bin/python3"_s, {u"-c"_s, u"import yaml"_s}).has_value();
    return reads;
}

// The front matter of a Quarto manuscript as a YAML reader reads it; nothing
// when it does not read.
std::optional<QJsonObject> quartoFrontMatter(const QString& qmd)
{
    const qsizetype end = qmd.indexOf(u"\n---\n"_s, 4);
    if (!qmd.startsWith(u"---\n"_s) || end < 0)
        return std::nullopt;
    const std::optional<QByteArray> json = output(u"/usr/bin/python3"_s,
        {u"-c"_s, u"import sys, json, yaml; print(json.dumps(yaml.safe_load(sys.stdin.read())))"_s},
        qmd.sliced(4, end - 4).toUtf8());
    if (!json)
        return std::nullopt;
    return QJsonDocument::fromJson(*json).object();
}

// Authors, affiliations, metadata and contributors are settings text too: in
// the Markdown and Quarto files nothing of them is a tag, a link, a line of
// block syntax or a break in the front matter, and the formats that render
// the Markdown show them as typed.
TEST(ExportSafety, AuthorAndMetadataLinesAreTextInEveryFormat)
{
    const QString hostiles[] = {
        u"<script>alert(1)</script>"_s,
        u"[Click](javascript:alert(2))"_s,
        u"<img src=x onerror=alert(3)>"_s,
        u"Ann \"Quoted\": a: b\nnext: line # not a comment"_s,
        u"# Heading"_s,
        u"- item"_s,
        u"1. item"_s,
        u"> quote"_s,
        u"==="_s,
        u"~~~ fence"_s,
        u"    ```fence"_s,
    };
    // A tag or a link that no backslash turns into text, and block syntax
    // at the start of a line that the export did not write itself.
    static const QRegularExpression rawTag(u"(?<!\\\\)<(script|img)"_s);
    static const QRegularExpression scriptLink(u"(?<!\\\\)\\]\\(<?javascript:"_s);
    static const QRegularExpression blockSyntax(
        u"^ {0,3}(# Heading|- item|1\\. item|> quote|={3}|~{3} fence|`{3}fence)"_s,
        QRegularExpression::MultilineOption);
    for (const QString& hostile : hostiles) {
        for (const PaperSettings& settings :
            {hostileTitlePage(hostile, false), hostileTitlePage(hostile, true), hostileOneLineAuthors(hostile)}) {
            const ExportInputs inputs{.manuscript = u"Body.\n"_s, .settings = settings};
            const QString markdown = QString::fromUtf8(DocumentExporter::exportMarkdown(inputs).value().data);
            const ExportPayload quarto = QuartoSource::exportQuarto(inputs).value();
            const QString qmd = QString::fromUtf8(quarto.folderFiles.value(u"paper.qmd"_s));
            const QString readme = QString::fromUtf8(quarto.folderFiles.value(u"README.md"_s));
            for (const QString& written : {markdown, qmd, readme}) {
                const std::string label = hostile.toStdString() + "\n" + written.toStdString();
                EXPECT_FALSE(rawTag.match(written).hasMatch()) << label;
                EXPECT_FALSE(scriptLink.match(written).hasMatch()) << label;
                EXPECT_FALSE(blockSyntax.match(written).hasMatch()) << label;
            }

            if (!readsYAML())
                continue;
            const std::optional<QJsonObject> front = quartoFrontMatter(qmd);
            ASSERT_TRUE(front) << qmd.toStdString();
            EXPECT_EQ(front->value(u"title"_s).toString(), u"Plain title"_s);
            const QJsonArray authors = front->value(u"author"_s).toArray();
            ASSERT_EQ(authors.size(), settings.titlePage.structuredAuthors.isEmpty() ? 0 : 2) << qmd.toStdString();
            for (const QJsonValue& author : authors) {
                for (const QString& key : author.toObject().keys()) {
                    const QString value = author.toObject().value(key).toVariant().toString();
                    EXPECT_FALSE(rawTag.match(value).hasMatch()) << key.toStdString() << ": " << value.toStdString();
                    EXPECT_FALSE(scriptLink.match(value).hasMatch()) << key.toStdString();
                }
            }
            EXPECT_TRUE(front->value(u"crossref"_s).isObject()) << qmd.toStdString();
        }
    }

    // Read back, the escaped lines are the text as typed.
    const QString hostile = u"<script>alert(1)</script> [x](javascript:alert(2)) *a* 1. b"_s;
    const std::optional<Texts> texts = exportTexts(u"Body.\n"_s, hostileTitlePage(hostile, false));
    if (!texts)
        GTEST_SKIP() << "python3 with html5lib and python-docx, unzip or pdftotext is missing";
    // Without spaces: a page may break a line at the "/" of "</script>".
    const auto unspaced = [](QString text) { return text.remove(u' '); };
    for (const auto& [format, text] : texts->rendered().asKeyValueRange()) {
        EXPECT_TRUE(unspaced(text).contains(unspaced(u"Second "_s + hostile))) << format.toStdString() << "\n"
                                                                               << text.toStdString();
        EXPECT_FALSE(text.contains(u"\\<"_s)) << format.toStdString();
    }
}

// A backslash is a legal character of a file name on Linux, but no export
// folder can hold it and a page could not tell it from a path separator.
TEST(ExportSafety, MediaNamesNoFolderCanHoldAreLeftOutOfEveryFormatAlike)
{
    const QByteArray png = testing::pngBytes(QSize(40, 20), Qt::darkGreen);
    const QString manuscript = u"Before.\n\n![Kept](media/kept.png)\n\n![Odd](media/odd\\name.png)\n\nAfter.\n"_s;
    const QMap<QString, QByteArray> clean{{u"kept.png"_s, png}};
    QMap<QString, QByteArray> withOdd = clean;
    withOdd.insert(u"odd\\name.png"_s, png);
    const ExportInputs odd{.manuscript = manuscript, .media = withOdd};
    const ExportInputs without{.manuscript = manuscript, .media = clean};

    // Every format writes what it writes when the file is not there.
    const ExportPayload markdown = DocumentExporter::exportMarkdown(odd).value();
    EXPECT_EQ(markdown, DocumentExporter::exportMarkdown(without).value());
    EXPECT_TRUE(markdown.folderFiles.contains(u"media/kept.png"_s));

    const ExportPayload quarto = QuartoSource::exportQuarto(odd).value();
    EXPECT_EQ(quarto, QuartoSource::exportQuarto(without).value());
    QTemporaryDir folder;
    ASSERT_TRUE(quarto.write(folder.filePath(u"project"_s)));
    EXPECT_TRUE(QFile::exists(folder.filePath(u"project/media/kept.png"_s)));

    for (const HTMLExportTheme theme : themes) {
        const QString page = htmlPage(odd, theme);
        EXPECT_EQ(page, htmlPage(without, theme));
        EXPECT_EQ(page.count(u"<img src=\"data:image/png;base64,"_s), 1);
    }

    const ExportPayload word = docx::exportWord(odd).value();
    EXPECT_EQ(word, docx::exportWord(without).value());

    const std::optional<QString> printed = pdfText(manuscript, PaperSettings{}, withOdd);
    const std::optional<QString> printedWithout = pdfText(manuscript, PaperSettings{}, clean);
    if (printed && printedWithout) {
        EXPECT_EQ(*printed, *printedWithout);
    }
    ASSERT_TRUE(pdf::PDFExporter::exportPDF(odd));

    // The export sheet says what was left out.
    const QList<ExportWarning> warnings = ExportValidator::mediaNameWarnings(withOdd);
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_EQ(warnings.first().id, u"media-name-odd\\name.png"_s);
    EXPECT_TRUE(warnings.first().message.contains(u"“odd\\name.png”"_s)) << warnings.first().message.toStdString();
    EXPECT_TRUE(ExportValidator::mediaNameWarnings(clean).isEmpty());
}

} // namespace
} // namespace lumivarka::exporttest
