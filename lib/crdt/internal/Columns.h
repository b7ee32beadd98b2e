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
        : data_(bytes.data())
        , size_(bytes.size())
    {
    }

    std::size_t position() const { return pos_; }
    std::size_t remaining() const { return size_ - pos_; }
    bool atEnd() const { return pos_ == size_; }

    // At most ten bytes, and no bits past the 64th.
    bool leb(std::uint64_t& value)
    {
        std::uint64_t result = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            if (pos_ == size_)
                return false;
            const std::uint8_t byte = data_[pos_++];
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
        if (pos_ == size_)
            return false;
        value = data_[pos_++];
        return true;
    }

    bool take(std::size_t count, std::span<const std::uint8_t>& out)
    {
        if (count > remaining())
            return false;
        out = {data_ + pos_, count};
        pos_ += count;
        return true;
    }

private:
    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t pos_ = 0;
};

class RunWriter {
public:
    void push(std::uint64_t value)
    {
        if (count_ > 0 && value == value_) {
            ++count_;
            return;
        }
        startRun(value);
    }
    // The value pushed last, `times` more times (as many pushes of it would).
    void repeatLast(std::uint64_t times) { count_ += times; }
    // The column's bytes (none when every value was 0); the writer is spent afterwards.
    std::string finish()
    {
        if (!nonZero_)
            return {};
        endRun();
        flushLiterals();
        return std::move(out_);
    }

private:
    // Kept out of push(), so that repeating the last value stays a compare and an increment.
    [[gnu::noinline]] void startRun(std::uint64_t value)
    {
        nonZero_ |= value != 0;
        endRun();
        value_ = value;
        count_ = 1;
    }
    void endRun()
    {
        if (count_ == 1) {
            literals_.push_back(value_);
        } else if (count_ > 1) {
            flushLiterals();
            appendLeb(out_, count_ << 1);
            appendLeb(out_, value_);
        }
        count_ = 0;
    }
    void flushLiterals()
    {
        if (literals_.empty())
            return;
        appendLeb(out_, (static_cast<std::uint64_t>(literals_.size()) << 1) | 1);
        for (std::uint64_t literal : literals_)
            appendLeb(out_, literal);
        literals_.clear();
    }

    std::string out_;
    std::vector<std::uint64_t> literals_;
    std::uint64_t value_ = 0;
    std::uint64_t count_ = 0;
    bool nonZero_ = false;
};

class DeltaWriter {
public:
    void push(std::uint64_t value)
    {
        step_ = value - previous_;
        runs_.push(zigzag(static_cast<std::int64_t>(step_)));
        previous_ = value;
    }
    // `times` more values, each the last step on from the one before.
    void repeatLast(std::uint64_t times)
    {
        runs_.repeatLast(times);
        previous_ += step_ * times;
    }
    std::string finish() { return runs_.finish(); }

private:
    RunWriter runs_;
    std::uint64_t previous_ = 0;
    std::uint64_t step_ = 0;
};

class RunReader {
public:
    RunReader() = default;
    explicit RunReader(std::span<const std::uint8_t> bytes)
        : reader_(bytes)
        , empty_(bytes.empty())
    {
    }

    [[gnu::always_inline]] bool next(std::uint64_t& value)
    {
        if (empty_) {
            value = 0;
            return true;
        }
        if (left_ == 0) {
            std::uint64_t header;
            if (!reader_.leb(header) || (header >> 1) == 0)
                return false;
            left_ = header >> 1;
            literal_ = (header & 1) != 0;
            if (!literal_ && !reader_.leb(value_))
                return false;
        }
        --left_;
        if (literal_)
            return reader_.leb(value);
        value = value_;
        return true;
    }

    // True when every value the column holds has been read (always for an empty column).
    bool exhausted() const { return empty_ || (left_ == 0 && reader_.atEnd()); }

private:
    ByteReader reader_;
    bool empty_ = true;
    bool literal_ = false;
    std::uint64_t left_ = 0;
    std::uint64_t value_ = 0;
};

class DeltaReader {
public:
    DeltaReader() = default;
    explicit DeltaReader(std::span<const std::uint8_t> bytes)
        : runs_(bytes)
    {
    }

    bool next(std::uint64_t& value)
    {
        std::uint64_t delta;
        if (!runs_.next(delta))
            return false;
        previous_ += static_cast<std::uint64_t>(unzigzag(delta));
        value = previous_;
        return true;
    }
    bool exhausted() const { return runs_.exhausted(); }

private:
    RunReader runs_;
    std::uint64_t previous_ = 0;
};

} // namespace lumivarka::crdt::internal
