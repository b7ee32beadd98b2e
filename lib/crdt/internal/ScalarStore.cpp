/*
 * Stores, cuts back and reads the scalars of a text. Each block but the last is full, so a
 * position splits into a block number (its high bits) and a place in the block (its low 12), and
 * m_size alone tells where the next scalar goes. Appends fill the last block, widening it first
 * when a scalar needs more room. UTF-8 input is checked piece by piece and rolled back by truncate
 * when a piece is refused. Range reads go block by block, choosing the width once for each.
 */
#include "crdt/internal/ScalarStore.h"

#include "crdt/internal/Utf8.h"

#include <algorithm>
#include <cstring>

namespace lumivarka::crdt::internal {

namespace {

// Tests eight bytes at once: the mask keeps the top bit of each, set only from 0x80 on. memcpy
// reads the word because the text may start at any address; the fewer than eight bytes left over
// are tested singly.
bool isAscii(std::string_view text)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes + i, sizeof word);
        if ((word & 0x8080808080808080ull) != 0)
            return false;
    }
    for (; i < text.size(); ++i) {
        if (bytes[i] >= 0x80)
            return false;
    }
    return true;
}

} // namespace

void ScalarStore::reserve(std::size_t scalars)
{
    // Rounds up to whole blocks: 4097 scalars give (4097 + 4095) >> 12 = 2.
    m_blocks.reserve((scalars + blockSize - 1) >> blockShift);
}

void ScalarStore::store(Block& block, std::size_t at, char32_t scalar)
{
    std::uint8_t* place = block.bytes.data() + at * block.width;
    switch (block.width) {
    case 1:
        *place = static_cast<std::uint8_t>(scalar);
        break;
    case 2: {
        const auto value = static_cast<std::uint16_t>(scalar);
        std::memcpy(place, &value, sizeof value);
        break;
    }
    default: {
        const auto value = static_cast<std::uint32_t>(scalar);
        std::memcpy(place, &value, sizeof value);
        break;
    }
    }
}

// Rebuilds the block with its first `count` scalars at the new width. For count 100 and width 2,
// room for 200 scalars (400 bytes) is set aside, but never for more scalars than a block holds. A
// new block comes here with count 0, and then only its width changes.
void ScalarStore::widen(Block& block, std::size_t count, std::uint8_t width)
{
    Block wider;
    wider.width = width;
    wider.bytes.reserve(std::min(blockSize, std::max<std::size_t>(2 * count, 16)) * width);
    wider.bytes.resize(count * width);
    for (std::size_t i = 0; i < count; ++i) {
        const char32_t scalar = block.width == 1 ? block.bytes[i]
            : block.width == 2                   ? load<std::uint16_t>(block, i)
                                                 : load<std::uint32_t>(block, i);
        store(wider, i, scalar);
    }
    block = std::move(wider);
}

// Fills the last block, then opens new ones until all is stored. `source` may be called twice for
// an index, first to find the width and then to write, so it must give the same scalar both times.
template <class Source>
void ScalarStore::appendFrom(std::size_t count, Source&& source)
{
    std::size_t done = 0;
    while (done < count) {
        // True when every block is full, and also when there are none yet.
        if (m_blocks.size() << blockShift == m_size)
            m_blocks.emplace_back();
        Block& block = m_blocks.back();
        const std::size_t at = m_size & (blockSize - 1);
        const std::size_t take = std::min(count - done, blockSize - at);
        std::uint8_t width = block.width;
        for (std::size_t i = 0; i < take && width < 4; ++i)
            width = std::max(width, widthOf(source(done + i)));
        if (width != block.width)
            widen(block, at, width);
        const std::size_t need = (at + take) * width;
        // Blocks grow by doubling, but never past the room their scalars take.
        if (need > block.bytes.capacity())
            block.bytes.reserve(std::min(std::max(need, 2 * block.bytes.capacity()), blockSize * width));
        block.bytes.resize(need);
        std::uint8_t* place = block.bytes.data() + at * width;
        switch (width) {
        case 1:
            for (std::size_t i = 0; i < take; ++i)
                place[i] = static_cast<std::uint8_t>(source(done + i));
            break;
        case 2:
            for (std::size_t i = 0; i < take; ++i) {
                const auto value = static_cast<std::uint16_t>(source(done + i));
                std::memcpy(place + 2 * i, &value, sizeof value);
            }
            break;
        default:
            for (std::size_t i = 0; i < take; ++i) {
                const auto value = static_cast<std::uint32_t>(source(done + i));
                std::memcpy(place + 4 * i, &value, sizeof value);
            }
            break;
        }
        m_size += take;
        done += take;
    }
}

