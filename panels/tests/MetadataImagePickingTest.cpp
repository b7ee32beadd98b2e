// Logo fields: an image picked in the open panel goes to the host's store and
// the field keeps the text the store gives back; failures show under the
// button; a read-only row changes nothing.

#include "panels/MetadataFieldRow.h"
#include "panels/MetadataImageStore.h"
#include "testing/FilePanels.h"
#include "testing/ImageTesting.h"
#include "testing/Waiting.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;
using namespace lumivarka;
using lumivarka::testing::answerNextFilePanel;
using lumivarka::testing::pngBytes;
using lumivarka::testing::spinUntil;

namespace {

// Keeps the images in a map that the tests can read and fill, so they can check which bytes the
// row handed over and under which extension.
class FakeImageStore final : public MetadataImageStore {
public:
    QString storeImage(const QByteArray& bytes, const QString& extension) override
    {
        // The number is the count before the insert, so the first image becomes stored0; the
        // extension is used as given, which shows whether the row changed its case.
        const QString name = u"media/stored"_s + QString::number(stored.size()) + u'.' + extension;
        stored.insert(name, bytes);
        return name;
    }
    // An unknown name yields no value at all, which differs from a stored image with no bytes.
    std::optional<QByteArray> imageBytes(const QString& value) const override
    {
        const auto found = stored.constFind(value);
        return found != stored.cend() ? std::optional(*found) : std::nullopt;
    }

    QHash<QString, QByteArray> stored;
};

// Uses EXPECT because ASSERT returns without a value and so cannot stand in a function that has a
// result. The file is closed on return, so the bytes are on disk before the row reads them.
QString writeFile(const QTemporaryDir& folder, const QString& name, const QByteArray& bytes)
{
    QFile file(folder.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return file.fileName();
}

// Null when the row's editor is not a button, which would mean that the row is not treated as an
// image field.
QAbstractButton* imageButton(const MetadataFieldRow& row)
{
    return qobject_cast<QAbstractButton*>(row.valueEditor());
}

TEST(MetadataImagePickingTest, PickedImagesGoToTheStoreAndFailuresShowUntilAPickSucceeds)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QByteArray png = pngBytes(QSize(40, 10), Qt::darkBlue);
    const QString picture = writeFile(folder, u"Mark.PNG"_s, png);
    // The extension promises an image but the bytes are text, so the row has to judge by the
    // content.
    const QString notAnImage = writeFile(folder, u"notes.png"_s, "just text");

    FakeImageStore store;
    MetadataFieldRow row({.label = u"Logo"_s}, MetadataScope::document, 78, DocumentLanguage::english, &store);
    row.show();
    QSignalSpy edits(&row, &MetadataFieldRow::fieldEdited);
    ASSERT_NE(imageButton(row), nullptr);
    EXPECT_EQ(imageButton(row)->text(), u"Choose image…"_s);
    EXPECT_EQ(imageButton(row)->toolTip(), u"Choose an image"_s);

    struct Step {
        const char* name;
        QString choose; // empty: cancel
        QString value;
        QString error;
        bool preview;
    };
    // All steps act on the same row and store, and each starts from what the one before left; for
    // example, the cancelled panel can only keep a failure that the first step caused.
    const QList<Step> steps{
        {"a file that is no image", notAnImage, QString(), u"notes.png isn't an image Lumivarka can draw."_s, false},
        {"a cancelled panel keeps the failure", QString(), QString(), u"notes.png isn't an image Lumivarka can draw."_s,
            false},
        {"an image, extension as written", picture, u"media/stored0.PNG"_s, QString(), true},
        {"a failure after a pick keeps the value", notAnImage, u"media/stored0.PNG"_s,
            u"notes.png isn't an image Lumivarka can draw."_s, true},
    };
    int answered = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const int before = answered;
        // The watcher has to be in place before the click, because an open panel may hold up the
        // click until it is answered. It counts on across the steps, hence the comparison with the
        // count before.
        const std::unique_ptr<QTimer> watch = answerNextFilePanel(step.choose, &answered);
        QTest::mouseClick(imageButton(row), Qt::LeftButton);
        ASSERT_TRUE(spinUntil([&] { return answered == before + 1; }));
        EXPECT_EQ(row.field().value, step.value);
        EXPECT_EQ(row.imageError(), step.error);
        EXPECT_EQ(row.showsImagePreview(), step.preview);
        const auto* shownError = row.findChild<QLabel*>(u"imageError"_s);
        // Both directions are checked: a label with this text exists exactly when the step expects
        // an error.
        EXPECT_EQ(shownError != nullptr && shownError->text() == step.error, !step.error.isEmpty());
    }
    // Four panels were answered, but neither the text file nor the cancelled panel may leave
    // anything in the store.
    EXPECT_EQ(store.stored.size(), 1);
    EXPECT_EQ(store.stored.value(u"media/stored0.PNG"_s), png);
    ASSERT_EQ(edits.count(), 1) << "only the successful pick writes";
    EXPECT_EQ(edits.first().first().value<MetadataField>().value, u"media/stored0.PNG"_s);
}

