/*
 * Checks how a paper's attached files reach a language's runtime: which names are accepted, which
 * folder a file goes to, when it is sent again and which hash is recorded for it. A fixture keeps
 * the list of sources in a binding that the staging reads and writes its hashes back to, while a
 * scripted engine collects the write messages. The tests add files, stage them for a language, and
 * compare the messages and the list. Messages pile up over a fixture's life, so later steps
 * compare totals.
 */
#include "codecells/DataFileStaging.h"
#include "compute/WorkerKernel.h"
#include "manuscript/CodeVariables.h"
#include "platform/Bookmark.h"

#include "ScriptedRuntime.h"
#include "testing/Waiting.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimeZone>

using namespace Qt::StringLiterals;
using namespace lumivarka;
using lumivarka::testing::ScriptedRuntime;
using lumivarka::testing::spinUntil;

namespace {

// Holds real files in a temporary folder and a runtime that answers from a script. The order of
// the members matters: the staging is constructed from the sources, so these come first.
struct StagingFixture {
    QTemporaryDir files;
    ScriptedRuntime scripted;
    // Shared with the staging: a list put in with set() is what the next staging sees, and the
    // hashes it records come back through get().
    Binding<QList<DataSourceRef>> sources = Binding<QList<DataSourceRef>>::constant({});
    DataFileStaging staging{sources};
    // The date for the next written file, moved on by a minute each time: 12:00, then 12:01, and
    // so on.
    QDateTime nextTime = QDateTime(QDate(2025, 1, 1), QTime(12, 0), QTimeZone::utc());

    // Writes the file with a modification time of its own, so that a change
    // shows in its signature whatever the file system's time resolution.
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = files.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.setFileTime(nextTime, QFileDevice::FileModificationTime);
        nextTime = nextTime.addSecs(60);
        return path;
    }

    // Appends without looking for an entry of the same name, which lets a test attach one name for
    // two languages. No hash is set, as for a file that was never staged.
    DataSourceRef add(const QString& name, const QString& path, const QString& languageRaw = u"python"_s)
    {
        DataSourceRef ref;
        ref.name = name;
        ref.languageRaw = languageRaw;
        ref.bookmark = makeBookmark(path).value_or(QByteArray());
        QList<DataSourceRef> list = sources.get();
        list.append(ref);
        sources.set(list);
        return ref;
    }

    // Starts the staging and spins the event loop until its callback has come, so the messages and
    // hashes can be read right after.
    void stage(ComputeLanguage language)
    {
        bool done = false;
        staging.stage(language, scripted.runtime, [&done] { done = true; });
        ASSERT_TRUE(spinUntil([&] { return done; }));
    }

    // One entry for each message since the fixture was made, in the order sent. A file sent in
    // pieces would appear once for each piece.
    QStringList writtenPaths() const
    {
        QStringList paths;
        for (const ComputeMessage& message : scripted.engine->sent(u"writeFile"_s))
            paths.append(message.path.value_or(QString()));
        return paths;
    }
};

// The SHA-256 of the five bytes "hello", written out so that the tests do not depend on their own
// hashing.
const QString helloHash = u"2cf24dba5fb0a30e26e83b2ac5b9e29e1b161e5c1fa7425e73043362938b9824"_s;

} // namespace

