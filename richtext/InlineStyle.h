#pragma once

// The inline styles of a run of text, a set of bits over a signed 64-bit raw
// value: bold 1, italic 2, code 4 (inline code), underline 8. Stored as
// paperInlineStyle; the empty set is stored as the key's absence.

#include "richtext/TextAttributes.h"

#include <QHashFunctions>
#include <QtGlobal>

#include <initializer_list>

class QTextCharFormat;

namespace lumivarka {

struct InlineStyle {
    qint64 rawValue = 0;

    static constexpr qint64 boldBit = 1;
    static constexpr qint64 italicBit = 2;
    static constexpr qint64 codeBit = 4;
    static constexpr qint64 underlineBit = 8;

    static constexpr InlineStyle bold() { return InlineStyle{boldBit}; }
    static constexpr InlineStyle italic() { return InlineStyle{italicBit}; }
    static constexpr InlineStyle code() { return InlineStyle{codeBit}; }
    static constexpr InlineStyle underline() { return InlineStyle{underlineBit}; }

    // The union of the members.
    static constexpr InlineStyle of(std::initializer_list<InlineStyle> members)
    {
        InlineStyle result;
        for (const InlineStyle member : members)
            result.rawValue |= member.rawValue;
        return result;
    }

    constexpr bool isEmpty() const { return rawValue == 0; }
    constexpr bool contains(InlineStyle member) const { return (rawValue & member.rawValue) == member.rawValue; }
    constexpr void insert(InlineStyle member) { rawValue |= member.rawValue; }
    constexpr void remove(InlineStyle member) { rawValue &= ~member.rawValue; }

    constexpr InlineStyle operator|(InlineStyle other) const { return InlineStyle{rawValue | other.rawValue}; }
    constexpr InlineStyle operator&(InlineStyle other) const { return InlineStyle{rawValue & other.rawValue}; }
    constexpr InlineStyle operator^(InlineStyle other) const { return InlineStyle{rawValue ^ other.rawValue}; }
    constexpr InlineStyle operator-(InlineStyle other) const { return InlineStyle{rawValue & ~other.rawValue}; }

    friend constexpr bool operator==(InlineStyle, InlineStyle) = default;
};

inline size_t qHash(InlineStyle style, size_t seed = 0) noexcept
{
    return ::qHash(style.rawValue, seed);
}

// The style a run carries: paperInlineStyle, the empty style when absent or
// not an integer.
InlineStyle inlineStyle(const QTextFormat& format);
// Stores the style, removing the key for the empty style.
void setInlineStyle(QTextFormat& format, InlineStyle style);

} // namespace lumivarka
