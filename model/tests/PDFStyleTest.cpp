/*
 * Guards the fixed tables behind the PDF styles. It checks that raw values convert both ways, that
 * each style's parameters agree with one another, and that the heading inks of two styles print as
 * the accent colours they copy.
 */
#include "model/DesignAccent.h"
#include "model/PDFStyleParameters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;
using namespace lumivarka;

namespace {

// The ink's channels round to the colour's bytes.
void expectRoundsTo(const PrintInk& ink, const QString& hex)
{
    // The lines below dereference this optional, so an unreadable hex has to stop the helper
    // first. ASSERT leaves only the helper; the calling test runs on.
    const std::optional<PrintInk> colour = PrintInk::fromHex(hex);
    ASSERT_TRUE(colour.has_value());
    // Comparing whole bytes absorbs the inexact fractions: 0.2 and 0.2004 both give 51.
    EXPECT_EQ(std::lround(ink.red * 255), std::lround(colour->red * 255));
    EXPECT_EQ(std::lround(ink.green * 255), std::lround(colour->green * 255));
    EXPECT_EQ(std::lround(ink.blue * 255), std::lround(colour->blue * 255));
}

} // namespace

TEST(PDFStyleTest, RawValues)
{
    const std::array styles{
        PDFStyle::manuscript, PDFStyle::journal, PDFStyle::report, PDFStyle::book, PDFStyle::margin};
    EXPECT_EQ(allCases<PDFStyle>(), styles);
    for (const PDFStyle style : styles)
        EXPECT_EQ(enumFromRawValue<PDFStyle>(rawValue(style)), style);
    // Raw values are compared with their case, so a capitalised spelling is no style.
    EXPECT_FALSE(enumFromRawValue<PDFStyle>(u"Journal").has_value());
    EXPECT_FALSE(enumFromRawValue<PDFStyle>(u"").has_value());
}

TEST(PDFStyleTest, ParametersAreConsistentForEveryStyle)
{
    for (const PDFStyle style : allCases<PDFStyle>()) {
        SCOPED_TRACE(rawValue(style).toStdString());
        const PDFStyleParameters parameters = PDFStyleParameters::forStyle(style);
        // Reverse iterators read the sizes from the deepest level up, where they must not shrink:
        // 14, 12, 12 passes and 12, 14 fails.
        EXPECT_TRUE(std::is_sorted(parameters.headingPointSizes.rbegin(), parameters.headingPointSizes.rend()))
            << "a deeper heading is never larger";
        EXPECT_GE(parameters.columns, 1);
        // Either both are zero or neither is.
        EXPECT_EQ(parameters.marginWidth == 0, parameters.marginGutter == 0) << "a margin column has a gutter";
    }
}

// The styles' own inks are stored as fractions; they must still print as the
// accents they stand in for.
TEST(PDFStyleTest, StyleInksMatchTheirAccents)
{
    const PDFStyleParameters journal = PDFStyleParameters::forStyle(PDFStyle::journal);
    ASSERT_TRUE(journal.headingInk.has_value());
    expectRoundsTo(*journal.headingInk, lightHex(DesignAccent::teal));
    EXPECT_EQ(journal.quote.rule, journal.headingInk);

    const PDFStyleParameters report = PDFStyleParameters::forStyle(PDFStyle::report);
    ASSERT_TRUE(report.headingInk.has_value());
    expectRoundsTo(*report.headingInk, lightHex(DesignAccent::navy));

    EXPECT_FALSE(PDFStyleParameters::forStyle(PDFStyle::manuscript).headingInk.has_value());
    EXPECT_FALSE(PDFStyleParameters::forStyle(PDFStyle::book).headingInk.has_value());
    EXPECT_FALSE(PDFStyleParameters::forStyle(PDFStyle::margin).headingInk.has_value());
}
