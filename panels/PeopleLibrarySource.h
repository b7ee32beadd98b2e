#pragma once

// PeopleLibrarySource — the app-wide People library as the setup drawer sees
// it: the people to offer (the user first) and a way to store a changed
// library. The app implements it over its store. Main thread only.

#include "panels/AuthorListEditing.h"

namespace lumivarka {

class PeopleLibrarySource {
public:
    virtual ~PeopleLibrarySource() = default;
    virtual PeopleLibraryList peopleLibrary() const = 0;
    // The user's own person first, then the others in stored order.
    virtual QList<AuthorEntry> orderedPeople() const = 0;
    virtual void setPeopleLibrary(const PeopleLibraryList& library) = 0;
};

} // namespace lumivarka
