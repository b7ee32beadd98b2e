/*
 * Checks a preferences file that maps flat text keys to text, flags, numbers, lists and JSON. Many
 * tests write through one store and then read a copy of its file through a second one, so that
 * values held in memory cannot hide a loss on disk. The fixture gives each test its own temporary
 * folder, and a log capture counts the warnings that damaged values and failed writes cause. The
 * last tests cover the standard path, a file that cannot be written and use from several threads.
 */
#include "platform/PreferencesStore.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cmath>
#include <limits>
#include <thread>
#include <vector>

using namespace lumivarka;
using namespace Qt::StringLiterals;

namespace {

// Collects the messages of one logging category while alive.
class LogCapture {
public:
    // Only one capture may be alive at a time: the message handler is process-wide, and the
    // destructor clears the one shared pointer instead of restoring an outer capture. The category
    // text is not copied, so it must outlive the capture, as a literal does.
    explicit LogCapture(const char* category)
        : m_category(category)
    {
        // Set before the handler is installed, so that the first message already finds its
        // capture. The destructor goes the other way round.
        s_current = this;
        m_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    QStringList warnings;

private:
    // Qt takes a plain function pointer, so this is static and finds the object through s_current.
    // Messages of other types or categories are dropped, not passed on to the previous handler.
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (s_current && type == QtWarningMsg && context.category
            && qstrcmp(context.category, s_current->m_category) == 0)
            s_current->warnings << message;
    }
    static inline LogCapture* s_current = nullptr;
    const char* m_category;
    QtMessageHandler m_previous = nullptr;
};

// A record the decoder accepts only as an object with a text "name".
std::optional<QString> decodeName(const QJsonValue& value)
{
    // An array such as [{"name":"Ada"}] is refused although it is good JSON, which gives the tests
    // a value that parses but does not decode.
    if (!value.isObject() || !value.toObject().value(u"name").isString())
        return std::nullopt;
    return value.toObject().value(u"name").toString();
}

class PreferencesStoreTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running without a folder to write to.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    QString path(const QString& name = u"prefs.ini"_s) const { return m_dir.filePath(name); }

    QByteArray fileText(const QString& name = u"prefs.ini"_s) const
    {
        QFile file(path(name));
        // A file that cannot be opened reads as empty, so the checks on its text fail in the
        // ordinary way.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // QSettings shares parsed files within a process; a copy under a new name
    // is read from disk, as the next launch would read it.
    std::unique_ptr<PreferencesStore> reopenedFromDisk(PreferencesStore& store)
    {
        // The copy is made from the file on disk, so changes still held in memory have to be
        // written first.
        EXPECT_TRUE(store.sync());
        // The counter gives every copy a new name within the test, copy-1.ini, then copy-2.ini.
        // QFile::copy refuses to overwrite, and a name used before could bring back settings
        // already parsed.
        const QString copy = path(u"copy-%1.ini"_s.arg(++m_copies));
        EXPECT_TRUE(QFile::copy(store.filePath(), copy));
        return std::make_unique<PreferencesStore>(copy);
    }

    QTemporaryDir m_dir;
    int m_copies = 0;
};

} // namespace

