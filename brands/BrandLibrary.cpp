/*
 * Keeps the list of brands and their folders on disk in step, and converts that list to and from
 * the JSON held in the preferences. Creating, writing, importing and exporting a brand share one
 * path: the bundle is written to a staging folder and then renamed into place. The list changes
 * only after the disk step has succeeded, so an error leaves the entries as they were. Nothing
 * here saves the list by itself; the caller calls `save` after a successful change.
 */
#include "brands/BrandLibrary.h"

#include "platform/Json.h"
#include "platform/Logging.h"
#include "platform/PreferencesStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

// Takes the error number as an argument because callers have to copy `errno` before their cleanup,
// whose system calls can overwrite it.
BrandFileError fileError(const QString& path, int error)
{
    return BrandFileError{.code = BrandFileError::Code::writeFailed,
        .path = path,
        .reason = QString::fromLocal8Bit(std::strerror(error))};
}

bool exists(const QString& path)
{
    std::error_code error;
    // The link itself is examined, so a dangling link counts as existing. A path that can't be
    // examined counts as absent; the no-replace rename in `swapIn` still keeps it from being
    // overwritten.
    return std::filesystem::exists(std::filesystem::symlink_status(QFile::encodeName(path).toStdString(), error));
}

// Removes a file, a link or a whole folder (links inside are not followed).
std::expected<void, BrandFileError> removeItem(const QString& path)
{
    std::error_code error;
    // A path that doesn't exist is not an error here, so removing a brand whose folder is already
    // gone succeeds.
    std::filesystem::remove_all(QFile::encodeName(path).toStdString(), error);
    if (error)
        return std::unexpected(BrandFileError{.code = BrandFileError::Code::writeFailed,
            .path = path,
            .reason = QString::fromStdString(error.message())});
    return {};
}

// A hidden name beside `target`, fresh for every call.
QString stagingPath(const QString& target, const QString& stem)
{
    const QString name = u'.' + stem + u'-' + json::uuidString(QUuid::createUuid());
    // Staging has to share the target's parent folder, because a rename can't cross file systems.
    return QFileInfo(target).absoluteDir().filePath(name);
}

// Puts `staged` in place of `target` in one rename; what stood at `target`
// is removed afterwards. On failure `target` is untouched and `staged` gone.
std::expected<void, BrandFileError> swapIn(const QString& staged, const QString& target)
{
    const QByteArray from = QFile::encodeName(staged);
    const QByteArray to = QFile::encodeName(target);
    if (exists(target)) {
        // The exchange swaps both names in one step. A plain rename would fail here, since it
        // can't replace a folder that has content.
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_EXCHANGE) != 0) {
            // Saved before `removeItem` runs, which may change `errno`.
            const int error = errno;
            (void)removeItem(staged);
            return std::unexpected(fileError(target, error));
        }
        // The old content now sits under the staging name. Leaving it behind
        // costs disk space only; the new content is already in place.
        if (!removeItem(staged))
            qCWarning(lcPreferences) << "A replaced brand folder could not be removed:" << staged;
        return {};
    }
    // If something has appeared at `target` since the check above, this fails instead of replacing
    // it.
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) != 0) {
        const int error = errno;
        (void)removeItem(staged);
        return std::unexpected(fileError(target, error));
    }
    return {};
}

// Writes the bundle under a staging name beside `target` and swaps it in.
std::expected<void, BrandFileError> writeFolder(const BrandBundle& bundle, const QString& target, const QString& stem)
{
    // Creates the library's root when the first brand is written; an existing folder counts as
    // success.
    if (!QDir().mkpath(QFileInfo(target).absolutePath()))
        return std::unexpected(
            BrandFileError{.code = BrandFileError::Code::writeFailed, .path = QFileInfo(target).absolutePath()});
    const QString staged = stagingPath(target, stem);
    if (!QDir().mkpath(staged))
        return std::unexpected(BrandFileError{.code = BrandFileError::Code::writeFailed, .path = staged});
    // A half-written bundle exists only under the staging name, so deleting that folder undoes
    // everything written so far.
    if (const std::expected<QString, BrandFileError> written = writeBrandBundle(bundle, staged); !written) {
        (void)removeItem(staged);
        return std::unexpected(written.error());
    }
    return swapIn(staged, target);
}

