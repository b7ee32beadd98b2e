#pragma once

// Bringing BibTeX into the library: the reader's entries merged into the
// library by the deduplicator (an entry whose key another work already has is
// added under a fresh key), and the words the sheet and the drawer use for
// the outcome. Pure; safe on any thread, so that a large import runs off the
// main thread (BibTeXImportRun.h).

#include "model/Reference.h"
#include "platform/Date.h"
#include "references/ReferenceDeduplicator.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <variant>

namespace lumivarka::BibTeXImport {

inline constexpr QStringView noEntriesMessage = u"No BibTeX entries found.";

// "3 added, 1 renamed (smith2020 → smith2020a), 2 unchanged."
QString summaryText(const ReferenceDeduplicator::Outcome& outcome);
// "All 4 entries already in the library."
QString alreadyInLibraryMessage(qsizetype parsed);

struct Changed {
    ReferenceDeduplicator::Outcome outcome;
};
// Nothing to write; the note for the sheet.
struct Unchanged {
    QString message;
};
using Result = std::variant<Changed, Unchanged>;

Result run(QStringView text, const QList<Reference>& library, Date now);

} // namespace lumivarka::BibTeXImport
