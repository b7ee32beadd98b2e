// The brand library: its stored index, and importing, writing, exporting and
// removing brand folders without ever leaving a half-written brand behind.

#include "brands/BrandLibrary.h"

#include "BrandTesting.h"
#include "brands/BrandLibraryStore.h"
#include "platform/Json.h"
#include "platform/PreferencesStore.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

#include <csignal>
#include <functional>
#include <sys/resource.h>

using namespace Qt::StringLiterals;

namespace lumivarka {
namespace {

using brandtest::writeFile;

// A file that can't be opened reads as empty bytes, the same as an empty file, so a missing file
// shows up as a failed comparison in the test that asked for it.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every file below `folder`, relative path to bytes.
QMap<QString, QByteArray> folderFiles(const QString& folder)
{
    QMap<QString, QByteArray> files;
    const QDir root(folder);
    // Hidden files count too, so a leftover with a leading dot would make a comparison of two
    // folders fail.
    const QStringList paths = root.entryList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString& name : paths)
        files.insert(name, readFile(root.filePath(name)));
    // Without NoDotAndDotDot the listing would hold "." and the recursion would never end. An
    // empty subfolder adds nothing to the map, so two folders that differ just in empty subfolders
    // compare equal.
    for (const QString& sub : root.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        const QMap<QString, QByteArray> inner = folderFiles(root.filePath(sub));
        // The inner keys are relative to the subfolder, so its name goes in front: "logo.png"
        // inside "img" becomes "img/logo.png".
        for (auto it = inner.cbegin(); it != inner.cend(); ++it)
            files.insert(sub + u'/' + it.key(), it.value());
    }
    return files;
}

// Writes beyond `bytes` fail as on a full disk (EFBIG instead of the signal).
class FileSizeLimit {
public:
    // The limit holds for the whole process, not just for the code under test, so keep the
    // object's scope tight and create large fixture files before it.
    explicit FileSizeLimit(rlim_t bytes)
    {
        // By default SIGXFSZ ends the process. Ignoring it turns the oversized write into an
        // ordinary error that the library has to handle.
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_previous);
        // Just the soft limit is lowered. The hard limit stays as it was, since a process without
        // privileges could not raise it again in the destructor.
        const rlimit limit{bytes, m_previous.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        // The limit goes back first, while the signal is still ignored, so no write can meet the
        // low limit with the old handler in place.
        setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_handler);
    }
    // A copy would restore the limit and the handler a second time, possibly in the middle of
    // another object's scope.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_previous{};
    void (*m_handler)(int) = nullptr;
};

// 64 KiB is four times the 16 KiB limit the tests set, so writing this logo fails while the short
// YAML file next to it still fits.
const QByteArray bigLogo(64 * 1024, 'x');

// GoogleTest builds a new fixture for each test, so each one works in its own temporary folder,
// which is deleted with its contents when m_dir is destroyed.
class BrandLibraryTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no test writes to paths built from
    // an invalid folder.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    QString path(const QString& relative) const { return m_dir.filePath(relative); }
    // The fixture never creates this folder. The code under test has to make it when it first
    // stores a brand.
    QString root() const { return path(u"library"_s); }

    // A brand file named `file` in folder `folder`, with a logo beside it.
    QString brandFile(const QString& folder, const QString& file, const QString& name, const QByteArray& logo = "png")
    {
        // An empty name leaves out the whole meta block, which is how a test gets a brand file
        // that does not name itself.
        const QString yaml
            = (name.isEmpty() ? QString() : u"meta:\n  name: "_s + name + u'\n') + u"logo:\n  medium: logo.png\n"_s;
        writeFile(path(folder + u'/' + file), yaml.toUtf8());
        writeFile(path(folder + u"/logo.png"_s), logo);
        return path(folder + u'/' + file);
    }

    QTemporaryDir m_dir;
};

