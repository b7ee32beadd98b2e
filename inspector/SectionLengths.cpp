/*
 * Counts the words of the sections that have a target by joining two readings of the manuscript on
 * the heading's line. Outline items with an ordinal, a heading line and a target go into a map by
 * line; each scanned section then looks itself up there. Both early returns spare the scan when
 * nothing could match.
 */
#include "inspector/SectionLengths.h"

#include "manuscript/ManuscriptLength.h"
#include "manuscript/ManuscriptSection.h"

namespace lumivarka::SectionLengths {

QHash<int, Entry> measure(QStringView manuscript, DocumentLanguage language, const QMap<QString, LengthLimit>& targets,
    const QList<OutlineItem>& sections)
{
    QHash<int, Entry> joined;
    if (targets.isEmpty())
        return joined;
    QHash<qsizetype, const OutlineItem*> byLine;
    for (const OutlineItem& item : sections) {
        if (item.ordinal && item.headingLine >= 0 && targets.contains(item.text))
            byLine.insert(item.headingLine, &item);
    }
    if (byLine.isEmpty())
        return joined;
    const QList<QStringView> lines = manuscript.split(u'\n');
    const qsizetype lineCount = lines.size();
    for (const ManuscriptSection& section : ManuscriptSection::scan(manuscript, language)) {
        const OutlineItem* item = byLine.value(section.headingLine);
        if (item == nullptr)
            continue;
        const qsizetype from = std::clamp<qsizetype>(section.lineRange.lowerBound, 0, lineCount);
        const qsizetype to = std::clamp<qsizetype>(section.lineRange.upperBound, from, lineCount);
        QString text;
        // Starts one past the heading: for lines [4, 7) it joins 5 and 6. A heading with no body
        // gives an empty text and still gets an entry.
        for (qsizetype i = from + 1; i < to; ++i) {
            if (i > from + 1)
                text += u'\n';
            text += lines[i];
        }
        joined.insert(*item->ordinal, Entry{ManuscriptLength::countWords(text), targets.value(item->text)});
    }
    return joined;
}

bool exceeds(const LengthCount& count, const LengthLimit& target)
{
    const qint64 measured = target.unit == LengthUnit::characters ? count.characters : count.words;
    return measured > target.value;
}

} // namespace lumivarka::SectionLengths
