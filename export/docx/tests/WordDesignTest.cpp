/*
 * Checks the styles XML that WordDesign builds from PaperSettings, a heading offset and two font
 * names. The XML is searched as text, not parsed: styleOf cuts out one style and attr reads a
 * single captured value from it, so the patterns depend on attribute order and spelling as well as
 * on the values. Expected numbers are literals in OOXML units, with sizes in half-points and
 * spacing and indents in twentieths of a point. Each test builds its own settings, so they share
 * no state.
 */
#include "export/docx/WordDesign.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

using namespace lumivarka;
using namespace lumivarka::docx;

namespace {

// The w:style element of one style id.
QString styleOf(const QString& xml, const QString& id)
{
    // The closing quote belongs to the needle: without it a search for Quote could also stop at
    // QuoteAttribution. The slice starts at the styleId attribute, so anything written before it
    // in the tag is not part of the result.
    const qsizetype at = xml.indexOf(QStringLiteral("w:styleId=\"%1\"").arg(id));
    if (at < 0)
        return {};
    return xml.mid(at, xml.indexOf(QStringLiteral("</w:style>"), at) - at);
}

QString attr(const QString& element, const QString& pattern)
{
    // Only the first match counts and its first group is returned, so a pattern needs exactly one
    // capturing group for the value of interest. No match gives a null string, which the callers
    // use to mean that the element is absent.
    const auto m = QRegularExpression(pattern).match(element);
    return m.hasMatch() ? m.captured(1) : QString();
}

} // namespace

TEST(WordDesign, EachPdfStyleGivesItsSizesSpacingQuotesAndInk)
{
    const struct {
        PDFStyle style;
        // Indexed by level minus one. A value of 32 is 16 pt, and the sizes bottom out at 24,
        // which is 12 pt.
        std::array<const char*, 6> headingHalfPoints;
        const char *title, *after, *h1Before, *h2Before, *headingAfter, *quoteLeft, *quoteRight;
        const char *ink, *rule; // null: none
    } cases[] = {
        {PDFStyle::manuscript, {"32", "28", "26", "24", "24", "24"}, "40", "280", "360", "240", "120", "560", "560",
            nullptr, nullptr},
        {PDFStyle::journal, {"30", "27", "25", "24", "24", "24"}, "38", "180", "270", "180", "90", "360", "0", "0F6E74",
            "0F6E74"},
        {PDFStyle::report, {"36", "30", "27", "25", "24", "24"}, "44", "360", "468", "312", "156", "360", "0", "2A5C8A",
            "2A5C8A"},
        {PDFStyle::book, {"44", "32", "27", "25", "24", "24"}, "52", "320", "576", "384", "192", "480", "480", nullptr,
            nullptr},
        {PDFStyle::margin, {"30", "26", "24", "24", "24", "24"}, "38", "240", "360", "240", "120", "280", "0", nullptr,
            "9E9E9E"},
    };
    // A null pointer becomes a null QString, equal to what attr returns when nothing matches. That
    // is how a nullptr in the table asserts that an element is missing.
    const auto q = [](const char* text) { return QString::fromUtf8(text); };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.style));
        PaperSettings settings;
        settings.pdfStyle = c.style;
        const QString xml = WordDesign::fromSettings(settings, 0, QStringLiteral("Body"), std::nullopt).stylesXML();
        for (int level = 1; level <= 6; ++level) {
            const QString heading = styleOf(xml, QStringLiteral("Heading%1").arg(level));
            EXPECT_EQ(
                attr(heading, QStringLiteral("<w:sz w:val=\"(\\d+)\"")), q(c.headingHalfPoints[size_t(level - 1)]));
            EXPECT_EQ(attr(heading, QStringLiteral("<w:color w:val=\"(\\w+)\"")), q(c.ink));
            // Only level 1 has its own space before; levels 2 to 6 share h2Before. For report that
            // is 468 (23.4 pt) against 312 (15.6 pt).
            EXPECT_EQ(attr(heading, QStringLiteral("w:before=\"(\\d+)\"")), q(level == 1 ? c.h1Before : c.h2Before));
            EXPECT_EQ(attr(heading, QStringLiteral("w:after=\"(\\d+)\"")), q(c.headingAfter));
        }
        EXPECT_EQ(attr(styleOf(xml, QStringLiteral("Title")), QStringLiteral("<w:sz w:val=\"(\\d+)\"")), q(c.title));
        // The paragraph default lies outside the named styles, so the whole XML is searched and
        // the pPrDefault prefix pins the match to it.
        EXPECT_EQ(attr(xml, QStringLiteral("<w:pPrDefault><w:pPr><w:spacing w:after=\"(\\d+)\"")), q(c.after));
        const QString quote = styleOf(xml, QStringLiteral("Quote"));
        EXPECT_EQ(attr(quote, QStringLiteral("<w:ind w:left=\"(\\d+)\"")), q(c.quoteLeft));
        EXPECT_EQ(attr(quote, QStringLiteral("w:right=\"(\\d+)\"")), q(c.quoteRight));
        // Width, gap and line type are part of the pattern and only the colour is captured, so
        // changing the 12 or the 8 makes the bar read as absent.
        EXPECT_EQ(attr(quote, QStringLiteral("<w:left w:val=\"single\" w:sz=\"12\" w:space=\"8\" w:color=\"(\\w+)\"")),
            q(c.rule));
        // Without an ink the headings carry no colour element at all, but links still get the
        // fixed blue.
        EXPECT_EQ(attr(styleOf(xml, QStringLiteral("Hyperlink")), QStringLiteral("<w:color w:val=\"(\\w+)\"")),
            c.ink ? q(c.ink) : QStringLiteral("0563C1"));
    }
}

