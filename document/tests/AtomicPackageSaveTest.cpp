/*
 * Saves packages to a temporary directory and checks what is on disk afterwards. A child process
 * is killed at random moments of a save to show that a reader finds one complete version, old or
 * new. The other tests check which files are carried over untouched, that a file changed behind
 * the program's back is written from memory, and that remains of interrupted saves are used when
 * opening and removed by the next save.
 */
#include "document/AtomicPackageSave.h"

#include "SaveTesting.h"
#include "document/PackageSave.h"
#include "document/PaperDocument.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <csignal>
#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace lumivarka;
using namespace lumivarka::testing;

namespace {

// The same seed gives the same bytes, so versions can be compared by content. The size must be a
// multiple of 4, as whole 32-bit values are filled in and a remainder would stay uninitialized.
QByteArray randomBytes(qsizetype size, quint32 seed)
{
    QRandomGenerator generator(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return bytes;
}

// One version of the paper: its text, title and one large image name it.
struct Version {
    QString manuscript;
    QString title;
    FileMap media;
};

// Seeds from 1000 up keep the changing image different in each version and apart from the fixed
// images, which use seeds 1 and 2.
Version version(int number, const FileMap& unchangedMedia)
{
    FileMap media = unchangedMedia;
    media.insert(u"changing.bin"_s, randomBytes(3 << 20, quint32(1000 + number)));
    return {u"Version %1.\n\nThe text of version %1.\n"_s.arg(number), u"Title %1"_s.arg(number), media};
}

void apply(PaperDocument& document, const Version& v)
{
    document.setManuscript(v.manuscript);
    PaperSettings settings = document.settings();
    settings.titlePage.title = v.title;
    document.setSettings(settings);
    document.setMedia(v.media);
}

// Which of the versions the package at `path` holds, whole; -1 when it holds
// none of them or a mix.
int versionOnDisk(const QString& path, const QList<Version>& versions)
{
    auto opened = PaperDocument::openPackage(path);
    if (!opened)
        return -1;
    const PaperDocument& document = **opened;
    // A package that opens only with damage or by recovery does not count as whole, even if its
    // text matches.
    if (!document.damagedFiles().isEmpty() || document.recoveredCRDTBlob())
        return -1;
    for (qsizetype i = 0; i < versions.size(); ++i) {
        const Version& v = versions.at(i);
        // The Markdown file is compared on its own as well, so a package whose opened text and
        // manuscript.md disagree counts as a mix.
        if (document.manuscript() == v.manuscript && document.settings().titlePage.title == v.title
            && document.media() == v.media && fileBytes(path + u"/manuscript.md"_s) == v.manuscript.toUtf8())
            return int(i);
    }
    return -1;
}

} // namespace

TEST(AtomicPackageSaveTest, AKilledSaveLeavesTheOldPackageOrTheNewOneNeverAMix)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Large.lumivarka"_s);
    // Two images of 3 MiB stay the same throughout while a third changes, so each save has both
    // unchanged and new files to deal with.
    const FileMap unchanged{{u"figure-1.bin"_s, randomBytes(3 << 20, 1)}, {u"figure-2.bin"_s, randomBytes(3 << 20, 2)}};
    QList<Version> versions{version(0, unchanged)};

    PaperDocument document(QString(), PaperSettings(), {}, {});
    document.setTrackHistory(true);
    apply(document, versions.first());
    saveOrFail(document, path);
    ASSERT_EQ(versionOnDisk(path, versions), 0);

    // How long one save takes, so the kills fall all over it.
    versions.append(version(1, unchanged));
    apply(document, versions.last());
    QElapsedTimer timer;
    timer.start();
    saveOrFail(document, path);
    // At least 1000 microseconds, so that a very quick save still leaves a window to pick a delay
    // from.
    const qint64 saveMicroseconds = std::max<qint64>(timer.nsecsElapsed() / 1000, 1000);
    ASSERT_EQ(versionOnDisk(path, versions), 1);

    // Somewhat longer than the measured save, so that some kills come after the swap or after the
    // whole save.
    double killWindow = double(saveMicroseconds) * 1.3;
    int current = 1;
    int killedAfterTheSwap = 0;
    int killedBeforeIt = 0;
    constexpr int runs = 60;
    for (int run = 0; run < runs; ++run) {
        versions.append(version(int(versions.size()), unchanged));
        apply(document, versions.last());
        // Taken before the fork, so the child only has to write it; the parent's document is not
        // touched by the kill.
        const auto snapshot = document.snapshot();
        ASSERT_TRUE(snapshot.has_value());

        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child leaves through _exit, which runs no destructors or exit handlers. A normal
        // return would let its copy of the QTemporaryDir delete the directory the parent still
        // uses.
        if (child == 0) {
            const auto saved = savePackage(*snapshot, path);
            ::_exit(saved ? 0 : 1);
        }
        // Kill somewhere in the save; the window follows where the swap
        // happens, so that the kills gather around the critical moment.
        const qint64 delay = qint64(QRandomGenerator::global()->bounded(killWindow));
        ::usleep(useconds_t(delay));
        ::kill(child, SIGKILL);
        // Waiting reaps the child and makes sure nothing is still writing when the package is
        // read.
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);

