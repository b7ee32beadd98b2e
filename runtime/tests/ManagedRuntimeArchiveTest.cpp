/*
 * Builds small tar archives, scripts and checksum lists in temporary folders and runs the helpers
 * behind a runtime install on them, without a network. The archive tests follow the order an
 * install needs: compare the checksum, check the entries, extract, run the tool. The last test
 * covers the text side, where digests are read from three kinds of source and asset names are
 * matched against a pattern built from the release tag.
 */
#include "runtime/ManagedRuntimeArchive.h"
#include "runtime/ManagedRuntimeRelease.h"

#include "runtime/tests/RuntimeFixtures.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;
using namespace lumivarka;
using namespace lumivarka::runtimetest;

namespace {

// One archive and the verdict expected of it; `name` labels a failure, since all cases share one
// loop.
struct ArchiveCase {
    const char* name;
    QList<ArchiveEntry> entries;
    QString format;
    bool accepted;
};

TEST(ManagedRuntimeArchiveTest, EntriesLeavingTheFolderAreRefusedBeforeAnythingIsWritten)
{
    // At 120 characters the name outgrows the 100-byte name field of a tar header, so the real
    // path travels in a GNU long-name entry or a pax header, and the check must read it from
    // there.
    const QString longFolder = QString(120, u'a');
    // What counts is where a path ends, not whether it holds "..": "python/../python/x" ends at
    // python/x, while "python/../../x" ends one level above the folder. A symlink target counts
    // from the link's own folder, so "../lib" in python/bin means python/lib. A hard link target
    // counts from the archive root, so "../outside" leaves it even though the link lies in python.
    const QList<ArchiveCase> cases{
        {"plain tree", {{u"python/bin/python3"_s}, {u"python/lib"_s, u"dir"_s}}, u"gnu"_s, true},
        {"dot-dot that stays inside", {{u"python/../python/x"_s}}, u"gnu"_s, true},
        {"link inside", {{u"python/bin/python3"_s}, {u"python/bin/python"_s, u"symlink"_s, u"python3"_s}}, u"gnu"_s,
            true},
        {"link to a sibling folder", {{u"python/lib/x"_s}, {u"python/bin/lib"_s, u"symlink"_s, u"../lib"_s}}, u"gnu"_s,
            true},
        {"climbing path", {{u"python/../../x"_s}}, u"gnu"_s, false},
        {"absolute path", {{u"/tmp/x"_s}}, u"gnu"_s, false},
        {"link climbing out", {{u"python/bin/up"_s, u"symlink"_s, u"../../../x"_s}}, u"gnu"_s, false},
        {"absolute link", {{u"python/etc"_s, u"symlink"_s, u"/etc"_s}}, u"gnu"_s, false},
        {"hard link out", {{u"python/x"_s, u"hardlink"_s, u"../outside"_s}}, u"gnu"_s, false},
        {"long GNU name climbing", {{longFolder + u"/../../x"_s}}, u"gnu"_s, false},
        {"pax path climbing", {{longFolder + u"/../../x"_s}}, u"pax"_s, false},
        {"long GNU name inside", {{longFolder + u"/x"_s}}, u"gnu"_s, true},
    };
    for (const ArchiveCase& archiveCase : cases) {
        QTemporaryDir folder;
        const QString archive = folder.path() + u"/a.tar.gz"_s;
        makeArchive(archive, archiveCase.entries, archiveCase.format);
        // Two levels deep, so that "python/../../x" would land at deep/x, still inside the
        // temporary folder, where the last check of the loop can find it.
        const QString target = folder.path() + u"/deep/target"_s;
        QDir().mkpath(target);
        EXPECT_EQ(ManagedRuntimeArchive::checkEntries(archive).has_value(), archiveCase.accepted) << archiveCase.name;
        if (!archiveCase.accepted) {
            // extract() is called despite the verdict above: it has to refuse by itself and leave
            // the target empty, even when earlier entries of the archive are harmless.
            EXPECT_FALSE(ManagedRuntimeArchive::extract(archive, target)) << archiveCase.name;
            EXPECT_TRUE(QDir(target).isEmpty()) << archiveCase.name;
            EXPECT_FALSE(QFileInfo::exists(folder.path() + u"/deep/x"_s)) << archiveCase.name;
        }
    }
}

TEST(ManagedRuntimeArchiveTest, ChecksumsAndTruncatedArchives)
{
    QTemporaryDir folder;
    const QString archive = folder.path() + u"/a.tar.gz"_s;
    makeArchive(archive, {{u"python/bin/python3"_s, u"file"_s, QString(5000, u'x')}});
    // Hex digits compare without regard to case.
    EXPECT_TRUE(ManagedRuntimeArchive::verifyChecksum(archive, sha256Of(archive).toUpper(), u"Python"_s));
    EXPECT_EQ(ManagedRuntimeArchive::verifyChecksum(archive, QString(64, u'0'), u"uv"_s).error(),
        u"uv failed its checksum — the download may be corrupt or tampered with. Nothing was installed."_s);
    // An empty file has a SHA-256 of its own, so it is verified like any other and not taken for a
    // missing one.
    const QString empty = folder.path() + u"/empty"_s;
    writeFile(empty, {});
    EXPECT_TRUE(ManagedRuntimeArchive::verifyChecksum(
        empty, u"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"_s, u"uv"_s));

    const QByteArray whole = fileBytes(archive);
    // Half a gzip stream may still yield readable entries; the check must fail on the early end.
    writeFile(archive, whole.left(whole.size() / 2));
    EXPECT_FALSE(ManagedRuntimeArchive::checkEntries(archive));
}

// The last argument of runTool() stands in for missing output: it becomes the error when a silent
// tool fails and the result when a silent tool succeeds. Output of a failing tool takes precedence
// over it.
TEST(ManagedRuntimeArchiveTest, ToolRunsFallBackToTheirTexts)
{
    QTemporaryDir folder;
    writeScript(folder.path() + u"/quiet-fail"_s, QString(), 1);
    writeFile(folder.path() + u"/silent"_s, "#!/bin/sh\nexit 1\n", true);
    writeFile(folder.path() + u"/talks"_s, "#!/bin/sh\necho 'bad magic'\nexit 2\n", true);
    writeFile(folder.path() + u"/ok"_s, "#!/bin/sh\nexit 0\n", true);
    EXPECT_EQ(
        ManagedRuntimeArchive::runTool(folder.path() + u"/silent"_s, {}, u"Python 3.12"_s).error(), u"Python 3.12"_s);
    EXPECT_EQ(ManagedRuntimeArchive::runTool(folder.path() + u"/silent"_s, {}, std::nullopt).error(),
        u"Validation failed."_s);
    EXPECT_EQ(ManagedRuntimeArchive::runTool(folder.path() + u"/talks"_s, {}, u"x"_s).error(), u"bad magic"_s);
    EXPECT_EQ(ManagedRuntimeArchive::runTool(folder.path() + u"/ok"_s, {}, u"Python 3.12"_s), u"Python 3.12"_s);
}

TEST(ManagedRuntimeReleaseTest, ChecksumSourcesAndTheAssetPattern)
{
    // Digests come back in lower case, and one digit short of 64 gives no checksum at all.
    EXPECT_EQ(ManagedRuntimeRelease::checksumFromDigest(u"sha256:"_s + QString(64, u'A')), QString(64, u'a'));
    EXPECT_EQ(ManagedRuntimeRelease::checksumFromDigest(u"sha256:"_s + QString(63, u'a')), std::nullopt);
    const QString name = u"cpython-3.12.9+T-x86_64-unknown-linux-gnu-install_only.tar.gz"_s;
    // Three lines: another file's digest, the wanted name with a digest of 10 digits, and the
    // wanted name with a full one. The reader has to pass over the second line, and cope with the
    // "*" mark and the CRLF ending.
    const QByteArray list = QString(u"%1  other.tar.gz\n%2 *%3\n%4  %3\r\n"_s)
                                .arg(QString(64, u'1'), QString(10, u'2'), name, QString(64, u'C'))
                                .toUtf8();
    EXPECT_EQ(ManagedRuntimeRelease::checksumFromList(list, name), QString(64, u'c'));
    EXPECT_EQ(ManagedRuntimeRelease::checksumFromList(list, u"missing"_s), std::nullopt);
    EXPECT_EQ(
        ManagedRuntimeRelease::checksumFromUvFile(QString(64, u'D').toUtf8() + "  uv.tar.gz\n"), QString(64, u'd'));
    EXPECT_EQ(ManagedRuntimeRelease::checksumFromUvFile("short  uv.tar.gz"), std::nullopt);

    // The tag is text from the network: its characters match only themselves.
    const QRegularExpression pattern(ManagedRuntimeRelease::assetPattern(u"2026.1+(a|b)*"_s));
    ASSERT_TRUE(pattern.isValid());
    EXPECT_TRUE(
        pattern.match(u"cpython-3.12.11+2026.1+(a|b)*-x86_64-unknown-linux-gnu-install_only.tar.gz"_s).hasMatch());
    EXPECT_FALSE(
        pattern.match(u"cpython-3.12.11+2026x1+aaa-x86_64-unknown-linux-gnu-install_only.tar.gz"_s).hasMatch());
    const QRegularExpression plain(ManagedRuntimeRelease::assetPattern(u"20260101"_s));
    // Each name departs from an acceptable one in a single place: the suffix, the minor version,
    // the dot after the 3, the tag, the processor.
    for (const QString& other : {u"cpython-3.12.11+20260101-x86_64-unknown-linux-gnu-install_only_stripped.tar.gz"_s,
             u"cpython-3.13.1+20260101-x86_64-unknown-linux-gnu-install_only.tar.gz"_s,
             u"cpython-3x12.5+20260101-x86_64-unknown-linux-gnu-install_only.tar.gz"_s,
             u"cpython-3.12.11+20251231-x86_64-unknown-linux-gnu-install_only.tar.gz"_s,
             u"cpython-3.12.11+20260101-aarch64-unknown-linux-gnu-install_only.tar.gz"_s})
        EXPECT_FALSE(plain.match(other).hasMatch()) << other.toStdString();
}

} // namespace
