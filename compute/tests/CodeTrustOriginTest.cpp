/*
 * Checks where a paper is judged to come from and when its code may run, given the records in a
 * preferences store, the paper's place on disk and an extended attribute on its files. The tests
 * work on OriginFixtures, each pairing a fresh folder with a fresh store, so that nothing recorded
 * in one reaches another. Recording a creation, a save or a permission changes the store, and the
 * origin and trust of a path are then asked under one shared id. Asking can write as well, since a
 * paper judged downloaded leaves a record under its id, so the order of calls within a test
 * matters.
 */
#include "compute/CodeTrustOrigin.h"
#include "platform/PreferencesStore.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <sys/xattr.h>

using namespace Qt::StringLiterals;
using namespace lumivarka;

namespace {

const QUuid trustedPaper = QUuid::fromString(u"{7D1C2A44-0B6E-4F0A-9C35-1E2D3C4B5A69}"_s);
// Keys are compared as text, so the id is spelled here in upper case and without braces; QUuid's
// own toString() would give lower case with braces and match nothing.
const QString prefix = u"lumivarkaCodeTrust.7D1C2A44-0B6E-4F0A-9C35-1E2D3C4B5A69."_s;

// The folder is declared first because the store and the package path are initialised from it, in
// the order of declaration. It is also destroyed last, after the store whose file lies inside it.
struct OriginFixture {
    QTemporaryDir folder;
    PreferencesStore defaults{folder.filePath(u"prefs.ini"_s)};
    QString package = folder.filePath(u"Paper.lumivarka"_s);

    // Lays out a package with a manuscript in it, so that a test can put the download mark on
    // either the folder or the file. The check inside is an EXPECT because the fatal ASSERT macros
    // return from their function, which a constructor does not allow.
    OriginFixture()
    {
        QDir().mkpath(package);
        QFile manuscript(QDir(package).filePath(u"manuscript.md"_s));
        EXPECT_TRUE(manuscript.open(QIODevice::WriteOnly));
        manuscript.write("# Title\n");
    }

    // False when the file system refuses user attributes.
    bool markDownloaded(const QString& path)
    {
        // The value is stored by its length, without a closing zero byte, and the flags of 0 let
        // the call create the attribute or replace one already there. The value is a bare URL that
        // gives no time.
        const QByteArray url = "https://example.org/Paper.zip";
        return ::setxattr(
                   QFile::encodeName(path).constData(), downloadOriginAttribute, url.constData(), size_t(url.size()), 0)
            == 0;
    }
};

} // namespace

// Runs from no evidence at all to full evidence: a paper without a path is local, one on disk
// without records is downloaded, and one recorded as both created and saved here is local again.
TEST(CodeTrustOriginTest, OnlyPapersCreatedHereAreLocal)
{
    OriginFixture f;
    EXPECT_EQ(codeTrustOrigin(std::nullopt, trustedPaper, f.defaults), CodeTrustOrigin::local()) << "never saved";
    EXPECT_EQ(codeTrustOrigin(f.package, trustedPaper, f.defaults), CodeTrustOrigin::downloaded(std::nullopt))
        << "nothing says where it came from";
    EXPECT_FALSE(isCodeTrusted(f.package, trustedPaper, f.defaults));
    // Written by the questions above, not by the test. Without a time, nothing follows the colon.
    EXPECT_EQ(f.defaults.stringValue(prefix + u"origin"_s), u"download:"_s);

    // This is the key codeTrustKey() gives for a download without a time. Setting it by hand,
    // without naming a place, must not be enough.
    f.defaults.setBool(prefix + u"download"_s, true);
    EXPECT_FALSE(isCodeTrusted(f.package, trustedPaper, f.defaults)) << "a permission for the id alone allows nothing";
    // Unlike the bare flag, this call also receives the path, which ties the permission to the
    // place.
    allowCodeToRun(CodeTrustOrigin::downloaded(std::nullopt), trustedPaper, f.package, f.defaults);
    EXPECT_TRUE(isCodeTrusted(f.package, trustedPaper, f.defaults)) << "the user allowed it";

    // A second fixture is needed because the first store already holds an origin record and a
    // permission, and the last check wants a store in which no origin was ever written.
    OriginFixture created;
    recordPaperCreatedHere(trustedPaper, created.defaults);
    recordPaperSavedHere(trustedPaper, created.package, std::nullopt, created.defaults);
    EXPECT_EQ(codeTrustOrigin(created.package, trustedPaper, created.defaults), CodeTrustOrigin::local());
    EXPECT_TRUE(isCodeTrusted(created.package, trustedPaper, created.defaults));
    EXPECT_FALSE(created.defaults.contains(prefix + u"origin"_s)) << "a local origin writes nothing";
}