TEST_F(PreferencesStoreTest, TypedValuesSurviveTheFile)
{
    PreferencesStore store(path());
    // Commas, quotes and letters outside ASCII need quoting or escaping in an INI file.
    store.setString(u"lumivarkaCustomPythonPath"_s, u"/opt/py, \"3.12\"/bin/python3 \u00E9"_s);
    store.setString(u"emptyText"_s, QString());
    // QSettings writes serialized variants as "@Variant(...)", so a plain text that starts this
    // way must be escaped to come back as text.
    store.setString(u"atSign"_s, u"@Variant(not really)"_s);
    store.setBool(u"lumivarka.flag"_s, true);
    store.setInteger(u"big"_s, std::numeric_limits<qint64>::min());
    store.setDouble(u"ratio"_s, 0.1);
    store.setDouble(u"tiny"_s, 5e-324);

    const auto reopened = reopenedFromDisk(store);
    // Both stores get the same checks: the first shows the values as just set, the second as they
    // were parsed from the file.
    for (PreferencesStore* s : {&store, reopened.get()}) {
        SCOPED_TRACE(s == &store ? "same store" : "reopened from disk");
        EXPECT_EQ(s->stringValue(u"lumivarkaCustomPythonPath"_s), u"/opt/py, \"3.12\"/bin/python3 \u00E9"_s);
        // The value is an optional, so this passes only if the key is present with an empty text;
        // a missing key would compare unequal.
        EXPECT_EQ(s->stringValue(u"emptyText"_s), QString());
        EXPECT_EQ(s->stringValue(u"atSign"_s), u"@Variant(not really)"_s);
        EXPECT_EQ(s->boolValue(u"lumivarka.flag"_s), true);
        EXPECT_EQ(s->integerValue(u"big"_s), std::numeric_limits<qint64>::min());
        EXPECT_EQ(s->doubleValue(u"ratio"_s), 0.1);
        EXPECT_EQ(s->doubleValue(u"tiny"_s), 5e-324);
        EXPECT_FALSE(s->contains(u"missing"_s));
        EXPECT_FALSE(s->stringValue(u"missing"_s).has_value());
    }
}

TEST_F(PreferencesStoreTest, StringListsKeepEveryElement)
{
    // Commas separate list elements in an INI file, so a list of one has nothing there to tell it
    // from a plain text and must still read as a list. No elements and one empty element must stay
    // apart too.
    const struct {
        const char* name;
        QStringList list;
    } rows[] = {
        {"empty", {}},
        {"one", {u"A1B2"_s}},
        {"one empty text", {QString()}},
        {"several", {u"A1"_s, u"B2"_s, u"C3"_s}},
        {"commas, quotes, spaces", {u"a, b"_s, QString(), u" x\"y\\ "_s, u"@z"_s}},
    };
    PreferencesStore store(path());
    // The row's name serves as its key, so keys with spaces and commas are tried along the way.
    for (const auto& row : rows)
        store.setStringList(QString::fromLatin1(row.name), row.list);
    const auto reopened = reopenedFromDisk(store);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(store.stringListValue(QString::fromLatin1(row.name)), row.list);
        EXPECT_EQ(reopened->stringListValue(QString::fromLatin1(row.name)), row.list);
    }
    EXPECT_FALSE(store.stringListValue(u"missing"_s).has_value());
}

