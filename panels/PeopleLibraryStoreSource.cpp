/*
 * Passes the drawer's reads and writes straight to the store and keeps no copy, so the store must
 * outlive this object.
 */
#include "panels/PeopleLibraryStoreSource.h"

#include "people/AuthorLibraryStore.h"

namespace lumivarka {

PeopleLibraryStoreSource::PeopleLibraryStoreSource(AuthorLibraryStore& store)
    : m_store(store)
{
}

PeopleLibraryList PeopleLibraryStoreSource::peopleLibrary() const
{
    return {m_store.library().people, m_store.library().meID};
}

QList<AuthorEntry> PeopleLibraryStoreSource::orderedPeople() const
{
    return m_store.library().peopleMeFirst();
}

void PeopleLibraryStoreSource::setPeopleLibrary(const PeopleLibraryList& library)
{
    // Starts from the store's current library, so the parts a PeopleLibraryList doesn't carry go
    // back unchanged.
    AuthorLibrary changed = m_store.library();
    changed.people = library.people;
    changed.meID = library.meID;
    m_store.setLibrary(changed);
}

} // namespace lumivarka
