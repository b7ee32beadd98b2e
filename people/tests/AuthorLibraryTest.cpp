/*
 * Checks loading and saving of the library, the helpers that copy and match people, and the
 * store's delayed saves. The fixture gives each of its tests a temporary folder with its own
 * preferences file and logo path, so tests don't see each other's data. Expectations look at the
 * stored JSON and the logo file as well as the reloaded library, which pins the stored form and
 * not only the round trip. Two store tests wait in real time for the delay; the others flush the
 * save by hand.
 */
#include "people/AuthorLibrary.h"
#include "people/AuthorLibraryStore.h"

#include "platform/Json.h"
#include "testing/Waiting.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace lumivarka;
using namespace Qt::StringLiterals;

namespace {

// Spelled out here instead of taken from AuthorLibrary::preferenceKey, so changing the key, which
// would orphan libraries already stored, fails these tests.
const QString libraryKey = u"lumivarka.authorLibrary"_s;
const QString damagedLibraryKey = u"lumivarka.authorLibrary.damaged"_s;

// The id is left to AuthorEntry's default. Tests with several people count on those ids being
// different.
AuthorEntry person(const QString& name, const QString& orcid = {})
{
    AuthorEntry entry;
    entry.name = name;
    entry.orcid = orcid;
    return entry;
}

// A file that can't be opened reads as empty, so tests for a missing file use QFile::exists()
// instead.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// m_dir is declared before m_defaults, so the preferences object is destroyed before the folder
// that holds its file.
class AuthorLibraryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_defaults = std::make_unique<PreferencesStore>(m_dir.filePath(u"prefs.ini"_s));
    }

    // The folders above the file don't exist at first, so a save that writes a logo has to create
    // them.
    QString logoPath() const { return m_dir.filePath(u"support/Lumivarka/library-logo"_s); }
    // A missing key gives an empty object just as "{}" would; use contains() on the preferences
    // where the difference matters.
    QJsonObject storedObject() const
    {
        return QJsonDocument::fromJson(m_defaults->stringValue(libraryKey).value_or(QString()).toUtf8()).object();
    }

    QTemporaryDir m_dir;
    std::unique_ptr<PreferencesStore> m_defaults;
};

TEST_F(AuthorLibraryTest, SavesWithoutLogoBytesAndLoadsThemBackFromTheLogoFile)
{
    AuthorLibrary library;
    AuthorEntry ada = person(u"Ada Lovelace"_s, u"0000-0001-2345-6789"_s);
    ada.affiliation = u"Analytical Society"_s;
    ada.isCorresponding = true;
    ada.fields.append(MetadataField{QUuid::createUuid(), u"City"_s, u"London"_s});
    library.people = {ada, person(u"Charles Babbage"_s)};
    library.meID = ada.id;
    // The length is 13: two bytes that are not valid UTF-8, then eleven characters. A path that
    // handled the logo as text would alter them.
    library.logo = LibraryLogo{u".JPG"_s, QByteArray("\xff\xd8 logo bytes", 13)};

    ASSERT_TRUE(library.save(*m_defaults, logoPath(), true));

    EXPECT_EQ(readFile(logoPath()), library.logo->data);
    const QJsonObject stored = storedObject();
    EXPECT_EQ(stored.value(u"meID"_s).toString(), json::uuidString(ada.id));
    // The extension is stored as picked, with its dot and upper case, and "data" is present but
    // empty.
    EXPECT_EQ(stored.value(u"logo"_s).toObject(), (QJsonObject{{u"fileExtension"_s, u".JPG"_s}, {u"data"_s, u""_s}}));
    EXPECT_EQ(stored.value(u"people"_s).toArray().size(), 2);

    // The stored value holds no logo bytes, so equality shows that they came back from the file.
    EXPECT_EQ(AuthorLibrary::load(*m_defaults, logoPath()), library);
    EXPECT_FALSE(m_defaults->contains(damagedLibraryKey));
}

TEST_F(AuthorLibraryTest, SaveWithoutWritingTheLogoLeavesTheFileAlone)
{
    AuthorLibrary library;
    library.logo = LibraryLogo{u"png"_s, "old"};
    ASSERT_TRUE(library.save(*m_defaults, logoPath(), true));
    // Memory now says "new" and the file "old", so the check below can tell whether the file was
    // written.
    library.logo->data = "new";
    ASSERT_TRUE(library.save(*m_defaults, logoPath(), false));
    EXPECT_EQ(readFile(logoPath()), "old");

    library.logo.reset();
    // With no logo, writeLogo means removing the file, and the "logo" key goes from the stored
    // value too.
    ASSERT_TRUE(library.save(*m_defaults, logoPath(), true));
    EXPECT_FALSE(QFile::exists(logoPath()));
    EXPECT_FALSE(storedObject().contains(u"logo"_s));
}