TEST_F(PreferencesStoreTest, KeysStayFlatAndUnmangled)
{
    const QString actorsKey = u"lumivarkaOwnActors.E621E1F8-C36C-495A-93FC-0C247A3E6E5F"_s;
    PreferencesStore store(path());
    store.setStringList(actorsKey, {u"0A1B"_s, u"FF00"_s});
    store.setString(u"lumivarka.documentRegistry"_s, u"x"_s);
    // QSettings takes a slash in a key as the border of a group, so the store has to keep it from
    // getting through as one.
    store.setString(u"with/slash"_s, u"slash"_s);
    store.setString(u"with\\backslash"_s, u"backslash"_s);
    // A key that already contains "%2F" must come back under that very name and not be decoded to
    // "with/escape".
    store.setString(u"with%2Fescape"_s, u"percent"_s);
    ASSERT_TRUE(store.sync());

    const QByteArray text = fileText();
    // The line break in front of the key shows that it starts its line, with the dot written as it
    // is and nothing put before it.
    EXPECT_TRUE(text.contains("\nlumivarka.documentRegistry=x\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("\nlumivarkaOwnActors.E621E1F8-C36C-495A-93FC-0C247A3E6E5F=0A1B, FF00\n"));
    // Only the one section: no key became a group.
    EXPECT_EQ(text.count("["), 1) << text.toStdString();

    const auto reopened = reopenedFromDisk(store);
    EXPECT_EQ(reopened->stringListValue(actorsKey), (QStringList{u"0A1B"_s, u"FF00"_s}));
    EXPECT_EQ(reopened->stringValue(u"with/slash"_s), u"slash"_s);
    EXPECT_EQ(reopened->stringValue(u"with\\backslash"_s), u"backslash"_s);
    EXPECT_EQ(reopened->stringValue(u"with%2Fescape"_s), u"percent"_s);
    EXPECT_FALSE(reopened->contains(u"with"_s));
    // Keys are case-sensitive.
    EXPECT_FALSE(reopened->contains(u"Lumivarka.DocumentRegistry"_s));
}

TEST_F(PreferencesStoreTest, TextsOfTheWrongTypeReadAsNothing)
{
    PreferencesStore store(path());
    const struct {
        const char* name;
        QString text;
        std::optional<bool> asBool;
        std::optional<qint64> asInteger;
        std::optional<double> asDouble;
    } rows[] = {
        {"true", u"true"_s, true, std::nullopt, std::nullopt},
        {"upper-case FALSE", u"FALSE"_s, false, std::nullopt, std::nullopt},
        {"one", u"1"_s, true, 1, 1.0},
        {"yes", u"yes"_s, std::nullopt, std::nullopt, std::nullopt},
        {"decimal comma", u"1,5"_s, std::nullopt, std::nullopt, std::nullopt},
        {"number then word", u"12abc"_s, std::nullopt, std::nullopt, std::nullopt},
        {"fraction", u"2.5"_s, std::nullopt, std::nullopt, 2.5},
        {"empty", QString(), std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The rows reuse one key, so each text replaces the one before. Only "1" reads as all
        // three types; "2.5" is a double but no integer, and is not cut down to 2.
        store.setString(u"value"_s, row.text);
        EXPECT_EQ(store.boolValue(u"value"_s), row.asBool);
        EXPECT_EQ(store.integerValue(u"value"_s), row.asInteger);
        EXPECT_EQ(store.doubleValue(u"value"_s), row.asDouble);
    }
    store.setStringList(u"list"_s, {u"a"_s, u"b"_s});
    // A list gives nothing as text, neither its first element nor a joined "a, b".
    EXPECT_FALSE(store.stringValue(u"list"_s).has_value());
    EXPECT_FALSE(store.boolValue(u"list"_s).has_value());
}

TEST_F(PreferencesStoreTest, RemoveAndContains)
{
    PreferencesStore store(path());
    store.setInteger(u"a.b"_s, 1);
    store.setInteger(u"a.b.c"_s, 2);
    EXPECT_TRUE(store.contains(u"a.b"_s));
    // Removing a group in QSettings takes its children along. A dot forms no group, so "a.b.c"
    // must survive the removal of "a.b".
    store.remove(u"a.b"_s);
    EXPECT_FALSE(store.contains(u"a.b"_s));
    EXPECT_EQ(store.integerValue(u"a.b.c"_s), 2); // a dotted neighbour is untouched
    store.remove(u"never.there"_s);
    // Read from disk, because a removal has to reach the file and not just the values in memory.
    EXPECT_FALSE(reopenedFromDisk(store)->contains(u"a.b"_s));
}

TEST_F(PreferencesStoreTest, JsonValuesAreStoredAsCompactText)
{
    PreferencesStore store(path());
    const QJsonObject registry{{u"entries"_s,
        QJsonObject{{u"E621"_s, QJsonObject{{u"title"_s, u"A, \"B\""_s}, {u"lastSeen"_s, 123456789.125}}}}}};
    store.setJsonValue(u"lumivarka.documentRegistry"_s, registry);
    store.setJsonValue(u"list"_s, QJsonArray{1, u"two"_s, QJsonValue::Null});
    store.setJsonValue(u"text"_s, u"plain"_s);
    // This is 2^53 + 1, the first positive integer that a double cannot hold. A detour through
    // double anywhere on the way would give 9007199254740992.
    store.setJsonValue(u"big"_s, QJsonValue(qint64(9007199254740993LL)));

    EXPECT_EQ(store.stringValue(u"list"_s), u"[1,\"two\",null]"_s);
    // A JSON text is stored with its quotes, so stringValue() returns it quoted while jsonValue()
    // returns it plain.
    EXPECT_EQ(store.stringValue(u"text"_s), u"\"plain\""_s);
    const auto reopened = reopenedFromDisk(store);
    EXPECT_EQ(reopened->jsonValue(u"lumivarka.documentRegistry"_s), QJsonValue(registry));
    EXPECT_EQ(reopened->jsonValue(u"list"_s), QJsonValue(QJsonArray{1, u"two"_s, QJsonValue::Null}));
    EXPECT_EQ(reopened->jsonValue(u"text"_s), QJsonValue(u"plain"_s));
    EXPECT_EQ(reopened->jsonValue(u"big"_s)->toInteger(), 9007199254740993LL);

    store.setString(u"notJson"_s, u"{broken"_s);
    // Broken JSON and a missing key both give nothing here; contains() is what tells them apart.
    EXPECT_FALSE(store.jsonValue(u"notJson"_s).has_value());
    EXPECT_FALSE(store.jsonValue(u"missing"_s).has_value());
}

TEST_F(PreferencesStoreTest, DecodeJsonReadsAGoodValueAndLeavesNoCompanion)
{
    PreferencesStore store(path());
    store.setJsonValue(u"lumivarka.authorLibrary"_s, QJsonObject{{u"name"_s, u"Ada"_s}});
    LogCapture log("lumivarka.preferences");
    EXPECT_EQ(store.decodeJson<QString>(u"lumivarka.authorLibrary"_s, decodeName), u"Ada"_s);
    // An absent key is no damage: it yields nothing, leaves no companion entry and logs no
    // warning.
    EXPECT_FALSE(store.decodeJson<QString>(u"lumivarka.absent"_s, decodeName).has_value());
    EXPECT_FALSE(store.contains(u"lumivarka.authorLibrary.damaged"_s));
    EXPECT_FALSE(store.contains(u"lumivarka.absent.damaged"_s));
    EXPECT_TRUE(log.warnings.isEmpty());
}

TEST_F(PreferencesStoreTest, DecodeJsonKeepsTheFirstDamagedText)
{
    // The three ways to fail: text that does not parse because its closing brace is missing, JSON
    // of the wrong shape for decodeName, and a key that is present but empty.
    const struct {
        const char* name;
        QString stored;
    } rows[] = {
        {"not JSON", u"{\"name\": \"Ada\""_s},
        {"JSON the decoder refuses", u"[{\"name\":\"Ada\"}]"_s},
        {"empty text", QString()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row has a file of its own; in a shared one the copy kept by the first row would
        // count as the first damaged text for the rows after it.
        PreferencesStore store(path(QString::fromLatin1(row.name) + u".ini"_s));
        const QString key = u"lumivarka.brandLibrary"_s;
        store.setString(key, row.stored);
        LogCapture log("lumivarka.preferences");

        EXPECT_FALSE(store.decodeJson<QString>(key, decodeName).has_value());
        EXPECT_TRUE(store.contains(key)); // damaged, not absent
        EXPECT_EQ(store.stringValue(u"lumivarka.brandLibrary.damaged"_s), row.stored);
        EXPECT_EQ(store.stringValue(key), row.stored); // the caller replaces it on its next save
        // One failed decode gives one warning, and it names the key under which the old text was
        // kept.
        ASSERT_EQ(log.warnings.size(), 1);
        EXPECT_TRUE(log.warnings[0].contains(u"lumivarka.brandLibrary.damaged"_s)) << log.warnings[0].toStdString();

        // A later failure with other text keeps the first copy but still warns.
        store.setString(key, u"still broken"_s);
        EXPECT_FALSE(store.decodeJson<QString>(key, decodeName).has_value());
        // The companion still holds the row's text and not "still broken", also in the file
        // itself.
        EXPECT_EQ(reopenedFromDisk(store)->stringValue(u"lumivarka.brandLibrary.damaged"_s), row.stored);
        EXPECT_EQ(log.warnings.size(), 2);

        // Once repaired, the value reads again; the old copy stays for the user.
        store.setJsonValue(key, QJsonObject{{u"name"_s, u"Ada"_s}});
        EXPECT_EQ(store.decodeJson<QString>(key, decodeName), u"Ada"_s);
        EXPECT_TRUE(store.contains(u"lumivarka.brandLibrary.damaged"_s));
    }
}

TEST_F(PreferencesStoreTest, DecodeJsonKeepsAListValueAsItWasStored)
{
    // A list is no JSON text; it is kept as the list it is.
    PreferencesStore store(path());
    store.setStringList(u"lumivarka.brandLibrary"_s, {u"a"_s, u"b"_s});
    LogCapture log("lumivarka.preferences");
    EXPECT_FALSE(store.decodeJson<QString>(u"lumivarka.brandLibrary"_s, decodeName).has_value());
    EXPECT_EQ(log.warnings.size(), 1);
    // Read as a list on purpose: stringValue() gives nothing for a list, and a copy flattened to
    // text would have lost the borders between its elements.
    EXPECT_EQ(
        reopenedFromDisk(store)->stringListValue(u"lumivarka.brandLibrary.damaged"_s), (QStringList{u"a"_s, u"b"_s}));
}

TEST_F(PreferencesStoreTest, StandardFileFollowsXdgConfigHome)
{
    // The environment belongs to the whole process, so the old value is kept and put back at the
    // end.
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", m_dir.path().toUtf8());
    EXPECT_EQ(PreferencesStore::standardFilePath(), m_dir.filePath(u"Lumivarka/Lumivarka.ini"_s));
    // An empty or a relative value is ignored, and the path falls back to .config in the home
    // folder, just as when the variable is not set.
    for (const char* unusable : {"", "relative/path"}) {
        SCOPED_TRACE(unusable);
        qputenv("XDG_CONFIG_HOME", unusable);
        EXPECT_EQ(PreferencesStore::standardFilePath(), QDir::homePath() + u"/.config/Lumivarka/Lumivarka.ini"_s);
    }
    qunsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(PreferencesStore::standardFilePath(), QDir::homePath() + u"/.config/Lumivarka/Lumivarka.ini"_s);

    // The store creates its folder when it first writes.
    qputenv("XDG_CONFIG_HOME", m_dir.filePath(u"fresh"_s).toUtf8());
    {
        // A store made without a path uses the standard one, so the variable has to be set before
        // this line.
        PreferencesStore store;
        EXPECT_EQ(store.filePath(), m_dir.filePath(u"fresh/Lumivarka/Lumivarka.ini"_s));
        store.setBool(u"lumivarka.flag"_s, true);
        EXPECT_TRUE(store.sync());
    }
    EXPECT_TRUE(QFile::exists(m_dir.filePath(u"fresh/Lumivarka/Lumivarka.ini"_s)));
    // If the variable was not set at the start, this leaves it empty, which gives the same
    // standard path.
    qputenv("XDG_CONFIG_HOME", saved);
}

TEST_F(PreferencesStoreTest, SyncReportsAFileThatCannotBeWritten)
{
    // A plain file stands where the store needs a folder, so the folder cannot be created whatever
    // rights the test runs with. Taking away write permission would not stop a privileged user.
    QFile blocker(path(u"not-a-folder"_s));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    PreferencesStore store(path(u"not-a-folder/prefs.ini"_s));
    store.setBool(u"x"_s, true);
    // Starts after the value is set, so the one warning counted below comes from the failed
    // sync().
    LogCapture log("lumivarka.preferences");
    EXPECT_FALSE(store.sync());
    EXPECT_EQ(log.warnings.size(), 1);
}

TEST_F(PreferencesStoreTest, OneStoreServesSeveralThreads)
{
    PreferencesStore store(path());
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The store is shared by reference, but t is copied, since the loop changes it while the
        // threads are running.
        threads.emplace_back([&store, t] {
            for (int i = 0; i < 200; ++i) {
                // Each thread writes ten keys of its own, so the threads compete for the store but
                // never for a value, and the end result is certain.
                const QString key = u"thread%1.key%2"_s.arg(t).arg(i % 10);
                store.setInteger(key, i);
                (void)store.integerValue(key);
                (void)store.jsonValue(key);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // Key 9 is last written at i = 199, as 199 % 10 is 9, so any other value means that a write
    // was lost.
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(store.integerValue(u"thread%1.key9"_s.arg(t)), 199);
}
