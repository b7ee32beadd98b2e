#pragma once

// A live value: an inline code span of the manuscript naming an expression of
// the paper's code cells, whose captured value is shown in the running text.
// Written as "{" + language + "} " + expression, followed by " ::" and the
// display's text form when ValueDisplay::serialized() gives one:
//   `{python} df.mean()`   `{r} fit$coef ::.3f`

#include "model/ComputeLanguage.h"
#include "model/ValueDisplay.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace lumivarka {

struct ValueRef {
    ComputeLanguage language = ComputeLanguage::python;
    QString expression;
    ValueDisplay display;

    bool operator==(const ValueRef&) const = default;

    // The live value of an inline code span, or nothing when the span is not
    // one (see parseInlineValueCode()). The rest after the language splits at
    // its first " ::" into the expression and a display spec; when the
    // expression before it is empty or the spec is not valid, the whole rest,
    // " ::" included, is the expression and the display the default.
    static std::optional<ValueRef> fromInlineCode(QStringView text);
};

} // namespace lumivarka