// The id is in the paper's own files: a copy of a paper made here, or any
// paper given its id, is not local; only the places this program saved the
// paper to are.
TEST(CodeTrustOriginTest, OnlyThePlacesAPaperMadeHereWasSavedToAreLocal)
{
    OriginFixture f;
    const QString copy = f.folder.filePath(u"Copy.lumivarka"_s);
    const QString savedAs = f.folder.filePath(u"Renamed.lumivarka"_s);
    QDir().mkpath(copy);
    QDir().mkpath(savedAs);
    recordPaperCreatedHere(trustedPaper, f.defaults);
    EXPECT_EQ(codeTrustOrigin(f.package, trustedPaper, f.defaults).kind, CodeTrustOrigin::Kind::downloaded)
        << "made here but never saved here by this program";

    // The third argument is the place the paper was saved from; here there is none. Together with
    // the creation recorded above, this makes the package's place local.
    recordPaperSavedHere(trustedPaper, f.package, std::nullopt, f.defaults);
    EXPECT_EQ(codeTrustOrigin(f.package, trustedPaper, f.defaults), CodeTrustOrigin::local());
    EXPECT_EQ(codeTrustOrigin(f.package + u"/"_s, trustedPaper, f.defaults), CodeTrustOrigin::local()) << "same place";
    EXPECT_EQ(codeTrustOrigin(copy, trustedPaper, f.defaults).kind, CodeTrustOrigin::Kind::downloaded) << "a copy";

    // Source and target are the same place, and that place is not local, so the save has nothing
    // to pass on.
    recordPaperSavedHere(trustedPaper, copy, copy, f.defaults);
    EXPECT_EQ(codeTrustOrigin(copy, trustedPaper, f.defaults).kind, CodeTrustOrigin::Kind::downloaded)
        << "saving a copy does not make it local";
    // Here the source is local, and that carries over to the new place.
    recordPaperSavedHere(trustedPaper, savedAs, f.package, f.defaults);
    EXPECT_EQ(codeTrustOrigin(savedAs, trustedPaper, f.defaults), CodeTrustOrigin::local())
        << "saved as from a local place";

    OriginFixture received;
    // No creation is recorded in this store, so the save stands alone and must not count.
    recordPaperSavedHere(trustedPaper, received.package, std::nullopt, received.defaults);
    EXPECT_EQ(
        codeTrustOrigin(received.package, trustedPaper, received.defaults).kind, CodeTrustOrigin::Kind::downloaded)
        << "a paper not made here never becomes local by saving";
}

TEST(CodeTrustOriginTest, TheDownloadAttributeMarksAPaperAsDownloaded)
{
    // Each turn has its own fixture; otherwise the record left by the marked folder would still be
    // in the store when the marked manuscript is judged.
    for (const bool onManuscript : {false, true}) {
        SCOPED_TRACE(onManuscript ? "on the manuscript" : "on the package folder");
        OriginFixture f;
        recordPaperCreatedHere(trustedPaper, f.defaults);
        const QString marked = onManuscript ? QDir(f.package).filePath(u"manuscript.md"_s) : f.package;
        // Skipping returns from the test, so a refusal on the first turn also leaves out the
        // second.
        if (!f.markDownloaded(marked))
            GTEST_SKIP() << "this file system refuses user extended attributes (errno " << errno << ")";
        const CodeTrustOrigin origin = codeTrustOrigin(f.package, trustedPaper, f.defaults);
        EXPECT_EQ(origin.kind, CodeTrustOrigin::Kind::downloaded) << "even for a paper with this machine's id";
        // A time is optional. When there is one it must be a whole decimal number, since its text
        // becomes part of the permission key.
        if (origin.timestamp) {
            bool isNumber = false;
            origin.timestamp->toLongLong(&isNumber);
            EXPECT_TRUE(isNumber) << origin.timestamp->toStdString();
        }
        EXPECT_FALSE(isCodeTrusted(f.package, trustedPaper, f.defaults));
        EXPECT_EQ(storedCodeTrustOrigin(trustedPaper, f.defaults), origin);
        // The key ends in the time when there is one and in "download" otherwise, so two arrivals
        // with different times have separate permissions.
        EXPECT_EQ(codeTrustKey(origin, trustedPaper), prefix + origin.timestamp.value_or(u"download"_s));
    }
}