// Damage means text that does not parse or an entry that lacks a valid required field. Unknown
// keys and null optional values are accepted. One bad entry makes the whole index load as empty.
TEST_F(BrandLibraryTest, StoredIndexLoadsOrIsKeptAsideWhenDamaged)
{
    const QUuid id = QUuid::createUuid();
    const QString idText = json::uuidString(id);
    struct Case {
        const char* name;
        QString stored; // empty: nothing stored
        bool damaged;
        qsizetype entries;
    };
    const Case cases[] = {
        {"nothing stored", {}, false, 0},
        {"not JSON", u"{brands"_s, true, 0},
        {"an entry without addedAt", uR"({"brands":[{"id":"%1","name":"A"}]})"_s.arg(idText), true, 0},
        {"an id that is no UUID", uR"({"brands":[{"id":"nope","name":"A","addedAt":1}]})"_s, true, 0},
        {"nulls and unknown keys",
            uR"({"x":1,"brands":[{"id":"%1","name":"A","addedAt":1.5,"digest":null,"y":2}]})"_s.arg(idText), false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own preferences file, named after the case, so a damaged copy kept by
        // one cannot be found by the next.
        PreferencesStore defaults(path(QString::fromLatin1(c.name) + u".ini"_s));
        if (!c.stored.isEmpty())
            defaults.setString(BrandLibrary::preferenceKey, c.stored);
        const BrandLibrary library = BrandLibrary::load(defaults);
        EXPECT_EQ(library.brands.size(), c.entries);
        const QString damagedKey = PreferencesStore::damagedKey(BrandLibrary::preferenceKey);
        EXPECT_EQ(defaults.contains(damagedKey), c.damaged);
        if (c.damaged) {
            // The copy is the stored text itself, character for character, so nothing of the
            // user's index is lost when loading gives up on it.
            EXPECT_EQ(defaults.stringValue(damagedKey), c.stored);
            EXPECT_EQ(defaults.stringValue(BrandLibrary::preferenceKey), c.stored); // until the next save
            // A later failure keeps the first damaged copy.
            defaults.setString(BrandLibrary::preferenceKey, u"[]"_s);
            // The returned library is ignored; the call is made for its effect on the damaged
            // copy. An array is valid JSON but not the object that save writes.
            BrandLibrary::load(defaults);
            EXPECT_EQ(defaults.stringValue(damagedKey), c.stored);
        }
        if (c.entries == 1) {
            // The fraction of 1.5 seconds has to survive, and a null digest has to read the same
            // as an absent one.
            EXPECT_EQ(library.brands[0].addedAt, Date::fromSecondsSinceReferenceDate(1.5));
            EXPECT_EQ(library.brands[0].digest, std::nullopt);
        }
    }
}

TEST_F(BrandLibraryTest, SavedIndexReadsBackAndWritesOnlyPresentOptionalKeys)
{
    BrandLibrary library;
    // The first entry has neither digest nor source path and the second has both. The times cover
    // a fraction and a moment before the reference date; 10.25 is exact in binary, so the
    // comparison after the round trip can be exact.
    library.brands = {
        {QUuid::createUuid(), u"Plain"_s, Date::fromSecondsSinceReferenceDate(10.25), std::nullopt, std::nullopt},
        {QUuid::createUuid(), u"Full"_s, Date::fromSecondsSinceReferenceDate(-3), u"0123456789ab"_s, u"/a/b.yml"_s},
    };
    PreferencesStore defaults(path(u"prefs.ini"_s));
    ASSERT_TRUE(library.save(defaults));
    const QJsonObject stored = defaults.jsonValue(BrandLibrary::preferenceKey)->toObject();
    EXPECT_FALSE(stored.contains(u"defaultBrandID"));
    // QJsonObject::keys() returns the keys sorted, so the expected list is alphabetical. Digest
    // and source path must be absent altogether, not stored as null.
    EXPECT_EQ(
        stored.value(u"brands").toArray().at(0).toObject().keys(), (QStringList{u"addedAt"_s, u"id"_s, u"name"_s}));
    EXPECT_EQ(BrandLibrary::load(defaults), library);

    library.defaultBrandID = library.brands[1].id;
    ASSERT_TRUE(library.save(defaults));
    // A second store on the same path has to see the index, which shows that it does not live just
    // in the first object's memory.
    PreferencesStore reopened(path(u"prefs.ini"_s));
    EXPECT_EQ(BrandLibrary::load(reopened), library);
}

TEST_F(BrandLibraryTest, StoreSavesAndSignalsOnlyRealChanges)
{
    PreferencesStore defaults(path(u"prefs.ini"_s));
    BrandLibraryStore store(defaults, root());
    int changes = 0;
    QObject::connect(&store, &BrandLibraryStore::libraryChanged, [&changes] { ++changes; });

    // The store starts out with an empty library, so this sets an equal value: no signal, and
    // nothing written to the preferences.
    store.setLibrary(BrandLibrary{});
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(defaults.contains(BrandLibrary::preferenceKey));

    BrandLibrary other;
    // No entry has this id, yet the library is saved as it is. A default that points nowhere is
    // resolved on reading, by defaultBrand, and not refused here.
    other.defaultBrandID = QUuid::createUuid();
    store.setLibrary(other);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(BrandLibrary::load(defaults), other);
}

TEST_F(BrandLibraryTest, NewBrandsTakeTheFirstFreeName)
{
    PreferencesStore defaults(path(u"prefs.ini"_s));
    BrandLibraryStore store(defaults, root());

    const auto first = store.createBrand();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->name, u"New brand"_s);
    // The returned entry has no digest, but the one in the store's library does, as checked below.
    // A caller who needs the digest has to read it from the library.
    EXPECT_EQ(first->digest, std::nullopt);
    // With the name "New brand" the template is written unchanged, byte for byte. The size check
    // after it makes any edit of the template show up here.
    EXPECT_EQ(readFile(BrandLibrary::brandFolder(root(), first->id) + u"/_brand.yml"_s),
        BrandLibrary::newBrandTemplate.toUtf8());
    EXPECT_EQ(BrandLibrary::newBrandTemplate.toUtf8().size(), 125);
    ASSERT_EQ(store.library().brands.size(), 1);
    EXPECT_TRUE(store.library().brands[0].digest.has_value());

    BrandLibrary renamed = store.library();
    renamed.brands[0].name = u"new brand 2"_s;
    // The taken names are now "NEW BRAND" and "new brand 2". Both block their number whatever
    // their case, so the next free name is "New brand 3". The prepended entry has no folder on
    // disk, so the name search has to go by the index.
    renamed.brands.prepend({QUuid::createUuid(), u"NEW BRAND"_s, Date::now(), std::nullopt, std::nullopt});
    store.setLibrary(renamed);
    const auto third = store.createBrand();
    ASSERT_TRUE(third);
    EXPECT_EQ(third->name, u"New brand 3"_s);
    EXPECT_EQ(store.library().brands.last().id, third->id);
    // The chosen name must also be inside the brand file; otherwise the file and the index would
    // name the brand differently.
    EXPECT_TRUE(
        readFile(BrandLibrary::brandFolder(root(), third->id) + u"/_brand.yml"_s).contains("  name: New brand 3\n"));
    EXPECT_EQ(BrandLibrary::load(defaults), store.library());
}