bool sameNameIgnoringCase(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The result has two levels: an empty outer value means the key holds something other than text,
// an empty inner one means it is absent or null. A digest of 5 gives the first, a digest of null
// the second.
std::optional<std::optional<QString>> optionalText(const QJsonObject& object, QStringView key)
{
    const QJsonValue value = object.value(key);
    // The typed empty optional matters: a bare `std::nullopt` would report a wrong type instead of
    // an absent value.
    if (value.isUndefined() || value.isNull())
        return std::optional<QString>();
    if (!value.isString())
        return std::nullopt;
    return std::optional<QString>(value.toString());
}

} // namespace

// `addNewBrand` finds the text "name: New brand" in here and replaces it, so a change to that line
// has to be made there as well.
const QString BrandLibrary::newBrandTemplate = u"meta:\n"
                                               u"  name: New brand\n"
                                               u"color:\n"
                                               u"  palette:\n"
                                               u"    blue: \"#2F6FDE\"\n"
                                               u"  primary: blue\n"
                                               u"typography:\n"
                                               u"  base:\n"
                                               u"    family: Helvetica Neue\n"_s;

QJsonObject BrandLibraryEntry::toJson() const
{
    QJsonObject object{
        {u"id"_s, json::fromUuid(id)},
        {u"name"_s, name},
        {u"addedAt"_s, json::fromDate(addedAt)},
    };
    // Empty optionals are left out rather than written as null; `fromJson` reads both the same
    // way.
    if (digest)
        object.insert(u"digest"_s, *digest);
    if (sourcePath)
        object.insert(u"sourcePath"_s, *sourcePath);
    return object;
}

std::optional<BrandLibraryEntry> BrandLibraryEntry::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const std::optional<QUuid> id = json::toUuid(object.value(u"id"));
    const std::optional<QString> name = json::toString(object.value(u"name"));
    const std::optional<Date> addedAt = json::toDate(object.value(u"addedAt"));
    const auto digest = optionalText(object, u"digest");
    const auto sourcePath = optionalText(object, u"sourcePath");
    // For the digest and the source path this tests the outer level only, so an absent value
    // passes and a mistyped one fails.
    if (!id || !name || !addedAt || !digest || !sourcePath)
        return std::nullopt;
    return BrandLibraryEntry{*id, *name, *addedAt, *digest, *sourcePath};
}

QJsonObject BrandLibrary::toJson() const
{
    QJsonArray entries;
    for (const BrandLibraryEntry& brand : brands)
        entries.append(brand.toJson());
    QJsonObject object{{u"brands"_s, entries}};
    if (defaultBrandID)
        object.insert(u"defaultBrandID"_s, json::fromUuid(*defaultBrandID));
    return object;
}

std::optional<BrandLibrary> BrandLibrary::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonValue entries = object.value(u"brands");
    if (!entries.isArray())
        return std::nullopt;
    BrandLibrary library;
    for (const QJsonValue& item : entries.toArray()) {
        std::optional<BrandLibraryEntry> entry = BrandLibraryEntry::fromJson(item);
        // One unreadable entry fails the whole library, so `load` reports damage instead of
        // returning a shorter list.
        if (!entry)
            return std::nullopt;
        library.brands.append(std::move(*entry));
    }
    const QJsonValue defaultID = object.value(u"defaultBrandID");
    // A missing default is fine, but one that is no UUID fails the library. Whether the id belongs
    // to an entry isn't checked here; `defaultBrand` gives nothing for an unknown one.
    if (!defaultID.isUndefined() && !defaultID.isNull()) {
        library.defaultBrandID = json::toUuid(defaultID);
        if (!library.defaultBrandID)
            return std::nullopt;
    }
    return library;
}

