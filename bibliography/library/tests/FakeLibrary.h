/*
 * Implements LibraryDocument over public fields, which a test can fill beforehand and read back
 * afterwards. Storing or deleting references changes the list and raises the write count, while
 * renames and reveals are only logged.
 */
#pragma once

// A library held in memory that records what the drawer asked of its paper.

#include "bibliography/library/LibraryDocument.h"
#include "bibliography/tests/ReferenceWork.h"

namespace lumivarka::librarytest {

using namespace Qt::StringLiterals;

using bibliographytest::work;

class FakeLibrary final : public LibraryDocument {
public:
    QList<Reference> references() const override { return library; }
    void setReferences(const QList<Reference>& references) override
    {
        library = references;
        ++writes;
    }
    void deleteReference(const QUuid& id) override
    {
        LibraryListing::deleteReference(library, tombstones, id, Date::now());
        ++writes;
    }
    // Logs the request only; the key in the list stays as it was.
    void renameCitationKey(const QString& oldKey, const QString& newKey) override { renames.append({oldKey, newKey}); }
    std::optional<CitationCounts> citationCounts() override { return counts; }
    bool canRevealCitation() const override { return true; }
    void revealCitation(const QString& key) override { revealed.append(key); }

    QList<Reference> library;
    Tombstones tombstones;
    // Nothing until a test sets it, so callers first meet a library without counts.
    std::optional<CitationCounts> counts;
    QList<QPair<QString, QString>> renames;
    QStringList revealed;
    int writes = 0;
};

} // namespace lumivarka::librarytest
