// Faults that real papers showed, each checked in every format that renders
// the text: what one format printed right and another dropped or printed raw.

#include "ExportTexts.h"

#include "model/LanguageLabels.h"
#include "references/BibTeXReader.h"
#include "testing/ImageTesting.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace lumivarka::exporttest {
namespace {

struct Expectation {
    const char* name;
    QString manuscript;
    QStringList printed; // in the text of every rendered format
    QStringList notPrinted; // in none of them
};

QString mendedWithoutSpaces(QString text)
{
    return text.remove(QRegularExpression(u"\\s"_s));
}

// Words are compared without white space: text extraction from a PDF may
// split a word where its letters are set apart.
void expectPrinted(const Texts& texts, const Expectation& c)
{
    for (const auto& [format, text] : texts.rendered().asKeyValueRange()) {
        for (const QString& words : c.printed)
            EXPECT_TRUE(mendedWithoutSpaces(text).contains(mendedWithoutSpaces(words)))
                << c.name << " in " << format.toStdString() << ": " << words.toStdString() << "\n"
                << text.toStdString();
        for (const QString& words : c.notPrinted)
            EXPECT_FALSE(text.contains(words))
                << c.name << " in " << format.toStdString() << ": " << words.toStdString() << "\n"
                << text.toStdString();
    }
}

// The properties of the Word run whose whole text is `text`.
QString wordRunProperties(const QString& documentXML, const QString& text)
{
    const QRegularExpression run(u"<w:r>(<w:rPr>(?:(?!</w:r>).)*?</w:rPr>)?<w:t(?: [^>]*)?>"_s
        + QRegularExpression::escape(text) + u"</w:t></w:r>"_s);
    const QRegularExpressionMatch match = run.match(documentXML);
    return match.hasMatch() ? match.captured(1) : u"no such run"_s;
}

// A formula wrapped onto the next line stayed raw, dollars and all, in the
// HTML, Word and PDF exports.
TEST(ExportMends, MathOverASoftLineBreakIsOneFormula)
{
    const Expectation cases[] = {
        {"paragraph", u"The area $a_1 +\nb^2$ grows.\n"_s, {u"The area"_s, u"grows."_s}, {u"$"_s}},
        {"list item", u"- The area $a_1 +\n  b^2$ grows.\n"_s, {u"The area"_s, u"grows."_s}, {u"$"_s}},
        {"quote", u"> The area $a_1 +\n> b^2$ grows.\n"_s, {u"The area"_s, u"grows."_s}, {u"$"_s, u">"_s}},
        {"escaped dollars stay text", u"Costs \\$5 and\n\\$6 later.\n"_s, {u"Costs $5 and $6 later."_s}, {}},
    };
    for (const Expectation& c : cases) {
        const std::optional<Texts> texts = exportTexts(c.manuscript, PaperSettings{});
        if (!texts)
            GTEST_SKIP() << "python3 with html5lib and python-docx, unzip or pdftotext is missing";
        expectPrinted(*texts, c);
        if (c.notPrinted.contains(u"$"_s)) {
            EXPECT_TRUE(texts->standardPage.contains(u"aria-label=\"a_1 + b^2\""_s)) << c.name;
            EXPECT_TRUE(texts->articlePage.contains(u"aria-label=\"a_1 + b^2\""_s)) << c.name;
            EXPECT_TRUE(texts->wordXML.contains(u"descr=\"a_1 + b^2\""_s)) << c.name << ": the formula as a picture";
        }
    }
}

// A footnote whose text is one word (a link, "Ibid.") is a link definition to
// the parser, which prints nothing: its words vanished from HTML, Word and
// PDF. The footnote stays text there; the Markdown export keeps it as
// written, for readers that know footnotes.
TEST(ExportMends, FootnotesKeepTheirWords)
{
    const Expectation cases[] = {
        {"link", u"Data are public.[^1]\n\n[^1]: https://example.org/data\n"_s,
            {u"Data are public.[^1]"_s, u"[^1]: https://example.org/data"_s}, {u"\\["_s}},
        {"link in angle brackets", u"See.[^a]\n\n[^a]: <https://example.org/a>\n"_s,
            {u"See.[^a]"_s, u"[^a]: https://example.org/a"_s}, {}},
        {"one word", u"As before.[^2]\n\n[^2]: Ibid.\n"_s, {u"As before.[^2]"_s, u"[^2]: Ibid."_s}, {}},
        {"in a quote", u"> Quoted.[^q]\n>\n> [^q]: https://example.org/q\n"_s,
            {u"Quoted.[^q]"_s, u"[^q]: https://example.org/q"_s}, {}},
        {"code keeps its text", u"```\n[^1]: https://example.org/code\n```\n"_s, {u"[^1]: https://example.org/code"_s},
            {u"\\["_s}},
        {"a sentence was text already", u"Here.[^3]\n\n[^3]: The data are online.\n"_s,
            {u"Here.[^3]"_s, u"[^3]: The data are online."_s}, {}},
    };
    for (const Expectation& c : cases) {
        const std::optional<Texts> texts = exportTexts(c.manuscript, PaperSettings{});
        if (!texts)
            GTEST_SKIP() << "python3 with html5lib and python-docx, unzip or pdftotext is missing";
        expectPrinted(*texts, c);
        EXPECT_TRUE(texts->markdown.contains(c.manuscript.trimmed())) << c.name << "\n"
                                                                      << texts->markdown.toStdString();
    }

    // A link definition that is no footnote still makes its link.
    const std::optional<Texts> texts
        = exportTexts(u"Visit [the site][site].\n\n[site]: https://example.org/site\n"_s, PaperSettings{});
    ASSERT_TRUE(texts);
    EXPECT_TRUE(texts->standardPage.contains(u"<a href=\"https://example.org/site\">the site</a>"_s));
    EXPECT_TRUE(texts->articlePage.contains(u"<a href=\"https://example.org/site\">the site</a>"_s));
    for (const auto& [format, text] : texts->rendered().asKeyValueRange())
        EXPECT_FALSE(text.contains(u"[site]"_s)) << format.toStdString() << "\n" << text.toStdString();
}

// Bold and italic in a table's caption marker printed as literal asterisks.
TEST(ExportMends, TableCaptionsSetTheirEmphasis)
{
    PaperSettings settings;
    settings.includeFigureTableLists = true;
    const QString manuscript = u"Before.\n\n<!-- lumivarka-caption: **Mean** scores by *group* -->\n"
                               u"| Group | Score |\n|---|---|\n| A | 1 |\n\nAfter.\n"_s;
    const std::optional<Texts> texts = exportTexts(manuscript, settings);
    if (!texts)
        GTEST_SKIP() << "python3 with html5lib and python-docx, unzip or pdftotext is missing";
    expectPrinted(*texts, {"caption", manuscript, {u"Mean scores by group"_s, u"Before."_s, u"After."_s}, {u"*"_s}});
    for (const QString& page : {texts->standardPage, texts->articlePage}) {
        EXPECT_TRUE(page.contains(u"<strong>Mean</strong> scores by <em>group</em>"_s)) << page.toStdString();
    }
    EXPECT_TRUE(wordRunProperties(texts->wordXML, u"Mean"_s).contains(u"<w:b/>"_s)) << texts->wordXML.toStdString();
    EXPECT_TRUE(wordRunProperties(texts->wordXML, u"group"_s).contains(u"<w:i/>"_s)) << texts->wordXML.toStdString();
    EXPECT_FALSE(wordRunProperties(texts->wordXML, u" scores by "_s).contains(u"<w:b/>"_s));

    // Text that would be a list item to the parser prints as written.
    const std::optional<Texts> listLike
        = exportTexts(u"<!-- lumivarka-caption: 1. Results -->\n| A |\n|---|\n| 1 |\n"_s, PaperSettings{});
    ASSERT_TRUE(listLike);
    expectPrinted(*listLike, {"list-like caption", {}, {u"1. Results"_s}, {}});
}

// Figures and equations inside a block quote (a box) were referred to as "?"
// in the Markdown, PDF and Word exports while HTML numbered them, and a
// caption's number could differ from the number a reference to it printed.
TEST(ExportMends, ElementsInAQuoteAreNumberedAndReferredToAlike)
{
    PaperSettings settings;
    const DocumentLabels labels = documentLabels(settings);
    const QString figure = labels.kindName(ReferenceKind::figure);
    const QString equation = labels.kindName(ReferenceKind::equation);
    const QMap<QString, QByteArray> media{{u"g.png"_s, lumivarka::testing::pngBytes(QSize(40, 20), Qt::darkGreen)}};
    const struct {
        Expectation printed;
        QString numberedCaption; // as HTML and Word print it
    } cases[] = {
        {{"figure in a quote", u"See [#fig1].\n\n> <!-- lumivarka-id: fig1 -->\n> ![Growth](media/g.png)\n"_s,
             {u"See "_s + figure + u" 1."_s}, {u"?"_s}},
            figure + u" 1 Growth"_s},
        {{"equation in a quote",
             u"See [#eq1].\n\n> <!-- lumivarka-id: eq1 -->\n> ```math\n> % caption: Flow\n> x = 1\n> ```\n"_s,
             {u"See "_s + equation + u" 1."_s, u"Flow"_s}, {u"?"_s}},
            QString()},
        {{"a quoted figure after one at the top",
             u"![First](media/g.png)\n\nSee [#fig2].\n\n> <!-- lumivarka-id: fig2 -->\n> ![Second](media/g.png)\n"_s,
             {u"See "_s + figure + u" 2."_s, u"First"_s}, {u"?"_s}},
            figure + u" 2 Second"_s},
    };
    for (const auto& c : cases) {
        const std::optional<Texts> texts = exportTexts(c.printed.manuscript, settings, media);
        if (!texts)
            GTEST_SKIP() << "python3 with html5lib and python-docx, unzip or pdftotext is missing";
        expectPrinted(*texts, c.printed);
        const QString markdown = texts->markdown.simplified();
        EXPECT_TRUE(markdown.contains(c.printed.printed.first())) << c.printed.name << "\n" << markdown.toStdString();
        EXPECT_FALSE(markdown.contains(u"?"_s)) << c.printed.name << "\n" << markdown.toStdString();
        if (c.numberedCaption.isEmpty())
            continue;
        for (const QString& format : {u"HTML"_s, u"HTML article"_s, u"Word"_s, u"PDF"_s}) {
            const QString text = texts->rendered().value(format);
            EXPECT_TRUE(mendedWithoutSpaces(text).contains(mendedWithoutSpaces(c.numberedCaption)))
                << c.printed.name << " in " << format.toStdString() << "\n"
                << text.toStdString();
        }
    }
}

// Braced corporate authors and particles cited as their last word, and
// biblatex entries lost their journal.
TEST(ExportMends, BibTeXNamesAndJournalsInEveryFormat)
{
    PaperSettings settings;
    settings.citationStyle = CitationStyle::apa;
    settings.appendBibliography = true;
    settings.references = BibTeXReader::references(
        u"@article{eht2019, author = {{Event Horizon Telescope Collaboration}}, title = {First Results},\n"
        "  journaltitle = {Astrophysical Journal Letters}, date = {2019-04-10}}\n"
        "@article{hees2025, author = {{van Hees} and Alpha, Beta and Gamma, Delta}, title = {Drift},\n"
        "  journal = {Journal of Drift}, year = 2025}\n"_s);
    const QString manuscript = u"A shadow [@eht2019] and a drift [@hees2025].\n"_s;
    const std::optional<Texts> texts = exportTexts(manuscript, settings);
    if (!texts)
        GTEST_SKIP() << "python3 with html5lib and python-docx, unzip or pdftotext is missing";
    const QStringList printed{u"(Event Horizon Telescope Collaboration, 2019)"_s, u"(van Hees et al., 2025)"_s,
        u"Astrophysical Journal Letters"_s, u"Journal of Drift"_s};
    expectPrinted(*texts, {"citations", manuscript, printed, {u"{"_s, u"(Collaboration, 2019"_s}});
    for (const QString& words : printed)
        EXPECT_TRUE(texts->markdown.contains(words)) << words.toStdString() << "\n" << texts->markdown.toStdString();
}

// Word printed "Image not found" for a figure stored as PDF.
TEST(ExportMends, PdfFiguresAreDrawnInEveryFormat)
{
    const QMap<QString, QByteArray> media{{u"plot.pdf"_s, testing::pdfBytes(QSizeF(200, 100), Qt::darkBlue)}};
    const QString manuscript = u"Before.\n\n![Growth over time](media/plot.pdf)\n\nAfter.\n"_s;
    const std::optional<Texts> texts = exportTexts(manuscript, PaperSettings{}, media);
    if (!texts)
        GTEST_SKIP() << "python3 with html5lib and python-docx, unzip or pdftotext is missing";
    expectPrinted(*texts, {"figure", manuscript, {u"Before."_s, u"Growth over time"_s, u"After."_s}, {u"plot.pdf"_s}});
    EXPECT_EQ(texts->wordXML.count(u"<w:drawing>"_s), 1) << texts->wordXML.toStdString();
    // 200 by 100 points in EMU.
    EXPECT_TRUE(texts->wordXML.contains(u"<wp:extent cx=\"2540000\" cy=\"1270000\"/>"_s));
    for (const QString& page : {texts->standardPage, texts->articlePage})
        EXPECT_TRUE(page.contains(u"<img src=\"data:image/png;base64,"_s));
}

// The PDF drew a table's cells as plain text, formulas as their LaTeX source.
TEST(ExportMends, PdfTableCellsSetTheirFormulas)
{
    const struct {
        const char* name;
        QString cell;
        QStringList printed;
    } cases[] = {
        {"a formula between words", u"Area $a_1 + b^2$ in total"_s, {u"Area"_s, u"in total"_s}},
        {"a cell that is one formula", u"$\\alpha$"_s, {}},
        {"a fraction", u"Half $\\frac{1}{2}$"_s, {u"Half"_s}},
        {"escaped dollars stay text", u"Costs \\$5"_s, {u"Costs $5"_s}},
    };
    for (const auto& c : cases) {
        const QString manuscript
            = u"Before.\n\n| Quantity | Value |\n|---|---|\n| "_s + c.cell + u" | plain |\n\nAfter.\n"_s;
        const std::optional<QString> text = pdfText(manuscript, PaperSettings{});
        if (!text)
            GTEST_SKIP() << "pdftotext is missing";
        for (const QString& words : QStringList{u"Quantity"_s, u"plain"_s, u"After."_s} + c.printed)
            EXPECT_TRUE(text->contains(words)) << c.name << ": " << words.toStdString() << "\n" << text->toStdString();
        if (c.printed.join(u' ').contains(u'$'))
            continue;
        for (const QString& source : {u"$"_s, u"\\"_s, u"_"_s, u"^"_s, u"{"_s})
            EXPECT_FALSE(text->contains(source)) << c.name << ": " << source.toStdString() << "\n"
                                                 << text->toStdString();
    }
}

// Each page drew its text with the page's clip, and the line just outside it
// went into the text layer unseen: copy, search and screen readers got the last
// line of a page again at the top of the next.
TEST(ExportMends, EveryPrintedLineIsInThePdfTextOnce)
{
    // Words numbered through the paper: short paragraphs, and long ones that
    // wrap and run over page and column ends.
    QString manuscript = u"# Results\n\n"_s;
    int word = 0;
    for (int paragraph = 0; paragraph < 60; ++paragraph) {
        const int words = paragraph % 3 == 0 ? 90 : 6;
        for (int i = 0; i < words; ++i)
            manuscript += u"w%1 "_s.arg(++word, 4, 10, QChar(u'0'));
        manuscript += paragraph % 10 == 9 ? u"\n\n## Part %1\n\n"_s.arg(paragraph) : u"\n\n"_s;
    }
    const struct {
        const char* name;
        PDFStyle style;
        LineSpacing spacing;
    } cases[] = {
        {"single spaced", PDFStyle::manuscript, LineSpacing::single},
        {"1.2 spaced", PDFStyle::manuscript, LineSpacing::onePointTwo},
        {"one and a half spaced", PDFStyle::manuscript, LineSpacing::oneAndHalf},
        {"double spaced", PDFStyle::manuscript, LineSpacing::doubled},
        {"two columns", PDFStyle::journal, LineSpacing::onePointTwo},
        {"report", PDFStyle::report, LineSpacing::oneAndHalf},
    };
    for (const auto& c : cases) {
        PaperSettings settings;
        settings.pdfStyle = c.style;
        settings.lineSpacing = c.spacing;
        const std::optional<QString> text = pdfText(manuscript, settings);
        if (!text)
            GTEST_SKIP() << "pdftotext is missing";
        EXPECT_GE(text->count(u'\f'), 4) << c.name << ": the paper runs over pages";
        QMap<QString, int> seen;
        auto found = QRegularExpression(u"\\bw\\d{4}\\b"_s).globalMatch(*text);
        while (found.hasNext())
            ++seen[found.next().captured()];
        QStringList notOnce;
        for (int i = 1; i <= word; ++i) {
            const QString token = u"w%1"_s.arg(i, 4, 10, QChar(u'0'));
            if (seen.value(token) != 1)
                notOnce.append(token + u" \u00D7"_s + QString::number(seen.value(token)));
        }
        EXPECT_TRUE(notOnce.isEmpty()) << c.name << ": " << notOnce.join(u", "_s).toStdString();
    }
}

} // namespace
} // namespace lumivarka::exporttest
