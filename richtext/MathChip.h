#pragma once

// Formulas in the text: inline math chips and, in print, display equations.
// Both are one MathTextAttachment character; the formula is typeset when it
// is laid out and drawn (AttachmentRendering.h).
//
// Also the program's LaTeX rendering services: the cached typesetting of a
// formula, its pictures (the red pill with the raw LaTeX when it does not
// typeset), and the stand-alone pictures and PDF of formulas for code cells.
//
// Typesetting runs on any thread (the typesetter needs no main thread), so a
// layout on another thread never waits for the main one. Displays, sizes and
// pictures are each cached for 512 entries, the least recently used one
// going first; failures are never cached.

#include "mathtype/MathDisplay.h"
#include "richtext/AttachmentImage.h"
#include "richtext/ChipStyle.h"
#include "richtext/StyledText.h"
#include "theme/PaperTheme.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>

#include <memory>
#include <optional>

class QPaintDevice;

namespace lumivarka {

class MathTextAttachment;

// Inline math in text style at the size of its paragraph: the body size for
// body text, else the heading size of the level. Carries paperMathLatex, the
// paragraph's font (bold for headings) and paragraph style.
StyledText makeMathChip(const QString& latex, const PaperTheme& theme, int headingLevel, bool isBody);
// The same with the base font and paragraph of a chip style.
StyledText makeMathChip(const QString& latex, const DocumentLabels& labels, const ChipStyle& style);
// The same appended to `out` in place.
void appendMathChip(StyledText& out, const QString& latex, const DocumentLabels& labels, const ChipStyle& style);
// The character format of inline math in a chip style: the style's math
// format with paperMathLatex.
QTextCharFormat mathChipFormat(const QString& latex, const ChipStyle& style);
// The attachment of an inline formula. Chips of equal LaTeX and format may
// share one, and with it one character format in a document: a reader makes
// one per formula and chip style. Formulas share `labels` too.
std::shared_ptr<MathTextAttachment> inlineMathAttachment(
    const QString& latex, std::shared_ptr<const DocumentLabels> labels);

// A numbered display equation with its caption, as print shows it. Carries
// paperMathLatex, paperEquationNumber, paperMathCaption (possibly empty),
// paperElementID when given, the body font and the centred title paragraph
// style.
StyledText makeBlockMathChip(const QString& latex, const QString& caption, qint64 number,
    const std::optional<QString>& elementID, const PaperTheme& theme);

// MARK: - Typesetting and pictures

inline constexpr size_t mathCacheCapacity = 512;

// The size the typesetter is asked for to match text of `pointSize`: point
// sizes of fonts are set at the screen's logical resolution, while the
// typesetter and the pictures measure in the painter's units.
double mathTypesetSize(double pointSize);

// Keys of the caches: the LaTeX untrimmed, the size, the colour ("nil"
// without one) and the style, NUL-separated. Internal, never stored.
QString mathColorKey(const std::optional<QColor>& color);
QString mathCacheKey(const QString& latex, const std::optional<QColor>& color, double pointSize, bool isText);

// The formula typeset in the text style (`isText`) or the display style at
// `pointSize`; none when the LaTeX does not typeset. Without a colour it
// draws in black. Any thread.
std::shared_ptr<const mathtype::MathDisplay> typesetMathDisplay(
    const QString& latex, const std::optional<QColor>& color, bool isText, double pointSize);

// The formula at `pointSize` in `color`, `inset` points in from every edge
// (1 for inline math, 0 for display equations), kept as a bitmap of twice its
// size. Blank LaTeX and LaTeX that does not typeset give the fallback picture.
AttachmentImage mathFormulaPicture(
    const QString& latex, double pointSize, const QColor& color, bool isText, double inset);

// The raw LaTeX (a blank when it has no characters) in a red-tinted pill: the
// monospaced font at max(0.85 x size, 10), (ceil(text width) + 14) x
// (ceil(text height) + 4), the text at 7 from the left and 2 from the bottom.
// Drawn afresh each time, never cached.
AttachmentImage mathFallbackImage(const QString& latex, double pointSize);

// The same pill stretched over `size`, for a formula laid out with the
// fallback size.
AttachmentImage mathFallbackImage(const QString& latex, double pointSize, QSizeF size);

// The colour formulas take in a theme: its explicit text colour, else the
// platform's.
QColor mathTextColor(const PaperTheme& theme);

// A display equation's number as every export prints it beside the
// formula: "(3)".
QString mathEquationNumber(qint64 number);
// The caption under a display equation: its words alone, centred in the
// caption font; empty when the caption is blank.
StyledText mathEquationCaption(const QString& caption);

// A display equation as print shows it: the formula centred in a column
// `width` wide (at least 240 points, and wide enough for formula and number),
// its number in parentheses at the right edge, and under both, 8 points
// apart, the caption when there is one.
AttachmentImage blockMathImage(const QString& latex, const QString& caption, qint64 number, const PaperTheme& theme,
    double pointSize, double width = 0);

// The picture of a math attachment in a text: inline math at the size of the
// format's font (17 without one) in the format's foreground colour (the
// platform's text colour without one), filling inlineBounds(); a display
// equation as blockMathImage() draws it in a column `width` wide, with its
// number from paperEquationNumber (1 when absent) and its caption from
// paperMathCaption, its number and caption laid out for `device`
// (pictureTextDevice). Records what it used on the attachment. Main thread.
AttachmentImage mathAttachmentPicture(
    MathTextAttachment& math, const QTextCharFormat& format, double width = 0, QPaintDevice* device = nullptr);

// The size the format's font gives the formula: its point size, 17 without one.
double mathPointSize(const QTextCharFormat& format);

// How often the caches answered and how often a formula had to be typeset,
// since the start or the last reset.
struct MathCacheStatistics {
    qint64 sizeHits = 0;
    qint64 sizeMisses = 0; // each one typeset a formula to measure it
    qint64 pictureHits = 0;
    qint64 pictureMisses = 0; // each one typeset and drew a formula
    qsizetype sizeCount = 0; // entries held now
    qsizetype pictureCount = 0;
};
MathCacheStatistics mathCacheStatistics();
void resetMathCacheStatistics();

// MARK: - Stand-alone renderers

// The trimmed LaTeX as a picture in the platform's text colour, at
// `fontSize`; none for blank LaTeX, LaTeX that does not typeset or a picture
// not larger than 1 x 1. The inline math editor takes a picture as proof that
// the LaTeX is valid.
std::optional<QImage> renderMathImage(const QString& latex, bool isBlock, double fontSize);

// A LaTeX code cell's output: the trimmed LaTeX in black, display style, on a
// white rounded card with size x 7 / 11 of padding; none as above.
std::optional<QImage> renderLatexImage(const QString& latex, double pointSize);

// The same card as a one-page vector PDF, the LaTeX typeset as given
// (untrimmed); none for blank LaTeX or LaTeX that does not typeset.
std::optional<QByteArray> renderLatexPDF(const QString& latex, double pointSize);

} // namespace lumivarka
