#pragma once

// The layout of a paragraph: alignment, line height, spacing, indents, tab
// stops and an optional bordered text block. A plain value that a renderer
// writes onto a QTextBlockFormat and that reads back from one unchanged.
//
// QTextBlockFormat has no head indent apart from the first line, no default
// tab interval and no block border; those are kept as follows:
//   head indent          leftMargin
//   first-line indent    textIndent = firstLineHeadIndent - headIndent
//   tail indent (<= 0)   rightMargin = -tailIndent (0 means none)
//   line height          ProportionalHeight, percent = multiple x 100
//   default tab interval, block border: the user properties below, which
//                        renderers that draw borders (print) read.

#include <QColor>
#include <QList>
#include <QTextBlockFormat>
#include <QTextFormat>

#include <optional>

namespace lumivarka {

struct TextBlockBorder {
    QColor color;
    double leadingWidth = 0; // absolute width on the leading (left) edge only

    friend bool operator==(const TextBlockBorder&, const TextBlockBorder&) = default;
};

struct ParagraphStyle {
    enum class Alignment { natural, left, center, right };

    // Block format properties of our own; the text attribute keys use
    // UserProperty + 1 ... + 99, these lie above them.
    static constexpr int defaultTabIntervalProperty = QTextFormat::UserProperty + 0x100;
    static constexpr int borderColorProperty = QTextFormat::UserProperty + 0x101;
    static constexpr int borderLeadingWidthProperty = QTextFormat::UserProperty + 0x102;

    Alignment alignment = Alignment::natural;
    double lineHeightMultiple = 0; // 0: the font's own line height
    double paragraphSpacingBefore = 0;
    double paragraphSpacing = 0; // after the paragraph
    double firstLineHeadIndent = 0;
    double headIndent = 0;
    double tailIndent = 0; // 0 or negative, measured from the trailing margin
    QList<double> tabStops; // left tab stops
    double defaultTabInterval = 0; // 0: the platform default
    std::optional<TextBlockBorder> textBlock;

    friend bool operator==(const ParagraphStyle&, const ParagraphStyle&) = default;

    // Sets every layout property of this style on `format` and removes those
    // this style leaves at their defaults; other properties stay.
    void applyTo(QTextBlockFormat& format) const;
    QTextBlockFormat toBlockFormat() const;
    static ParagraphStyle fromBlockFormat(const QTextBlockFormat& format);
};

} // namespace lumivarka
