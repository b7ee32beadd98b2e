/*
 * Checks how a paper's content in memory reacts to change: which edits count as content, how added
 * images and supplements are named, and how a supplement's bytes reach a temporary folder. Each
 * test builds its own PaperContent, and several attach a Notes counter to it, so a call is judged
 * by the signals it causes as well as by the state it leaves. The last two tests write below
 * XDG_RUNTIME_DIR and share the Lumivarka folder there, so the variable must name a writable
 * folder.
 */
#include "document/PaperContent.h"

#include "platform/Json.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sys/stat.h>

using namespace Qt::StringLiterals;
using namespace lumivarka;

namespace {

// Counts the signals of one paper.
struct Notes {
    int content = 0;
    int manuscript = 0;
    int settings = 0;
    int media = 0;
    int supplementFiles = 0;
    int brandFiles = 0;

    // The lambdas hold this and have no context object to end the connections, so a Notes must not
    // be copied or moved and must outlive the last change made to its paper.
    explicit Notes(PaperContent& paper)
    {
        QObject::connect(&paper, &PaperContent::contentChanged, [this] { ++content; });
        QObject::connect(&paper, &PaperContent::manuscriptChanged, [this] { ++manuscript; });
        QObject::connect(&paper, &PaperContent::settingsChanged, [this] { ++settings; });
        QObject::connect(&paper, &PaperContent::mediaChanged, [this] { ++media; });
        QObject::connect(&paper, &PaperContent::supplementFilesChanged, [this] { ++supplementFiles; });
        QObject::connect(&paper, &PaperContent::brandFilesChanged, [this] { ++brandFiles; });
    }
};

} // namespace

TEST(PaperContentTest, SettersNoteOnlyTheChangesTheirRulesCount)
{
    PaperSettings settings;
    // One entry fills media, supplements and brand files alike, which shows how their rules
    // differ: {a: 2} in place of {a: 1} counts once as media, but not at all as supplements or
    // brand files, where only the names matter.
    const FileMap files{{u"a"_s, "1"}};
    struct Case {
        const char* name;
        std::function<void(PaperContent&)> change;
        int contentNotes;
    };
    const Case cases[] = {
        {"the same manuscript", [](PaperContent& p) { p.setManuscript(u"text"_s); }, 0},
        {"another manuscript", [](PaperContent& p) { p.setManuscript(u"text!"_s); }, 1},
        {"equal settings", [&](PaperContent& p) { p.setSettings(settings); }, 0},
        {"other settings",
            [&](PaperContent& p) {
                PaperSettings other = settings;
                // Flipping the flag gives a different value whatever the default is.
                other.numberSections = !other.numberSections;
                p.setSettings(other);
            },
            1},
        {"the same media", [&](PaperContent& p) { p.setMedia(files); }, 0},
        {"media with other bytes",
            [](PaperContent& p) {
                p.setMedia({{u"a"_s, "2"}});
            },
            1},
        {"media with another name",
            [](PaperContent& p) {
                p.setMedia({{u"b"_s, "1"}});
            },
            1},
        {"supplements with other bytes",
            [](PaperContent& p) {
                p.setSupplementFiles({{u"a"_s, "2"}});
            },
            0},
        {"supplements with a name more",
            [](PaperContent& p) {
                p.setSupplementFiles({{u"a"_s, "1"}, {u"b"_s, "2"}});
            },
            1},
        {"brand files with other bytes",
            [](PaperContent& p) {
                p.setBrandFiles({{u"a"_s, "2"}});
            },
            0},
        {"brand files renamed",
            [](PaperContent& p) {
                p.setBrandFiles({{u"z"_s, "1"}});
            },
            1},
        {"no brand files", [](PaperContent& p) { p.setBrandFiles({}); }, 1},
    };
    for (const Case& c : cases) {
        // A fresh paper for each case keeps the counts apart. Notes is attached after
        // construction, so it counts nothing but the change itself.
        PaperContent paper(u"text"_s, settings, files, files, files);
        Notes notes(paper);
        c.change(paper);
        EXPECT_EQ(notes.content, c.contentNotes) << c.name;
    }

    // New bytes under the same names are stored and announced, only not noted.
    PaperContent paper(u"text"_s, settings, files, files, files);
    Notes notes(paper);
    paper.setSupplementFiles({{u"a"_s, "2"}});
    EXPECT_EQ(paper.supplementFiles().value(u"a"_s), QByteArray("2"));
    // The signal of the supplement files still fires, so a view of them can refresh although the
    // content count stays at 0.
    EXPECT_EQ(notes.supplementFiles, 1);
    EXPECT_EQ(notes.content, 0);
}

