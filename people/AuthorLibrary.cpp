/*
 * Moves the library between memory, one JSON value in the preferences and a separate logo file.
 * Loading decodes the JSON piece by piece, has the stored text set aside when people were lost,
 * and then fills in the logo's bytes from the file. Saving goes file first and preference second,
 * so a failed logo write returns before the stored value is touched. The stored logo has empty
 * data, and that emptiness is what sends the next load to the file. The lookups for the user's own
 * entry search the list on each call and keep no index.
 */
#include "people/AuthorLibrary.h"

#include "platform/DamagedPreference.h"
#include "platform/Json.h"
#include "platform/Logging.h"
#include "platform/Unicode.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QSaveFile>

#include <cerrno>

using namespace Qt::StringLiterals;

namespace lumivarka {

const QString AuthorLibrary::preferenceKey = u"lumivarka.authorLibrary"_s;

namespace {

// Both keys must decode, or there is no logo at all. Empty data still gives a logo here; load()
// completes or drops it.
std::optional<LibraryLogo> logoFromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const std::optional<QString> fileExtension = json::toString(object.value(u"fileExtension"_s));
    const std::optional<QByteArray> data = json::toBytes(object.value(u"data"_s));
    if (!fileExtension || !data)
        return std::nullopt;
    return LibraryLogo{*fileExtension, *data};
}

// Each key on its own; only a value that is not an object fails. A person that
// cannot be read is stepped over, and `lostPeople` says so, so that the caller
// keeps the stored text before a save drops that person for good.
std::optional<AuthorLibrary> libraryFromJson(const QJsonValue& value, bool& lostPeople)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    AuthorLibrary library;
    const QJsonValue people = object.value(u"people"_s);
    if (people.isArray()) {
        const QJsonArray array = people.toArray();
        library.people.reserve(array.size());
        for (const QJsonValue& element : array) {
            if (std::optional<AuthorEntry> person = AuthorEntry::fromJson(element))
                library.people.append(std::move(*person));
            else
                lostPeople = true;
        }
    } else if (!people.isUndefined()) {
        // An absent key is an ordinary library without people. A value of another type, such as
        // {}, counts as a loss.
        lostPeople = true;
    }
    library.meID = json::toUuid(object.value(u"meID"_s));
    library.logo = logoFromJson(object.value(u"logo"_s));
    return library;
}

// Call it directly after the failed operation: errno gives the kind of error and a later call may
// overwrite it. The reason text comes from the device.
FileError fileErrorFromSaveFile(const QFileDevice& file, const QString& path)
{
    FileError error = FileError::fromWriteErrno(errno, path);
    error.reason = file.errorString();
    return error;
}

} // namespace

AuthorLibrary AuthorLibrary::load(PreferencesStore& defaults, const QString& logoPath)
{
    // A first run has no key, so it is settled before the decode, where having no result is
    // reported as damage.
    if (!defaults.contains(preferenceKey))
        return {};
    bool lostPeople = false;
    std::optional<AuthorLibrary> library = defaults.decodeJson<AuthorLibrary>(
        preferenceKey, [&lostPeople](const QJsonValue& value) { return libraryFromJson(value, lostPeople); });
    if (!library) {
        consoleLine(consolePrefix,
            u"The People library in preferences couldn't be read; its bytes are kept under %1."_s.arg(
                PreferencesStore::damagedKey(preferenceKey)));
        return {};
    }
    // A decode that only stepped over people still succeeded, so the copy of the stored text has
    // to be asked for here.
    if (lostPeople)
        internal::keepDamagedPreference(defaults, preferenceKey);
    // Bytes found in the stored value win over the file. A file that won't open leaves `bytes`
    // empty and drops the logo just as an empty file does.
    if (library->logo && library->logo->data.isEmpty()) {
        QFile file(logoPath);
        QByteArray bytes;
        if (file.open(QIODevice::ReadOnly))
            bytes = file.readAll();
        if (bytes.isEmpty())
            library->logo.reset();
        else
            library->logo->data = bytes;
    }
    return *library;
}

std::expected<void, FileError> AuthorLibrary::save(
    PreferencesStore& defaults, const QString& logoPath, bool writeLogo) const
{
    if (writeLogo) {
        // A logo without bytes is treated like no logo. A file that is already gone is no error.
        if (!logo || logo->data.isEmpty()) {
            QFile file(logoPath);
            if (file.exists() && !file.remove()) {
                FileError error = FileError::fromWriteErrno(errno, logoPath);
                error.reason = file.errorString();
                return std::unexpected(error);
            }
        } else {
            const QString folder = QFileInfo(logoPath).absolutePath();
            if (!QDir().mkpath(folder))
                return std::unexpected(FileError::fromWriteErrno(errno, folder));
            QSaveFile file(logoPath);
            if (!file.open(QIODevice::WriteOnly))
                return std::unexpected(fileErrorFromSaveFile(file, logoPath));
            // QSaveFile replaces the target only on commit(), so returning after a short write
            // leaves the earlier logo file as it was.
            if (file.write(logo->data) != logo->data.size() || !file.commit())
                return std::unexpected(fileErrorFromSaveFile(file, logoPath));
        }
    }
    // The bytes are cleared in a copy, so the library in memory keeps its logo.
    AuthorLibrary stored = *this;
    if (stored.logo)
        stored.logo->data.clear();
    defaults.setJsonValue(preferenceKey, stored.toJson());
    return {};
}

QJsonObject AuthorLibrary::toJson() const
{
    QJsonObject object;
    object.insert(u"people"_s, json::encodeList(people, [](const AuthorEntry& person) { return person.toJson(); }));
    if (meID)
        object.insert(u"meID"_s, json::fromUuid(*meID));
    if (logo) {
        object.insert(u"logo"_s,
            QJsonObject{
                {u"fileExtension"_s, logo->fileExtension},
                {u"data"_s, json::fromBytes(logo->data)},
            });
    }
    return object;
}

std::optional<AuthorEntry> AuthorLibrary::me() const
{
    if (!meID)
        return std::nullopt;
    // meID may name nobody in the list, for instance after that person could not be read; the
    // result is then empty.
    for (const AuthorEntry& person : people) {
        if (person.id == *meID)
            return person;
    }
    return std::nullopt;
}

std::optional<AuthorEntry> AuthorLibrary::freshCopyOfMe() const
{
    if (const std::optional<AuthorEntry> person = me())
        return freshCopy(*person);
    return std::nullopt;
}

QList<AuthorEntry> AuthorLibrary::peopleMeFirst() const
{
    const std::optional<AuthorEntry> person = me();
    if (!person)
        return people;
    QList<AuthorEntry> ordered{*person};
    for (const AuthorEntry& other : people) {
        // Others are told apart by id and not by position, so a further entry sharing me's id is
        // left out too. With C as me, A, B, C, D becomes C, A, B, D.
        if (other.id != person->id)
            ordered.append(other);
    }
    return ordered;
}

} // namespace lumivarka
