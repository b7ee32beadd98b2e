/*
 * Translates a ParagraphStyle to and from Qt's block format. applyTo() writes onto an existing
 * format, toBlockFormat() does the same onto an empty one, and fromBlockFormat() reverses the
 * mapping. Defaults are stored as missing properties, so writer and reader must agree on what
 * absence means; a change to one conversion needs its inverse in the other.
 */
#include "theme/ParagraphStyle.h"

#include <QTextOption>

namespace lumivarka {

namespace {

// Clears at zero rather than storing 0, because QTextFormat tells a missing property from one set
// to 0. A value left by an earlier style is removed as well.
void setOrClear(QTextBlockFormat& format, int property, double value)
{
    if (value == 0)
        format.clearProperty(property);
    else
        format.setProperty(property, value);
}

} // namespace

void ParagraphStyle::applyTo(QTextBlockFormat& format) const
{
    switch (alignment) {
    case Alignment::natural:
        format.clearProperty(QTextFormat::BlockAlignment);
        break;
    case Alignment::left:
        // AlignAbsolute keeps left as left in right-to-left text, where Qt would otherwise mirror
        // it.
        format.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
        break;
    case Alignment::center:
        format.setAlignment(Qt::AlignHCenter);
        break;
    case Alignment::right:
        format.setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
        break;
    }
    if (lineHeightMultiple > 0) {
        // Qt takes a percentage, so 1.3 becomes 130.
        format.setLineHeight(lineHeightMultiple * 100, QTextBlockFormat::ProportionalHeight);
    } else {
        // Height and type are cleared together, or a leftover type would give the missing height a
        // meaning.
        format.clearProperty(QTextFormat::LineHeight);
        format.clearProperty(QTextFormat::LineHeightType);
    }
    setOrClear(format, QTextFormat::BlockTopMargin, paragraphSpacingBefore);
    setOrClear(format, QTextFormat::BlockBottomMargin, paragraphSpacing);
    setOrClear(format, QTextFormat::BlockLeftMargin, headIndent);
    // Qt measures the first line from the left margin. A list style with indents 0 and 23.8 stores
    // -23.8, which pulls its first line back to the edge.
    setOrClear(format, QTextFormat::TextIndent, firstLineHeadIndent - headIndent);
    setOrClear(format, QTextFormat::BlockRightMargin, tailIndent < 0 ? -tailIndent : 0);
    if (tabStops.isEmpty()) {
        format.clearProperty(QTextFormat::TabPositions);
    } else {
        QList<QTextOption::Tab> tabs;
        for (const double stop : tabStops)
            tabs.append(QTextOption::Tab(stop, QTextOption::LeftTab));
        format.setTabPositions(tabs);
    }
    setOrClear(format, defaultTabIntervalProperty, defaultTabInterval);
    if (textBlock) {
        format.setProperty(borderColorProperty, textBlock->color);
        format.setProperty(borderLeadingWidthProperty, textBlock->leadingWidth);
    } else {
        format.clearProperty(borderColorProperty);
        format.clearProperty(borderLeadingWidthProperty);
    }
}

QTextBlockFormat ParagraphStyle::toBlockFormat() const
{
    QTextBlockFormat format;
    applyTo(format);
    return format;
}

ParagraphStyle ParagraphStyle::fromBlockFormat(const QTextBlockFormat& format)
{
    ParagraphStyle style;
    // The property is tested first because alignment() reports left when none is set, which would
    // turn natural into left.
    if (format.hasProperty(QTextFormat::BlockAlignment)) {
        const Qt::Alignment horizontal = format.alignment() & Qt::AlignHorizontal_Mask;
        if (horizontal & Qt::AlignHCenter)
            style.alignment = Alignment::center;
        else if (horizontal & Qt::AlignRight)
            style.alignment = Alignment::right;
        else if (horizontal & Qt::AlignLeft)
            style.alignment = Alignment::left;
    }
    // Other line height types have no multiple to read, so the style keeps 0.
    if (format.lineHeightType() == QTextBlockFormat::ProportionalHeight)
        style.lineHeightMultiple = format.lineHeight() / 100;
    style.paragraphSpacingBefore = format.topMargin();
    style.paragraphSpacing = format.bottomMargin();
    style.headIndent = format.leftMargin();
    // Adds the margin back to undo the subtraction in applyTo(): 23.8 and -23.8 give 0.
    style.firstLineHeadIndent = format.leftMargin() + format.textIndent();
    style.tailIndent = -format.rightMargin();
    if (style.tailIndent == 0)
        style.tailIndent = 0; // no negative zero
    // Only positions are kept; tab type and delimiter are not carried over.
    for (const QTextOption::Tab& tab : format.tabPositions())
        style.tabStops.append(tab.position);
    style.defaultTabInterval = format.doubleProperty(defaultTabIntervalProperty);
    // The colour's presence alone decides whether there is a border; a missing width reads as 0.
    if (format.hasProperty(borderColorProperty)) {
        style.textBlock = TextBlockBorder{
            format.colorProperty(borderColorProperty), format.doubleProperty(borderLeadingWidthProperty)};
    }
    return style;
}

} // namespace lumivarka
