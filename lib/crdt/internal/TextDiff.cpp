#include "crdt/internal/TextDiff.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unordered_map>

namespace lumivarka::crdt::internal {

namespace {

// Steps one diff of scalars may take, and the steps of a diff of lines or words (tokens
// are fewer, and each step compares one).
constexpr std::int64_t scalarBudget = 10'000'000;
constexpr std::int64_t tokenBudget = 30'000'000;

// An edit of a diff, and whether it is only where the diff gave up: a stretch it did not
// look into because that would have cost more than its budget.
struct DiffEdit {
    TextEdit edit;
    bool gaveUp = false;
};

// Myers' diff of two strings of symbols (scalars, or ids of lines or words).
class Differ {
public:
    Differ(std::u32string_view a, std::u32string_view b, std::int64_t budget)
        : m_a(a)
        , m_b(b)
        , m_budget(budget)
        , m_reach(farthestD(budget))
    {
    }

    std::vector<DiffEdit> run()
    {
        compare(0, m_a.size(), 0, m_b.size());
        return std::move(m_edits);
    }

    // Whether a bisection of stretches n and m symbols long certainly gives up, whatever
    // they hold: the paths can only meet in a round d once 2d reaches the difference of
    // their lengths, and the last round the budget lets it try comes before that (a table
    // of megabytes pasted where a few lines stood).
    static bool certainlyGivesUp(std::size_t n, std::size_t m, std::int64_t budget)
    {
        const auto length = [](std::size_t size) { return static_cast<std::int64_t>(size); };
        const std::int64_t maxD = std::min((length(n) + length(m) + 1) / 2, farthestD(budget));
        return std::abs(length(n) - length(m)) > 2 * (maxD - 1);
    }

private:
    void emit(std::size_t position, std::size_t deleteCount, std::size_t insertStart, std::size_t insertCount,
        bool gaveUp = false)
    {
        if (deleteCount == 0 && insertCount == 0)
            return;
        if (!m_edits.empty()) {
            DiffEdit& previous = m_edits.back();
            TextEdit& last = previous.edit;
            if (last.position + last.deleteCount == position && last.insertStart + last.insertCount == insertStart) {
                last.deleteCount += deleteCount;
                last.insertCount += insertCount;
                previous.gaveUp = previous.gaveUp || gaveUp;
                return;
            }
        }
        m_edits.push_back({{position, deleteCount, insertStart, insertCount}, gaveUp});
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

    // Each round d of a bisection costs at least 2d + 2 steps, so the rounds up to d cost
    // at least (d + 1)(d + 2): the budget has run out by the end of the round after the
    // last d for which that fits, and no round reaches the d returned here.
    static std::int64_t farthestD(std::int64_t budget)
    {
        std::int64_t d = 0;
        while ((d + 2) * (d + 3) <= budget)
            ++d;
        return d + 2;
    }

    // Finds the middle snake of the shortest edit path and diffs both halves.
    void bisect(std::size_t a0, std::size_t a1, std::size_t b0, std::size_t b1)
    {
        const auto n = static_cast<std::int64_t>(a1 - a0);
        const auto m = static_cast<std::int64_t>(b1 - b0);
        // The paths are kept only as far as the budget lets them go: sized by the whole
        // stretch, two texts of a million scalars would take 32 MB per level of the
        // recursion for a handful of changes.
        const std::int64_t maxD = std::min((n + m + 1) / 2, m_reach);
        if (std::abs(n - m) > 2 * (maxD - 1)) {
            // As the rounds would have: the budget is spent, and the stretch left to a
            // coarser diff.
            m_steps = std::max(m_steps, m_budget + 1);
            emit(a0, a1 - a0, b0, b1 - b0, true);
            return;
        }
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
            if (m_steps > m_budget)
                break;
        }
        // Too costly to find out (the middle snake always turns up before d reaches maxD):
        // left to a coarser diff.
        emit(a0, a1 - a0, b0, b1 - b0, true);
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
    std::int64_t m_budget;
    std::int64_t m_reach;
    std::vector<DiffEdit> m_edits;
    std::int64_t m_steps = 0;
};

bool isSpace(char32_t c)
{
    return c == U' ' || c == U'\t' || c == U'\n' || c == U'\r' || c == 0x00A0 || c == 0x2028 || c == 0x2029;
}

// A diff that stays fine-grained however scattered the changes: scalars first; where that
// would cost too much, lines, each changed stretch of lines diffed again by scalars; where
// lines cost too much, words likewise. Every unchanged line or word stays, so edits made
// concurrently elsewhere in the text survive a merge.
class LayeredDiff {
public:
    LayeredDiff(std::u32string_view a, std::u32string_view b)
        : m_a(a)
        , m_b(b)
    {
    }

    std::vector<TextEdit> run()
    {
        scalars(0, m_a.size(), 0, m_b.size(), Tokens::Lines);
        return std::move(m_out);
    }

private:
    enum class Tokens { Lines, Words, None };

    void emit(const TextEdit& e)
    {
        if (e.deleteCount == 0 && e.insertCount == 0)
            return;
        if (!m_out.empty()) {
            TextEdit& last = m_out.back();
            if (last.position + last.deleteCount == e.position
                && last.insertStart + last.insertCount == e.insertStart) {
                last.deleteCount += e.deleteCount;
                last.insertCount += e.insertCount;
                return;
            }
        }
        m_out.push_back(e);
    }