TEST(PaperContentTest, AddedImagesGetANewNameInTheMedia)
{
    struct Case {
        const char* name;
        QString extension;
        QString expectedExtension;
    };
    // Dots are stripped from both ends and the rest is lowercased: "..Png." becomes "Png", then
    // "png". When nothing is left, as with "...", the extension falls back to png.
    const Case cases[] = {
        {"plain", u"jpg"_s, u"jpg"_s},
        {"a leading dot and capitals", u".JPEG"_s, u"jpeg"_s},
        {"dots at both ends", u"..Png."_s, u"png"_s},
        {"empty", u""_s, u"png"_s},
        {"only dots", u"..."_s, u"png"_s},
    };
    for (const Case& c : cases) {
        PaperContent paper;
        Notes notes(paper);
        const QString path = paper.addMedia("image", c.extension);
        // Group 1 is the key in the media map, without the "media/" that the returned path
        // carries; group 2 is the extension alone.
        const QRegularExpression form(u"^media/([0-9A-F]{8}\\.(.+))$"_s);
        const QRegularExpressionMatch match = form.match(path);
        ASSERT_TRUE(match.hasMatch()) << c.name << " " << qPrintable(path);
        EXPECT_EQ(match.captured(2), c.expectedExtension) << c.name;
        EXPECT_EQ(paper.media(), (FileMap{{match.captured(1), "image"}})) << c.name;
        EXPECT_EQ(notes.content, 1) << c.name;
    }
}

TEST(PaperContentTest, AddingSupplementsNamesThemFromTheFile)
{
    PaperContent paper;
    Notes notes(paper);
    // The title is the file name without its extension. For the slug it is lowercased, each run of
    // other characters becomes one hyphen and none is left at the end. The stored name takes eight
    // hex digits and keeps the extension's capitals.
    const Supplement first = paper.addSupplement("a,b\n1,2\n", u"Raw data (final).CSV"_s);
    EXPECT_EQ(first.title, u"Raw data (final)"_s);
    EXPECT_EQ(first.slug, u"raw-data-final"_s);
    EXPECT_TRUE(QRegularExpression(u"^[0-9a-f]{8}\\.CSV$"_s).match(first.storedName).hasMatch())
        << qPrintable(first.storedName);
    EXPECT_EQ(first.caption, u""_s);
    EXPECT_EQ(first.fileName, u"Raw data (final).CSV"_s);
    EXPECT_EQ(first.byteCount, 8);
    EXPECT_EQ(paper.settings().supplements, QList<Supplement>{first});
    EXPECT_EQ(paper.supplementFiles(), (FileMap{{first.storedName, "a,b\n1,2\n"}}));
    EXPECT_EQ(notes.content, 2) << "the files, then the settings";

    // The same file name again is no replacement: the slug gets "-2" and the bytes go under a
    // stored name of their own.
    const Supplement second = paper.addSupplement("x", u"Raw data (final).CSV"_s);
    EXPECT_EQ(second.slug, u"raw-data-final-2"_s);
    EXPECT_NE(second.storedName, first.storedName);
    EXPECT_EQ(paper.settings().supplements, (QList<Supplement>{first, second}));

    // Nothing in "!!!" can stand in a slug, so a fixed word takes its place.
    EXPECT_EQ(paper.addSupplement("x", u"!!!.txt"_s).slug, u"file"_s);
    // An extension of 17 letters is left out of the stored name, yet the title is still cut before
    // it.
    const Supplement longExtension = paper.addSupplement("x", u"notes.abcdefghijklmnopq"_s);
    EXPECT_TRUE(QRegularExpression(u"^[0-9a-f]{8}$"_s).match(longExtension.storedName).hasMatch());
    EXPECT_EQ(longExtension.title, u"notes"_s);
    // The only dot leads the name, so cutting there would leave an empty title; the whole name is
    // kept.
    EXPECT_EQ(paper.addSupplement("x", u".profile"_s).title, u".profile"_s);
}

