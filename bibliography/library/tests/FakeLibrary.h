#pragma once

// A library held in memory that records what the drawer asked of its paper.

#include "bibliography/library/LibraryDocument.h"

namespace lumivarka::librarytest {

using namespace Qt::StringLiterals;

inline Reference work(const QString& key, const QString& author, qint64 year, const QString& title)
{
    Reference reference;
    reference.key = key;
    reference.author = author;
    reference.year = year;
    reference.title = title;
    return reference;
}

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
    void renameCitationKey(const QString& oldKey, const QString& newKey) override { renames.append({oldKey, newKey}); }
    std::optional<CitationCounts> citationCounts() override { return counts; }
    bool canRevealCitation() const override { return true; }
    void revealCitation(const QString& key) override { revealed.append(key); }

    QList<Reference> library;
    Tombstones tombstones;
    std::optional<CitationCounts> counts;
    QList<QPair<QString, QString>> renames;
    QStringList revealed;
    int writes = 0;
};

} // namespace lumivarka::librarytest