    // Diffs a[a0, a1) against b[b0, b1) by scalars; what that gives up on goes to `coarser`.
    void scalars(std::size_t a0, std::size_t a1, std::size_t b0, std::size_t b1, Tokens coarser)
    {
        const std::vector<DiffEdit> edits
            = Differ(m_a.substr(a0, a1 - a0), m_b.substr(b0, b1 - b0), scalarBudget).run();
        for (const DiffEdit& d : edits) {
            const TextEdit e{a0 + d.edit.position, d.edit.deleteCount, b0 + d.edit.insertStart, d.edit.insertCount};
            if (d.gaveUp && coarser != Tokens::None && e.deleteCount > 0 && e.insertCount > 0)
                tokens(e.position, e.position + e.deleteCount, e.insertStart, e.insertStart + e.insertCount, coarser);
            else
                emit(e);
        }
    }

    // Cuts s[from, to) into lines (each with its line break) or into words and the spaces
    // between them; gives each token's start, plus `to` at the end.
    static std::vector<std::size_t> cut(std::u32string_view s, std::size_t from, std::size_t to, Tokens kind)
    {
        std::vector<std::size_t> starts;
        std::size_t i = from;
        while (i < to) {
            starts.push_back(i);
            if (kind == Tokens::Lines) {
                while (i < to && s[i] != U'\n')
                    ++i;
                if (i < to)
                    ++i;
            } else {
                const bool space = isSpace(s[i]);
                while (i < to && isSpace(s[i]) == space)
                    ++i;
            }
        }
        starts.push_back(to);
        return starts;
    }

    // Where the diff of these tokens certainly gives up on what lies between their common
    // first and last ones, goes on as its one given-up edit would, without numbering the
    // tokens (most of the time a whole diff of a long insertion would take); false otherwise.
    bool skippedHopelessTokens(
        const std::vector<std::size_t>& aStarts, const std::vector<std::size_t>& bStarts, Tokens finer)
    {
        const std::size_t n = aStarts.size() - 1;
        const std::size_t m = bStarts.size() - 1;
        const auto token = [](std::u32string_view s, const std::vector<std::size_t>& starts, std::size_t t) {
            return s.substr(starts[t], starts[t + 1] - starts[t]);
        };
        std::size_t head = 0;
        while (head < n && head < m && token(m_a, aStarts, head) == token(m_b, bStarts, head))
            ++head;
        std::size_t tail = 0;
        while (tail < n - head && tail < m - head
            && token(m_a, aStarts, n - 1 - tail) == token(m_b, bStarts, m - 1 - tail))
            ++tail;
        const std::size_t restA = n - head - tail;
        const std::size_t restB = m - head - tail;
        if (restA == 0 || restB == 0 || !Differ::certainlyGivesUp(restA, restB, tokenBudget))
            return false;
        const std::size_t from = aStarts[head];
        const std::size_t to = aStarts[n - tail];
        const std::size_t insertFrom = bStarts[head];
        const std::size_t insertTo = bStarts[m - tail];
        if (finer != Tokens::None)
            tokens(from, to, insertFrom, insertTo, finer);
        else
            scalars(from, to, insertFrom, insertTo, Tokens::None);
        return true;
    }

    void tokens(std::size_t a0, std::size_t a1, std::size_t b0, std::size_t b1, Tokens kind)
    {
        const std::vector<std::size_t> aStarts = cut(m_a, a0, a1, kind);
        const std::vector<std::size_t> bStarts = cut(m_b, b0, b1, kind);
        const Tokens finer = kind == Tokens::Lines ? Tokens::Words : Tokens::None;
        if (skippedHopelessTokens(aStarts, bStarts, finer))
            return;
        // Each distinct token becomes one symbol.
        std::unordered_map<std::u32string_view, char32_t> ids;
        auto symbols = [&](std::u32string_view s, const std::vector<std::size_t>& starts) {
            std::u32string out;
            out.reserve(starts.size() - 1);
            for (std::size_t t = 0; t + 1 < starts.size(); ++t) {
                auto [it, added] = ids.try_emplace(
                    s.substr(starts[t], starts[t + 1] - starts[t]), static_cast<char32_t>(ids.size()));
                out.push_back(it->second);
            }
            return out;
        };
        const std::u32string aSymbols = symbols(m_a, aStarts);
        const std::u32string bSymbols = symbols(m_b, bStarts);
        for (const DiffEdit& d : Differ(aSymbols, bSymbols, tokenBudget).run()) {
            const std::size_t from = aStarts[d.edit.position];
            const std::size_t to = aStarts[d.edit.position + d.edit.deleteCount];
            const std::size_t insertFrom = bStarts[d.edit.insertStart];
            const std::size_t insertTo = bStarts[d.edit.insertStart + d.edit.insertCount];
            if (d.gaveUp && finer != Tokens::None) {
                tokens(from, to, insertFrom, insertTo, finer);
            } else if (d.edit.deleteCount > 0 && d.edit.insertCount > 0) {
                // Changed lines or words: what of them stayed, scalar by scalar.
                scalars(from, to, insertFrom, insertTo, d.gaveUp ? Tokens::None : finer);
            } else {
                emit({from, to - from, insertFrom, insertTo - insertFrom});
            }
        }
    }

    std::u32string_view m_a;
    std::u32string_view m_b;
    std::vector<TextEdit> m_out;
};

} // namespace

std::vector<TextEdit> diffText(std::u32string_view before, std::u32string_view after)
{
    return LayeredDiff(before, after).run();
}

} // namespace lumivarka::crdt::internal
