#pragma once

// A figure that shows an output of a code cell rather than a file the user
// placed. The manuscript records it in a marker line right before the
// figure's image line: "<!-- lumivarka-figure: python -->" for the cell's
// first figure output, "<!-- lumivarka-figure: r 2 -->" for its third.

#include <QString>
#include <QStringView>

#include <optional>

namespace lumivarka {

struct FigureSource {
    QString languageRaw; // "python", "r" or "latex"
    qsizetype outputIndex = 0; // which figure output of the cell, from 0

    friend bool operator==(const FigureSource&, const FigureSource&) = default;

    // "<!-- lumivarka-figure: " + language (+ " " + index when it is 1 or
    // more) + " -->", without a line break.
    QString comment() const;

    // Reads a marker line. The comment's inside (trimmed of spaces and tabs)
    // must begin "lumivarka-figure:" (case-sensitive); the rest, split at
    // spaces, is a language raw value, exactly, optionally followed by a
    // decimal index of 0 or more (a leading "+" or "-" is allowed). Anything
    // else gives nothing.
    static std::optional<FigureSource> fromComment(QStringView line);
};

} // namespace lumivarka
