/*
 * Reads an inline code span as a live value: parseInlineValueCode() takes off the language, then
 * the rest is split into expression and display spec.
 */
#include "model/ValueRef.h"

#include "model/InlineValueCode.h"
#include "platform/Unicode.h"

namespace lumivarka {

std::optional<ValueRef> ValueRef::fromInlineCode(QStringView text)
{
    std::optional<InlineValueCode> code = parseInlineValueCode(text);
    if (!code)
        return std::nullopt;
    const qsizetype separator = code->rest.indexOf(u" ::");
    if (separator >= 0) {
        const QStringView expression = unicode::trimmedSpacesAndTabs(QStringView(code->rest).first(separator));
        const QStringView spec = unicode::trimmedSpacesAndTabs(QStringView(code->rest).sliced(separator + 3));
        if (!expression.isEmpty()) {
            if (std::optional<ValueDisplay> display = ValueDisplay::fromSerialized(spec))
                return ValueRef{.language = code->language, .expression = expression.toString(), .display = *display};
        }
    }
    // Reached without a separator, with a blank expression or with a rejected spec; the rest is
    // passed on as it stands, not trimmed here.
    return ValueRef{.language = code->language, .expression = std::move(code->rest), .display = {}};
}

} // namespace lumivarka
