#pragma once

// BrandLibraryStore — the app's brand library: the index loaded from the
// preferences, the folder the brands live in, and the changing operations
// that keep both in step.
//
// Views read library() and listen to libraryChanged(). Every assignment of a
// different library is saved at once; an equal one neither saves nor
// signals. The operations run the matching BrandLibrary operation on a copy
// and take the copy only when it succeeded, so a failure leaves the index,
// the saved preferences and the brand's folder as they were.
//
// Main thread only. New papers do not use the shared store: they load the
// saved index themselves (BrandLibrary::load) and read the default brand's
// folder below defaultRoot().

#include "brands/BrandLibrary.h"

#include <QObject>
#include <QString>

namespace lumivarka {

class PreferencesStore;

class BrandLibraryStore : public QObject {
    Q_OBJECT

public:
    // $XDG_DATA_HOME/Lumivarka/brands (~/.local/share when the variable is
    // unset; the temporary folder when no data folder is known). Created when
    // the first brand is written.
    static QString defaultRoot();
    // The app's store on the standard preferences and defaultRoot(), made on
    // first use and never destroyed.
    static BrandLibraryStore& shared();

    BrandLibraryStore(PreferencesStore& defaults, QString root, QObject* parent = nullptr);

    const QString& root() const { return m_root; }
    const BrandLibrary& library() const { return m_library; }
    void setLibrary(BrandLibrary library);

    // Writes library() to the preferences; a failure is logged.
    void save();

    std::expected<BrandLibraryEntry, BrandImportError> createBrand();
    std::expected<void, BrandImportError> update(const BrandBundle& bundle, const BrandLibraryEntry& entry);
    // The index is neither read nor changed.
    std::expected<void, BrandFileError> exportBrand(const QUuid& id, const QString& destination) const;
    std::expected<void, BrandFileError> remove(const QUuid& id);

Q_SIGNALS:
    void libraryChanged();

private:
    PreferencesStore& m_defaults;
    QString m_root;
    BrandLibrary m_library;
};

} // namespace lumivarka
