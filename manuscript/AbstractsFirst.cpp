/*
 * Moves the tagged abstracts of a manuscript to its start, in the order they stand, with the rest
 * of the text after them. The line ranges come from scanAbstractSections(), and the lines are
 * split at "\n" just as the scan does, so the indices fit. When there is nothing to move, the text
 * comes back unchanged.
 */
#include "manuscript/AbstractsFirst.h"

#include "manuscript/AbstractSections.h"
#include "manuscript/internal/ManuscriptLines.h"
#include "platform/Unicode.h"

#include <QList>

#include <algorithm>

namespace lumivarka {

QString abstractsFirst(QStringView manuscript, DocumentLanguage language)
{
    // An abstract without its marker line is a heading some other tool
    // wrote where it wanted it: it stays there.
    QList<LineRange> abstracts;
    for (const AbstractSectionSummary& summary :
        DocumentExporter::scanAbstractSections(manuscript, language).summaries) {
        if (summary.isTagged)
            abstracts.append(summary.lineRange);
    }
    if (abstracts.isEmpty())
        return manuscript.toString();
    qsizetype end = 0;
    for (const LineRange& range : abstracts)
        end = std::max(end, range.upperBound);

    const QList<QStringView> lines = manuscript.split(u'\n');
    const qsizetype count = lines.size();
    QList<bool> inAbstract(count, false);
    for (const LineRange& range : abstracts) {
        for (qsizetype i = std::clamp<qsizetype>(range.lowerBound, 0, count);
             i < std::clamp<qsizetype>(range.upperBound, 0, count); ++i)
            inAbstract[i] = true;
    }

    // Only text outside the abstracts and above the end of the last one calls for a move; blank
    // lines there do not count.
    bool bodyBeforeEnd = false;
    for (qsizetype i = 0; i < std::min(end, count) && !bodyBeforeEnd; ++i)
        bodyBeforeEnd = !inAbstract[i] && !unicode::isBlank(lines[i]);
    if (!bodyBeforeEnd)
        return manuscript.toString();

    QStringList head;
    for (const LineRange& range : abstracts) {
        for (qsizetype i = std::clamp<qsizetype>(range.lowerBound, 0, count);
             i < std::clamp<qsizetype>(range.upperBound, 0, count); ++i)
            head.append(lines[i].toString());
    }
    // Exactly one empty line separates the abstracts from the body: trailing blank lines of the
    // head go, one is added, and the body's leading blank lines are skipped below. Blank lines
    // between abstracts stay.
    QStringList result = droppingTrailingBlankLines(std::move(head));
    result.append(QString());
    bool bodyStarted = false;
    for (qsizetype i = 0; i < count; ++i) {
        if (inAbstract[i])
            continue;
        bodyStarted = bodyStarted || !unicode::isBlank(lines[i]);
        if (bodyStarted)
            result.append(lines[i].toString());
    }
    return result.join(u'\n');
}

// A list of only blank lines comes back empty; blank lines before the last line with text are
// kept.
QStringList droppingTrailingBlankLines(QStringList lines)
{
    while (!lines.isEmpty() && unicode::isBlank(lines.last()))
        lines.removeLast();
    return lines;
}

} // namespace lumivarka