TEST_F(BrandLibraryTest, BrandNamesFromTheFileOrItsPlace)
{
    struct Case {
        QString folder;
        QString file;
        QString metaName;
        QString expected;
    };
    // A name in the file's meta block wins. Without one, "_brand.yml" takes the name of its
    // folder, and the other file names give their own name without the extension, in the case they
    // are written in.
    const Case cases[] = {
        {u"Acme Corp"_s, u"_brand.yml"_s, {}, u"Acme Corp"_s},
        {u"x"_s, u"acme-brand.yml"_s, {}, u"acme-brand"_s},
        {u"y"_s, u"Brand.yml"_s, {}, u"Brand"_s},
        {u"z"_s, u"brand.yml"_s, u"Zeta"_s, u"Zeta"_s},
    };
    for (const Case& c : cases) {
        const QString file = brandFile(c.folder, c.file, c.metaName);
        // A fresh library for each row keeps an import from matching the entry of an earlier one.
        BrandLibrary library;
        const auto entry = library.importBrand(file, root());
        ASSERT_TRUE(entry) << describe(entry.error()).toStdString();
        EXPECT_EQ(entry->name, c.expected);
    }
}

TEST_F(BrandLibraryTest, ReimportingUpdatesTheMatchingEntryInPlace)
{
    BrandLibrary library;
    // This unrelated entry sits in front, so the imported brand is at index 1 and an update of the
    // wrong position would be noticed.
    library.brands.append({QUuid::createUuid(), u"Before"_s, Date::now(), std::nullopt, std::nullopt});
    const QString file = brandFile(u"acme"_s, u"_brand.yml"_s, u"Acme"_s);
    const auto first = library.importBrand(file, root());
    ASSERT_TRUE(first);

    // Same path, new name inside and new files: same entry, new digest.
    writeFile(path(u"acme/_brand.yml"_s), "meta:\n  name: Acme Two\nlogo:\n  medium: logo.png\n");
    writeFile(path(u"acme/logo.png"_s), "new logo");
    // The detour through ".." leads to the same file. Paths must be cleaned before they are
    // compared, or this import would add a third entry.
    const auto second = library.importBrand(path(u"acme/../acme/_brand.yml"_s), root());
    ASSERT_TRUE(second);
    ASSERT_EQ(library.brands.size(), 2);
    EXPECT_EQ(second->id, first->id);
    EXPECT_EQ(second->addedAt, first->addedAt);
    // The entry keeps the name it has in the library even though the file now says "Acme Two"; a
    // reimport refreshes the files and the digest, not the name.
    EXPECT_EQ(second->name, u"Acme"_s);
    EXPECT_NE(second->digest, first->digest);
    EXPECT_EQ(library.brands[1], *second);
    EXPECT_EQ(readFile(BrandLibrary::brandFolder(root(), first->id) + u"/logo.png"_s), "new logo");

    // Another path, the name in another case: the same entry again.
    const QString other = brandFile(u"elsewhere"_s, u"theme.yml"_s, u"ACME"_s);
    // The path matches nothing this time, so the entry is found by name: "ACME" equals "Acme" when
    // case is ignored. Its source path then moves to the file imported last.
    const auto third = library.importBrand(other, root());
    ASSERT_TRUE(third);
    EXPECT_EQ(third->id, first->id);
    EXPECT_EQ(library.brands[1].sourcePath, QDir::cleanPath(other));
}

