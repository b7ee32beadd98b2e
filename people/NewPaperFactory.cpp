#include "people/NewPaperFactory.h"

#include "brands/BrandLibraryStore.h"
#include "compute/CodeTrustOrigin.h"
#include "people/AuthorLibrary.h"
#include "people/AuthorLibraryStore.h"
#include "people/NewPaperDefaults.h"
#include "platform/PreferencesStore.h"

namespace lumivarka {

std::unique_ptr<PaperDocument> newPaperFactory()
{
    const AuthorLibrary library = AuthorLibrary::load(PreferencesStore::standard(), AuthorLibraryStore::logoFileURL());
    // The brand index as last saved, read afresh like the People library.
    const BrandLibrary brands = BrandLibrary::load(PreferencesStore::standard());
    NewPaperDefaults defaults = newPaperDefaults(library, brands, BrandLibraryStore::defaultRoot());
    // Only papers made here run their code without asking.
    recordPaperCreatedHere(defaults.settings.id, PreferencesStore::standard());
    return std::make_unique<PaperDocument>(
        QString(), std::move(defaults.settings), std::move(defaults.media), std::move(defaults.brandFiles));
}

} // namespace lumivarka