TEST(CodeTrustOriginTest, StoredOriginsAndTheirKeys)
{
    OriginFixture f;
    struct Row {
        QString stored;
        std::optional<CodeTrustOrigin> origin;
        // Compared only in rows that expect an origin; there is no key to ask for when the record
        // is not understood.
        std::optional<QString> key;
    };
    // Records are read exactly: "Shared" fails on its capital, and "local" is no stored form. In
    // the third row the text after the colon becomes the time, so "download:1734230400" gives a
    // key ending in "1734230400".
    const Row rows[] = {
        {u"shared"_s, CodeTrustOrigin::shared(), prefix + u"shared"_s},
        {u"download:"_s, CodeTrustOrigin::downloaded(std::nullopt), prefix + u"download"_s},
        {u"download:1734230400"_s, CodeTrustOrigin::downloaded(u"1734230400"_s), prefix + u"1734230400"_s},
        {u"Shared"_s, std::nullopt, std::nullopt},
        {u"local"_s, std::nullopt, std::nullopt},
        {u""_s, std::nullopt, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.stored.toStdString());
        f.defaults.setString(prefix + u"origin"_s, row.stored);
        EXPECT_EQ(storedCodeTrustOrigin(trustedPaper, f.defaults), row.origin);
        if (row.origin) {
            EXPECT_EQ(codeTrustKey(*row.origin, trustedPaper), row.key);
        }
    }
    // A local paper needs no permission, so there is no key to store one under.
    EXPECT_EQ(codeTrustKey(CodeTrustOrigin::local(), trustedPaper), std::nullopt);

    // A paper once received stays keyed to that permission after it was
    // saved again here: a local origin never removes the record.
    f.defaults.setString(prefix + u"origin"_s, u"download:5"_s);
    recordPaperCreatedHere(trustedPaper, f.defaults);
    recordPaperSavedHere(trustedPaper, f.package, std::nullopt, f.defaults);
    recordCodeTrustOrigin(f.package, trustedPaper, f.defaults);
    EXPECT_EQ(f.defaults.stringValue(prefix + u"origin"_s), u"download:5"_s);
}