        const int found = versionOnDisk(path, versions);
        // With version 1 on disk and versions 2 and 3 killed before their swap, a run saving
        // version 4 may leave 1 or 4; finding 2 or 3 is a failure.
        ASSERT_TRUE(found == current || found == versions.size() - 1)
            << "run " << run << ": the package holds version " << found << ", expected " << current << " or "
            << versions.size() - 1;
        if (found == current) {
            ++killedBeforeIt;
            // A kill that came too early widens the window, one that came too late narrows it.
            // 1.15 times 0.87 is about 1, so one of each leaves the window nearly unchanged.
            killWindow *= 1.15;
        } else {
            ++killedAfterTheSwap;
            current = found;
            killWindow *= 0.87;
        }
    }
    std::printf("kills before the swap: %d, after it: %d\n", killedBeforeIt, killedAfterTheSwap);
    // The kills fell on both sides of the swap.
    EXPECT_GT(killedBeforeIt, 0);
    // If all 60 kills fell on one side, the loop would have proved nothing about the other.
    EXPECT_GT(killedAfterTheSwap, 0);

    // The next save clears whatever the kills left beside the package.
    versions.append(version(int(versions.size()), unchanged));
    apply(document, versions.last());
    saveOrFail(document, path);
    EXPECT_EQ(versionOnDisk(path, versions), versions.size() - 1);
    EXPECT_EQ(entriesOf(dir.path()), QStringList{u"Large.lumivarka"_s});
}

TEST(AtomicPackageSaveTest, ASaveOfChangedTextLeavesUnchangedFilesWhereTheyAre)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Paper.lumivarka"_s);
    PaperDocument document(u"Text.\n"_s, PaperSettings(), {{u"large.bin"_s, randomBytes(8 << 20, 7)}}, {});
    const Supplement supplement = document.addSupplement(randomBytes(1 << 20, 8), u"data.bin"_s);
    saveOrFail(document, path);

    // One media file and one supplement, as the two kinds are stored in different folders.
    const QStringList unchanged{u"media/large.bin"_s, u"supplements/"_s + supplement.storedName};
    QList<FileIdentity> before;
    for (const QString& file : unchanged)
        before.append(identityOf(path + u'/' + file));
    const FileIdentity manuscriptBefore = identityOf(path + u"/manuscript.md"_s);

    document.setManuscript(u"Text, changed.\n"_s);
    saveOrFail(document, path);

    for (qsizetype i = 0; i < unchanged.size(); ++i)
        EXPECT_EQ(identityOf(path + u'/' + unchanged.at(i)), before.at(i)) << qPrintable(unchanged.at(i));
    // The changed file must be a new one; this also shows that the identities can tell a rewritten
    // file from one left in place.
    EXPECT_NE(identityOf(path + u"/manuscript.md"_s), manuscriptBefore);
    EXPECT_EQ(fileBytes(path + u"/manuscript.md"_s), "Text, changed.\n");
}

TEST(AtomicPackageSaveTest, AFileReplacedOnDiskSinceItWasReadIsWrittenNotLinked)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Paper.lumivarka"_s);
    writeFixtureFile(path, u"media/a.png"_s, "old bytes");
    auto tree = readPackageTree(path);
    ASSERT_TRUE(tree.has_value());
    // The index describes the files as they were read. The replacement below has the same name and
    // the same 9 bytes of length, so neither of these can reveal it.
    const DiskFileIndex onDisk(*tree);
    // Someone replaces the file after it was read.
    writeFixtureFile(path, u"media/a.png"_s, "new bytes");

    ASSERT_TRUE(writePackageAtomically(path, **tree, onDisk).has_value());
    EXPECT_EQ(fileBytes(path + u"/media/a.png"_s), "old bytes") << "the tree is what gets written";
}

TEST(AtomicPackageSaveTest, LeftoversOfInterruptedSavesAreRecognisedAndCleared)
{
    struct Case {
        const char* name;
        bool packageThere;
        QStringList leftovers;
        QString expectedManuscript; // of the package afterwards
    };
    const Case cases[] = {
        {"a half-written new package beside the old one", true, {u".Paper.lumivarka.lumivarka-save-0011"_s},
            u"current"_s},
        {"the old package moved aside, the new one not yet in place", false,
            {u".Paper.lumivarka.lumivarka-old-00aa"_s, u".Paper.lumivarka.lumivarka-save-00bb"_s}, u"moved aside"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"Paper.lumivarka"_s);
        // In the second case nothing is at the package's path, so opening has to find the old
        // package under its moved-aside name.
        if (c.packageThere)
            writeFixtureFile(path, u"manuscript.md"_s, "current");
        for (const QString& leftover : c.leftovers) {
            EXPECT_TRUE(isInterruptedSaveName(leftover, u"Paper.lumivarka"_s));
            writeFixtureFile(dir.filePath(leftover), u"manuscript.md"_s,
                leftover.contains(u"-old-"_s) ? "moved aside" : "half written");
        }
        // Not taken for one: other packages' leftovers and look-alikes.
        writeFixtureFile(dir.filePath(u".Other.lumivarka.lumivarka-save-0001"_s), u"manuscript.md"_s, "other");
        // The marker alone, with nothing after "-save-", is not a leftover's name, and neither is
        // the package's own.
        EXPECT_FALSE(isInterruptedSaveName(u".Paper.lumivarka.lumivarka-save-"_s, u"Paper.lumivarka"_s));
        EXPECT_FALSE(isInterruptedSaveName(u"Paper.lumivarka"_s, u"Paper.lumivarka"_s));

        auto opened = PaperDocument::openPackage(path);
        ASSERT_TRUE(opened.has_value());
        // The moved-aside package is preferred to the half-written one, which holds "half
        // written".
        EXPECT_EQ((*opened)->manuscript(), c.expectedManuscript);
        (*opened)->setManuscript(u"saved"_s);
        saveOrFail(**opened, path);
        // Saving clears this package's leftovers and keeps the other package's, whose name differs
        // only in the part before the marker.
        EXPECT_EQ(
            entriesOf(dir.path()), (QStringList{u".Other.lumivarka.lumivarka-save-0001"_s, u"Paper.lumivarka"_s}));
    }
}
