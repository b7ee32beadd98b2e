#pragma once

// BrandLibrary — the index of the app-wide brand library, and the operations
// that keep it and the brand folders on disk consistent.
//
// Each brand lives in its own folder below the library's root, named by the
// entry's id in upper-case UUID text, holding `_brand.yml` and the font and
// logo files it names. The index (the entries and the default brand for new
// papers) is stored in the preferences as compact JSON under
// "lumivarka.brandLibrary"; BrandLibraryStore owns the app's copy.
//
// Every changing operation is all-or-nothing: on failure the value is left as
// it was, and so is the brand's folder. New files are written into a hidden
// staging folder beside the brand's folder (".<ID>-<UUID>") and swapped in
// with one rename; only then is the old folder removed. A crash leaves the
// old folder or the new one, never a mix, and at worst a staging folder that
// nothing reads.
//
// Blocking file I/O on the caller's thread; the app calls from the main
// thread only, so no two operations overlap.

#include "brands/BrandFolder.h"
#include "model/BrandBundle.h"
#include "model/DocumentBrand.h"
#include "platform/Date.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>

#include <expected>
#include <optional>

namespace lumivarka {

class PreferencesStore;

struct BrandLibraryEntry {
    QUuid id; // also the name of the brand's folder
    QString name; // shown in lists; not necessarily the name inside `_brand.yml`
    Date addedAt;
    // The bundle digest of the files last written into the folder.
    std::optional<QString> digest;
    // The cleaned absolute path of the brand file last imported; dropped by a
    // write that changes the brand's files.
    std::optional<QString> sourcePath;

    bool operator==(const BrandLibraryEntry&) const = default;

    QJsonObject toJson() const;
    // Strict: a missing or mistyped required key, or an id that is no UUID,
    // gives nothing. Null optional keys read as absent; other keys are ignored.
    static std::optional<BrandLibraryEntry> fromJson(const QJsonValue& value);
};

struct BrandLibrary {
    QList<BrandLibraryEntry> brands; // library order; new entries go last
    std::optional<QUuid> defaultBrandID; // the brand new papers start with

    bool operator==(const BrandLibrary&) const = default;

    static inline const QString preferenceKey = QStringLiteral("lumivarka.brandLibrary");
    // The `_brand.yml` of a brand made in the app, before it gets its name.
    static const QString newBrandTemplate;

    std::optional<BrandLibraryEntry> defaultBrand() const;
    std::optional<BrandLibraryEntry> entry(const QUuid& id) const;
    // The library's entry for the paper's brand when its files changed since
    // the paper took them (the digests differ).
    std::optional<BrandLibraryEntry> newerVersion(const std::optional<DocumentBrand>& brand) const;

    // Imports a brand file with the files beside it that it names: as a new
    // version of the entry last imported from the same path, else of the entry
    // with the same name (case ignored), else as a new entry. A matched entry
    // keeps its id, name, place and default status.
    std::expected<BrandLibraryEntry, BrandImportError> importBrand(const QString& brandFile, const QString& root);
    // A brand made from the template under the first free name of "New brand",
    // "New brand 2", … (case ignored). The entry comes back without a digest;
    // the recorded one has it.
    std::expected<BrandLibraryEntry, BrandImportError> addNewBrand(const QString& root);
    // Writes the bundle as the entry's folder and records the entry (in its
    // place, or last) with the bundle's digest. The source path survives only
    // a write of the same files. Refuses a bundle whose `_brand.yml` does not
    // read.
    std::expected<void, BrandImportError> write(
        const BrandBundle& bundle, const BrandLibraryEntry& entry, const QString& root);
    // Removes the brand's folder, then every entry with the id, and the default
    // when it was that id. An id that names no entry still removes a folder of
    // that name.
    std::expected<void, BrandFileError> removeBrand(const QUuid& id, const QString& root);

    // The brand's name inside the file; else the file's name without its
    // extension; for a file called "_brand" or "brand", its folder's name.
    static QString brandName(const QString& brandFile, const BrandDefinition& definition);
    static QString brandFolder(const QString& root, const QUuid& id);

    QJsonObject toJson() const;
    static std::optional<BrandLibrary> fromJson(const QJsonValue& value);

    // The stored index; an empty library when there is none. A stored value
    // that does not decode is kept once under the key + ".damaged" (the first
    // kept copy stays), a console line says so, and the library is empty;
    // the bad value itself stays until the next save replaces it.
    static BrandLibrary load(PreferencesStore& defaults);
    // False, with an entry in the log, when the preferences file could not be
    // written.
    bool save(PreferencesStore& defaults) const;
};

// Replaces whatever is at `destination` with a copy of the brand's folder:
// the folder is read first and written under a temporary name beside the
// destination, which is replaced only once every file is written. On failure
// the destination is as it was.
std::expected<void, BrandFileError> exportBrand(const QUuid& id, const QString& root, const QString& destination);

} // namespace lumivarka
