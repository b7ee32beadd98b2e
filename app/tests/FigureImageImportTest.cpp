#include "app/FigureImageImport.h"

#include "editor/EditorController.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace lumivarka {
namespace {

QString writeFile(const QTemporaryDir& folder, const QString& name, const QByteArray& bytes)
{
    QFile file(folder.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return file.fileName();
}

TEST(FigureImageImport, ChosenFilesBecomeFreshMediaNames)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    struct Case {
        const char* name;
        QString file;
        QString extension;
    };
    const QList<Case> cases{
        {"upper-case extension", u"Photo.JPEG"_s, u"jpeg"_s},
        {"no extension", u"scan"_s, u"png"_s},
        {"pdf", u"plot.pdf"_s, u"pdf"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = writeFile(folder, c.file, "bytes of " + c.file.toUtf8());
        const auto image = readImageForInsertion(path, {});
        ASSERT_TRUE(image.has_value()) << image.error().toStdString();
        EXPECT_TRUE(QRegularExpression(u"^media/[0-9A-F]{8}\\."_s + c.extension + u'$').match(image->path).hasMatch())
            << image->path.toStdString();
        EXPECT_TRUE(image->alt.isEmpty());
        EXPECT_EQ(image->data, "bytes of " + c.file.toUtf8());
    }
}

TEST(FigureImageImport, UnreadableAndOversizedFilesAreExplained)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const auto missing = readImageForInsertion(folder.filePath(u"gone.png"_s), {});
    ASSERT_FALSE(missing.has_value());
    EXPECT_TRUE(missing.error().startsWith(u"Couldn't read gone.png — "_s)) << missing.error().toStdString();

    // A sparse file just over the limit the drops and pastes keep.
    QFile large(folder.filePath(u"huge.png"_s));
    ASSERT_TRUE(large.open(QIODevice::WriteOnly));
    ASSERT_TRUE(large.resize(64LL * 1024 * 1024 + 1));
    large.close();
    const auto oversized = readImageForInsertion(large.fileName(), {});
    ASSERT_FALSE(oversized.has_value());
    EXPECT_EQ(oversized.error(),
        u"Couldn't read huge.png — The file “huge.png” couldn’t be opened because it is too large."_s);

    QFile exact(folder.filePath(u"limit.png"_s));
    ASSERT_TRUE(exact.open(QIODevice::WriteOnly));
    ASSERT_TRUE(exact.resize(64LL * 1024 * 1024));
    exact.close();
    EXPECT_TRUE(readImageForInsertion(exact.fileName(), {}).has_value()) << "64 MiB itself is taken";
}

TEST(FigureImageImport, RequestOpensThePickerOnceAndFailuresShowTheAlert)
{
    QWidget window;
    window.resize(400, 300);
    window.show();
    EditorController controller;
    FigureImageImport import(&controller, nullptr, &window);

    controller.setWantsImagePicker(true);
    EXPECT_FALSE(controller.wantsImagePicker()) << "the request is consumed at once";
    auto* dialog = window.findChild<QFileDialog*>();
    ASSERT_NE(dialog, nullptr);
    dialog->reject();
    QTest::qWait(10);

    import.insertImage(u"/nonexistent/folder/figure.png"_s);
    ASSERT_TRUE(import.imageImportError().has_value());
    auto* alert = window.findChild<QMessageBox*>();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->windowTitle(), FigureImageImport::alertTitle);
    EXPECT_EQ(alert->text(), *import.imageImportError());
    alert->accept();
    QTest::qWait(10);
    EXPECT_FALSE(import.imageImportError().has_value());
}

} // namespace
} // namespace lumivarka