// A paper received without a time of arrival is told from another paper with
// the same id only by where it lies: the permission the user gave stays with
// that place, follows the paper's own saves, and nothing else grants it.
TEST(CodeTrustOriginTest, APermissionWithoutATimeOfArrivalBelongsToItsPlace)
{
    // Where a permission is given before f.package is asked about; f.package itself is allowed
    // directly only in the case "here".
    enum class Allowed { nowhere, idAlone, here, elsewhere, savedFromElsewhere };
    struct Row {
        const char* what;
        Allowed allowed;
        bool trusted;
    };
    const Row rows[] = {
        {"never allowed", Allowed::nowhere, false},
        {"a flag under the id alone, as a paper's own id names it", Allowed::idAlone, false},
        {"allowed at this place", Allowed::here, true},
        {"another paper with the same id allowed at its own place", Allowed::elsewhere, false},
        {"saved here by this program from a place where it was allowed", Allowed::savedFromElsewhere, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        OriginFixture f;
        const QString other = f.folder.filePath(u"Received.lumivarka"_s);
        QDir().mkpath(other);
        switch (row.allowed) {
        case Allowed::nowhere:
            break;
        case Allowed::idAlone:
            f.defaults.setBool(prefix + u"download"_s, true);
            break;
        case Allowed::here:
            allowCodeToRun(CodeTrustOrigin::downloaded(std::nullopt), trustedPaper, f.package, f.defaults);
            break;
        case Allowed::elsewhere:
            allowCodeToRun(CodeTrustOrigin::downloaded(std::nullopt), trustedPaper, other, f.defaults);
            break;
        case Allowed::savedFromElsewhere:
            allowCodeToRun(CodeTrustOrigin::downloaded(std::nullopt), trustedPaper, other, f.defaults);
            // The save names the allowed place as its source, which is how f.package becomes
            // trusted without an allowCodeToRun() of its own.
            recordPaperSavedHere(trustedPaper, f.package, other, f.defaults);
            break;
        }
        EXPECT_EQ(isCodeTrusted(f.package, trustedPaper, f.defaults), row.trusted);
        // Holds in the "never allowed" row too, where nothing but isCodeTrusted() has run: asking
        // for trust is enough to record the origin.
        EXPECT_EQ(f.defaults.stringValue(prefix + u"origin"_s), u"download:"_s);
    }
}

// A download with a time is allowed for that arrival; once this program's
// save took the mark away, the paper stays allowed where the user allowed it,
// and a copy of it elsewhere without a mark asks.
TEST(CodeTrustOriginTest, AnAllowedDownloadKeepsItsPermissionWhenItsMarkGoes)
{
    OriginFixture f;
    if (!f.markDownloaded(f.package))
        GTEST_SKIP() << "this file system refuses user extended attributes (errno " << errno << ")";
    // Taken while the mark is still there, because the permission below is given for exactly this
    // origin.
    const CodeTrustOrigin origin = codeTrustOrigin(f.package, trustedPaper, f.defaults);
    ASSERT_EQ(origin.kind, CodeTrustOrigin::Kind::downloaded);
    EXPECT_FALSE(isCodeTrusted(f.package, trustedPaper, f.defaults));
    allowCodeToRun(origin, trustedPaper, f.package, f.defaults);
    EXPECT_TRUE(isCodeTrusted(f.package, trustedPaper, f.defaults));

    // Stands in for a save that drops the attribute. From here on the permission has to be found
    // without the mark, through the place.
    ASSERT_EQ(::removexattr(QFile::encodeName(f.package).constData(), downloadOriginAttribute), 0);
    EXPECT_TRUE(isCodeTrusted(f.package, trustedPaper, f.defaults)) << "the mark went with a save";
    const QString copy = f.folder.filePath(u"Copy.lumivarka"_s);
    QDir().mkpath(copy);
    EXPECT_FALSE(isCodeTrusted(copy, trustedPaper, f.defaults)) << "a copy without a mark elsewhere";
}

// A received copy of the writer's own paper carries the same id. Opening it
// asks; the original, where this program saved it, never asks because of it,
// and the copy stays unallowed after the original was opened.
TEST(CodeTrustOriginTest, AReceivedCopyOfTheWritersOwnPaperLeavesTheOriginalTrusted)
{
    for (const bool marked : {false, true}) {
        SCOPED_TRACE(marked ? "the copy carries a download mark" : "a copy without a mark");
        OriginFixture f;
        recordPaperCreatedHere(trustedPaper, f.defaults);
        recordPaperSavedHere(trustedPaper, f.package, std::nullopt, f.defaults);
        EXPECT_TRUE(isCodeTrusted(f.package, trustedPaper, f.defaults));

        const QString copy = f.folder.filePath(u"Received.lumivarka"_s);
        QDir().mkpath(copy);
        // The left side is tested first, so the unmarked turn never touches attributes and runs on
        // every file system.
        if (marked && !f.markDownloaded(copy))
            GTEST_SKIP() << "this file system refuses user extended attributes (errno " << errno << ")";
        EXPECT_FALSE(isCodeTrusted(copy, trustedPaper, f.defaults));
        // Asking about the copy leaves a download record under the id both papers share, so the
        // original is asked again with that record in place.
        EXPECT_TRUE(isCodeTrusted(f.package, trustedPaper, f.defaults)) << "the writer's own original";
        EXPECT_FALSE(isCodeTrusted(copy, trustedPaper, f.defaults));
    }
}
