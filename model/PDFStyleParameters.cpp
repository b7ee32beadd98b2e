/*
 * Maps each PDF style to a complete set of typesetting values, built afresh on every call from
 * constants. The manuscript set has a function of its own because it serves both as a style and as
 * the result for a value that is no known style.
 */
#include "model/PDFStyleParameters.h"

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

// Near the teal and navy accents, yet kept as fractions of their own so that a
// style's colours stay put if the accent palette is ever retuned.
constexpr PrintInk journalInk{0.059, 0.431, 0.455};
constexpr PrintInk reportInk{0.165, 0.361, 0.541};
// Equal components make a neutral grey; the report and margin styles draw their quote rule in it.
constexpr PrintInk quoteRuleGrey{0.62, 0.62, 0.62};

PDFStyleParameters manuscriptParameters()
{
    // Designated initialisers have to follow the declaration order in PDFStyleParameters, and a
    // field left out silently takes its default there. A new field therefore needs a value in each
    // set, not just here.
    return {
        .serifFace = u"Times New Roman"_s,
        .sansFace = u"Arial"_s,
        .headingsLeanSans = false,
        .headingInk = std::nullopt,
        .headingPointSizes = {16, 14, 13, 12, 12, 12},
        .bodyParagraphSpacing = 14,
        .headingSpacingScale = 1.0,
        .quote = {.leftIndent = 28, .rightIndent = 28, .rule = std::nullopt},
        .columns = 1,
        .columnGutter = 22,
        .marginWidth = 0,
        .marginGutter = 0,
    };
}

} // namespace

PDFStyleParameters PDFStyleParameters::forStyle(PDFStyle style)
{
    // No default case, so a compiler that warns about unhandled enumerators reports a style added
    // without its values.
    switch (style) {
    case PDFStyle::manuscript:
        return manuscriptParameters();
    case PDFStyle::journal:
        // The one style with two columns, so the one where the 22-point column gutter separates
        // anything. Its paragraph spacing of 9 and heading scale of 0.75 are the smallest of the
        // sets.
        return {
            .serifFace = u"Charter"_s,
            .sansFace = u"Helvetica Neue"_s,
            .headingsLeanSans = false,
            .headingInk = journalInk,
            .headingPointSizes = {15, 13.5, 12.5, 12, 12, 12},
            .bodyParagraphSpacing = 9,
            .headingSpacingScale = 0.75,
            .quote = {.leftIndent = 18, .rightIndent = 0, .rule = journalInk},
            .columns = 2,
            .columnGutter = 22,
            .marginWidth = 0,
            .marginGutter = 0,
        };
    case PDFStyle::report:
        // The one style that sets headings in the sans face. As in the other sets, heading sizes
        // never grow from one level to the next and stop at 12 points.
        return {
            .serifFace = u"Palatino"_s,
            .sansFace = u"Avenir Next"_s,
            .headingsLeanSans = true,
            .headingInk = reportInk,
            .headingPointSizes = {18, 15, 13.5, 12.5, 12, 12},
            .bodyParagraphSpacing = 18,
            .headingSpacingScale = 1.3,
            .quote = {.leftIndent = 18, .rightIndent = 0, .rule = quoteRuleGrey},
            .columns = 1,
            .columnGutter = 22,
            .marginWidth = 0,
            .marginGutter = 0,
        };
    case PDFStyle::book:
        return {
            .serifFace = u"Palatino"_s,
            .sansFace = u"Avenir Next"_s,
            .headingsLeanSans = false,
            .headingInk = std::nullopt,
            .headingPointSizes = {22, 16, 13.5, 12.5, 12, 12},
            .bodyParagraphSpacing = 16,
            .headingSpacingScale = 1.6,
            .quote = {.leftIndent = 24, .rightIndent = 24, .rule = std::nullopt},
            .columns = 1,
            .columnGutter = 22,
            .marginWidth = 0,
            .marginGutter = 0,
        };
    case PDFStyle::margin:
        // The one style with a margin column: 130 points wide plus a 16-point gap, 146 in all. The
        // text itself stays in a single column.
        return {
            .serifFace = u"Palatino"_s,
            .sansFace = u"Avenir Next"_s,
            .headingsLeanSans = false,
            .headingInk = std::nullopt,
            .headingPointSizes = {15, 13, 12, 12, 12, 12},
            .bodyParagraphSpacing = 12,
            .headingSpacingScale = 1.0,
            .quote = {.leftIndent = 14, .rightIndent = 0, .rule = quoteRuleGrey},
            .columns = 1,
            .columnGutter = 22,
            .marginWidth = 130,
            .marginGutter = 16,
        };
    }
    // Reached only by a value outside the enum, such as one cast from a bad integer.
    return manuscriptParameters();
}

} // namespace lumivarka