void ScalarStore::append(std::u32string_view scalars)
{
    appendFrom(scalars.size(), [&](std::size_t i) { return scalars[i]; });
}

// While the last block is one byte wide the text is copied straight in; otherwise appendFrom
// writes it at the block's width. `take` never passes the block's end, so appendFrom stays within
// the block chosen here.
void ScalarStore::appendAscii(std::string_view text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        if (m_blocks.size() << blockShift == m_size)
            m_blocks.emplace_back();
        Block& block = m_blocks.back();
        const std::size_t at = m_size & (blockSize - 1);
        const std::size_t take = std::min(text.size() - done, blockSize - at);
        if (block.width == 1) {
            if (at + take > block.bytes.capacity())
                block.bytes.reserve(std::min(std::max(at + take, 2 * block.bytes.capacity()), blockSize));
            if (take <= 8) {
                // A keystroke or a short word: no zero filling and copying call for a few bytes.
                for (std::size_t i = 0; i < take; ++i)
                    block.bytes.push_back(static_cast<std::uint8_t>(text[done + i]));
            } else {
                block.bytes.resize(at + take);
                std::memcpy(block.bytes.data() + at, text.data() + done, take);
            }
            // Only on this branch: in the other, appendFrom moves m_size on by itself.
            m_size += take;
        } else {
            appendFrom(
                take, [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(text[done + i])); });
        }
        done += take;
    }
}

