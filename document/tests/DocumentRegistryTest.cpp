/*
 * Checks a registry that keeps a title, an optional file name and a last-seen time for each
 * document id, stored as one JSON string in the preferences. record() loads that string, changes
 * one entry and saves it again, while load() skips entries it cannot read and puts the whole
 * original string under a second key. The tests work from both ends: some record and then inspect
 * the raw JSON, others plant raw JSON and look at what load() makes of it. Every test gets its own
 * preferences file in its own temporary folder.
 */
#include "document/DocumentRegistry.h"

#include "platform/Json.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace lumivarka;
using namespace Qt::StringLiterals;

namespace {

const QString registryKey = u"lumivarka.documentRegistry"_s;
const QString damagedRegistryKey = u"lumivarka.documentRegistry.damaged"_s;

class DocumentRegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp also keeps the test body from running, so no test meets a null
        // m_defaults.
        ASSERT_TRUE(m_dir.isValid());
        m_defaults = std::make_unique<PreferencesStore>(m_dir.filePath(u"prefs.ini"_s));
    }

    // Reads the raw JSON instead of going through load(), so the stored field names and types are
    // checked too. A missing key, broken JSON or an unknown id gives an empty object, not a
    // failure.
    QJsonObject storedEntry(const QUuid& id) const
    {
        const QJsonObject stored
            = QJsonDocument::fromJson(m_defaults->stringValue(registryKey).value_or(QString()).toUtf8()).object();
        return stored.value(u"entries"_s).toObject().value(json::uuidString(id)).toObject();
    }
    std::optional<QString> displayTitle(const QUuid& id) const
    {
        return DocumentRegistry::load(*m_defaults).displayTitle(id);
    }

    // Declared before the store, so it is destroyed after it and the folder outlives the object
    // that uses its file.
    QTemporaryDir m_dir;
    std::unique_ptr<PreferencesStore> m_defaults;
};

TEST_F(DocumentRegistryTest, RoundTrip)
{
    DocumentRegistry registry;
    // The long fraction tests precision: the time has to come back exactly equal, so the JSON must
    // carry enough digits.
    registry.entries.insert(json::uuidString(QUuid::createUuid()),
        {u"Results"_s, u"Notes"_s, Date::fromSecondsSinceReferenceDate(818200000.123456789)});
    // Covers the entry without a file name, which must come back as nullopt and not as an empty
    // string.
    registry.entries.insert(json::uuidString(QUuid::createUuid()), {u"Untitled"_s, std::nullopt, Date::now()});

    registry.save(*m_defaults);

    EXPECT_EQ(DocumentRegistry::load(*m_defaults), registry);
    EXPECT_FALSE(m_defaults->contains(damagedRegistryKey));
}

TEST_F(DocumentRegistryTest, RecordsOnlyWhatChanged)
{
    const QUuid id = QUuid::createUuid();

    DocumentRegistry::record(id, u"Draft"_s, QUrl(), *m_defaults);
    QJsonObject entry = storedEntry(id);
    EXPECT_EQ(entry.value(u"title"_s).toString(), u"Draft"_s);
    EXPECT_FALSE(entry.contains(u"fileName"_s));
    ASSERT_TRUE(entry.value(u"lastSeen"_s).isDouble());
    const double firstSeen = entry.value(u"lastSeen"_s).toDouble();

    // Lets the clock move on, so a needless rewrite would show as a later lastSeen in the equality
    // check below.
    QTest::qWait(20);
    DocumentRegistry::record(id, u"Draft"_s, QUrl(), *m_defaults);
    EXPECT_EQ(storedEntry(id).value(u"lastSeen"_s).toDouble(), firstSeen);

    // The title is the same, but a file name where there was none counts as a change and so renews
    // lastSeen.
    DocumentRegistry::record(id, u"Draft"_s, QUrl::fromLocalFile(u"/papers/Alpha.lumivarka"_s), *m_defaults);
    entry = storedEntry(id);
    EXPECT_EQ(entry.value(u"fileName"_s).toString(), u"Alpha"_s);
    const double savedSeen = entry.value(u"lastSeen"_s).toDouble();
    EXPECT_GT(savedSeen, firstSeen);

    // The package is a folder; its URL may end in a slash.
    DocumentRegistry::record(id, u"Draft"_s, QUrl(u"file:///papers/Alpha.lumivarka/"_s), *m_defaults);
    // The slash must still give "Alpha", not an empty last path part; with the same name nothing
    // has changed and the time stays.
    EXPECT_EQ(storedEntry(id).value(u"lastSeen"_s).toDouble(), savedSeen);

    // Without the pause the two times could be equal, and the strict comparison below would fail.
    QTest::qWait(20);
    DocumentRegistry::record(id, u"Draft"_s, QUrl::fromLocalFile(u"/papers/Beta.lumivarka"_s), *m_defaults);
    entry = storedEntry(id);
    EXPECT_EQ(entry.value(u"fileName"_s).toString(), u"Beta"_s);
    EXPECT_GT(entry.value(u"lastSeen"_s).toDouble(), savedSeen);

    // Differs from the stored title only in case, which is enough to count as a change.
    DocumentRegistry::record(id, u"draft"_s, QUrl::fromLocalFile(u"/papers/Beta.lumivarka"_s), *m_defaults);
    EXPECT_EQ(storedEntry(id).value(u"title"_s).toString(), u"draft"_s);

    const QUuid other = QUuid::createUuid();
    // Only the last suffix is cut off: "v1.2.lumivarka" gives "v1.2", not "v1".
    DocumentRegistry::record(other, u"Other"_s, QUrl::fromLocalFile(u"/papers/v1.2.lumivarka"_s), *m_defaults);
    EXPECT_EQ(storedEntry(other).value(u"fileName"_s).toString(), u"v1.2"_s);
    // The repeated records for the first id updated one entry, so there are just the two ids.
    EXPECT_EQ(DocumentRegistry::load(*m_defaults).entries.size(), 2);
}

