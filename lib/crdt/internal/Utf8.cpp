/*
 * Converts between UTF-8 bytes and Unicode scalars, and counts scalars without storing them.
 * Decoding and counting skip through ASCII eight bytes at a time and hand anything else to one
 * strict decoder, so both accept and reject the same texts. Both bulk conversions append to the
 * caller's string: they grow it to the worst case, write in place and cut it to what was written.
 */
#include "crdt/internal/Utf8.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace lumivarka::crdt::internal {

namespace {

// Decodes one scalar at text[i]; returns its length in bytes, 0 when not well-formed.
std::size_t decodeOne(std::string_view text, std::size_t i, char32_t& scalar)
{
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char first = byte(i);
    if (first < 0x80) {
        scalar = first;
        return 1;
    }
    std::size_t length;
    char32_t value;
    char32_t minimum;
    if ((first & 0xE0) == 0xC0) {
        length = 2;
        value = first & 0x1F;
        minimum = 0x80;
    } else if ((first & 0xF0) == 0xE0) {
        length = 3;
        value = first & 0x0F;
        minimum = 0x800;
    } else if ((first & 0xF8) == 0xF0) {
        length = 4;
        value = first & 0x07;
        minimum = 0x10000;
    } else {
        return 0;
    }
    // Checked before any continuation byte is read, so a sequence cut off by the end of the text
    // is refused rather than read past it.
    if (i + length > text.size())
        return 0;
    for (std::size_t k = 1; k < length; ++k) {
        unsigned char next = byte(i + k);
        if ((next & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits: E2 82 AC starts as 2, becomes 0x82, then 0x20AC.
        value = (value << 6) | (next & 0x3F);
    }
    // Refuses overlong forms (C0 80 gives 0, below the minimum 0x80), surrogates, and values past
    // the last scalar, which lead bytes such as F5 can still reach.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    scalar = value;
    return length;
}

} // namespace

bool decodeUtf8(std::string_view text, std::u32string& out)
{
    // Room for the most scalars the text can hold, written in place, cut to size at the end.
    const std::size_t originalSize = out.size();
    bool wellFormed = true;
    out.resize_and_overwrite(originalSize + text.size(), [&](char32_t* data, std::size_t) {
        char32_t* write = data + originalSize;
        const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
        const std::size_t size = text.size();
        for (std::size_t i = 0; i < size;) {
            // Runs of ASCII, eight bytes at a time.
            while (i + 8 <= size) {
                std::uint64_t word;
                std::memcpy(&word, bytes + i, sizeof word);
                // The mask picks the top bit of each byte, so the test holds in either byte order.
                if ((word & 0x8080808080808080ull) != 0)
                    break;
                for (int k = 0; k < 8; ++k)
                    write[k] = bytes[i + static_cast<std::size_t>(k)];
                write += 8;
                i += 8;
            }
            if (i == size)
                break;
            if (bytes[i] < 0x80) {
                *write++ = bytes[i++];
                continue;
            }
            char32_t scalar;
            const std::size_t length = decodeOne(text, i, scalar);
            if (length == 0) {
                wellFormed = false;
                // Cuts the string back to its old length: on malformed input the caller's text
                // stays as it was.
                return originalSize;
            }
            *write++ = scalar;
            i += length;
        }
        return static_cast<std::size_t>(write - data);
    });
    return wellFormed;
}

std::optional<std::size_t> utf8ScalarCount(std::string_view text)
{
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++count) {
        // Most of a manuscript is ASCII, each byte a scalar: eight at a time.
        while (text.size() - i >= 8) {
            std::uint64_t bytes;
            std::memcpy(&bytes, text.data() + i, 8);
            if ((bytes & 0x8080808080808080u) != 0)
                break;
            i += 8;
            count += 8;
        }
        // The run above may have consumed everything; going on would decode past the end and count
        // one scalar too many.
        if (i == text.size())
            break;
        char32_t scalar;
        std::size_t length = decodeOne(text, i, scalar);
        if (length == 0)
            return std::nullopt;
        i += length;
    }
    return count;
}

void appendUtf8(char32_t scalar, std::string& out)
{
    std::array<char, 4> bytes;
    // writeUtf8 returns the position after its last byte, so only the bytes written are appended.
    out.append(bytes.data(), writeUtf8(scalar, bytes.data()));
}

void appendUtf8(std::u32string_view scalars, std::string& out)
{
    if (scalars.size() == 1 && scalars[0] < 0x80) { // a keystroke
        out.push_back(static_cast<char>(scalars[0]));
        return;
    }
    // Room for the longest encoding, written in place, cut to size at the end.
    const std::size_t originalSize = out.size();
    out.resize_and_overwrite(originalSize + 4 * scalars.size(), [&](char* data, std::size_t) {
        char* write = data + originalSize;
        for (const char32_t c : scalars)
            write = writeUtf8(c, write);
        return static_cast<std::size_t>(write - data);
    });
}

} // namespace lumivarka::crdt::internal
