/*
 * Holds the app's current brand library and passes changes on to the preferences and to listeners.
 * Each changing call runs on a copy of the library, and `setLibrary` then adopts, saves and
 * announces that copy if the disk work succeeded.
 */
#include "brands/BrandLibraryStore.h"

#include "platform/PreferencesStore.h"

#include <QDir>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace lumivarka {

QString BrandLibraryStore::defaultRoot()
{
    const QStringList folders = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    // The user's own data folder comes first in Qt's list; the temporary folder is used only when
    // the list is empty.
    const QString base = folders.isEmpty() ? QDir::tempPath() : folders.constFirst();
    return QDir(base).filePath(u"Lumivarka/brands"_s);
}

BrandLibraryStore& BrandLibraryStore::shared()
{
    // Created on first use and never deleted, so no destructor runs for it at exit.
    static BrandLibraryStore* const store = new BrandLibraryStore(PreferencesStore::standard(), defaultRoot());
    return *store;
}

BrandLibraryStore::BrandLibraryStore(PreferencesStore& defaults, QString root, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_root(std::move(root))
    , m_library(BrandLibrary::load(defaults))
{
}

void BrandLibraryStore::setLibrary(BrandLibrary library)
{
    // An equal library is neither saved nor announced, for example after an update that rewrote
    // the same files under an unchanged entry.
    if (library == m_library)
        return;
    m_library = std::move(library);
    save();
    Q_EMIT libraryChanged();
}

void BrandLibraryStore::save()
{
    m_library.save(m_defaults);
}

std::expected<BrandLibraryEntry, BrandImportError> BrandLibraryStore::createBrand()
{
    // Changing `m_library` directly would make the comparison in `setLibrary` find no difference,
    // and the change would be neither saved nor announced.
    BrandLibrary copy = m_library;
    std::expected<BrandLibraryEntry, BrandImportError> entry = copy.addNewBrand(m_root);
    if (entry)
        setLibrary(std::move(copy));
    return entry;
}

std::expected<void, BrandImportError> BrandLibraryStore::update(
    const BrandBundle& bundle, const BrandLibraryEntry& entry)
{
    BrandLibrary copy = m_library;
    std::expected<void, BrandImportError> written = copy.write(bundle, entry, m_root);
    if (written)
        setLibrary(std::move(copy));
    return written;
}

std::expected<void, BrandFileError> BrandLibraryStore::exportBrand(const QUuid& id, const QString& destination) const
{
    // The namespace is needed because this method hides the free function of the same name.
    return lumivarka::exportBrand(id, m_root, destination);
}

std::expected<void, BrandFileError> BrandLibraryStore::remove(const QUuid& id)
{
    BrandLibrary copy = m_library;
    std::expected<void, BrandFileError> removed = copy.removeBrand(id, m_root);
    if (removed)
        setLibrary(std::move(copy));
    return removed;
}

} // namespace lumivarka
