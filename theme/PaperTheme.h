#pragma once

// PaperTheme — every typographic decision of a paper's styled text in one
// value: typeface, sizes, line height, spacing, explicit fonts and colours,
// quote geometry, and the switches that tell a renderer whether it draws for
// the screen or for print.
//
// The rich-text bridge, the editor, the element views and the print renderers
// build fonts, paragraph styles and attribute sets through the builders below,
// never on their own. A theme is a plain value: copied, never shared; the
// builders are pure functions of its fields and may run on any thread where
// fonts may be made (a QGuiApplication exists). Lengths are points; font sizes
// are QFont point sizes.

#include "model/DocumentLabels.h"
#include "model/EditorTypeface.h"
#include "model/LengthLimit.h"
#include "model/LineSpacing.h"
#include "model/PDFStyleParameters.h"
#include "theme/ParagraphStyle.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>

#include <optional>

namespace lumivarka {

// Font, paragraph style and foreground colour: the attribute set of list
// markers and quote paragraphs.
struct TextStyle {
    QFont font;
    ParagraphStyle paragraphStyle;
    QColor foregroundColor;

    friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

struct PaperTheme {
    EditorTypeface typeface = EditorTypeface::sans;
    bool rendersInteractiveChrome = true;
    double figureMaxWidth = 680;
    bool captionsInMargin = false;
    double tableMaxHeight = 600;
    // The tallest a figure with its caption may be; 0 for no limit (the
    // editor's page scrolls, a printed page does not).
    double figureMaxHeight = 0;
    DocumentLabels labels = DocumentLabels::standard();
    std::optional<LengthLimit> abstractLengthLimit;
    bool showsLengthCounts = true;
    double bodyPointSize = 17;
    // Indexed by heading level - 1; never empty (see headingPointSize()).
    QList<double> headingPointSizes{30, 24, 20, 18, 17, 17};
    double bodyLineHeightMultiple = 1.3;
    double bodyParagraphSpacing = 14;
    double headingSpacingScale = 1;
    std::optional<QString> explicitFontName;
    std::optional<QString> explicitHeadingFontName;
    std::optional<QColor> explicitForegroundColor;
    std::optional<QColor> explicitHeadingColor;
    std::optional<QuoteParameters> quoteParameters;

    // A theme for the typeface, line spacing and labels, every other field at
    // its default. No line spacing gives a line height multiple of 1.3.
    PaperTheme(EditorTypeface typeface, std::optional<LineSpacing> lineSpacing, const DocumentLabels& labels);

    // Sans, no line spacing, the standard labels. Made once.
    static const PaperTheme& standard();

    static double lineHeightMultiple(std::optional<LineSpacing> lineSpacing);

    // The size of a heading of `level`: entry level - 1 of headingPointSizes,
    // clamped to the list (level 1 or less: the first, past the list: the
    // last); the body size should the list ever be empty.
    double headingPointSize(int level) const;

    // The heading font name when `heading` and one is set, else the explicit
    // font name, at `size` with bold added when `bold`; an unknown name falls
    // back to the system font (bold when asked). Without a name the system
    // font (bold when asked), in its serif design for the serif typeface.
    QFont font(bool bold, bool heading, double size) const;
    // The body font: neither bold nor heading, at bodyPointSize.
    QFont bodyFont() const;
    // explicitForegroundColor, else the platform's text colour.
    QColor bodyColor() const;

    // Body (isBody): line height bodyLineHeightMultiple, space after
    // bodyParagraphSpacing. Heading: line height 1.1, spaces before/after
    // 24/8 (level 1), 20/6 (level 2), 16/4 (any other level), times
    // headingSpacingScale.
    ParagraphStyle paragraphStyle(int headingLevel, bool isBody) const;
    // Hanging indent of bodyPointSize x 1.4 with one tab stop there.
    ParagraphStyle listParagraphStyle() const;
    // Indented by the quote parameters (28 and 28 without); a 3-point rule on
    // the leading edge in print only, when the parameters have a rule colour.
    ParagraphStyle quoteParagraphStyle() const;
    // Centred, line height 1.0, 12 before, 18 after: element paragraphs.
    static ParagraphStyle centeredTitleParagraphStyle();

    TextStyle listItemAttributes() const;
    // The quote colour is white 0.25 when the theme has an explicit
    // foreground colour, else the platform's secondary label colour.
    TextStyle quoteAttributes() const;
    QColor quoteColor() const;

    friend bool operator==(const PaperTheme&, const PaperTheme&) = default;
};

} // namespace lumivarka