BrandLibrary BrandLibrary::load(PreferencesStore& defaults)
{
    // Nothing stored yet is an ordinary start and gives an empty library without a console line.
    if (!defaults.contains(preferenceKey))
        return {};
    std::optional<BrandLibrary> library = defaults.decodeJson<BrandLibrary>(preferenceKey, &BrandLibrary::fromJson);
    if (!library) {
        consoleLine(consolePrefix,
            u"The brand library in preferences couldn't be read; its bytes are kept under %1."_s.arg(
                PreferencesStore::damagedKey(preferenceKey)));
        return {};
    }
    return *library;
}

bool BrandLibrary::save(PreferencesStore& defaults) const
{
    defaults.setJsonValue(preferenceKey, toJson());
    // The sync result is what tells whether the value reached the file.
    if (!defaults.sync()) {
        qCCritical(lcPreferences, "%s",
            qUtf8Printable(u"Saving the brand library failed: the preferences file %1 could not be written."_s.arg(
                defaults.filePath())));
        return false;
    }
    return true;
}

std::optional<BrandLibraryEntry> BrandLibrary::defaultBrand() const
{
    return defaultBrandID ? entry(*defaultBrandID) : std::nullopt;
}

std::optional<BrandLibraryEntry> BrandLibrary::entry(const QUuid& id) const
{
    for (const BrandLibraryEntry& brand : brands) {
        if (brand.id == id)
            return brand;
    }
    return std::nullopt;
}

std::optional<BrandLibraryEntry> BrandLibrary::newerVersion(const std::optional<DocumentBrand>& brand) const
{
    if (!brand)
        return std::nullopt;
    std::optional<BrandLibraryEntry> found = entry(brand->id);
    // Digests carry no order, so "newer" means just different. An entry without a digest can't be
    // compared and is never offered.
    if (!found || !found->digest || *found->digest == brand->digest)
        return std::nullopt;
    return found;
}

QString BrandLibrary::brandFolder(const QString& root, const QUuid& id)
{
    return QDir(root).filePath(json::uuidString(id));
}

// For a file without a name inside, "Acme/_brand.yml" gives "Acme" and "acme.v2.yml" gives
// "acme.v2", as only the last extension is cut.
QString BrandLibrary::brandName(const QString& brandFile, const BrandDefinition& definition)
{
    if (definition.name)
        return *definition.name;
    const QFileInfo info(brandFile);
    const QString stem = info.completeBaseName();
    if (stem == u"_brand"_s || stem == u"brand"_s)
        return info.absoluteDir().dirName();
    return stem;
}

std::expected<void, BrandImportError> BrandLibrary::write(
    const BrandBundle& bundle, const BrandLibraryEntry& entry, const QString& root)
{
    // Parsed before anything touches the disk; the definition itself isn't used further, only
    // whether it reads.
    if (std::expected<BrandDefinition, BrandParseError> definition = BrandDefinition::fromYaml(bundle.yamlText());
        !definition)
        return std::unexpected(definition.error());
    const QString id = json::uuidString(entry.id);
    if (std::expected<void, BrandFileError> written = writeFolder(bundle, brandFolder(root, entry.id), id); !written)
        return std::unexpected(written.error());

    BrandLibraryEntry recorded = entry;
    // The digest always comes from the bundle just written, whatever the caller's entry says.
    recorded.digest = bundle.digest();
    for (BrandLibraryEntry& existing : brands) {
        if (existing.id != entry.id)
            continue;
        const bool sameFiles = existing.digest && existing.digest == recorded.digest;
        // For an entry already in the list the path comes from the list, not from the caller. If
        // the stored digest equals the new one the path stays; if it differs or is missing, the
        // path is cleared.
        recorded.sourcePath = sameFiles ? existing.sourcePath : std::nullopt;
        // The name and the date added are taken from the caller's entry, which is how a write can
        // rename a brand.
        existing = recorded;
        return {};
    }
    brands.append(recorded);
    return {};
}

