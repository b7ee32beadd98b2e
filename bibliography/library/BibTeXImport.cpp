/*
 * Turns BibTeX text into a merge result and words that result for the user. run() parses the text,
 * merges the entries into the given library and returns either the whole outcome or just a note
 * when there is nothing to write.
 */
#include "bibliography/library/BibTeXImport.h"

#include "references/BibTeXReader.h"

#include <QStringList>

namespace lumivarka::BibTeXImport {

using namespace Qt::StringLiterals;

namespace {

// Enough to recognise the renames in one line; the rest are counted.
constexpr qsizetype listedRenames = 3;

// Five renames give "5 renamed (", the first three pairs, then an ellipsis: the count covers them
// all, the list does not.
QString renamedPart(const QList<ReferenceDeduplicator::KeyRename>& renamed)
{
    QStringList pairs;
    for (qsizetype i = 0; i < std::min(renamed.size(), listedRenames); ++i)
        pairs.append(renamed[i].oldKey + u" \u2192 "_s + renamed[i].newKey);
    if (renamed.size() > listedRenames)
        pairs.append(u"\u2026"_s);
    return QString::number(renamed.size()) + u" renamed ("_s + pairs.join(u", "_s) + u')';
}

} // namespace

QString summaryText(const ReferenceDeduplicator::Outcome& outcome)
{
    QStringList parts;
    // Counts of zero are left out: 3 added and 2 unchanged read "3 added, 2 unchanged."
    if (outcome.added > 0)
        parts.append(QString::number(outcome.added) + u" added"_s);
    if (!outcome.renamed.isEmpty())
        parts.append(renamedPart(outcome.renamed));
    if (outcome.updated > 0)
        parts.append(QString::number(outcome.updated) + u" updated"_s);
    if (outcome.duplicatesMerged > 0)
        parts.append(QString::number(outcome.duplicatesMerged)
            + (outcome.duplicatesMerged == 1 ? u" duplicate"_s : u" duplicates"_s) + u" merged"_s);
    if (outcome.unchanged > 0)
        parts.append(QString::number(outcome.unchanged) + u" unchanged"_s);
    return parts.join(u", "_s) + u'.';
}

QString alreadyInLibraryMessage(qsizetype parsed)
{
    return u"All "_s + QString::number(parsed) + (parsed == 1 ? u" entry"_s : u" entries"_s)
        + u" already in the library."_s;
}

Result run(QStringView text, const QList<Reference>& library, Date now)
{
    const QList<Reference> parsed = BibTeXReader::references(text);
    if (parsed.isEmpty())
        return Unchanged{noEntriesMessage.toString()};
    ReferenceDeduplicator::Outcome outcome = ReferenceDeduplicator::merge(parsed, library, now);
    // The merged list is compared as a whole with the library, so a result that changes nothing
    // never reaches the caller as Changed.
    if (outcome.references == library)
        return Unchanged{alreadyInLibraryMessage(parsed.size())};
    return Changed{std::move(outcome)};
}

} // namespace lumivarka::BibTeXImport
