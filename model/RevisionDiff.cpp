/*
 * Compares two texts and returns runs that are shared, found only in the old text, or found only
 * in the current one, named from the viewpoint of restoring the old text. Both texts are cut into
 * alternating runs of white space and other characters, and equal runs get equal numbers. A
 * shortest edit script over these numbers marks what is removed and inserted. A final walk over
 * both token lists turns the marks into segments, joining neighbours of the same kind.
 */
#include "model/RevisionDiff.h"

#include "platform/Unicode.h"

#include <QHash>

#include <vector>

namespace lumivarka::RevisionDiff {

namespace {

// Needs a non-empty character, since the first code unit is read without a check.
bool isWhiteSpaceCharacter(QStringView character)
{
    // A character is white space when its first scalar is (so "\r\n" is one).
    const char32_t first = character.size() > 1 && character[0].isHighSurrogate() && character[1].isLowSurrogate()
        ? QChar::surrogateToUcs4(character[0], character[1])
        : character[0].unicode();
    return QChar::isSpace(first);
}

// Which tokens a shortest edit script removes from `a` and inserts from `b`.
// Linear-space Myers: the middle snake splits the problem in two, so memory
// stays proportional to the inputs however different the texts are.
class EditScript {
public:
    // Tokens that occur in only one of the texts can never be kept, so they are
    // marked at once and the search runs on the rest; this leaves the script
    // shortest and spares the quadratic search most of a rewritten text.
    EditScript(const std::vector<int>& a, const std::vector<int>& b, int distinctTokens)
        : removed(a.size(), false)
        , inserted(b.size(), false)
    {
        // Token numbers serve as indexes here, so they must lie between 0 and distinctTokens - 1.
        std::vector<bool> inA(static_cast<std::size_t>(distinctTokens), false);
        std::vector<bool> inB(static_cast<std::size_t>(distinctTokens), false);
        for (int token : a)
            inA[static_cast<std::size_t>(token)] = true;
        for (int token : b)
            inB[static_cast<std::size_t>(token)] = true;
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (inB[static_cast<std::size_t>(a[i])]) {
                m_aIndex.push_back(i);
                m_a.push_back(a[i]);
            } else {
                removed[i] = true;
            }
        }
        for (std::size_t i = 0; i < b.size(); ++i) {
            if (inA[static_cast<std::size_t>(b[i])]) {
                m_bIndex.push_back(i);
                m_b.push_back(b[i]);
            } else {
                inserted[i] = true;
            }
        }
        // The search uses at most n + m + 4 slots for ranges of n and m tokens, so this size
        // covers the full problem and all smaller ones.
        const std::size_t size = 2 * (m_a.size() + m_b.size()) + 4;
        m_forward.assign(size, 0);
        m_backward.assign(size, 0);
        compare(0, static_cast<long>(m_a.size()), 0, static_cast<long>(m_b.size()));
    }

private:
    std::vector<int> m_a;
    std::vector<int> m_b;
    // Maps positions in the filtered lists back to positions in the full texts, which is where the
    // marks are set.
    std::vector<std::size_t> m_aIndex;
    std::vector<std::size_t> m_bIndex;
    // Furthest x reached on each diagonal, from the start and from the end. All recursion levels
    // can share these buffers because a middle search is finished before the next one begins.
    std::vector<long> m_forward;
    std::vector<long> m_backward;

public:
    std::vector<bool> removed;
    std::vector<bool> inserted;

private:
    struct Snake {
        long x;
        long y;
    };

