#pragma once

// What the library list shows for the paper's references: the filter by
// citation use and search text, each row's lines, the empty state, the
// delete confirmation's words, and the count of each key's citations in the
// manuscript. Pure value code; the drawer's widgets only show it.

#include "model/Reference.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace lumivarka {

enum class CitationScope { all, cited, unused };

// How often the manuscript cites each key; keys never cited are absent.
using CitationCounts = QHash<QString, int>;

namespace LibraryListing {

QString scopeLabel(CitationScope scope);

// Every "[@key]" of the text counted under its key.
CitationCounts citationCounts(QStringView manuscript);

// Without counts every entry passes; otherwise a missing key counts 0.
bool scopeIncludes(CitationScope scope, const Reference& reference, const std::optional<CitationCounts>& counts);
// Case-insensitive, diacritics significant, the search text as typed (a
// single space is a search), over the key, author, title, container and DOI.
bool matchesSearch(const Reference& reference, const QString& search);
// Indices into `library`, in its order, of the entries the list shows.
QList<qsizetype> visibleIndices(const QList<Reference>& library, CitationScope scope,
    const std::optional<CitationCounts>& counts, const QString& search);

// The author text without braces and the year when there is one:
// "AB Group (2020)"; "Unknown author" for an empty author text.
QString authorYearLine(const Reference& reference);
// The title, or "Untitled work" when it is blank.
QString rowTitle(const Reference& reference);

struct EmptyState {
    QString title;
    QString detail;
    QString symbol;

    bool operator==(const EmptyState&) const = default;
};

EmptyState emptyState(const QString& search, CitationScope scope, qsizetype librarySize);

// The confirmation asked before deleting a cited entry.
QString deletionTitle(const QString& key);
QString deletionMessage(int uses);
// The badge's help text.
QString countHelp(int uses);

// Removes every entry with the id and records its tombstone under the id's
// canonical upper-case text.
void deleteReference(QList<Reference>& library, Tombstones& tombstones, const QUuid& id, Date now);

} // namespace LibraryListing

} // namespace lumivarka