TEST(MetadataImagePickingTest, WithoutAStoreOrEditingNoPanelOpens)
{
    FakeImageStore store;
    store.stored.insert(u"media/a.png"_s, pngBytes(QSize(40, 10), Qt::darkBlue));
    // This row is given no store, so it can be edited but has nowhere to put a picked image.
    MetadataFieldRow noStore({.label = u"Logo"_s, .value = u"media/a.png"_s}, MetadataScope::author, 78, std::nullopt);
    MetadataFieldRow readOnly(
        {.label = u"Logo"_s, .value = u"media/a.png"_s}, MetadataScope::document, 78, std::nullopt, &store);
    // This row has a store and can show its image, so here it is only the read-only state that
    // must stop the picking.
    readOnly.setReadOnly(true);
    EXPECT_EQ(imageButton(noStore)->text(), u"Choose image…"_s) << "nothing to look the value up in";
    EXPECT_TRUE(readOnly.showsImagePreview());
    EXPECT_EQ(readOnly.removeButton(), nullptr);
    for (MetadataFieldRow* row : {&noStore, &readOnly}) {
        row->show();
        // A panel that opened would block here; it is cancelled and counted.
        int answered = 0;
        const std::unique_ptr<QTimer> watch = answerNextFilePanel(QString(), &answered);
        // Both ways in are tried, the direct call and the click, since a check made in only one of
        // them would let the other through.
        row->pickImage();
        QTest::mouseClick(imageButton(*row), Qt::LeftButton);
        // Leaves time for a panel that opens with a delay; without the wait the count could be
        // zero merely because it was read too early.
        QTest::qWait(50);
        EXPECT_EQ(answered, 0);
        EXPECT_EQ(row->field().value, u"media/a.png"_s);
    }
}

// Tries to change a read-only row by clicking its value, typing into every visible text field and
// pressing every visible button, for fields with different kinds of values.
TEST(MetadataImagePickingTest, ReadOnlyRowsOfEveryKindRefuseEdits)
{
    const struct {
        const char* label;
        const char* value;
    } cases[] = {{"Pet", "Cat"}, {"Keywords", "a, b"}, {"Date", "2026-06-01"}, {"Funding", "Grant"}, {"DOI", "10.1/x"}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.label);
        MetadataFieldRow row({.label = QString::fromUtf8(test.label), .value = QString::fromUtf8(test.value)},
            MetadataScope::document, 78, DocumentLanguage::english);
        row.setReadOnly(true);
        row.show();
        QSignalSpy edits(&row, &MetadataFieldRow::fieldEdited);
        EXPECT_EQ(row.removeButton(), nullptr);
        // On an editable row a click could start editing, so it comes before the search for text
        // fields and would bring one to light.
        QTest::mouseClick(row.valueEditor(), Qt::LeftButton);
        QTest::qWait(20);
        // Only the Keywords row shows its value as chips, and the click must not swap them for a
        // text field.
        EXPECT_EQ(row.showsChips(), QString::fromUtf8(test.label) == u"Keywords"_s) << "a click keeps the chips";
        for (QWidget* editor : row.findChildren<QWidget*>()) {
            // inherits() matches derived classes too, so a text field of the row's own making is
            // also typed into.
            if (editor->isVisible() && (editor->inherits("QLineEdit") || editor->inherits("QPlainTextEdit")))
                QTest::keyClicks(editor, u"x"_s);
        }
        for (QAbstractButton* button : row.findChildren<QAbstractButton*>()) {
            if (button->isVisible())
                button->click();
        }
        // Waits for edits that are reported late before counting them.
        QTest::qWait(20);
        EXPECT_EQ(edits.count(), 0);
        EXPECT_EQ(row.field().value, QString::fromUtf8(test.value));
    }
}

} // namespace
