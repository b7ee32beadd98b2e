#pragma once

// How long a text is, as the length counts show it: words and characters of
// the prose only. The counting itself reads Markdown and lives with the
// manuscript scanners (export/ManuscriptLength.h); this is the value and its
// display against a length target.

#include "model/DocumentLanguage.h"
#include "model/LengthLimit.h"
#include "model/LengthUnit.h"

#include <QString>

#include <optional>

namespace lumivarka {

struct LengthCount {
    qint64 words = 0;
    // Grapheme clusters of the words plus one per gap between two words.
    qint64 characters = 0;

    friend bool operator==(const LengthCount&, const LengthCount&) = default;
};

struct AbstractLengthCount {
    DocumentLanguage language = DocumentLanguage::english;
    LengthCount count;

    friend bool operator==(const AbstractLengthCount&, const AbstractLengthCount&) = default;
};

// The count as the length displays show it, in the current locale's digits
// and grouping: "950 words", "1 word", or against a limit "950 / 999 words"
// (always plural). The unit shown is `unit`, else the limit's, else words;
// the limit's value is shown as it stands even when its unit is another.
QString countText(
    const LengthCount& count, const std::optional<LengthLimit>& limit, std::optional<LengthUnit> unit = std::nullopt);

} // namespace lumivarka
