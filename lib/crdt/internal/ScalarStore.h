#pragma once

// The contents of a text object: every scalar ever inserted into it, in arrival order,
// deleted ones included (the run tree names them by position here).
//
// Most of a manuscript is Latin-1, much of the rest is in the Basic Multilingual Plane, and
// a long history holds millions of scalars, so they are not kept at four bytes each. The
// store is cut into blocks of a fixed number of scalars; each block holds its scalars at
// the narrowest width that fits all of them (one, two or four bytes) and widens by itself
// when a scalar that does not fit arrives. A stray emoji or mathematical letter costs its
// own block four bytes a scalar, not the whole text.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lumivarka::crdt::internal {

class ScalarStore {
public:
    static constexpr std::size_t blockShift = 12;
    static constexpr std::size_t blockSize = std::size_t{1} << blockShift;

    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    // Room for `scalars` scalars in all (the block table only).
    void reserve(std::size_t scalars);

    char32_t operator[](std::size_t index) const
    {
        const Block& block = m_blocks[index >> blockShift];
        const std::size_t at = index & (blockSize - 1);
        switch (block.width) {
        case 1:
            return block.bytes[at];
        case 2:
            return load<std::uint16_t>(block, at);
        default:
            return load<std::uint32_t>(block, at);
        }
    }

    void append(std::u32string_view scalars);
    // Appends the scalars of `text`; false, with nothing appended, when it is not well-formed.
    // A long text is decoded a piece at a time, each cut before a lead byte, so that what
    // decoding needs stays small however long the text (ASCII is copied as it is).
    bool appendUtf8(std::string_view text);
    // Drops the scalars from `size` on (size <= size()).
    void truncate(std::size_t size);

    // Scalars [pos, pos + count) appended to `out`.
    void copyTo(std::size_t pos, std::size_t count, std::u32string& out) const;
    // The same scalars appended to `out` as UTF-8.
    void appendUtf8To(std::size_t pos, std::size_t count, std::string& out) const;
    // Their length in UTF-8 bytes.
    std::size_t utf8Length(std::size_t pos, std::size_t count) const;
    // The same scalars written as UTF-8 from `out`, which has room for four bytes a scalar;
    // gives the end of what was written.
    char* writeUtf8(std::size_t pos, std::size_t count, char* out) const;

    // Bytes held for the scalars (capacity, not counting the block table), for tests.
    std::size_t bytesHeld() const;

    bool operator==(const ScalarStore& other) const;

private:
    struct Block {
        std::vector<std::uint8_t> bytes;
        std::uint8_t width = 1; // bytes per scalar: 1, 2 or 4
    };

    template <class T>
    static T load(const Block& block, std::size_t at)
    {
        T value;
        __builtin_memcpy(&value, block.bytes.data() + at * sizeof(T), sizeof(T));
        return value;
    }
    static std::uint8_t widthOf(char32_t scalar) { return scalar < 0x100 ? 1 : scalar < 0x10000 ? 2 : 4; }
    static void widen(Block& block, std::size_t count, std::uint8_t width);
    static void store(Block& block, std::size_t at, char32_t scalar);
    // Calls visit(scalar) for scalars [pos, pos + count).
    template <class Visit>
    void forEach(std::size_t pos, std::size_t count, Visit&& visit) const;
    // Appends source(0) .. source(count - 1).
    template <class Source>
    void appendFrom(std::size_t count, Source&& source);
    // Appends bytes below 0x80, each a scalar.
    void appendAscii(std::string_view text);

    std::vector<Block> m_blocks;
    std::size_t m_size = 0;
};

} // namespace lumivarka::crdt::internal
