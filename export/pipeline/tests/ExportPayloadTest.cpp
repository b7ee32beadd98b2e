/*
 * Tests how an ExportPayload reaches the disk, either as a single file or as a folder of files
 * given by relative path. The tests write into temporary directories, read back what is there
 * through filesBelow and compare names and bytes. The last test covers paths that must be refused,
 * both by safePathPieces directly and by write.
 */
#include "export/pipeline/ExportPayload.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace lumivarka;

namespace {

// Every regular file below the folder, by relative path, with its bytes.
QMap<QString, QByteArray> filesBelow(const QString& folder)
{
    QMap<QString, QByteArray> files;
    // Hidden files are included so that a stray one left by a write shows up in the comparison.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        // A file that cannot be opened is left out of the map, so it appears as missing in the
        // comparison.
        if (file.open(QIODevice::ReadOnly))
            files.insert(QDir(folder).relativeFilePath(path), file.readAll());
    }
    return files;
}

} // namespace

TEST(ExportPayloadTest, SingleFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The length is passed because the data holds a zero byte, where a constructor without a
    // length would stop. The 19 takes in the zero that ends the literal as well.
    const QByteArray pdf("%PDF-1.7\n\x00\xff binary", 19);
    const ExportPayload payload{pdf, ExportContentType::pdf, {}};
    ASSERT_TRUE(payload.write(dir.filePath(u"paper.pdf"_s)).has_value());
    EXPECT_EQ(filesBelow(dir.path()), (QMap<QString, QByteArray>{{u"paper.pdf"_s, pdf}}));

    EXPECT_TRUE(ExportPayload::fromText(QString(), ExportContentType::plainText).data.isEmpty());
    // The literal is split before the "e" because a hex escape takes as many hex digits as follow
    // it, and \x9fe would be read as one number too large for a char.
    EXPECT_EQ(ExportPayload::fromText(u"Gr\u00FC\u00DFe"_s, ExportContentType::html).data,
        QByteArray("Gr\xc3\xbc\xc3\x9f"
                   "e"));
    EXPECT_EQ(ExportPayload::writableContentTypes().size(), 5);
    // The order of the list is fixed by this check, not just its length.
    EXPECT_EQ(ExportPayload::writableContentTypes()[3], ExportContentType::docx);
}

TEST(ExportPayloadTest, FoldersNestEveryPiece)
{
    // Empty pieces in a path are dropped, so "media//b.png" and "/src/x.py" land inside the folder
    // as media/b.png and src/x.py. The entry called "media" collides with the folder of that name:
    // the folder wins, the entry's bytes are not written, and the write still reports success.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A folder payload writes a folder whatever its content type says.
    ExportPayload payload = ExportPayload::fromFolder(
        {{u"paper.qmd"_s, "Q"}, {u"media/a.png"_s, "A"}, {u"media//b.png"_s, "B"}, {u"/src/x.py"_s, "X"},
            {u"src/deep/y.py"_s, "Y"}, {u"media"_s, "a file where the folder goes"}},
        u"preview"_s);
    payload.contentType = ExportContentType::plainText;
    const QString target = dir.filePath(u"Export"_s);
    ASSERT_TRUE(payload.write(target).has_value());
    EXPECT_EQ(filesBelow(target),
        (QMap<QString, QByteArray>{{u"paper.qmd"_s, "Q"}, {u"media/a.png"_s, "A"}, {u"media/b.png"_s, "B"},
            {u"src/x.py"_s, "X"}, {u"src/deep/y.py"_s, "Y"}}));
}

TEST(ExportPayloadTest, RefusesPathsThatLeaveTheFolder)
{
    // One path for each reason to refuse: a ".." at the start or further in, a single ".", a
    // backslash, a zero character, slashes with nothing between them, and an empty path.
    const QList<QString> unsafe{
        u"../evil.md"_s, u"media/../../evil"_s, u"media/./a"_s, u"a\\..\\b"_s, u"media/a\u0000b"_s, u"//"_s, QString()};
    for (const QString& path : unsafe) {
        EXPECT_FALSE(ExportPayload::safePathPieces(path).has_value()) << path.toStdString();
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        // The bad path travels with a good one, so the check below shows that one bad entry stops
        // the whole payload.
        const auto written
            = ExportPayload::fromFolder({{u"ok.md"_s, "ok"}, {path, "bad"}}, QString()).write(dir.filePath(u"out"_s));
        ASSERT_FALSE(written.has_value()) << path.toStdString();
        EXPECT_EQ(written.error(), ExportWriteError::unsafePath);
        // Refused before anything was written.
        EXPECT_TRUE(filesBelow(dir.path()).isEmpty()) << path.toStdString();
    }
    // Dots are refused when they make up a whole piece. Names that merely start or end with two
    // dots are ordinary and pass.
    EXPECT_EQ(ExportPayload::safePathPieces(u"media/..a/b.."_s), (QStringList{u"media"_s, u"..a"_s, u"b.."_s}));
}
