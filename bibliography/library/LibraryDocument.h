#pragma once

// LibraryDocument — what the library drawer reads and changes of its paper:
// the reference list and its tombstones, the rename of a citation key in the
// text, the count of each key's citations and showing one of them. The
// window gives the drawer one over its paper (PaperLibrary.h). Main thread.

#include "bibliography/library/LibraryListing.h"
#include "model/Reference.h"
#include "model/Tombstones.h"

#include <QList>
#include <QString>

#include <optional>

namespace lumivarka {

class LibraryDocument {
public:
    virtual ~LibraryDocument() = default;

    virtual QList<Reference> references() const = 0;
    // One write of the whole list.
    virtual void setReferences(const QList<Reference>& references) = 0;
    // Removes the entry and records its tombstone in one write.
    virtual void deleteReference(const QUuid& id) = 0;
    // Records the rename and rewrites every "[@old]" of the text to "[@new]".
    virtual void renameCitationKey(const QString& oldKey, const QString& newKey) = 0;
    // Nothing when the paper's text cannot be counted.
    virtual std::optional<CitationCounts> citationCounts() = 0;
    virtual bool canRevealCitation() const = 0;
    virtual void revealCitation(const QString& key) = 0;
};

} // namespace lumivarka