    // Marks the edits between two half-open ranges of the filtered lists. Equal ends are trimmed,
    // and once one range is empty, whatever is left in the other is purely inserted or removed.
    void compare(long aBegin, long aEnd, long bBegin, long bEnd)
    {
        // Work through the tail iteratively; only one half recurses, and the
        // edit distance halves with each level.
        while (true) {
            while (aBegin < aEnd && bBegin < bEnd && m_a[aBegin] == m_b[bBegin]) {
                ++aBegin;
                ++bBegin;
            }
            while (aBegin < aEnd && bBegin < bEnd && m_a[aEnd - 1] == m_b[bEnd - 1]) {
                --aEnd;
                --bEnd;
            }
            if (aBegin == aEnd) {
                for (long y = bBegin; y < bEnd; ++y)
                    inserted[m_bIndex[static_cast<std::size_t>(y)]] = true;
                return;
            }
            if (bBegin == bEnd) {
                for (long x = aBegin; x < aEnd; ++x)
                    removed[m_aIndex[static_cast<std::size_t>(x)]] = true;
                return;
            }
            // Both ranges are non-empty here and differ at both ends, so at least two edits remain
            // and each half receives at least one. That is what makes the loop and the recursion
            // end.
            const Snake middle = middleSnake(aBegin, aEnd, bBegin, bEnd);
            compare(aBegin, middle.x, bBegin, middle.y);
            aBegin = middle.x;
            bBegin = middle.y;
        }
    }

    // A point on a shortest path from (aBegin, bBegin) to (aEnd, bEnd) that splits
    // the edits into two halves.
    Snake middleSnake(long aBegin, long aEnd, long bBegin, long bEnd)
    {
        const long n = aEnd - aBegin;
        const long m = bEnd - bBegin;
        // A forward diagonal k is the backward diagonal delta - k, because backward positions are
        // counted from the ends of the ranges.
        const long delta = n - m;
        // The total number of edits has the parity of delta. An odd total is detected in the
        // forward pass, an even one in the backward pass.
        const bool odd = (delta & 1) != 0;
        const long maxD = (n + m + 1) / 2;
        // Diagonals run from -(maxD + 1) to maxD + 1.
        const long offset = maxD + 1;
        long* forward = m_forward.data();
        long* backward = m_backward.data();
        // Seeds round 0, which reads diagonal 1 and so starts at x = 0. Entries left by earlier
        // searches need no clearing, since later rounds read what this search has written.
        forward[offset + 1] = 0;
        backward[offset + 1] = 0;
        for (long d = 0; d <= maxD; ++d) {
            for (long k = -d; k <= d; k += 2) {
                // Arrive from diagonal k + 1 by an insertion, which keeps x, or from k - 1 by a
                // removal, which adds one to x, whichever gets further. The edge diagonals have
                // just one neighbour.
                long x = (k == -d || (k != d && forward[offset + k - 1] < forward[offset + k + 1]))
                    ? forward[offset + k + 1]
                    : forward[offset + k - 1] + 1;
                long y = x - k;
                while (x < n && y < m && m_a[aBegin + x] == m_b[bBegin + y]) {
                    ++x;
                    ++y;
                }
                forward[offset + k] = x;
                const long backwardK = delta - k;
                // The backward search has completed only d - 1 rounds at this point, hence the
                // narrower range. The paths meet when their x advances together cover n.
                if (odd && backwardK >= -(d - 1) && backwardK <= d - 1 && x + backward[offset + backwardK] >= n)
                    return {aBegin + x, bBegin + y};
            }
            for (long k = -d; k <= d; k += 2) {
                long x = (k == -d || (k != d && backward[offset + k - 1] < backward[offset + k + 1]))
                    ? backward[offset + k + 1]
                    : backward[offset + k - 1] + 1;
                long y = x - k;
                while (x < n && y < m && m_a[aEnd - 1 - x] == m_b[bEnd - 1 - y]) {
                    ++x;
                    ++y;
                }
                backward[offset + k] = x;
                const long forwardK = delta - k;
                // Here the forward search has completed round d as well, so the range is the full
                // one. For 1 2 against 2 1, round 1 has forward x = 2 and backward x = 1 on the
                // same diagonal; 3 reaches n = 2, and the split is (1, 0): the 1 is removed, the 2
                // kept and a 1 inserted.
                if (!odd && forwardK >= -d && forwardK <= d && x + forward[offset + forwardK] >= n)
                    return {aEnd - x, bEnd - y};
            }
        }
        // Not reached for non-empty ranges: a script has at most n + m edits, so the searches meet
        // by round maxD.
        return {aEnd, bEnd};
    }
};

class SegmentBuilder {
public:
    void append(const QString& token, RevisionDiffKind kind)
    {
        // A change of kind closes the current run. If the very first token is not of the initial
        // kind, the run being closed is empty and adds no segment.
        if (kind != m_kind) {
            close();
            m_kind = kind;
        }
        m_text += token;
    }

