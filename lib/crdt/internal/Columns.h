#pragma once

// The building blocks of the save format (see FORMAT.md beside the library): LEB128
// integers, and columns of integers stored as runs.
//
// A column is a sequence of runs, each headed by an unsigned LEB128 h: length h >> 1
// (never 0); when h is even, one value follows and repeats `length` times; when odd,
// `length` values follow one by one. A delta column stores each value as the zig-zag
// difference from the one before it (the first from 0), so counters that climb by one
// cost nothing after the first run header. An empty column stands for all zeros.
//
// Readers take untrusted bytes: every read is bounds-checked and reports failure rather
// than reading past the end; nothing here allocates from a length read from input.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace lumivarka::crdt::internal {

inline std::uint64_t zigzag(std::int64_t value)
{
    return (static_cast<std::uint64_t>(value) << 1) ^ static_cast<std::uint64_t>(value >> 63);
}

inline std::int64_t unzigzag(std::uint64_t value)
{
    return static_cast<std::int64_t>(value >> 1) ^ -static_cast<std::int64_t>(value & 1);
}

inline void appendLeb(std::string& out, std::uint64_t value)
{
    if (value < 0x80) {
        out.push_back(static_cast<char>(value));
        return;
    }
    char bytes[10];
    std::size_t size = 0;
    while (value >= 0x80) {
        bytes[size++] = static_cast<char>((value & 0x7F) | 0x80);
        value >>= 7;
    }
    bytes[size++] = static_cast<char>(value);
    out.append(bytes, size);
}

// Reads from a byte span; every read fails (returns false) instead of running past the end.
class ByteReader {
public:
    ByteReader() = default;
    explicit ByteReader(std::span<const std::uint8_t> bytes)
        : m_data(bytes.data())
        , m_size(bytes.size())
    {
    }

    std::size_t position() const { return m_pos; }
    std::size_t remaining() const { return m_size - m_pos; }
    bool atEnd() const { return m_pos == m_size; }

    // At most ten bytes, and no bits past the 64th.
    bool leb(std::uint64_t& value)
    {
        std::uint64_t result = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            if (m_pos == m_size)
                return false;
            const std::uint8_t byte = m_data[m_pos++];
            if (shift == 63 && byte > 1)
                return false;
            result |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
            if ((byte & 0x80) == 0) {
                value = result;
                return true;
            }
        }
        return false;
    }

    bool byte(std::uint8_t& value)
    {
        if (m_pos == m_size)
            return false;
        value = m_data[m_pos++];
        return true;
    }

    bool take(std::size_t count, std::span<const std::uint8_t>& out)
    {
        if (count > remaining())
            return false;
        out = {m_data + m_pos, count};
        m_pos += count;
        return true;
    }

private:
    const std::uint8_t* m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_pos = 0;
};

class RunWriter {
public:
    void push(std::uint64_t value)
    {
        if (m_count > 0 && value == m_value) {
            ++m_count;
            return;
        }
        startRun(value);
    }
    // The value pushed last, `times` more times (as many pushes of it would).
    void repeatLast(std::uint64_t times) { m_count += times; }
    // The column's bytes (none when every value was 0); the writer is spent afterwards.
    std::string finish()
    {
        if (!m_nonZero)
            return {};
        endRun();
        flushLiterals();
        return std::move(m_out);
    }

private:
    // Kept out of push(), so that repeating the last value stays a compare and an increment.
    [[gnu::noinline]] void startRun(std::uint64_t value)
    {
        m_nonZero |= value != 0;
        endRun();
        m_value = value;
        m_count = 1;
    }
    void endRun()
    {
        if (m_count == 1) {
            m_literals.push_back(m_value);
        } else if (m_count > 1) {
            flushLiterals();
            appendLeb(m_out, m_count << 1);
            appendLeb(m_out, m_value);
        }
        m_count = 0;
    }
    void flushLiterals()
    {
        if (m_literals.empty())
            return;
        appendLeb(m_out, (static_cast<std::uint64_t>(m_literals.size()) << 1) | 1);
        for (std::uint64_t literal : m_literals)
            appendLeb(m_out, literal);
        m_literals.clear();
    }

    std::string m_out;
    std::vector<std::uint64_t> m_literals;
    std::uint64_t m_value = 0;
    std::uint64_t m_count = 0;
    bool m_nonZero = false;
};

class DeltaWriter {
public:
    void push(std::uint64_t value)
    {
        m_step = value - m_previous;
        m_runs.push(zigzag(static_cast<std::int64_t>(m_step)));
        m_previous = value;
    }
    // `times` more values, each the last step on from the one before.
    void repeatLast(std::uint64_t times)
    {
        m_runs.repeatLast(times);
        m_previous += m_step * times;
    }
    std::string finish() { return m_runs.finish(); }

private:
    RunWriter m_runs;
    std::uint64_t m_previous = 0;
    std::uint64_t m_step = 0;
};

class RunReader {
public:
    RunReader() = default;
    explicit RunReader(std::span<const std::uint8_t> bytes)
        : m_reader(bytes)
        , m_empty(bytes.empty())
    {
    }

    [[gnu::always_inline]] bool next(std::uint64_t& value)
    {
        if (m_empty) {
            value = 0;
            return true;
        }
        if (m_left == 0) {
            std::uint64_t header;
            if (!m_reader.leb(header) || (header >> 1) == 0)
                return false;
            m_left = header >> 1;
            m_literal = (header & 1) != 0;
            if (!m_literal && !m_reader.leb(m_value))
                return false;
        }
        --m_left;
        if (m_literal)
            return m_reader.leb(value);
        value = m_value;
        return true;
    }

    // True when every value the column holds has been read (always for an empty column).
    bool exhausted() const { return m_empty || (m_left == 0 && m_reader.atEnd()); }

private:
    ByteReader m_reader;
    bool m_empty = true;
    bool m_literal = false;
    std::uint64_t m_left = 0;
    std::uint64_t m_value = 0;
};

class DeltaReader {
public:
    DeltaReader() = default;
    explicit DeltaReader(std::span<const std::uint8_t> bytes)
        : m_runs(bytes)
    {
    }

    bool next(std::uint64_t& value)
    {
        std::uint64_t delta;
        if (!m_runs.next(delta))
            return false;
        m_previous += static_cast<std::uint64_t>(unzigzag(delta));
        value = m_previous;
        return true;
    }
    bool exhausted() const { return m_runs.exhausted(); }

private:
    RunReader m_runs;
    std::uint64_t m_previous = 0;
};

} // namespace lumivarka::crdt::internal
