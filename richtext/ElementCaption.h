#pragma once

// The caption of a figure, table or equation as it is drawn into a picture:
// the lead ("Figure 3") in semibold, then, when the caption has a title, the
// separator and the title. A stacked caption puts the title on a line of its
// own under a left-aligned lead; otherwise lead, punctuation, a blank and
// title form one centred paragraph. 12.5-point system font, secondary label
// colour, line height 1.15.

#include "model/CaptionStyle.h"
#include "richtext/AttachmentImage.h"
#include "richtext/StyledText.h"

#include <QString>

namespace lumivarka {

// `lead` is the kind word, a blank and the number, without punctuation; the
// title is `caption` trimmed of white space and line breaks. Only the
// punctuation, stacked and italicTitle fields of the style are read.
StyledText makeElementCaption(const QString& lead, const QString& caption, const CaptionStyle& style);

// The same for a table, whose caption (from its caption marker) is Markdown:
// its emphasis is set in italic and its strong emphasis in bold, and the
// rest of its Markdown gives its words.
StyledText makeTableCaption(const QString& lead, const QString& caption, const CaptionStyle& style);

// The caption as the page margin shows it: a copy whose paragraphs are left
// aligned with line height 1.15.
StyledText marginNoteCaption(const StyledText& caption);

// A picture with its caption above or below, 8 points apart: the caption as
// wide as the picture but at least `minimumWidth`, its height rounded up; the
// picture centred.
AttachmentImage captionedPicture(
    const AttachmentImage& picture, const StyledText& caption, bool above, double minimumWidth = 0);

} // namespace lumivarka