TEST_F(AuthorLibraryTest, AFailedLogoWriteLeavesThePreferenceValueAsItWas)
{
    AuthorLibrary before;
    before.people = {person(u"Before"_s)};
    // Saved without the logo step, so this only puts a first value in the preferences to compare
    // with later.
    ASSERT_TRUE(before.save(*m_defaults, logoPath(), false));
    const std::optional<QString> storedBefore = m_defaults->stringValue(libraryKey);

    // The logo's folder would have to be made inside a plain file.
    QFile blocker(m_dir.filePath(u"blocker"_s));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    AuthorLibrary after;
    after.people = {person(u"After"_s)};
    after.logo = LibraryLogo{u"png"_s, "bytes"};
    // Making the folder fails, and save() returns before it reaches the preferences; "After" must
    // not show up there.
    const auto saved = after.save(*m_defaults, m_dir.filePath(u"blocker/library-logo"_s), true);

    ASSERT_FALSE(saved);
    EXPECT_EQ(m_defaults->stringValue(libraryKey), storedBefore);
}

// What a stored value reads as. Pieces that do not decode drop only
// themselves; a person that does not decode costs only that person, and the
// text is kept aside before a save could drop it for good.
TEST_F(AuthorLibraryTest, LoadsWhatItCanOfTheStoredValue)
{
    const QString me = u"8F7E6D5C-4B3A-4291-8807-F6E5D4C3B2A1"_s;
    const QString good1 = uR"({"id":"8F7E6D5C-4B3A-4291-8807-F6E5D4C3B2A1","name":"Ada"})"_s;
    const QString good2 = uR"({"name":"Grace"})"_s;
    // `people` lists the names expected in order, and `keepsDamagedCopy` says whether the stored
    // text must turn up unchanged under the damaged key.
    struct Case {
        const char* name;
        std::optional<QString> stored;
        QStringList people;
        bool hasMe;
        bool keepsDamagedCopy;
    };
    // Only text that isn't an object or a loss of people asks for a copy. The 7 among the good
    // people is such a loss, while Ada's id still matches meID. With "people" as {} the meID is
    // read, but me() finds nobody in the empty list. A bad meID or an incomplete logo is dropped
    // without a copy.
    const Case cases[] = {
        {"nothing stored", std::nullopt, {}, false, false},
        {"not JSON", u"{\"people\": ["_s, {}, false, true},
        {"an array, not an object", u"[1,2]"_s, {}, false, true},
        {"one bad person among good ones", u"{\"people\":[%1,7,%2],\"meID\":\"%3\"}"_s.arg(good1, good2, me),
            {u"Ada"_s, u"Grace"_s}, true, true},
        {"people not a list", u"{\"people\":{},\"meID\":\"%1\"}"_s.arg(me), {}, false, true},
        {"meID not a UUID", u"{\"people\":[%1],\"meID\":\"me\"}"_s.arg(good1), {u"Ada"_s}, false, false},
        {"empty object", u"{}"_s, {}, false, false},
        {"logo bytes only in a missing file", u"{\"people\":[],\"logo\":{\"fileExtension\":\"png\",\"data\":\"\"}}"_s,
            {}, false, false},
        {"logo without its extension", u"{\"people\":[],\"logo\":{\"data\":\"AAAA\"}}"_s, {}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_defaults->remove(libraryKey);
        // An existing copy is never replaced, so one left by an earlier case would be compared
        // with this case's text.
        m_defaults->remove(damagedLibraryKey);
        if (c.stored)
            m_defaults->setString(libraryKey, *c.stored);

        const AuthorLibrary library = AuthorLibrary::load(*m_defaults, logoPath());

        QStringList names;
        for (const AuthorEntry& entry : library.people)
            names.append(entry.name);
        EXPECT_EQ(names, c.people);
        EXPECT_EQ(library.me().has_value(), c.hasMe);
        // Holds for every case: two have a logo key, and one of those lacks its file, the other
        // its extension.
        EXPECT_FALSE(library.logo.has_value());
        // An empty optional stands for an absent key, so this also checks that no copy is made
        // when none is due.
        EXPECT_EQ(m_defaults->stringValue(damagedLibraryKey), c.keepsDamagedCopy ? c.stored : std::nullopt);
        // The main value is left for the next save to replace.
        EXPECT_EQ(m_defaults->stringValue(libraryKey), c.stored);
    }
}

TEST_F(AuthorLibraryTest, ABadPersonIsKeptAsideThroughTheNextSave)
{
    // The middle element is a string and not an object, so two of three people load.
    const QString stored = uR"({"people":[{"name":"Ada"},"garbled",{"name":"Grace"}]})"_s;
    m_defaults->setString(libraryKey, stored);

    AuthorLibrary library = AuthorLibrary::load(*m_defaults, logoPath());
    ASSERT_EQ(library.people.size(), 2);
    library.people.append(person(u"Katherine"_s));
    ASSERT_TRUE(library.save(*m_defaults, logoPath(), false));

    EXPECT_EQ(m_defaults->stringValue(damagedLibraryKey), stored);
    const AuthorLibrary reloaded = AuthorLibrary::load(*m_defaults, logoPath());
    // The save rewrote the main key without the garbled element, so this load finds no damage and
    // the copy stays as first made.
    EXPECT_EQ(reloaded, library);
    EXPECT_EQ(m_defaults->stringValue(damagedLibraryKey), stored);

    // A later damage does not replace the copy kept first.
    m_defaults->setString(libraryKey, u"[]"_s);
    // "[]" is valid JSON but not an object, so it reads as an empty library and counts as a second
    // damage.
    EXPECT_EQ(AuthorLibrary::load(*m_defaults, logoPath()), AuthorLibrary{});
    EXPECT_EQ(m_defaults->stringValue(damagedLibraryKey), stored);
}

TEST(AuthorLibraryPeople, MeAndPeopleMeFirst)
{
    AuthorLibrary library;
    library.people = {person(u"A"_s), person(u"B"_s), person(u"C"_s), person(u"D"_s)};
    EXPECT_FALSE(library.me());
    // With no me there is nobody to move, and the order stays as stored.
    EXPECT_EQ(library.peopleMeFirst(), library.people);

    // C is taken from the middle, so the test sees both that it moves to the front and that A, B
    // and D keep their order around the gap.
    library.meID = library.people[2].id;
    ASSERT_TRUE(library.me());
    EXPECT_EQ(library.me()->name, u"C"_s);
    const QList<AuthorEntry> ordered = library.peopleMeFirst();
    ASSERT_EQ(ordered.size(), 4);
    EXPECT_EQ(ordered[0].name, u"C"_s);
    EXPECT_EQ(ordered[1].name, u"A"_s);
    EXPECT_EQ(ordered[2].name, u"B"_s);
    EXPECT_EQ(ordered[3].name, u"D"_s);

    // An id that belongs to nobody must act like no choice, also for the fresh copy.
    library.meID = QUuid::createUuid();
    EXPECT_FALSE(library.me());
    EXPECT_FALSE(library.freshCopyOfMe());
}

TEST(AuthorLibraryPeople, FreshCopyGetsIdsOfItsOwn)
{
    // Starts as an investigator, so that the change of role to author shows in the copy.
    AuthorEntry investigator = person(u"Rosalind"_s, u"0000-0002-0000-0001"_s);
    investigator.role = ContributorRole::investigator;
    investigator.affiliation = u"King's College"_s;
    investigator.isCorresponding = true;
    investigator.fields = {MetadataField{QUuid::createUuid(), u"City"_s, u"London"_s},
        MetadataField{QUuid::createUuid(), u"Email"_s, u"r@example.org"_s}};

    const AuthorEntry copy = freshCopy(investigator);

    EXPECT_NE(copy.id, investigator.id);
    EXPECT_EQ(copy.role, ContributorRole::author);
    ASSERT_EQ(copy.fields.size(), 2);
    // Ids must differ while label and value carry over, hence the comparison piece by piece
    // instead of on whole fields.
    for (qsizetype i = 0; i < 2; ++i) {
        EXPECT_NE(copy.fields[i].id, investigator.fields[i].id);
        EXPECT_EQ(copy.fields[i].label, investigator.fields[i].label);
        EXPECT_EQ(copy.fields[i].value, investigator.fields[i].value);
    }
    // Only the parts meant to differ are taken over from the copy. The comparison then covers
    // everything else, such as the affiliation and the corresponding flag, including members added
    // to AuthorEntry's equality later.
    AuthorEntry expected = investigator;
    expected.id = copy.id;
    expected.role = ContributorRole::author;
    expected.fields = copy.fields;
    EXPECT_EQ(copy, expected);
}

TEST(AuthorLibraryPeople, MatchesAny)
{
    struct Case {
        const char* name;
        AuthorEntry person;
        QList<AuthorEntry> list;
        bool matches;
    };
    // When both people have an ORCID it decides alone, over equal or different names; if either
    // lacks one, names decide. Names match without regard to case or to spaces and tabs at the
    // ends, so " Ada Lovelace" equals "ada lovelace" with a tab, but a line break counts. A blank
    // name matches nobody, not even the same blank name.
    const Case cases[] = {
        {"same name, other case and a leading space, no ORCIDs", person(u" Ada Lovelace"_s),
            {person(u"Grace"_s), person(u"ada lovelace\t"_s)}, true},
        {"same name, two different ORCIDs", person(u"Ada"_s, u"0000-0001"_s), {person(u"Ada"_s, u"0000-0002"_s)},
            false},
        {"same ORCID, other name", person(u"Ada"_s, u"0000-0001"_s), {person(u"A. Lovelace"_s, u"0000-0001"_s)}, true},
        {"ORCIDs compared as typed", person(u"Ada"_s, u"0000-000x"_s), {person(u"Bob"_s, u"0000-000X"_s)}, false},
        {"one ORCID missing: by name", person(u"Ada"_s, u"0000-0001"_s), {person(u"ADA"_s)}, true},
        {"a name of spaces only", person(u"   "_s), {person(u""_s), person(u"   "_s)}, false},
        {"line breaks are not trimmed", person(u"Ada\n"_s), {person(u"Ada"_s)}, false},
        {"empty list", person(u"Ada"_s), {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(matchesAny(c.person, c.list), c.matches);
    }
}

class AuthorLibraryStoreTest : public AuthorLibraryTest {
protected:
    // Made directly and not through shared(), so the store writes to the test's own preferences
    // and logo path.
    std::unique_ptr<AuthorLibraryStore> makeStore(AuthorLibrary library = {})
    {
        return std::make_unique<AuthorLibraryStore>(std::move(library), *m_defaults, logoPath());
    }
    // Read from the stored JSON, not from the store, so it shows what has been saved and not what
    // is still waiting.
    QStringList storedNames() const
    {
        QStringList names;
        for (const QJsonValue& entry : storedObject().value(u"people"_s).toArray())
            names.append(entry.toObject().value(u"name"_s).toString());
        return names;
    }
};

TEST_F(AuthorLibraryStoreTest, ChangesCloseTogetherAreSavedOnceHalfASecondAfterTheLast)
{
    auto store = makeStore();
    QSignalSpy changed(store.get(), &AuthorLibraryStore::libraryChanged);
    QElapsedTimer clock;
    clock.start();

    AuthorLibrary first;
    first.people = {person(u"First"_s)};
    store->setLibrary(first);
    // 200 ms is less than the store's 500 ms delay, so the first change is still waiting when the
    // second arrives.
    QTest::qWait(200);
    AuthorLibrary second = first;
    second.people.append(person(u"Second"_s));
    store->setLibrary(second);
    const qint64 secondChange = clock.elapsed();

    // Each change is announced at once, although the two share one save.
    EXPECT_EQ(changed.count(), 2);
    // Past half a second after the first change, before half a second after the second.
    QTest::qWait(int(std::max<qint64>(0, secondChange + 380 - clock.elapsed())));
    // (Only meaningful when the machine kept to the timing asked for.)
    if (secondChange < 480 && clock.elapsed() < secondChange + 500) {
        // With the second change at about 200 ms, the wait ends near 580. A save timed from the
        // first change would have come at 500; one timed from the second is due at 700.
        EXPECT_FALSE(m_defaults->contains(libraryKey));
    }
    // The delayed save needs a running event loop, which the waiting helper provides.
    ASSERT_TRUE(lumivarka::testing::spinUntil([&] { return m_defaults->contains(libraryKey); }));
    EXPECT_GE(clock.elapsed(), secondChange + 500);
    EXPECT_EQ(storedNames(), (QStringList{u"First"_s, u"Second"_s}));
    EXPECT_FALSE(store->hasPendingSave());
}

TEST_F(AuthorLibraryStoreTest, AnEqualLibraryChangesNothing)
{
    AuthorLibrary library;
    library.people = {person(u"Ada"_s)};
    auto store = makeStore(library);
    QSignalSpy changed(store.get(), &AuthorLibraryStore::libraryChanged);

    store->setLibrary(library);

    EXPECT_EQ(changed.count(), 0);
    EXPECT_FALSE(store->hasPendingSave());
    // Longer than the 500 ms delay, so a save scheduled by mistake would have run by now.
    QTest::qWait(600);
    EXPECT_FALSE(m_defaults->contains(libraryKey));
}

TEST_F(AuthorLibraryStoreTest, FlushSavesAWaitingChangeAtOnce)
{
    auto store = makeStore();
    // Nothing is waiting yet, so the flush must not store even the empty library.
    store->flushPendingSave();
    EXPECT_FALSE(m_defaults->contains(libraryKey));

    AuthorLibrary library;
    library.people = {person(u"Ada"_s)};
    store->setLibrary(library);
    ASSERT_TRUE(store->hasPendingSave());
    store->flushPendingSave();

    EXPECT_EQ(storedNames(), QStringList{u"Ada"_s});
    EXPECT_FALSE(store->hasPendingSave());
}

TEST_F(AuthorLibraryStoreTest, WritesTheLogoFileOnlyWhenTheLogoChanged)
{
    AuthorLibrary library;
    // The store starts with a logo, so its file counts as due from the start.
    library.logo = LibraryLogo{u"png"_s, "first"};
    auto store = makeStore(library);

    // The first save after the store is made writes the logo it started with.
    library.people = {person(u"Ada"_s)};
    store->setLibrary(library);
    store->flushPendingSave();
    EXPECT_EQ(readFile(logoPath()), "first");

    // Not rewritten while the logo stays the same.
    QFile::remove(logoPath());
    library.people.append(person(u"Grace"_s));
    store->setLibrary(library);
    store->flushPendingSave();
    EXPECT_FALSE(QFile::exists(logoPath()));

    // The extension stays "png"; different bytes alone make it a changed logo.
    library.logo->data = "second";
    store->setLibrary(library);
    store->flushPendingSave();
    EXPECT_EQ(readFile(logoPath()), "second");

    library.logo.reset();
    store->setLibrary(library);
    store->flushPendingSave();
    EXPECT_FALSE(QFile::exists(logoPath()));
    EXPECT_FALSE(storedObject().contains(u"logo"_s));
}

TEST_F(AuthorLibraryStoreTest, AFailedLogoWriteIsTriedAgainByTheNextSave)
{
    QFile blocker(m_dir.filePath(u"blocker"_s));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString blockedLogo = m_dir.filePath(u"blocker/library-logo"_s);
    // Starts without a logo, so the file isn't due until setLibrary() brings one.
    AuthorLibraryStore store(AuthorLibrary{}, *m_defaults, blockedLogo);

    AuthorLibrary library;
    library.logo = LibraryLogo{u"png"_s, "bytes"};
    store.setLibrary(library);
    store.flushPendingSave();
    // The logo step failed first, so the preferences hold nothing yet, while the store keeps the
    // library and the due logo write.
    EXPECT_FALSE(m_defaults->contains(libraryKey));

    // The way clears; a change that leaves the logo as it was still writes it.
    ASSERT_TRUE(QFile::remove(blocker.fileName()));
    // The logo equals the one the store already holds, so this change doesn't mark it. The write
    // below happens only because the failed save left the mark standing.
    library.people = {person(u"Ada"_s)};
    store.setLibrary(library);
    store.flushPendingSave();
    EXPECT_EQ(readFile(blockedLogo), "bytes");
    EXPECT_EQ(storedNames(), QStringList{u"Ada"_s});
}

TEST(AuthorLibraryStoreLocation, LogoFileUnderTheDataFolder)
{
    // Needs XDG_DATA_HOME to be set for the test run, since the expected path is built from it.
    const QString expected = qEnvironmentVariable("XDG_DATA_HOME") + u"/Lumivarka/library-logo"_s;
    EXPECT_EQ(AuthorLibraryStore::logoFileURL(), expected);
    // Asking for the path must not create the file.
    EXPECT_FALSE(QFile::exists(expected));
}

} // namespace