std::expected<BrandLibraryEntry, BrandImportError> BrandLibrary::addNewBrand(const QString& root)
{
    QString name = u"New brand"_s;
    // With "New brand" and "new brand 2" in the list, the first two tries are taken and the loop
    // ends with "New brand 3".
    for (int counter = 2;;) {
        const bool taken = std::ranges::any_of(
            brands, [&name](const BrandLibraryEntry& brand) { return sameNameIgnoringCase(brand.name, name); });
        if (!taken)
            break;
        name = u"New brand "_s + QString::number(counter++);
    }
    QString text = newBrandTemplate;
    text.replace(u"name: New brand"_s, u"name: "_s + name);

    const BrandLibraryEntry entry{QUuid::createUuid(), name, Date::now(), std::nullopt, std::nullopt};
    BrandBundle bundle;
    bundle.files.insert(u"_brand.yml"_s, text.toUtf8());
    // The write works on a copy, which replaces this library only on success.
    BrandLibrary changed = *this;
    if (std::expected<void, BrandImportError> written = changed.write(bundle, entry, root); !written)
        return std::unexpected(written.error());
    *this = std::move(changed);
    return entry;
}

std::expected<BrandLibraryEntry, BrandImportError> BrandLibrary::importBrand(
    const QString& brandFile, const QString& root)
{
    std::expected<BrandBundle, BrandImportError> bundle = importBrandFile(brandFile);
    if (!bundle)
        return std::unexpected(bundle.error());
    std::expected<BrandDefinition, BrandParseError> definition = BrandDefinition::fromYaml(bundle->yamlText());
    if (!definition)
        return std::unexpected(definition.error());
    const QString name = brandName(brandFile, *definition);
    // Made absolute and cleaned so that different spellings of one path, such as "a/../b.yml" and
    // "b.yml", match the same entry.
    const QString sourcePath = QDir::cleanPath(QFileInfo(brandFile).absoluteFilePath());

    // The path is tried before the name, so a brand renamed inside its file still updates the
    // entry it came from.
    auto matched = std::ranges::find_if(
        brands, [&sourcePath](const BrandLibraryEntry& brand) { return brand.sourcePath == sourcePath; });
    if (matched == brands.end()) {
        matched = std::ranges::find_if(
            brands, [&name](const BrandLibraryEntry& brand) { return sameNameIgnoringCase(brand.name, name); });
    }
    // A matched entry is copied, not edited in place, so a failed write below leaves the list
    // untouched. Its name stays even if the file now holds another one.
    BrandLibraryEntry entry = matched != brands.end()
        ? *matched
        : BrandLibraryEntry{QUuid::createUuid(), name, Date::now(), std::nullopt, std::nullopt};
    entry.digest = bundle->digest();
    entry.sourcePath = sourcePath;

    const QString id = json::uuidString(entry.id);
    if (std::expected<void, BrandFileError> written = writeFolder(*bundle, brandFolder(root, entry.id), id); !written)
        return std::unexpected(written.error());
    // `matched` is still valid here because nothing since the search has changed the list.
    if (matched != brands.end())
        *matched = entry;
    else
        brands.append(entry);
    return entry;
}

std::expected<void, BrandFileError> BrandLibrary::removeBrand(const QUuid& id, const QString& root)
{
    // The folder goes first: if that fails, the entry stays listed and the removal can be tried
    // again.
    if (std::expected<void, BrandFileError> removed = removeItem(brandFolder(root, id)); !removed)
        return removed;
    brands.removeIf([&id](const BrandLibraryEntry& brand) { return brand.id == id; });
    // Otherwise the default would go on naming a brand that is no longer listed.
    if (defaultBrandID == id)
        defaultBrandID.reset();
    return {};
}

std::expected<void, BrandFileError> exportBrand(const QUuid& id, const QString& root, const QString& destination)
{
    const std::expected<BrandBundle, BrandFileError> bundle = readBrandFolder(BrandLibrary::brandFolder(root, id));
    if (!bundle)
        return std::unexpected(bundle.error());
    // Cleaning the path also drops a trailing slash; with "out/brand/" the staging folder would
    // otherwise be placed inside the destination instead of beside it.
    return writeFolder(
        *bundle, QDir::cleanPath(QFileInfo(destination).absoluteFilePath()), u"export-"_s + json::uuidString(id));
}

} // namespace lumivarka