TEST(WordDesign, HeadingOffsetShiftsHeadingsButNotTheTitle)
{
    PaperSettings settings;
    settings.pdfStyle = PDFStyle::report;
    const QString xml = WordDesign::fromSettings(settings, 2, QStringLiteral("Body"), std::nullopt).stylesXML();
    QStringList sizes;
    for (int level = 1; level <= 6; ++level)
        sizes << attr(styleOf(xml, QStringLiteral("Heading%1").arg(level)), QStringLiteral("<w:sz w:val=\"(\\d+)\""));
    // With offset 2, Heading1 takes the size of report's level 3, which is 27, and Heading2 takes
    // 25. Levels past the sixth stay at 24.
    EXPECT_EQ(sizes.join(u','), QStringLiteral("27,25,24,24,24,24"));
    EXPECT_EQ(
        attr(styleOf(xml, QStringLiteral("Title")), QStringLiteral("<w:sz w:val=\"(\\d+)\"")), QStringLiteral("44"));
}

TEST(WordDesign, StylesPartHasTheFixedIdsNamesAndEscapedFaces)
{
    PaperSettings settings;
    settings.lineSpacing = LineSpacing::doubled;
    settings.language = DocumentLanguage::german;
    const QString xml
        = WordDesign::fromSettings(settings, 0, QStringLiteral("Smith & Jones"), QStringLiteral("A<B")).stylesXML();
    QStringList ids;
    QRegularExpressionMatchIterator it = QRegularExpression(QStringLiteral("w:styleId=\"(\\w+)\"")).globalMatch(xml);
    while (it.hasNext())
        ids << it.next().captured(1);
    // Joining the ids pins their order as well as their set, so adding or moving a style means
    // changing this list.
    EXPECT_EQ(ids.join(u' '),
        QStringLiteral("Normal Title Heading1 Heading2 Heading3 Heading4 Heading5 Heading6 Quote "
                       "QuoteAttribution Figure Caption Equation TableText Notice Bibliography "
                       "ListParagraph SourceCode Hyperlink TableNormal"));
    EXPECT_TRUE(xml.contains(QStringLiteral("<w:name w:val=\"caption\"/>")));
    EXPECT_TRUE(xml.contains(QStringLiteral("<w:name w:val=\"heading 3\"/>")));
    EXPECT_FALSE(xml.contains(QStringLiteral("Smith & Jones")));
    // The counts catch a font attribute that is dropped or added, which a plain contains check
    // would miss.
    EXPECT_EQ(xml.count(QStringLiteral("Smith &amp; Jones")), 4);
    EXPECT_EQ(xml.count(QStringLiteral("A&lt;B")), 3 * 7);
    // Under the auto rule 240 stands for one line, so doubled spacing is 480. The closing tags in
    // the needle prove that it sits in the document defaults.
    EXPECT_TRUE(xml.contains(QStringLiteral("w:line=\"480\" w:lineRule=\"auto\"/></w:pPr></w:pPrDefault>")));
    EXPECT_TRUE(xml.contains(QStringLiteral("<w:lang w:val=\"de\" w:eastAsia=\"de\" w:bidi=\"ar-SA\"/>")));
    // Notice and SourceCode carry no complex-script size; Caption and TableText do.
    EXPECT_FALSE(styleOf(xml, QStringLiteral("Notice")).contains(QStringLiteral("w:szCs")));
    EXPECT_FALSE(styleOf(xml, QStringLiteral("SourceCode")).contains(QStringLiteral("w:szCs")));
    EXPECT_TRUE(styleOf(xml, QStringLiteral("Caption")).contains(QStringLiteral("<w:szCs w:val=\"20\"/>")));
    EXPECT_TRUE(styleOf(xml, QStringLiteral("TableText")).contains(QStringLiteral("<w:szCs w:val=\"20\"/>")));
}