TEST(PaperContentTest, UpdatingMovingAndRemovingSupplements)
{
    PaperContent paper;
    const Supplement a = paper.addSupplement("a", u"a.txt"_s);
    const Supplement b = paper.addSupplement("b", u"b.txt"_s);
    const Supplement c = paper.addSupplement("c", u"c.txt"_s);
    // Attached after the three additions, so the count below covers the updates alone.
    Notes notes(paper);

    // nullopt leaves a field as it is. Of the four updates up to the count, just the new caption
    // is a change; the unknown id is ignored.
    paper.updateSupplement(a.id, std::nullopt, std::nullopt);
    paper.updateSupplement(a.id, a.title, a.caption);
    EXPECT_EQ(paper.settings().supplements.at(0), a) << "nothing new: updatedAt stays";
    paper.updateSupplement(a.id, std::nullopt, u"A caption"_s);
    const Supplement updated = paper.settings().supplements.at(0);
    EXPECT_EQ(updated.caption, u"A caption"_s);
    EXPECT_EQ(updated.title, a.title);
    // Not strictly greater, as the clock may not advance between two calls.
    EXPECT_GE(updated.updatedAt, a.updatedAt);
    paper.updateSupplement(QUuid::createUuid(), u"x"_s, u"x"_s);
    EXPECT_EQ(notes.content, 1);

    auto order = [&] {
        QList<QUuid> ids;
        for (const Supplement& s : paper.settings().supplements)
            ids.append(s.id);
        return ids;
    };
    // Both moves would leave the list, to index -1 and to index 3, and are ignored.
    paper.moveSupplement(a.id, -1);
    paper.moveSupplement(c.id, +1);
    EXPECT_EQ(order(), (QList<QUuid>{a.id, b.id, c.id}));
    paper.moveSupplement(b.id, -1);
    EXPECT_EQ(order(), (QList<QUuid>{b.id, a.id, c.id}));
    // From b, a, c the first and last entries trade places. Taking b out and inserting it at the
    // end would give a, c, b instead.
    paper.moveSupplement(b.id, +2);
    EXPECT_EQ(order(), (QList<QUuid>{c.id, a.id, b.id})) << "a swap, not a shift";

    paper.removeSupplement(a.id);
    EXPECT_EQ(order(), (QList<QUuid>{c.id, b.id}));
    EXPECT_TRUE(paper.settings().deletedSupplements.contains(json::uuidString(a.id)));
    EXPECT_FALSE(paper.supplementFiles().contains(a.storedName));
    EXPECT_TRUE(paper.supplementFiles().contains(b.storedName));
    // Removing an id that is already gone must leave the settings equal, the record of deleted
    // supplements included.
    const PaperSettings afterRemoval = paper.settings();
    paper.removeSupplement(a.id);
    EXPECT_EQ(paper.settings(), afterRemoval);
}

TEST(PaperContentTest, TemporaryCopiesGoIntoAPrivateFolder)
{
    PaperContent paper;
    // The slash would split the name into folders; it and the colon each become an underscore in
    // the copy's name.
    const Supplement added = paper.addSupplement("first", u"a/b:c.txt"_s);

    const auto copy = paper.temporaryCopy(added);
    ASSERT_TRUE(copy.has_value()) << qPrintable(copy.error().description());
    const QFileInfo info(*copy);
    EXPECT_EQ(info.fileName(), u"a_b_c.txt"_s);
    EXPECT_EQ(info.dir().dirName(), json::uuidString(added.id));
    EXPECT_EQ(info.dir().absolutePath(),
        qEnvironmentVariable("XDG_RUNTIME_DIR") + u"/Lumivarka/Lumivarka Supplements/"_s + json::uuidString(added.id));
    QDir folder = info.dir();
    // Each of the three folders must be 0700 exactly, since an open parent would expose what lies
    // below it. The mask drops the file type bits from st_mode.
    for (int level = 0; level < 3; ++level, folder.cdUp()) { // the id, "Lumivarka Supplements", "Lumivarka"
        struct stat status { };
        ASSERT_EQ(::stat(QFile::encodeName(folder.absolutePath()).constData(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0700u) << qPrintable(folder.absolutePath());
    }

    // The path depends on the id and the file name, not on the bytes, so the second copy has to
    // overwrite the first rather than hand out the old content.
    paper.setSupplementFiles({{added.storedName, "second"}});
    const auto again = paper.temporaryCopy(added);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(*again, *copy);
    QFile file(*again);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("second"));

    Supplement unnamed = added;
    // Used as it stands, ".." would name the parent folder, so a fixed name replaces it.
    unnamed.fileName = u".."_s;
    const auto fallback = paper.temporaryCopy(unnamed);
    ASSERT_TRUE(fallback.has_value());
    EXPECT_EQ(QFileInfo(*fallback).fileName(), u"supplement"_s);

    Supplement missing = added;
    missing.storedName = u"00000000.txt"_s;
    const auto error = paper.temporaryCopy(missing);
    ASSERT_FALSE(error.has_value());
    EXPECT_EQ(error.error().code, FileError::Code::noSuchFile);
    // The error carries the name the user knows, not the stored name that was looked up.
    EXPECT_EQ(error.error().path, u"a/b:c.txt"_s);
}

TEST(PaperContentTest, ATemporaryFolderTakenByALinkIsRefused)
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // The test before may have left a real folder here, and the link can't be made while the name
    // is taken.
    QDir(runtime + u"/Lumivarka"_s).removeRecursively();
    const QString elsewhere = runtime + u"/elsewhere"_s;
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    ASSERT_TRUE(QFile::link(elsewhere, runtime + u"/Lumivarka"_s));

    PaperContent paper;
    const Supplement added = paper.addSupplement("x", u"x.txt"_s);
    const auto copy = paper.temporaryCopy(added);
    EXPECT_FALSE(copy.has_value());
    // Refusing is not enough: nothing may have been written through the link either.
    EXPECT_TRUE(QDir(elsewhere).isEmpty());

    // Removes the link itself, not its target. The copy then succeeds, which shows that the link
    // was the reason for the refusal.
    QFile::remove(runtime + u"/Lumivarka"_s);
    EXPECT_TRUE(paper.temporaryCopy(added).has_value());
}