// Dots are refused only when they are the whole name: "..csv" and "a..b.csv" pass, "." and ".." do
// not. Both kinds of slash and a line break are refused wherever they stand.
TEST(DataFileStagingTest, OnlySinglePathComponentsAreDataSourceNames)
{
    const struct {
        const char16_t* name;
        bool accepted;
    } cases[] = {
        {u"data.csv", true},
        {u"..csv", true},
        {u"a..b.csv", true},
        {u"", false},
        {u".", false},
        {u"..", false},
        {u"../secrets.csv", false},
        {u"sub/data.csv", false},
        {u"/etc/passwd", false},
        {u"sub\\data.csv", false},
        {u"line\nbreak.csv", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isDataSourceName(QString::fromUtf16(c.name)), c.accepted) << QString::fromUtf16(c.name).toStdString();
}

TEST(DataFileStagingTest, NamesThatLeaveTheDataFolderAreNeverSent)
{
    // All four entries point to the same readable file, so the name alone decides which one is
    // sent.
    StagingFixture f;
    const QString path = f.write(u"ok.csv"_s, "a,b\n");
    f.add(u"../ok.csv"_s, path);
    f.add(u".."_s, path);
    f.add(u"sub/ok.csv"_s, path);
    f.add(u"ok.csv"_s, path);
    f.stage(ComputeLanguage::python);
    EXPECT_EQ(f.writtenPaths(), QStringList{u"/data/ok.csv"_s});
    // A refused name is not marked as staged either.
    EXPECT_FALSE(f.staging.isStaged(ComputeLanguage::python, u"../ok.csv"_s));
}

TEST(DataFileStagingTest, FilesAreSentOnceUntilTheyChange)
{
    StagingFixture f;
    const QString path = f.write(u"table.csv"_s, "hello");
    f.add(u"table.csv"_s, path);
    f.add(u"helpers.py"_s, f.write(u"helpers.py"_s, "x = 1\n"));
    f.add(u"other.csv"_s, f.write(u"other.csv"_s, "r"), u"r"_s);
    f.add(u"unknown.csv"_s, f.write(u"unknown.csv"_s, "u"), u"julia"_s);
    // A source without a usable file is passed over and does not stop the others.
    f.add(u"empty.csv"_s, QString()); // no bookmark

    f.stage(ComputeLanguage::python);
    // The files go out in list order. A Python script lands in /src, the data files in /data.
    EXPECT_EQ(f.writtenPaths(),
        (QStringList{u"/data/table.csv"_s, u"/src/helpers.py"_s, u"/data/other.csv"_s, u"/data/unknown.csv"_s}))
        << "data files are the paper's, whichever language attached them; an unknown language counts as Python";
    EXPECT_EQ(f.sources.get().first().contentHash, helloHash);

    f.stage(ComputeLanguage::python);
    EXPECT_EQ(f.writtenPaths().size(), 4) << "nothing changed, nothing is sent";

    f.staging.resetLanguage(ComputeLanguage::r);
    f.stage(ComputeLanguage::python);
    EXPECT_EQ(f.writtenPaths().size(), 4) << "R's reset leaves Python's marks";

    f.staging.resetLanguage(ComputeLanguage::python);
    f.stage(ComputeLanguage::python);
    // The four files of the first staging and the same four again.
    EXPECT_EQ(f.writtenPaths().size(), 8) << "a new runtime gets every file again";
}

TEST(DataFileStagingTest, DataFilesBelongToThePaperAndScriptsToTheirLanguage)
{
    StagingFixture f;
    f.add(u"survey.csv"_s, f.write(u"survey.csv"_s, "from python"));
    f.add(u"helpers.py"_s, f.write(u"helpers.py"_s, "x = 1\n"));
    // Two entries share a name but differ in language and content, so the bytes sent tell which
    // one was chosen.
    f.add(u"shared.csv"_s, f.write(u"shared.csv"_s, "python's"));
    f.add(u"shared.csv"_s, f.write(u"r-shared.csv"_s, "r's"), u"r"_s);

    f.stage(ComputeLanguage::r);
    EXPECT_EQ(f.writtenPaths(), (QStringList{u"/data/survey.csv"_s, u"/data/shared.csv"_s}))
        << "a Python script is not R's; a name R has a file of its own for is R's";
    const QList<ComputeMessage> written = f.scripted.engine->sent(u"writeFile"_s);
    // The second message is read by index below, so the count has to be certain first.
    ASSERT_EQ(written.size(), 2);
    EXPECT_EQ(QByteArray::fromBase64(written[1].data.value_or(QString()).toLatin1()), "r's");
}

// A file larger than a piece goes in pieces, and the staging says how far it
// has gone; the pieces put together are the file and its hash is recorded.
TEST(DataFileStagingTest, ALargeFileGoesInPiecesWithItsProgress)
{
    StagingFixture f;
    QByteArray content;
    for (int i = 0; i < 2500; ++i)
        content.append(char('a' + i % 26));
    f.add(u"large.csv"_s, f.write(u"large.csv"_s, content));
    auto* kernel = dynamic_cast<WorkerKernel*>(f.scripted.runtime.kernel(ComputeLanguage::python));
    ASSERT_NE(kernel, nullptr);
    // Set before staging starts: 2500 bytes then go out as pieces of 1000, 1000 and 500.
    kernel->setFilePieceBytes(1000);
    QList<qint64> progress;
    bool done = false;
    f.staging.stage(
        ComputeLanguage::python, f.scripted.runtime, [&done] { done = true; },
        [&progress](const QString& name, qint64 written, qint64 total) {
            EXPECT_EQ(name, u"large.csv"_s);
            EXPECT_EQ(total, 2500);
            progress.append(written);
        });
    ASSERT_TRUE(spinUntil([&] { return done; }));
    // The progress is the running total after each piece, not the piece's size, and ends at the
    // full 2500.
    EXPECT_EQ(progress, (QList<qint64>{1000, 2000, 2500}));
    QByteArray received;
    for (const ComputeMessage& message : f.scripted.engine->sent(u"writeFile"_s)) {
        EXPECT_EQ(message.path, u"/data/large.csv"_s);
        // Each piece is Base64 of its own, with its own padding, so the pieces are decoded one by
        // one and the bytes joined, not the texts.
        received += QByteArray::fromBase64(message.data.value_or(QString()).toLatin1());
    }
    EXPECT_EQ(received, content);
    // The recorded hash is that of the whole file, not of a piece.
    EXPECT_EQ(f.sources.get().first().contentHash,
        QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex()));
}

