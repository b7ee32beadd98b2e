/*
 * Tests how a picture file gets into a paper, from the bytes on disk to the saved Markdown. The
 * first tests call the reading function and the name filter directly, with files made in temporary
 * folders. Another joins the import to a bare editor controller and looks at the picker and the
 * alert it opens. The last goes through the real window, where menus and dialogs hold up the
 * test's own code, so its steps are queued with ModalSteps before the click that needs them.
 */
#include "app/FigureImageImport.h"

#include "WritingWindow.h"
#include "editor/EditorController.h"
#include "editor/ImageFileDialog.h"
#include "elements/FigureContainerView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QMenu>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <functional>

using namespace Qt::StringLiterals;

namespace lumivarka {
namespace {

// Returns the full path. The file is closed when `file` goes out of scope, so the bytes are on
// disk before the caller reads them.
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
    // The contents are plain words and not pictures, so these cases also show that reading doesn't
    // depend on decoding. The extension comes from the name alone, put in lower case, with png
    // when there is none: "Photo.JPEG" gives "jpeg" and "scan" gives "png".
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
        // The pattern is anchored at both ends, so nothing of the old name can remain: Photo.JPEG
        // may become media/1A2B3C4D.jpeg, but not media/Photo.jpeg.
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
    // Only the beginning is compared, because the reason after the dash can differ between
    // systems.
    EXPECT_TRUE(missing.error().startsWith(u"Couldn't read gone.png — "_s)) << missing.error().toStdString();

    // A sparse file just over the limit the drops and pastes keep.
    QFile large(folder.filePath(u"huge.png"_s));
    ASSERT_TRUE(large.open(QIODevice::WriteOnly));
    // 64 × 1024 × 1024 + 1 is 67,108,865 bytes, one over the limit. Resizing sets the length
    // without the test having to write that much.
    ASSERT_TRUE(large.resize(64LL * 1024 * 1024 + 1));
    large.close();
    const auto oversized = readImageForInsertion(large.fileName(), {});
    ASSERT_FALSE(oversized.has_value());
    EXPECT_EQ(oversized.error(),
        u"Couldn't read huge.png — The file “huge.png” couldn’t be opened because it is too large."_s);

    // One byte less, 67,108,864, has to be accepted: the limit itself still belongs to the allowed
    // sizes.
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

    // The picker opens within this call and doesn't hold it up, so the flag and the dialog can be
    // looked at straight away. The flag has to fall back to false, or a second request would be no
    // change.
    controller.setWantsImagePicker(true);
    EXPECT_FALSE(controller.wantsImagePicker()) << "the request is consumed at once";
    auto* dialog = window.findChild<QFileDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->labelText(QFileDialog::Accept), u"Insert"_s);
    EXPECT_EQ(dialog->nameFilters(), QStringList{figureImageNameFilter()});
    dialog->reject();
    // Gives the event loop a moment to finish closing the dialog before the next part looks for an
    // alert.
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

TEST(FigureImageImport, OneFilterShowsEveryKindOfPictureAFigureIsMadeOf)
{
    const QString filter = figureImageNameFilter();
    // The readers this build always has, and the PDF renderer.
    for (const QString& pattern : {u"*.png"_s, u"*.jpg"_s, u"*.jpeg"_s, u"*.gif"_s, u"*.bmp"_s, u"*.svg"_s, u"*.pdf"_s})
        EXPECT_TRUE(filter.contains(pattern)) << filter.toStdString() << " lacks " << pattern.toStdString();
    // Fixes the label and puts PNG first; the space after it means that more patterns follow.
    EXPECT_TRUE(filter.startsWith(u"Images (*.png "_s)) << filter.toStdString();
    // Decodable, but no figure: an icon, an X pixmap.
    EXPECT_FALSE(filter.contains(u"*.ico"_s));
    EXPECT_FALSE(filter.contains(u"*.xpm"_s));
}

// The writer's hands inside modal loops (menus and dialogs run with exec(),
// which holds the test's own code): each step waits until its window is up,
// acts once, and hands over to the next.
class ModalSteps {
public:
    ModalSteps()
    {
        m_poll.setInterval(10);
        // Looks at the front step every 10 ms. A step that returns false stays there and is tried
        // again; one that returns true is removed, and the next has to wait for a later tick. The
        // timer keeps firing inside a modal loop, which is what lets the steps run there.
        QObject::connect(&m_poll, &QTimer::timeout, [this] {
            if (!m_steps.empty() && m_steps.front()())
                m_steps.pop_front();
            if (m_steps.empty())
                m_poll.stop();
        });
    }
    void then(std::function<bool()> step)
    {
        // The timer stops when the queue runs empty, so each added step starts it again.
        m_steps.push_back(std::move(step));
        m_poll.start();
    }
    bool done() const { return m_steps.empty(); }

private:
    QTimer m_poll;
    std::deque<std::function<bool()>> m_steps;
};

// Copied out while the dialog is up, because the dialog may be gone by the time the test compares
// the values.
struct SeenDialog {
    QString acceptLabel;
    QStringList filters;
};

using FigureImageDialogWritingTest = apptest::WritingWindowTest;

TEST_F(FigureImageDialogWritingTest, AnEmptyFigureAsksToInsertAndAFullOneToReplace)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString picture = folder.filePath(u"Plot.png"_s);
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    ASSERT_TRUE(image.save(picture, "PNG"));

