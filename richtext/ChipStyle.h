#pragma once

// The fonts and paragraph of the chips of one kind of paragraph (body text, or
// a heading of some level): worked out once and shared by every chip made
// there, since a text holds thousands of chips.

#include "theme/PaperTheme.h"

#include <QFont>
#include <QTextBlockFormat>
#include <QTextCharFormat>

#include <optional>

namespace lumivarka {

struct ChipStyle {
    // The font of the text around the chip: the body font, or the bold
    // heading font of the level.
    QFont baseFont;
    // Labels of citations and cross-references: the system font at
    // max(0.9 x the base size, 9).
    QFont labelFont;
    // Labels of value pills: the monospaced font at max(0.88 x the base size, 9).
    QFont valueFont;
    // The paragraph style of the level (body without one).
    QTextBlockFormat paragraph;
    // A character format holding only the base font, to add a chip's keys to.
    QTextCharFormat baseFormat;
    // The base format with the object type of an inline chip, and of inline
    // math: a chip's format copied from one of these takes its keys without
    // growing its property list once more for the object type.
    QTextCharFormat chipFormat;
    QTextCharFormat mathFormat;
};

ChipStyle chipStyle(const PaperTheme& theme, std::optional<int> headingLevel);

} // namespace lumivarka
