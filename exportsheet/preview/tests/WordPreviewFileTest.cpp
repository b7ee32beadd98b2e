/*
 * Checks how a title becomes the name of a Word file, and how that file is written into a new
 * folder and removed again. writeWordPreview returns either the path of the file or an error with
 * a path and a reason, and removePreviewFolder takes that file path, not the folder's. The writing
 * tests pass a temporary directory of their own, so they can look at everything that is left in
 * it.
 */
#include "exportsheet/preview/WordPreviewFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace lumivarka {
namespace {

// Slashes, colons and control characters turn into one hyphen each, so "//" gives "--". Spaces at
// the ends and letters outside ASCII stay as they are. An empty title gets a name of its own, and
// ".." becomes harmless as a path once the ending is added: "...docx".
TEST(WordPreviewFileTest, NameFromTitle)
{
    const struct {
        QString title;
        QString name;
    } cases[] = {
        {QStringLiteral("Tidal mixing: a review"), QStringLiteral("Tidal mixing- a review.docx")},
        {QStringLiteral("A/B testing//again"), QStringLiteral("A-B testing--again.docx")},
        {QStringLiteral("/"), QStringLiteral("-.docx")},
        {QString(), QStringLiteral("Untitled.docx")},
        {QStringLiteral("  spaced  "), QStringLiteral("  spaced  .docx")},
        {QStringLiteral("Line\nbreak\ttab\x7F"
                        "del"),
            QStringLiteral("Line-break-tab-del.docx")},
        {QStringLiteral("Ærø ∂x/∂t 🌊"), QStringLiteral("Ærø ∂x-∂t 🌊.docx")},
        {QStringLiteral(".."), QStringLiteral("...docx")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wordPreviewFileName(c.title), c.name) << c.title.toStdString();
}

TEST(WordPreviewFileTest, LongTitleIsCutToFitAFileNameWithoutSplittingACharacter)
{
    // Three bytes each in UTF-8, and a four-byte character across the cut.
    const QString title = QString(79, QChar(0x2202)) + QStringLiteral("🌊") + QString(100, QChar(u'x'));
    // The 79 signs take 237 bytes and the wave bytes 238 to 241. With the 100 letters the title
    // has 341 bytes, too many for a file name of at most 255.
    const QString name = wordPreviewFileName(title);
    EXPECT_LE(name.toUtf8().size() + 4, 255); // the ".pdf" beside it too
    EXPECT_TRUE(name.endsWith(u".docx"));
    // Without the five characters of ".docx", the name has to be an unchanged beginning of the
    // title.
    EXPECT_TRUE(title.startsWith(name.chopped(5)));
    // The wave is two UTF-16 units. A high surrogate at the end would mean that the cut went
    // between them.
    EXPECT_FALSE(name.chopped(5).back().isHighSurrogate());

    QTemporaryDir temp;
    // Writing the file shows that the file system takes the shortened name too.
    const auto written = writeWordPreview(QByteArrayLiteral("docx"), title, temp.path());
    ASSERT_TRUE(written.has_value()) << written.error().reason.toStdString();
}

// Both writes have the same bytes and title, so nothing but the folder can keep the two files
// apart.
TEST(WordPreviewFileTest, EachDocumentGetsAFolderOfItsOwnUntilRemoved)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QByteArray docx = QByteArrayLiteral("PK\x03\x04 not really a document");
    const auto first = writeWordPreview(docx, QStringLiteral("Paper/Draft"), temp.path());
    const auto second = writeWordPreview(docx, QStringLiteral("Paper/Draft"), temp.path());
    ASSERT_TRUE(first.has_value());
    ASSERT_TRUE(second.has_value());

    const QFileInfo file(*first);
    EXPECT_EQ(file.fileName(), QStringLiteral("Paper-Draft.docx"));
    // The folder's name ends in a UUID in capitals and without braces, groups of 8, 4, 4, 4 and 12
    // digits.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Word Preview [0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$"))
                    .match(file.dir().dirName())
                    .hasMatch())
        << file.dir().dirName().toStdString();
    // The new folder lies directly in the directory passed in, with no level between.
    EXPECT_EQ(QFileInfo(file.absolutePath()).absolutePath(), QFileInfo(temp.path()).absoluteFilePath());
    EXPECT_NE(QFileInfo(*second).absolutePath(), file.absolutePath());
    QFile read(*first);
    ASSERT_TRUE(read.open(QIODevice::ReadOnly));
    EXPECT_EQ(read.readAll(), docx);
    read.close();
    // Nothing but the file itself: the atomic write leaves no temporary name.
    EXPECT_EQ(file.dir().entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
        QStringList{QStringLiteral("Paper-Draft.docx")});

    // Whatever was made beside the file goes with it.
    QFile beside(file.dir().filePath(QStringLiteral("Paper-Draft.pdf")));
    ASSERT_TRUE(beside.open(QIODevice::WriteOnly));
    beside.close();
    removePreviewFolder(*first);
    EXPECT_FALSE(QFileInfo::exists(file.absolutePath()));
    // The second folder has the same title and lies beside the first, and must not go with it.
    EXPECT_TRUE(QFileInfo::exists(*second));
    removePreviewFolder(*first); // gone already: nothing happens
    removePreviewFolder(QString());
}

// The file lies straight in a folder that writeWordPreview did not make. Removing the parent of
// whatever path is passed would delete that folder and everything in it.
TEST(WordPreviewFileTest, RemovingRefusesAFolderThatIsNoPreviewFolder)
{
    QTemporaryDir temp;
    const QString path = temp.filePath(QStringLiteral("keep.docx"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    removePreviewFolder(path);
    EXPECT_TRUE(QFileInfo::exists(path));
}

TEST(WordPreviewFileTest, UnwritableTemporaryDirectoryNamesThePathAndLeavesNothing)
{
    QTemporaryDir temp;
    // A file where the temporary directory should be: no folder can be made in it.
    const QString blocked = temp.filePath(QStringLiteral("blocked"));
    QFile file(blocked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const auto written = writeWordPreview(QByteArrayLiteral("docx"), QStringLiteral("Paper"), blocked);
    ASSERT_FALSE(written.has_value());
    // The unique part of the folder's name isn't known here, so only the beginning and the end of
    // the path are compared.
    EXPECT_TRUE(written.error().path.startsWith(blocked + QStringLiteral("/Word Preview ")));
    EXPECT_TRUE(written.error().path.endsWith(QStringLiteral("/Paper.docx")));
    EXPECT_FALSE(written.error().reason.isEmpty());
    EXPECT_EQ(
        QDir(temp.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{QStringLiteral("blocked")});
}

} // namespace
} // namespace lumivarka