    ASSERT_NE(openPaper(u"Results."_s), nullptr);
    press(Qt::Key_P, Qt::ControlModifier | Qt::AltModifier);
    FigureContainerView* figure = nullptr;
    // The figure has to exist, be visible and have a laid-out placeholder, since the click below
    // aims at the middle of that rectangle.
    ASSERT_TRUE(apptest::spinUntil([&] {
        figure = textView()->findChild<FigureContainerView*>();
        return figure != nullptr && figure->isVisible() && !figure->placeholderRect().isEmpty();
    }));
    ASSERT_TRUE(figure->imageRect().isEmpty()) << "a new figure has no picture";

    // A click on "Add an image…"; the dialog chooses the picture.
    std::vector<SeenDialog> seen;
    // Builds a step for ModalSteps. The path is captured by value because the step runs long after
    // this call has returned, while `seen` is shared by reference and so has to outlive the steps.
    // An empty path means cancel.
    const auto answerDialog = [&seen](const QString& choose) {
        return [&seen, choose] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr || !dialog->isVisible())
                return false;
            seen.push_back({dialog->labelText(QFileDialog::Accept), dialog->nameFilters()});
            if (choose.isEmpty()) {
                dialog->reject();
            } else {
                dialog->selectFile(choose);
                // accept() is protected in QFileDialog but public in QDialog. The call is virtual,
                // so the file dialog's own version still runs.
                static_cast<QDialog*>(dialog)->accept();
            }
            return true;
        };
    };
    ModalSteps steps;
    // Queued before the click, because the click may not return until the dialog has been closed.
    steps.then(answerDialog(picture));
    QTest::mouseClick(figure, Qt::LeftButton, {}, figure->placeholderRect().center());
    ASSERT_TRUE(apptest::spinUntil([&] { return steps.done(); })) << "no dialog opened";
    ASSERT_TRUE(apptest::spinUntil([&] {
        // Looked up afresh each time, as the view may have been replaced when the picture arrived.
        figure = textView()->findChild<FigureContainerView*>();
        return figure != nullptr && !figure->imageRect().isEmpty();
    })) << "the chosen picture never reached the figure";

    // Its menu's "Replace Image…"; the dialog is cancelled.
    steps.then([] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr)
            return false;
        for (QAction* action : menu->actions()) {
            if (action->text() == u"Replace Image…"_s) {
                // Clicked from a fresh turn of the loop: the dialog it opens
                // runs a loop of its own, in which these steps go on.
                QTimer::singleShot(0, menu, [menu, action] {
                    // The menu is the timer's context object, so the click is dropped if the menu
                    // is destroyed first.
                    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
                });
                return true;
            }
        }
        return false;
    });
    // Both steps, the menu's and the dialog's, are in the queue before the chevron is clicked,
    // since the menu's loop would keep later lines from running.
    steps.then(answerDialog(QString()));
    QTest::mouseClick(figure->chevron(), Qt::LeftButton);
    ASSERT_TRUE(apptest::spinUntil([&] { return steps.done(); })) << "the menu or the dialog never opened";

    // One entry for each dialog, in the order they opened: the empty figure's first, then the
    // filled one's.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].acceptLabel, u"Insert"_s);
    EXPECT_EQ(seen[1].acceptLabel, u"Replace"_s);
    for (const SeenDialog& dialog : seen)
        EXPECT_EQ(dialog.filters, QStringList{figureImageNameFilter()});

    const QString saved = expectScreenMatchesFile();
    // The picture chosen first is still there after the cancelled replacement, with empty
    // alternative text and a fresh name in place of "Plot".
    EXPECT_TRUE(QRegularExpression(u"^Results\\.\n\n!\\[\\]\\(media/[0-9A-F]{8}\\.png\\)"_s).match(saved).hasMatch())
        << saved.toStdString();
}

} // namespace
} // namespace lumivarka
