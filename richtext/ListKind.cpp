/*
 * Turns the integer stored on a block into a list kind by comparing it with the known values
 * instead of casting, so an unexpected number never becomes an invalid enum value.
 */
#include "richtext/ListKind.h"

#include "richtext/TextAttributes.h"

namespace lumivarka {

std::optional<ListKind> listKindFromRawValue(qint64 raw)
{
    if (raw == rawValue(ListKind::bullet))
        return ListKind::bullet;
    if (raw == rawValue(ListKind::ordered))
        return ListKind::ordered;
    return std::nullopt;
}

std::optional<ListKind> listKind(const QTextFormat& format)
{
    const std::optional<qint64> raw = intAttribute(format, TextAttribute::paperListKind);
    if (!raw)
        return std::nullopt;
    return listKindFromRawValue(*raw);
}

} // namespace lumivarka