TEST_F(BrandLibraryTest, AFailedImportLeavesThePreviousBrandAndIndex)
{
    BrandLibrary library;
    const QString file = brandFile(u"acme"_s, u"_brand.yml"_s, u"Acme"_s);
    const auto imported = library.importBrand(file, root());
    ASSERT_TRUE(imported);
    const QString folder = BrandLibrary::brandFolder(root(), imported->id);
    const QMap<QString, QByteArray> before = folderFiles(folder);
    const BrandLibrary indexBefore = library;

    struct Case {
        const char* name;
        // A function instead of a path, so that each row creates its files just before its own
        // import.
        std::function<QString()> source;
        bool diskFull;
    };
    // The last row names its brand "acme", which matches the entry already there. Its failure
    // therefore hits an import that would replace existing files, the case where the most could be
    // lost.
    const Case cases[] = {
        {"source missing", [&] { return path(u"nowhere/_brand.yml"_s); }, false},
        {"source is a folder", [&] { return path(u"acme"_s); }, false},
        {"source is not a brand file",
            [&] {
                writeFile(path(u"bad/Acme.yml"_s), "meta: [unclosed\n");
                return path(u"bad/Acme.yml"_s);
            },
            false},
        {"disk full while writing the new files",
            [&] { return brandFile(u"big"_s, u"_brand.yml"_s, u"acme"_s, bigLogo); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // This runs before the limit is set, because under it the fixture's own 64 KiB logo could
        // not be written either.
        const QString source = c.source();
        std::optional<FileSizeLimit> limit;
        if (c.diskFull)
            limit.emplace(16 * 1024);
        const auto result = library.importBrand(source, root());
        // The limit ends before the checks, so that whatever the test writes to report a failure
        // is not cut short by it.
        limit.reset();
        EXPECT_FALSE(result);
        EXPECT_EQ(library, indexBefore);
        EXPECT_EQ(folderFiles(folder), before);
        // The library root may hold just the one brand's folder. Hidden entries are listed as
        // well, so a temporary folder left by a failed import would be found.
        EXPECT_EQ(QDir(root()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{json::uuidString(imported->id)});
    }
}

TEST_F(BrandLibraryTest, WritingKeepsTheSourceOnlyForTheSameFiles)
{
    BrandLibrary library;
    const QString file = brandFile(u"acme"_s, u"_brand.yml"_s, u"Acme"_s);
    const auto imported = library.importBrand(file, root());
    ASSERT_TRUE(imported);
    const std::expected<BrandBundle, BrandFileError> bundle
        = readBrandFolder(BrandLibrary::brandFolder(root(), imported->id));
    ASSERT_TRUE(bundle);

    // The bundle was read back from the library and not altered, so its files still match the
    // source they came from and the source path stays.
    ASSERT_TRUE(library.write(*bundle, *imported, root()));
    EXPECT_EQ(library.brands[0].sourcePath, imported->sourcePath);

    BrandBundle changed = *bundle;
    changed.files[u"_brand.yml"_s] = "meta:\n  name: Acme\n";
    // This entry still carries the source path of the import. The write has to drop it all the
    // same, because the files no longer match that source.
    BrandLibraryEntry renamed = *imported;
    renamed.name = u"Acme Renamed"_s;
    ASSERT_TRUE(library.write(changed, renamed, root()));
    EXPECT_EQ(library.brands[0].sourcePath, std::nullopt);
    EXPECT_EQ(library.brands[0].name, u"Acme Renamed"_s);
    EXPECT_EQ(library.brands[0].digest, changed.digest());
    // The folder must hold exactly the files of the bundle, with nothing missing and nothing left
    // over.
    EXPECT_EQ(folderFiles(BrandLibrary::brandFolder(root(), imported->id)), changed.files);

    // An id the library does not know is appended as a new entry. There are no earlier files to
    // compare with, so its source path is taken as given.
    const BrandLibraryEntry stranger{QUuid::createUuid(), u"Stranger"_s, Date::now(), std::nullopt, u"/s.yml"_s};
    ASSERT_TRUE(library.write(changed, stranger, root()));
    EXPECT_EQ(library.brands.last().sourcePath, u"/s.yml"_s);

    // Failures: a file that does not read, and a full disk.
    const BrandLibrary indexBefore = library;
    const QMap<QString, QByteArray> filesBefore = folderFiles(BrandLibrary::brandFolder(root(), imported->id));
    BrandBundle broken = changed;
    // This is valid YAML, but a list at the top level where a brand file needs a mapping.
    broken.files[u"_brand.yml"_s] = "- a list\n";
    // The entry passed here still has the old name and source path, so a write that touched the
    // index before failing would show in the comparison below.
    EXPECT_FALSE(library.write(broken, *imported, root()));
    BrandBundle big = changed;
    big.files[u"logo.png"_s] = bigLogo;
    {
        FileSizeLimit limit(16 * 1024);
        EXPECT_FALSE(library.write(big, *imported, root()));
    }
    EXPECT_EQ(library, indexBefore);
    EXPECT_EQ(folderFiles(BrandLibrary::brandFolder(root(), imported->id)), filesBefore);
}

TEST_F(BrandLibraryTest, RemovingDropsEveryEntryOfTheIdAndTheDefault)
{
    BrandLibrary library;
    const auto made = library.addNewBrand(root());
    ASSERT_TRUE(made);
    // Two entries now share one id, and a single removal has to take both.
    library.brands.append(library.brands[0]);
    library.defaultBrandID = made->id;
    ASSERT_TRUE(library.removeBrand(made->id, root()));
    EXPECT_TRUE(library.brands.isEmpty());
    EXPECT_EQ(library.defaultBrandID, std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(BrandLibrary::brandFolder(root(), made->id)));

    // An id with a folder but no entry, as when the index and the disk disagree. Removal still
    // succeeds, deletes the folder and clears the default that points to it.
    const QUuid stray = QUuid::createUuid();
    QDir().mkpath(BrandLibrary::brandFolder(root(), stray));
    library.defaultBrandID = stray;
    ASSERT_TRUE(library.removeBrand(stray, root()));
    EXPECT_EQ(library.defaultBrandID, std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(BrandLibrary::brandFolder(root(), stray)));
}

TEST_F(BrandLibraryTest, ExportReplacesTheDestinationOnlyWhenTheCopyIsComplete)
{
    BrandLibrary library;
    const auto small = library.importBrand(brandFile(u"small"_s, u"_brand.yml"_s, u"Small"_s), root());
    const auto big = library.importBrand(brandFile(u"big"_s, u"_brand.yml"_s, u"Big"_s, bigLogo), root());
    ASSERT_TRUE(small && big);

    const QString destination = path(u"out/Export"_s);
    // The stale file must be gone afterwards: an export replaces the destination folder and does
    // not merge into it.
    writeFile(destination + u"/stale.txt"_s, "old");
    ASSERT_TRUE(exportBrand(small->id, root(), destination));
    EXPECT_EQ(folderFiles(destination), folderFiles(BrandLibrary::brandFolder(root(), small->id)));

    // A file at the destination survives every failure.
    const QString file = path(u"out/kept.yml"_s);
    writeFile(file, "precious");
    const QUuid missing = QUuid::createUuid();
    const auto unreadable = exportBrand(missing, root(), file);
    ASSERT_FALSE(unreadable);
    EXPECT_EQ(unreadable.error().code, BrandFileError::Code::noSuchFile);
    {
        // Reading the 64 KiB logo is not affected by the limit, so this export fails while writing
        // its copy, later than the one with the missing brand.
        FileSizeLimit limit(16 * 1024);
        EXPECT_FALSE(exportBrand(big->id, root(), file));
    }
    EXPECT_EQ(readFile(file), "precious");
    // The folder around the destination is listed too, since an unfinished copy left beside it
    // would otherwise go unseen.
    EXPECT_EQ(QDir(path(u"out"_s)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        (QStringList{u"Export"_s, u"kept.yml"_s}));
}

TEST_F(BrandLibraryTest, NewerVersionOnlyForAChangedDigest)
{
    BrandLibrary library;
    const QUuid id = QUuid::createUuid();
    const QUuid bare = QUuid::createUuid();
    // The second entry has no digest, so nothing can be said about whether its files changed, and
    // it never counts as newer.
    library.brands = {{id, u"A"_s, Date::now(), u"aaaaaaaaaaaa"_s, std::nullopt},
        {bare, u"B"_s, Date::now(), std::nullopt, std::nullopt}};
    EXPECT_FALSE(library.newerVersion(std::nullopt));
    EXPECT_FALSE(library.newerVersion(DocumentBrand{QUuid::createUuid(), u"X"_s, u"bbbbbbbbbbbb"_s}));
    EXPECT_FALSE(library.newerVersion(DocumentBrand{bare, u"B"_s, u"bbbbbbbbbbbb"_s}));
    EXPECT_FALSE(library.newerVersion(DocumentBrand{id, u"A"_s, u"aaaaaaaaaaaa"_s}));
    // Newer means just that the digests differ. They have no order, so a document holding the
    // later files would get the library's entry offered as well.
    EXPECT_EQ(library.newerVersion(DocumentBrand{id, u"A"_s, u"bbbbbbbbbbbb"_s}), library.brands[0]);

    // A default id without an entry gives no default brand, rather than an error or the first
    // brand in the list.
    library.defaultBrandID = QUuid::createUuid();
    EXPECT_FALSE(library.defaultBrand());
    library.defaultBrandID = bare;
    EXPECT_EQ(library.defaultBrand(), library.brands[1]);
}

} // namespace
} // namespace lumivarka
