// One paper through all five exports: every format names the same elements
// with the same numbers and captions, points its references at them, cites the
// same works and prints every word of the paper.

#include "ExportTexts.h"

#include "export/quarto/QuartoProject.h"
#include "model/LanguageLabels.h"
#include "references/BibTeXReader.h"
#include "testing/ImageTesting.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace lumivarka::exporttest {
namespace {

// What a writer finds hard: a figure in a quote, an image-led paragraph, a
// "tex" fence whose caption line is in capitals, a table caption with escaped
// asterisks and a figure stored as PDF.
const QString paper = u"# Growth of rivers\n\n"
                      "Rivers rise after storms [@smith2020]. See [#fig1], [#fig2], [#fig3], [#tbl1] and [#eq1].\n\n"
                      "> <!-- lumivarka-id: fig1 -->\n> ![Quoted growth](media/g.png)\n\n"
                      "<!-- lumivarka-id: fig2 -->\n![Led figure](media/g.png) and the words after it.\n\n"
                      "<!-- lumivarka-id: eq1 -->\n```tex\n% Caption: Energy balance\nE = m c^2\n```\n\n"
                      "<!-- lumivarka-id: tbl1 -->\n<!-- lumivarka-caption: Sites with \\*starred\\* names -->\n"
                      "| Site | Depth |\n|---|---|\n| Alder | 3 |\n\n"
                      "<!-- lumivarka-id: fig3 -->\n![Plotted discharge](media/plot.pdf)\n\n"
                      "Closing remarks follow.\n"_s;

// Text extraction from a PDF may split a word where its letters are set apart
// and gives ligatures as one character.
QString readingWithoutSpaces(const QString& text)
{
    return text.normalized(QString::NormalizationForm_KC).remove(QRegularExpression(u"\\s"_s));
}

// The words a reader sees: markers, link destinations, the fence's language
// and the caption line's keyword are markup.
QStringList words(QString manuscript)
{
    for (const char* markup :
        {R"(<!--[\s\S]*?-->)", R"(\]\([^)]*\))", R"(\[[@#][^\]]*\])", R"(```\w*)", R"(% Caption:)"})
        manuscript.remove(QRegularExpression(QString::fromLatin1(markup)));
    return manuscript.split(QRegularExpression(u"[^A-Za-z]+"_s), Qt::SkipEmptyParts);
}

// "Figure 2" and then, past its punctuation, the caption.
bool hasCaption(const QString& text, const QString& lead, const QString& caption)
{
    const QRegularExpression pattern(QRegularExpression::escape(readingWithoutSpaces(lead)) + u"\\W{0,2}"_s
        + QRegularExpression::escape(readingWithoutSpaces(caption)));
    return pattern.match(readingWithoutSpaces(text)).hasMatch();
}

TEST(OneReading, EveryExportSaysTheSame)
{
    PaperSettings settings;
    settings.titlePage.title = u"Growth of rivers"_s;
    settings.citationStyle = CitationStyle::apa;
    settings.appendBibliography = true;
    settings.references = BibTeXReader::references(
        u"@article{smith2020, author = {Smith, Jane}, title = {Floods and banks}, journal = {River Letters}, "
        "year = 2020}\n"_s);
    const QMap<QString, QByteArray> media{{u"g.png"_s, testing::pngBytes(QSize(40, 20), Qt::darkGreen)},
        {u"plot.pdf"_s, testing::pdfBytes(QSizeF(200, 100), Qt::darkBlue)}};
    const std::optional<Texts> texts = exportTexts(paper, settings, media);
    if (!texts)
        GTEST_SKIP() << "python3 with html5lib and python-docx, unzip or pdftotext is missing";

    const DocumentLabels labels = documentLabels(settings);
    const QString figure = labels.inTextName(ReferenceKind::figure);
    const QString table = labels.inTextName(ReferenceKind::table);
    const QString equation = labels.kindName(ReferenceKind::equation);
    const QString references = u"See %1 1, %1 2, %1 3, %2 1 and %3 1."_s.arg(
        labels.kindName(ReferenceKind::figure), labels.kindName(ReferenceKind::table), equation);
    const QList<std::pair<QString, QString>> captions{{figure + u" 1"_s, u"Quoted growth"_s},
        {figure + u" 2"_s, u"Led figure"_s}, {figure + u" 3"_s, u"Plotted discharge"_s},
        {table + u" 1"_s, u"Sites with *starred* names"_s}};
    const QStringList paperWords = words(paper);
    const QString citation = u"(Smith, 2020)"_s;

    // The Markdown file as a CommonMark viewer shows it is read as the others.
    QMap<QString, QString> formats = texts->rendered();
    formats.insert(u"Markdown"_s, texts->markdownText.simplified());
    for (const auto& [format, text] : formats.asKeyValueRange()) {
        const std::string name = format.toStdString();
        EXPECT_TRUE(readingWithoutSpaces(text).contains(readingWithoutSpaces(references))) << name << "\n"
                                                                                           << text.toStdString();
        for (const auto& [lead, caption] : captions)
            EXPECT_TRUE(hasCaption(text, lead, caption)) << name << ": " << lead.toStdString() << "\n"
                                                         << text.toStdString();
        // The equation's number in one form everywhere: "(1)" beside the
        // formula (a tag that the reader's typesetter prints so), and the
        // caption under it without a lead of its own.
        if (format == u"Word"_s || format == u"PDF"_s || format.startsWith(u"HTML"_s))
            EXPECT_TRUE(text.contains(u"(1)"_s)) << name << "\n" << text.toStdString();
        else
            EXPECT_TRUE(text.contains(u"\\tag{1}"_s)) << name << "\n" << text.toStdString();
        EXPECT_TRUE(text.contains(u"Energy balance"_s)) << name;
        EXPECT_FALSE(hasCaption(text, equation + u" 1"_s, u"Energy balance"_s)) << name << "\n" << text.toStdString();
        // As many elements of each kind as the paper has, no more.
        for (const QString& beyond : {figure + u" 4"_s, table + u" 2"_s})
            EXPECT_FALSE(readingWithoutSpaces(text).contains(readingWithoutSpaces(beyond)))
                << name << ": " << beyond.toStdString();
        EXPECT_FALSE(text.contains(u"(2)"_s) || text.contains(u"\\tag{2}"_s)) << name;
        EXPECT_TRUE(text.contains(citation)) << name;
        EXPECT_TRUE(text.contains(u"Floods and banks"_s)) << name;
        for (const QString& word : paperWords)
            EXPECT_TRUE(readingWithoutSpaces(text).contains(word)) << name << ": " << word.toStdString();
        EXPECT_FALSE(text.contains(u"?"_s)) << name << "\n" << text.toStdString();
    }

    // The Markdown file itself: captions are paragraphs, not only markers and
    // image descriptions, and the equation is display math with its tag.
    const QString markdown = texts->markdown.simplified();
    EXPECT_TRUE(markdown.contains(u"**"_s + figure + u" 2**\\ *Led figure*"_s)) << markdown.toStdString();
    EXPECT_TRUE(markdown.contains(u"> **"_s + figure + u" 1**\\ > *Quoted growth*"_s)) << markdown.toStdString();
    EXPECT_TRUE(markdown.contains(u"**"_s + table + u" 1**\\ *Sites with \\*starred\\* names*"_s))
        << markdown.toStdString();
    EXPECT_TRUE(markdown.contains(u"$$ E = m c^2 \\tag{1} $$ Energy balance"_s)) << markdown.toStdString();
    EXPECT_TRUE(markdown.contains(references)) << markdown.toStdString();
    EXPECT_TRUE(markdown.contains(citation)) << markdown.toStdString();
    EXPECT_TRUE(markdown.contains(u"Floods and banks"_s)) << markdown.toStdString();
    for (const QString& word : paperWords)
        EXPECT_TRUE(markdown.contains(word)) << word.toStdString();

    // Quarto numbers the elements itself: every reference must name a label
    // that its element carries, and the citation stays Quarto's own.
    const ExportResult quarto = QuartoSource::exportQuarto({.manuscript = paper, .settings = settings, .media = media});
    ASSERT_TRUE(quarto.has_value());
    const QString qmd = QString::fromUtf8(quarto->folderFiles.value(u"paper.qmd"_s));
    EXPECT_TRUE(qmd.contains(u"See @fig-fig1, @fig-fig2, @fig-fig3, @tbl-tbl1 and @eq-eq1."_s)) << qmd.toStdString();
    for (const QString& label :
        {u"{#fig-fig1}"_s, u"{#fig-fig2}"_s, u"{#fig-fig3}"_s, u"{#tbl-tbl1}"_s, u"{#eq-eq1}"_s})
        EXPECT_EQ(qmd.count(label), 1) << label.toStdString() << "\n" << qmd.toStdString();
    EXPECT_TRUE(qmd.contains(u"[@smith2020]"_s));
    EXPECT_TRUE(quarto->folderFiles.value(u"references.bib"_s).contains("Floods and banks"));
    // Quarto numbers the equation beside it; its caption stands under it.
    EXPECT_TRUE(qmd.contains(u"$$ {#eq-eq1}\n\nEnergy balance\n"_s)) << qmd.toStdString();
    for (const QString& word : paperWords)
        EXPECT_TRUE(qmd.contains(word)) << word.toStdString();
}

} // namespace
} // namespace lumivarka::exporttest
