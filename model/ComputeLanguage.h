#pragma once

// The languages code cells and inline values run in. The raw text is what the
// paper's records store (cache keys, data source languages, pins).

#include "platform/RawEnum.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace lumivarka {

enum class ComputeLanguage { python, r, latex };

template <>
struct EnumInfo<ComputeLanguage> {
    static constexpr std::array table{
        EnumCase{ComputeLanguage::python, u"python"},
        EnumCase{ComputeLanguage::r, u"r"},
        EnumCase{ComputeLanguage::latex, u"latex"},
    };
};

// The language named by a code fence's info string or by the language word of
// an inline value: the first word after trimming spaces and tabs, compared in
// lower case. "python", "python3", "py" are Python; "r" is R; "latex", "math",
// "tex" are LaTeX. Any other word, or none, gives nothing.
std::optional<ComputeLanguage> computeLanguageFromFenceInfo(QStringView info);

// The language's name as menus, headers and chips show it: "Python", "R",
// "LaTeX".
QString languageDisplayName(ComputeLanguage language);
// The same for a stored language text; a text other than "r" or "latex"
// counts as Python, as it does when stored bindings are run.
QString languageDisplayName(QStringView languageRaw);

} // namespace lumivarka