    QList<RevisionDiffSegment> finish()
    {
        close();
        return std::move(m_segments);
    }

private:
    void close()
    {
        if (!m_text.isEmpty())
            m_segments.append({std::move(m_text), m_kind});
        // A moved-from string has no guaranteed content, so it is emptied explicitly before the
        // next run.
        m_text.clear();
    }

    QList<RevisionDiffSegment> m_segments;
    QString m_text;
    RevisionDiffKind m_kind = RevisionDiffKind::same;
};

} // namespace

// Splits wherever white space and other characters meet: "a  bc" gives "a", two spaces and "bc".
// Joined together, the tokens restore the text exactly; an empty text has none.
QList<QString> tokens(QStringView text)
{
    QList<QString> result;
    const QList<qsizetype> boundaries = unicode::graphemeBoundaries(text);
    qsizetype tokenStart = 0;
    bool tokenIsSpace = false;
    for (qsizetype i = 0; i + 1 < boundaries.size(); ++i) {
        const QStringView character = text.sliced(boundaries[i], boundaries[i + 1] - boundaries[i]);
        const bool isSpace = isWhiteSpaceCharacter(character);
        // The first character has no predecessor to differ from, so it never closes a token.
        if (i > 0 && isSpace != tokenIsSpace) {
            result.append(text.sliced(tokenStart, boundaries[i] - tokenStart).toString());
            tokenStart = boundaries[i];
        }
        tokenIsSpace = isSpace;
    }
    if (tokenStart < text.size())
        result.append(text.sliced(tokenStart).toString());
    return result;
}

QList<RevisionDiffSegment> segments(QStringView old, QStringView current)
{
    const QList<QString> oldTokens = tokens(old);
    const QList<QString> currentTokens = tokens(current);

    // Compare small integers rather than texts: equal tokens share one number.
    QHash<QString, int> numbers;
    const auto numbered = [&](const QList<QString>& list) {
        std::vector<int> result;
        result.reserve(list.size());
        for (const QString& token : list) {
            auto it = numbers.constFind(token);
            // The size is read before the insertion, so numbers run from 0 without gaps, as the
            // edit script requires.
            if (it == numbers.constEnd())
                it = numbers.insert(token, static_cast<int>(numbers.size()));
            result.push_back(*it);
        }
        return result;
    };
    const std::vector<int> a = numbered(oldTokens);
    const std::vector<int> b = numbered(currentTokens);
    const EditScript script(a, b, static_cast<int>(numbers.size()));

    SegmentBuilder builder;
    std::size_t oldPosition = 0;
    std::size_t currentPosition = 0;
    while (true) {
        // Old-only tokens go out before the end check, so those after the last current token are
        // not lost, and where both kinds meet, the old text comes first.
        while (oldPosition < a.size() && script.removed[oldPosition])
            builder.append(oldTokens[static_cast<qsizetype>(oldPosition++)], RevisionDiffKind::broughtBack);
        if (currentPosition >= b.size())
            break;
        if (script.inserted[currentPosition]) {
            builder.append(
                currentTokens[static_cast<qsizetype>(currentPosition++)], RevisionDiffKind::removedByRestore);
            continue;
        }
        builder.append(currentTokens[static_cast<qsizetype>(currentPosition++)], RevisionDiffKind::same);
        // A kept token stands in both lists. The loop above has already skipped removed tokens, so
        // oldPosition is at its counterpart and both positions advance together.
        ++oldPosition;
    }
    return builder.finish();
}

} // namespace lumivarka::RevisionDiff
