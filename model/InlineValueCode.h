#pragma once

// The text of an inline code span that names a live value: "{python} df.mean()"
// is the language word in braces, then the rest.

#include "model/ComputeLanguage.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace lumivarka {

struct InlineValueCode {
    ComputeLanguage language;
    // Trimmed of spaces and tabs, never empty.
    QString rest;

    bool operator==(const InlineValueCode&) const = default;
};

// The span's text, trimmed of spaces and tabs, must begin with "{"; the first
// "}" closes the language word, which computeLanguageFromFenceInfo() must
// know; what follows, trimmed of spaces and tabs, must not be empty. Any other
// text gives nothing.
std::optional<InlineValueCode> parseInlineValueCode(QStringView text);

} // namespace lumivarka
