/*
 * Chooses caption layouts, in-text abbreviation and supplement prefix for a citation style. The
 * switch in elementPresentation returns a complete presentation for each style that has its own,
 * using two small helpers for the unstacked captions. The remaining styles leave the switch and
 * share the presentation at the end.
 */
#include "model/CitationStyle.h"

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

// The caption below the element, the punctuation after its number.
CaptionStyle below(const QString& punctuation)
{
    return CaptionStyle{.punctuation = punctuation, .above = false, .stacked = false, .italicTitle = false};
}

CaptionStyle above(const QString& punctuation)
{
    return CaptionStyle{.punctuation = punctuation, .above = true, .stacked = false, .italicTitle = false};
}

} // namespace

ElementPresentation elementPresentation(CitationStyle style)
{
    switch (style) {
    case CitationStyle::ama:
        return {.abbreviatesInText = false,
            .figureCaption = below(u"."_s),
            .tableCaption = above(u"."_s),
            .supplementPrefix = QString()};
    case CitationStyle::apa: {
        // The punctuation stays empty because CaptionStyle::lead leaves it out of a stacked lead
        // anyway.
        const CaptionStyle stackedItalic{.punctuation = QString(), .above = true, .stacked = true, .italicTitle = true};
        return {.abbreviatesInText = false,
            .figureCaption = stackedItalic,
            .tableCaption = stackedItalic,
            .supplementPrefix = u"S"_s};
    }
    case CitationStyle::harvard:
        return {.abbreviatesInText = false,
            .figureCaption = below(u":"_s),
            .tableCaption = above(u":"_s),
            .supplementPrefix = u"S"_s};
    case CitationStyle::mla:
        return {.abbreviatesInText = true,
            .figureCaption = below(u"."_s),
            .tableCaption = {.punctuation = QString(), .above = true, .stacked = true, .italicTitle = false},
            .supplementPrefix = u"S"_s};
    // Named here instead of under a default label, so that a compiler checking switches over
    // enumerations can report a style added without a case.
    case CitationStyle::chicago:
    case CitationStyle::vancouver:
        break;
    }
    return {.abbreviatesInText = false,
        .figureCaption = below(u"."_s),
        .tableCaption = above(u"."_s),
        .supplementPrefix = u"S"_s};
}

} // namespace lumivarka