TEST(DataFileStagingTest, AChangedFileGetsANewHashThatMakesItsValuesStale)
{
    StagingFixture f;
    const QString path = f.write(u"table.csv"_s, "hello");
    f.add(u"table.csv"_s, path);
    // Counts how often hashes are announced, so the second staging can be shown to announce its
    // change too.
    QSignalSpy recorded(&f.staging, &DataFileStaging::hashesRecorded);
    f.stage(ComputeLanguage::python);
    ASSERT_EQ(f.sources.get().first().contentHash, helloHash);
    // The dependency hash of every value of the language takes this in.
    const QString listingBefore = dataSourceListing(f.sources.get()).value(ComputeLanguage::python);
    const int signalsBefore = int(recorded.count());

    f.write(u"table.csv"_s, "hello, again");
    f.stage(ComputeLanguage::python);
    EXPECT_EQ(f.writtenPaths().size(), 2);
    EXPECT_EQ(f.scripted.engine->sent(u"writeFile"_s).last().data, QString::fromLatin1("hello, again"_ba.toBase64()));
    EXPECT_NE(f.sources.get().first().contentHash, helloHash);
    EXPECT_NE(dataSourceListing(f.sources.get()).value(ComputeLanguage::python), listingBefore);
    // Only an increase is asked for; the number of signals for one staging is left open.
    EXPECT_GT(recorded.count(), signalsBefore);

    // Touched without a change of content: sent again, the hash stays.
    const std::optional<QString> hash = f.sources.get().first().contentHash;
    // The same bytes with a later date: the file's signature differs, so it is sent, but hashing
    // gives the same result.
    f.write(u"table.csv"_s, "hello, again");
    f.stage(ComputeLanguage::python);
    EXPECT_EQ(f.writtenPaths().size(), 3);
    EXPECT_EQ(f.sources.get().first().contentHash, hash);
}

TEST(DataFileStagingTest, AFileThatWentAwayIsPassedOverSilently)
{
    StagingFixture f;
    const QString path = f.write(u"table.csv"_s, "hello");
    f.add(u"table.csv"_s, path);
    f.stage(ComputeLanguage::python);
    // The entry stays in the list with its bookmark; only the file is gone. The staging still has
    // to call back, or stage() would time out.
    QFile::remove(path);
    f.stage(ComputeLanguage::python);
    EXPECT_EQ(f.writtenPaths().size(), 1);
}

TEST(DataFileStagingTest, VerificationRehashesOnlyChangedFilesOfTrustedPapers)
{
    StagingFixture f;
    const QString path = f.write(u"table.csv"_s, "hello");
    f.add(u"table.csv"_s, path);
    f.add(u"twin.csv"_s, path);
    QList<DataSourceRef> list = f.sources.get();
    // Only the first entry gets a hash. Its twin points to the same file without one, which
    // separates "changed" from "never hashed".
    list[0].contentHash = u"old"_s;
    f.sources.set(list);
    QSignalSpy recorded(&f.staging, &DataFileStaging::hashesRecorded);

    // The call for an untrusted paper comes first. Had it hashed the file, its signal would count
    // towards the single one expected below.
    f.staging.verifyDataHashes(false);
    f.staging.verifyDataHashes(true);
    ASSERT_TRUE(spinUntil([&] { return recorded.count() == 1; }));
    EXPECT_EQ(f.sources.get()[0].contentHash, helloHash);
    EXPECT_EQ(f.sources.get()[1].contentHash, std::nullopt) << "never hashed: left to staging";
}

TEST(DataFileStagingTest, AReloadedPaperCarryingAnotherHashHasItsFileHashedAgain)
{
    StagingFixture f;
    const QString path = f.write(u"table.csv"_s, "hello");
    f.add(u"table.csv"_s, path);
    QList<DataSourceRef> list = f.sources.get();
    list[0].contentHash = u"old"_s;
    f.sources.set(list);
    QSignalSpy recorded(&f.staging, &DataFileStaging::hashesRecorded);
    // The first check replaces the false hash and leaves the staging knowing the file as it is
    // now, which sets up the second check.
    f.staging.verifyDataHashes(true);
    ASSERT_TRUE(spinUntil([&] { return recorded.count() == 1; }));
    ASSERT_EQ(f.sources.get()[0].contentHash, helloHash);

    // The file is as it was hashed, but the paper now says what another
    // copy recorded: the file's signature alone must not keep that hash.
    list = f.sources.get();
    list[0].contentHash = u"recorded by another copy"_s;
    f.sources.set(list);
    f.staging.verifyDataHashes(true);
    // The file was not touched between the checks, so a second signal can come only from the
    // paper's hash differing from the one found before.
    ASSERT_TRUE(spinUntil([&] { return recorded.count() == 2; }));
    EXPECT_EQ(f.sources.get()[0].contentHash, helloHash);
}
