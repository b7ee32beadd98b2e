#include "crdt/internal/TextDiff.h"

#include <algorithm>
#include <cstdint>

namespace lumivarka::crdt::internal {

namespace {

constexpr std::int64_t stepBudget = 50'000'000;

class Differ {
public:
    Differ(std::u32string_view a, std::u32string_view b)
        : m_a(a)
        , m_b(b)
    {
    }

    std::vector<TextEdit> run()
    {
        compare(0, m_a.size(), 0, m_b.size());
        return std::move(m_edits);
    }

private:
    void emit(std::size_t position, std::size_t deleteCount, std::size_t insertStart, std::size_t insertCount)
    {
        if (deleteCount == 0 && insertCount == 0)
            return;
        if (!m_edits.empty()) {
            TextEdit& last = m_edits.back();
            if (last.position + last.deleteCount == position && last.insertStart + last.insertCount == insertStart) {
                last.deleteCount += deleteCount;
                last.insertCount += insertCount;
                return;
            }
        }
        m_edits.push_back({position, deleteCount, insertStart, insertCount});
    }

    void compare(std::size_t a0, std::size_t a1, std::size_t b0, std::size_t b1)
    {
        while (a0 < a1 && b0 < b1 && m_a[a0] == m_b[b0])
            ++a0, ++b0;
        while (a0 < a1 && b0 < b1 && m_a[a1 - 1] == m_b[b1 - 1])
            --a1, --b1;
        if (a0 == a1 || b0 == b1) {
            emit(a0, a1 - a0, b0, b1 - b0);
            return;
        }
        bisect(a0, a1, b0, b1);
    }

    // Finds the middle snake of the shortest edit path and diffs both halves.
    void bisect(std::size_t a0, std::size_t a1, std::size_t b0, std::size_t b1)
    {
        const auto n = static_cast<std::int64_t>(a1 - a0);
        const auto m = static_cast<std::int64_t>(b1 - b0);
        const std::int64_t maxD = (n + m + 1) / 2;
        const std::int64_t offset = maxD;
        const std::int64_t length = 2 * maxD + 2;
        std::vector<std::int64_t> v1(static_cast<std::size_t>(length), -1);
        std::vector<std::int64_t> v2(static_cast<std::size_t>(length), -1);
        v1[static_cast<std::size_t>(offset + 1)] = 0;
        v2[static_cast<std::size_t>(offset + 1)] = 0;
        const std::int64_t delta = n - m;
        const bool front = delta % 2 != 0;
        std::int64_t k1start = 0, k1end = 0, k2start = 0, k2end = 0;
        auto A = [&](std::int64_t i) { return m_a[a0 + static_cast<std::size_t>(i)]; };
        auto B = [&](std::int64_t i) { return m_b[b0 + static_cast<std::size_t>(i)]; };
        auto at = [](std::vector<std::int64_t>& v, std::int64_t i) -> std::int64_t& {
            return v[static_cast<std::size_t>(i)];
        };
        for (std::int64_t d = 0; d < maxD; ++d) {
            for (std::int64_t k1 = -d + k1start; k1 <= d - k1end; k1 += 2) {
                const std::int64_t k1Offset = offset + k1;
                std::int64_t x1 = (k1 == -d || (k1 != d && at(v1, k1Offset - 1) < at(v1, k1Offset + 1)))
                    ? at(v1, k1Offset + 1)
                    : at(v1, k1Offset - 1) + 1;
                std::int64_t y1 = x1 - k1;
                while (x1 < n && y1 < m && A(x1) == B(y1))
                    ++x1, ++y1, ++m_steps;
                at(v1, k1Offset) = x1;
                if (x1 > n) {
                    k1end += 2;
                } else if (y1 > m) {
                    k1start += 2;
                } else if (front) {
                    const std::int64_t k2Offset = offset + delta - k1;
                    if (k2Offset >= 0 && k2Offset < length && at(v2, k2Offset) != -1) {
                        if (x1 >= n - at(v2, k2Offset)) {
                            split(a0, a1, b0, b1, x1, y1);
                            return;
                        }
                    }
                }
            }
            for (std::int64_t k2 = -d + k2start; k2 <= d - k2end; k2 += 2) {
                const std::int64_t k2Offset = offset + k2;
                std::int64_t x2 = (k2 == -d || (k2 != d && at(v2, k2Offset - 1) < at(v2, k2Offset + 1)))
                    ? at(v2, k2Offset + 1)
                    : at(v2, k2Offset - 1) + 1;
                std::int64_t y2 = x2 - k2;
                while (x2 < n && y2 < m && A(n - x2 - 1) == B(m - y2 - 1))
                    ++x2, ++y2, ++m_steps;
                at(v2, k2Offset) = x2;
                if (x2 > n) {
                    k2end += 2;
                } else if (y2 > m) {
                    k2start += 2;
                } else if (!front) {
                    const std::int64_t k1Offset = offset + delta - k2;
                    if (k1Offset >= 0 && k1Offset < length && at(v1, k1Offset) != -1) {
                        const std::int64_t x1 = at(v1, k1Offset);
                        const std::int64_t y1 = offset + x1 - k1Offset;
                        if (x1 >= n - x2) {
                            split(a0, a1, b0, b1, x1, y1);
                            return;
                        }
                    }
                }
            }
            m_steps += 2 * d + 2;
            if (m_steps > stepBudget)
                break;
        }
        // Nothing in common, or too costly to find out: replace the whole middle.
        emit(a0, a1 - a0, b0, b1 - b0);
    }

    void split(std::size_t a0, std::size_t a1, std::size_t b0, std::size_t b1, std::int64_t x, std::int64_t y)
    {
        const std::size_t aMid = a0 + static_cast<std::size_t>(x);
        const std::size_t bMid = b0 + static_cast<std::size_t>(y);
        compare(a0, aMid, b0, bMid);
        compare(aMid, a1, bMid, b1);
    }

    std::u32string_view m_a;
    std::u32string_view m_b;
    std::vector<TextEdit> m_edits;
    std::int64_t m_steps = 0;
};

} // namespace

std::vector<TextEdit> diffText(std::u32string_view before, std::u32string_view after)
{
    return Differ(before, after).run();
}

} // namespace lumivarka::crdt::internal
