#pragma once

// The kind of a list paragraph, stored as paperListKind on its block: 1 for a
// bullet item, 2 for an ordered item. In the text an item begins with its
// visible marker ending in a tab: U+2022 and a tab, or the number, a full
// stop and a tab.

#include <QtGlobal>

#include <optional>

class QTextFormat;

namespace lumivarka {

enum class ListKind : qint64 { bullet = 1, ordered = 2 };

constexpr qint64 rawValue(ListKind kind)
{
    return static_cast<qint64>(kind);
}

// 1 and 2 give the two kinds; anything else gives nothing.
std::optional<ListKind> listKindFromRawValue(qint64 raw);
// The kind a block format carries; nothing when absent, not an integer or
// not 1 or 2.
std::optional<ListKind> listKind(const QTextFormat& format);

} // namespace lumivarka
