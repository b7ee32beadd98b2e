#pragma once

// What a window does to a paper written by an earlier version when it shows
// it: comment markers get the current prefix, a leading "# " title line moves
// into the title page, and abstracts move above any text that stood before
// them. Each step changes the paper only when there is something to change,
// through the paper's setters, so the next autosave writes the result.
//
// The text steps are pure functions (any thread); migrateOpenedPaper() runs
// all three on a paper, main thread.

#include "model/DocumentLanguage.h"

#include <QString>

#include <optional>

namespace lumivarka {

class PaperContent;

// A title taken from the manuscript's first non-blank line.
struct AdoptedTitleLine {
    QString title;
    QString manuscript; // without that line and the blank lines around its top

    friend bool operator==(const AdoptedTitleLine&, const AdoptedTitleLine&) = default;
};

// When the first line that is not blank (spaces and tabs) starts with "# "
// after trimming spaces and tabs and has a title after it: that title, and
// the manuscript without the line, without the blank lines before it and
// those right after it. Nothing otherwise.
std::optional<AdoptedTitleLine> adoptedTitleLine(const QString& manuscript);

// The three steps on `paper`, in order; the title step only while the title
// page's title is empty (as stored). True when anything changed.
bool migrateOpenedPaper(PaperContent& paper);

} // namespace lumivarka