TEST_F(DocumentRegistryTest, DisplayTitle)
{
    struct Case {
        const char* name;
        QString title;
        std::optional<QString> fileName;
        std::optional<QString> shown;
    };
    // The title is trimmed first. If that leaves nothing, or exactly "Untitled", the file name is
    // shown, and without one there is no title at all. "   " with "Notes" gives "Notes", while
    // "untitled" is kept as a real title.
    const Case cases[] = {
        {"title trimmed", u" Results \n"_s, u"Notes"_s, u"Results"_s},
        {"Untitled falls back to the file name", u"Untitled"_s, u"Notes"_s, u"Notes"_s},
        {"Untitled without a file", u"Untitled"_s, std::nullopt, std::nullopt},
        {"spaces only", u"   "_s, u"Notes"_s, u"Notes"_s},
        {"untitled in lower case is a title", u"untitled"_s, std::nullopt, u"untitled"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QUuid id = QUuid::createUuid();
        DocumentRegistry registry;
        registry.entries.insert(json::uuidString(id), {c.title, c.fileName, Date::now()});
        EXPECT_EQ(registry.displayTitle(id), c.shown);
        // An id that is not in the registry gives nullopt, the same answer as an untitled document
        // without a file.
        EXPECT_EQ(registry.displayTitle(QUuid::createUuid()), std::nullopt);
    }
}

// A stored value is read entry by entry; whatever is left out is kept aside
// before the next record() writes the registry back without it.
TEST_F(DocumentRegistryTest, ReadsTheEntriesItCan)
{
    const QString good = u"11111111-2222-4333-8444-555555555555"_s;
    const QString bad = u"AAAAAAAA-2222-4333-8444-555555555555"_s;
    struct Case {
        const char* name;
        QString stored;
        QStringList ids;
        bool keepsDamagedCopy;
    };
    // A null fileName counts as having none and is no damage. A missing lastSeen or a field of the
    // wrong type drops that entry only, while a bad outer shape leaves no entries.
    const Case cases[] = {
        {"good entries", u"{\"entries\":{\"%1\":{\"title\":\"T\",\"lastSeen\":1.5,\"fileName\":null}}}"_s.arg(good),
            {good}, false},
        {"an entry without lastSeen",
            u"{\"entries\":{\"%1\":{\"title\":\"T\",\"lastSeen\":1},\"%2\":{\"title\":\"U\"}}}"_s.arg(good, bad),
            {good}, true},
        {"a file name that is not text",
            u"{\"entries\":{\"%1\":{\"title\":\"T\",\"lastSeen\":1},\"%2\":{\"title\":\"U\",\"lastSeen\":2,"
            "\"fileName\":3}}}"_s.arg(good, bad),
            {good}, true},
        {"a title that is not text",
            u"{\"entries\":{\"%1\":{\"title\":\"T\",\"lastSeen\":1},\"%2\":{\"title\":[],\"lastSeen\":2}}}"_s.arg(
                good, bad),
            {good}, true},
        {"an entry that is not an object",
            u"{\"entries\":{\"%1\":{\"title\":\"T\",\"lastSeen\":1},\"%2\":\"x\"}}"_s.arg(good, bad), {good}, true},
        {"no entries object", u"{\"entries\":[]}"_s, {}, true},
        {"an array", u"[]"_s, {}, true},
        {"not JSON", u"{\"entries\""_s, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one store, so a copy kept by the row before would otherwise be found in a
        // row that expects none.
        m_defaults->remove(damagedRegistryKey);
        m_defaults->setString(registryKey, c.stored);

        const DocumentRegistry registry = DocumentRegistry::load(*m_defaults);

        EXPECT_EQ(registry.entries.keys(), c.ids);
        // No record() has run, so load() itself keeps the copy. It is the whole stored string,
        // with the readable entries in it.
        EXPECT_EQ(
            m_defaults->stringValue(damagedRegistryKey), c.keepsDamagedCopy ? std::optional(c.stored) : std::nullopt);
    }
}

TEST_F(DocumentRegistryTest, AMalformedEntrySurvivesTheNextRecordUnderTheDamagedKey)
{
    const QUuid kept = QUuid::createUuid();
    const QString stored
        = u"{\"entries\":{\"%1\":{\"title\":\"Kept\",\"lastSeen\":10,\"fileName\":\"kept\"},"
          "\"%2\":{\"title\":\"Broken\"}}}"_s.arg(json::uuidString(kept), json::uuidString(QUuid::createUuid()));
    m_defaults->setString(registryKey, stored);

    const QUuid added = QUuid::createUuid();
    // Loads first, which puts the original string aside, and then writes back only the readable
    // entry and the new one. In the other order the broken entry would be lost.
    DocumentRegistry::record(added, u"Added"_s, QUrl(), *m_defaults);

    const DocumentRegistry registry = DocumentRegistry::load(*m_defaults);
    ASSERT_EQ(registry.entries.size(), 2);
    EXPECT_EQ(registry.displayTitle(kept), u"Kept"_s);
    // Recording one document must leave the time of another as it was.
    EXPECT_EQ(registry.entries.value(json::uuidString(kept)).lastSeen, Date::fromSecondsSinceReferenceDate(10));
    EXPECT_EQ(registry.displayTitle(added), u"Added"_s);
    // The second load() read a registry without damage, and it left the copy kept earlier in
    // place.
    EXPECT_EQ(m_defaults->stringValue(damagedRegistryKey), stored);
}

} // namespace
