#pragma once

// PeopleLibraryStoreSource — the People library store as the setup drawer
// reads and changes it. The app-wide store is made on first use, when a
// drawer first shows the library. Main thread only.

#include "panels/PeopleLibrarySource.h"

namespace lumivarka {

class AuthorLibraryStore;

class PeopleLibraryStoreSource final : public PeopleLibrarySource {
public:
    explicit PeopleLibraryStoreSource(AuthorLibraryStore& store);

    PeopleLibraryList peopleLibrary() const override;
    QList<AuthorEntry> orderedPeople() const override;
    // Keeps the library's logo; the store saves after its delay.
    void setPeopleLibrary(const PeopleLibraryList& library) override;

private:
    AuthorLibraryStore& m_store;
};

} // namespace lumivarka
