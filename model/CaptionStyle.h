#pragma once

// How a figure or table caption is laid out around its lead ("Figure 3:").

#include <QString>

namespace lumivarka {

struct CaptionStyle {
    QString punctuation; // right after the number, ":" or "."; may be empty
    bool above = false; // the caption stands above the element
    bool stacked = false; // the lead stands on its own line, without punctuation
    bool italicTitle = false; // the caption's title is set in italics

    // The label, a space, the number in decimal and, unless stacked, the
    // punctuation: "Figure 3:", or "Figure 3" when stacked.
    QString lead(const QString& label, int number) const;

    friend bool operator==(const CaptionStyle&, const CaptionStyle&) = default;
};

} // namespace lumivarka