bool ScalarStore::appendUtf8(std::string_view text)
{
    const std::size_t before = m_size;
    constexpr std::size_t piece = std::size_t{16} << 10;
    std::u32string scalars;
    for (std::size_t at = 0; at < text.size();) {
        // A cut must not split a character: if byte 16384 is the last of three that start at
        // 16382, `end` moves back to 16382 and the next piece starts there.
        std::size_t end = std::min(at + piece, text.size());
        while (end > at && end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            --end;
        if (end == at) // nothing but continuation bytes: refused below
            end = std::min(at + piece, text.size());
        const std::string_view part = text.substr(at, end - at);
        if (isAscii(part)) {
            appendAscii(part);
        } else {
            scalars.clear();
            if (!decodeUtf8(part, scalars)) {
                // Earlier pieces are already stored, so the store goes back to its size on entry.
                truncate(before);
                return false;
            }
            append(scalars);
        }
        at = end;
    }
    return true;
}

void ScalarStore::truncate(std::size_t size)
{
    if (size >= m_size)
        return;
    m_blocks.resize((size + blockSize - 1) >> blockShift);
    // Taking size - 1 before the mask keeps a full block full: 4096 gives place 4095 and so 4096
    // scalars, where masking 4096 itself would give 0. With size 0 no block is left to trim. The
    // block keeps its width even if the scalar that widened it is gone.
    if (!m_blocks.empty()) {
        Block& last = m_blocks.back();
        last.bytes.resize(((size - 1) & (blockSize - 1)) * last.width + last.width);
    }
    m_size = size;
}

// Needs pos + count <= size(). The range may begin and end inside blocks.
template <class Visit>
void ScalarStore::forEach(std::size_t pos, std::size_t count, Visit&& visit) const
{
    while (count > 0) {
        const Block& block = m_blocks[pos >> blockShift];
        const std::size_t at = pos & (blockSize - 1);
        const std::size_t take = std::min(count, blockSize - at);
        switch (block.width) {
        case 1: {
            const std::uint8_t* bytes = block.bytes.data() + at;
            for (std::size_t i = 0; i < take; ++i)
                visit(static_cast<char32_t>(bytes[i]));
            break;
        }
        case 2:
            for (std::size_t i = 0; i < take; ++i)
                visit(static_cast<char32_t>(load<std::uint16_t>(block, at + i)));
            break;
        default:
            for (std::size_t i = 0; i < take; ++i)
                visit(static_cast<char32_t>(load<std::uint32_t>(block, at + i)));
            break;
        }
        pos += take;
        count -= take;
    }
}

void ScalarStore::copyTo(std::size_t pos, std::size_t count, std::u32string& out) const
{
    const std::size_t start = out.size();
    out.resize(start + count);
    char32_t* write = out.data() + start;
    forEach(pos, count, [&](char32_t scalar) { *write++ = scalar; });
}

void ScalarStore::appendUtf8To(std::size_t pos, std::size_t count, std::string& out) const
{
    // A manuscript is mostly ASCII: one-byte blocks go out in stretches, not scalar by scalar.
    while (count > 0) {
        const Block& block = m_blocks[pos >> blockShift];
        const std::size_t at = pos & (blockSize - 1);
        const std::size_t take = std::min(count, blockSize - at);
        if (block.width == 1) {
            const auto* bytes = reinterpret_cast<const char*>(block.bytes.data() + at);
            const char* end = bytes + take;
            // Each turn copies the stretch up to the next scalar from 0x80 on, then writes that
            // one as two bytes: "café" goes out as "caf" in one append and é (0xE9) as C3 A9.
            while (bytes != end) {
                const char* high = bytes;
                while (end - high >= 8 && isAscii(std::string_view(high, 8)))
                    high += 8;
                high = std::find_if(high, end, [](char c) { return (c & 0x80) != 0; });
                out.append(bytes, high);
                if (high == end)
                    break;
                // Qualified because the member appendUtf8 hides the free function of the same
                // name.
                internal::appendUtf8(static_cast<char32_t>(static_cast<std::uint8_t>(*high)), out);
                bytes = high + 1;
            }
        } else {
            forEach(pos, take, [&](char32_t scalar) {
                if (scalar < 0x80)
                    out.push_back(static_cast<char>(scalar));
                else
                    internal::appendUtf8(scalar, out);
            });
        }
        pos += take;
        count -= take;
    }
}

char* ScalarStore::writeUtf8(std::size_t pos, std::size_t count, char* out) const
{
    forEach(pos, count, [&](char32_t scalar) { out = internal::writeUtf8(scalar, out); });
    return out;
}

std::size_t ScalarStore::utf8Length(std::size_t pos, std::size_t count) const
{
    std::size_t length = 0;
    while (count > 0) {
        const Block& block = m_blocks[pos >> blockShift];
        const std::size_t at = pos & (blockSize - 1);
        const std::size_t take = std::min(count, blockSize - at);
        if (block.width == 1) {
            // One byte a scalar, two from 0x80 on: counted a block at a time.
            const std::uint8_t* bytes = block.bytes.data() + at;
            // A byte shifted right by 7 is 1 from 0x80 on and 0 below, so 4096 scalars with 100
            // such bytes give 4196.
            std::size_t high = 0;
            for (std::size_t i = 0; i < take; ++i)
                high += bytes[i] >> 7;
            length += take + high;
        } else {
            forEach(pos, take, [&](char32_t scalar) {
                length += scalar < 0x80 ? 1 : scalar < 0x800 ? 2 : scalar < 0x10000 ? 3 : 4;
            });
        }
        pos += take;
        count -= take;
    }
    return length;
}

std::size_t ScalarStore::bytesHeld() const
{
    std::size_t bytes = 0;
    for (const Block& block : m_blocks)
        bytes += block.bytes.capacity();
    return bytes;
}

bool ScalarStore::operator==(const ScalarStore& other) const
{
    if (m_size != other.m_size)
        return false;
    // Compared scalar by scalar, not byte by byte: the same text can sit at different widths, for
    // instance after a wide scalar was stored and then truncated away.
    for (std::size_t i = 0; i < m_size; ++i) {
        if ((*this)[i] != other[i])
            return false;
    }
    return true;
}

} // namespace lumivarka::crdt::internal
