/*
 * Maps line numbers of a protected copy of a Markdown text back to lines of the manuscript. map()
 * walks both texts side by side as UTF-8 and notes, for each line of the copy, the manuscript line
 * it starts on; manuscriptLines() then answers range queries from that table. A marked payload in
 * the copy stands for a formula or bracket that may span several manuscript lines. Any other
 * difference between the texts means no map.
 */
#include "richtext/internal/ProtectedLines.h"

#include <QByteArray>

#include <algorithm>

namespace lumivarka::internal {

namespace {

// The length of a payload mark at `at` (the character or its character
// reference), 0 when none begins there.
qsizetype markLength(QByteArrayView text, qsizetype at, QByteArrayView character, QByteArrayView reference)
{
    const QByteArrayView rest = text.sliced(at);
    if (rest.startsWith(character))
        return character.size();
    if (rest.startsWith(reference))
        return reference.size();
    return 0;
}

} // namespace

std::optional<ProtectedLines> ProtectedLines::map(QStringView markdown, QByteArrayView protectedUtf8)
{
    static constexpr QByteArrayView openMark("\xEF\xBF\xB9");
    static constexpr QByteArrayView openReference("&#xFFF9;");
    static constexpr QByteArrayView closeMark("\xEF\xBF\xBA");
    static constexpr QByteArrayView closeReference("&#xFFFA;");

    const QByteArray manuscript = markdown.toUtf8();
    const QByteArrayView parsed = protectedUtf8;
    ProtectedLines lines;
    // Entry i belongs to line i + 1 of the copy; this first one also means the table is never
    // empty, which the clamping in manuscriptLines() needs.
    lines.m_starts.append(1);
    int line = 1;
    qsizetype m = 0;
    qsizetype p = 0;
    while (p < parsed.size() && m < manuscript.size()) {
        const qsizetype open = markLength(parsed, p, openMark, openReference);
        const char c = manuscript[m];
        // A mark opens a payload only where the manuscript has a dollar or bracket; elsewhere it
        // is compared byte by byte like other text.
        if (open > 0 && (c == '$' || c == '[')) {
            // A formula ends at the next dollar, a citation or cross-reference
            // at the next bracket; the line feeds between are the joined ones.
            const qsizetype end = manuscript.indexOf(c == '$' ? '$' : ']', m + 1);
            qsizetype close = -1;
            for (qsizetype i = p + open; i < parsed.size(); ++i) {
                if (markLength(parsed, i, closeMark, closeReference) > 0) {
                    close = i;
                    break;
                }
            }
            if (end < 0 || close < 0)
                return std::nullopt;
            line += int(std::count(manuscript.cbegin() + m, manuscript.cbegin() + end, '\n'));
            m = end + 1;
            p = close + markLength(parsed, close, closeMark, closeReference);
            continue;
        }
        if (parsed[p] != c)
            return std::nullopt;
        if (c == '\n') {
            ++line;
            lines.m_starts.append(line);
        }
        ++p;
        ++m;
    }
    // Both texts must end together; a rest on either side means they do not match.
    if (p != parsed.size() || m != manuscript.size())
        return std::nullopt;
    lines.m_manuscriptLineCount = line;
    return lines;
}

std::pair<int, int> ProtectedLines::manuscriptLines(int first, int last) const
{
    const auto count = int(m_starts.size());
    first = std::clamp(first, 1, count);
    last = std::clamp(last, 1, count);
    // With last counted from 1, m_starts[last] is the start of the following line, and the line
    // before it ends the range. The final line has no successor and uses the total.
    const int end = last < count ? m_starts[last] - 1 : m_manuscriptLineCount;
    return {m_starts[first - 1], end};
}

} // namespace lumivarka::internal
