// The drag types the editor view registers on its column view: drags of
// files, pictures, text and the view's own blocks are taken as they enter,
// anything else is refused.

#include "ColumnEditorFixture.h"

#include <gtest/gtest.h>

#include <QDragEnterEvent>
#include <QImage>
#include <QMimeData>

namespace lumivarka {
namespace {

using namespace Qt::StringLiterals;

class ColumnDragTypesTest : public editortest::ColumnEditorFixture { };

TEST_F(ColumnDragTypesTest, OnlyRegisteredTypesAndTextEnter)
{
    open(u"Some text"_s);
    EXPECT_EQ(text()->registeredDraggedTypes(),
        (QStringList{
            u"text/uri-list"_s, u"image/png"_s, u"image/tiff"_s, PaperColumnTextView::blockElementDragType()}));

    struct Case {
        const char* name;
        std::function<void(QMimeData&)> fill;
        bool enters;
    };
    const Case cases[] = {
        {"plain text", [](QMimeData& data) { data.setText(u"words"_s); }, true},
        {"a file", [](QMimeData& data) { data.setUrls({QUrl::fromLocalFile(u"/tmp/cat.png"_s)}); }, true},
        {"image data", [](QMimeData& data) { data.setImageData(QImage(4, 4, QImage::Format_RGB32)); }, true},
        {"another program's private type",
            [](QMimeData& data) { data.setData(u"application/x-unknown-thing"_s, QByteArray("x")); }, false},
    };
    for (const Case& c : cases) {
        QMimeData data;
        c.fill(data);
        QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(text()->viewport(), &enter);
        EXPECT_EQ(enter.isAccepted(), c.enters) << c.name;
    }
}

} // namespace
} // namespace lumivarka
