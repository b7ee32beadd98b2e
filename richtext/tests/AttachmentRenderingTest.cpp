/*
 * Checks that attachments get consistent sizes and pictures, whether the handler is asked directly
 * or the document is painted. All tests but the placeholder one read Markdown into a document,
 * find attachments by the character formats of its text fragments, and give document and format to
 * an AttachmentObjectHandler. Several tests keep one handler through many requests and change
 * documents, attachments or the selection in between, so an answer left over from an earlier
 * request would show up as a wrong size or picture. Drawing is judged by painting on a white image
 * and reading its pixels.
 */
#include "richtext/AttachmentRendering.h"
#include "RichTextTesting.h"
#include "manuscript/FigurePlaceholder.h"
#include "richtext/AttachmentRegistry.h"
#include "richtext/CodeBlockTextAttachment.h"
#include "richtext/StaticFigure.h"
#include "richtext/TableTextAttachment.h"
#include "richtext/TextStorage.h"

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;
using namespace lumivarka;

namespace {

// Holds eight elements: four inline (citation, cross-reference, formula, inline code) and four
// blocks (figure, code cell, captioned table, display formula). The first test expects at least
// that many attachment fragments, so taking an element out here means lowering its bound too.
const QString everyElement = uR"(<!-- lumivarka-abstract: en -->
## Abstract

A short abstract.

# Body

Text with [@k], [#fig1], $x^2$ and `{python} v`.

<!-- lumivarka-id: fig1 -->
![A figure](media/missing.png)

```python
print("hello")
```

<!-- lumivarka-caption: Numbers -->
| a | b |
|---|---|
| 1 | 2 |

```math
% caption: Energy
E = mc^2
```
)"_s;

} // namespace

// Covers both ways to an attachment: its size is asked of a handler directly, then the whole
// document is laid out and painted through the installed handlers. The theme flag is added to the
// messages to tell which of the two rounds failed.
TEST(AttachmentRenderingTest, EveryAttachmentHasASizeAndDraws)
{
    for (const PaperTheme& theme : {PaperTheme::standard(), richtexttest::printTheme()}) {
        const auto reading = richtexttest::read(everyElement, theme);
        QTextDocument& document = *reading.document;
        // Qt's layout sizes and draws object characters through the handlers registered with it,
        // so they are installed before the width is set. The local handler below is a separate
        // one, used for the direct questions only.
        installAttachmentHandlers(document, theme);
        document.setTextWidth(600);
        AttachmentObjectHandler handler;
        int position = 0;
        int objects = 0;
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment fragment = it.fragment();
                if (!isAttachmentFormat(fragment.charFormat()))
                    continue;
                ++objects;
                position = fragment.position();
                // The size is asked with the fragment's own position and format, the same pair
                // that layout would pass for this character.
                const QSizeF size = handler.intrinsicSize(&document, position, fragment.charFormat());
                EXPECT_GT(size.width(), 0) << "object at " << position << " in " << theme.rendersInteractiveChrome;
                EXPECT_GT(size.height(), 0) << "object at " << position << " in " << theme.rendersInteractiveChrome;
                // Print pictures are as wide as the theme's figure width says;
                // on screen elements fit the column.
                if (theme.rendersInteractiveChrome) {
                    EXPECT_LE(size.width(), 600) << "object at " << position;
                }
            }
        }
        // A lower bound rather than an exact count, so a theme may add attachments of its own but
        // may not lose one of the eight.
        EXPECT_GE(objects, 8) << theme.rendersInteractiveChrome;
        const QSizeF page = document.documentLayout()->documentSize();
        EXPECT_GT(page.height(), 300);

        // The canvas takes the laid-out size of the document, so elements near the end are painted
        // too and not cut off.
        QImage canvas(page.toSize(), QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::white);
        QPainter painter(&canvas);
        document.drawContents(&painter);
        painter.end();
        int inked = 0;
        // Every second pixel in both directions is read, a quarter of the canvas, so 1000 inked
        // samples stand for roughly 4000 inked pixels.
        for (int y = 0; y < canvas.height(); y += 2) {
            for (int x = 0; x < canvas.width(); x += 2)
                inked += canvas.pixel(x, y) != qRgb(255, 255, 255) ? 1 : 0;
        }
        EXPECT_GT(inked, 1000) << theme.rendersInteractiveChrome;
    }
}

namespace {

// The first attachment character's format in `document`.
QTextCharFormat firstAttachmentFormat(const QTextDocument& document)
{
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (isAttachmentFormat(it.fragment().charFormat()))
                return it.fragment().charFormat();
        }
    }
    // With no attachment in the document the result is a default format, which names no
    // attachment; callers pass texts that hold one.
    return {};
}

} // namespace

// Attachment ids count from 1 in every document: one handler asked about
// chips of several documents, one after another and after a document is
// gone, sizes each from its own document.
TEST(AttachmentRenderingTest, OneHandlerSizesEachDocumentsChipsFromThatDocument)
{
    const QStringList texts
        = {u"See [@a]."_s, u"See [@averyveryverylongcitationkey]."_s, u"See $x^{2}+y^{2}=z^{2}$."_s};
    // The reference sizes come from a new handler for each text, so nothing remembered from
    // another document can have a part in them.
    QList<QSizeF> expected;
    for (const QString& text : texts) {
        const auto reading = richtexttest::read(text);
        expected.append(AttachmentObjectHandler()
                            .boundsFor(reading.document.get(), firstAttachmentFormat(*reading.document))
                            .size());
    }
    // If these sizes were equal, an answer taken from the wrong document would go unnoticed below.
    ASSERT_NE(expected[0], expected[1]);
    ASSERT_NE(expected[0], expected[2]);

    AttachmentObjectHandler handler;
    // The documents are kept alive together, so the handler meets several at once whose first
    // attachments share the same id.
    std::vector<richtexttest::Reading> readings;
    for (const QString& text : texts)
        readings.push_back(richtexttest::read(text));
    // The second pass comes back to each document after the others have been asked about, which a
    // handler remembering only the latest document must also survive.
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t i = 0; i < readings.size(); ++i) {
            QTextDocument* document = readings[i].document.get();
            const QTextCharFormat format = firstAttachmentFormat(*document);
            EXPECT_EQ(handler.boundsFor(document, format).size(), expected[qsizetype(i)])
                << "pass " << pass << ", text " << i;
            // Position 0 holds the "S" of "See", not the chip: the width has to follow from
            // document and format alone.
            EXPECT_EQ(handler.intrinsicSize(document, 0, format).width(), expected[qsizetype(i)].width());
        }
    }
    // A document made after the one asked about last is gone (perhaps where
    // it was) is asked about anew.
    for (size_t i = 0; i < size_t(texts.size()); ++i) {
        // The old document is destroyed before the next is read, so the new one may get the same
        // address. Address and attachment id can then both match the earlier request while the
        // text differs, for instance the formula of the last pass followed by "[@a]".
        readings.back().document.reset();
        readings.back() = richtexttest::read(texts[qsizetype(i)]);
        QTextDocument* document = readings.back().document.get();
        EXPECT_EQ(handler.boundsFor(document, firstAttachmentFormat(*document)).size(), expected[qsizetype(i)])
            << "text " << i;
    }
}

// Layout asks for the size of every element of a long paper, drawing for
// the pictures on screen: a picture asked for after many were sized still
// draws, at the size layout was given, and a changed element is measured
// again.
TEST(AttachmentRenderingTest, ElementsSizedBeforeTheirPictureIsAskedForDrawAtThatSize)
{
    QString markdown;
    // Each cell has its own source, from "x = 0" to "x = 149", so the cells are 150 distinct
    // elements and not repeats of one.
    for (int cell = 0; cell < 150; ++cell)
        markdown += u"```python\nx = %1\n```\n\n"_s.arg(cell);
    const auto reading = richtexttest::read(markdown, PaperTheme::standard());
    QTextDocument& document = *reading.document;
    document.setTextWidth(600);
    AttachmentObjectHandler handler;
    QList<QTextCharFormat> elements;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (isAttachmentFormat(it.fragment().charFormat()))
                elements.append(it.fragment().charFormat());
        }
    }
    ASSERT_EQ(elements.size(), 150);
    // All sizes are collected before the first picture is asked for; mixing the two steps would
    // lose the case under test, a picture wanted long after its size was measured.
    QList<QSizeF> sized;
    for (const QTextCharFormat& format : std::as_const(elements))
        sized.append(handler.boundsFor(&document, format).size());
    // The first pass asks for each picture for the first time, the second asks again after all the
    // others, and asking for a picture must not alter the size reported.
    for (int pass = 0; pass < 2; ++pass) {
        for (qsizetype i = 0; i < elements.size(); ++i) {
            SCOPED_TRACE(::testing::Message() << "pass " << pass << ", element " << i);
            const AttachmentImage picture = handler.pictureFor(&document, elements[i]);
            ASSERT_FALSE(picture.isNull());
            EXPECT_EQ(picture.size, sized[i]);
            EXPECT_EQ(handler.boundsFor(&document, elements[i]).size(), sized[i]);
        }
    }
    const AttachmentImage first = handler.pictureFor(&document, elements.first());
    QImage canvas(first.size.toSize(), QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    first.draw(painter);
    painter.end();
    // Only the middle pixel is read, so the picture has to paint there; a picture with the right
    // size that draws nothing would fail here.
    EXPECT_NE(canvas.pixel(canvas.width() / 2, canvas.height() / 2), qRgb(255, 255, 255));

    // The raw pointer stays valid because the registry goes on holding the attachment; the cast
    // yields null if the element is of another kind, which the next check catches.
    auto* cell = dynamic_cast<CodeBlockTextAttachment*>(
        AttachmentRegistry::find(&document)->attachment(elements.first()).get());
    ASSERT_NE(cell, nullptr);
    // The field is set directly and the handler is not told. It has to notice by itself that one
    // line of source became five, and both size and picture must follow.
    cell->source = u"a = 1\nb = 2\nc = 3\nd = 4\ne = 5"_s;
    EXPECT_GT(handler.boundsFor(&document, elements.first()).height(), sized.first().height());
    EXPECT_EQ(
        handler.pictureFor(&document, elements.first()).size, handler.boundsFor(&document, elements.first()).size());
}

// A figure without its image is sized without drawing its placeholder; drawn
// (more than once, and from a copy of the picture) it shows what the
// placeholder drawn at once shows.
TEST(AttachmentRenderingTest, FigurePlaceholderSizedBeforeDrawnDrawsThePlaceholder)
{
    struct Case {
        const char* name;
        double width;
        QString path;
    };
    // The widths include a fractional one, one too narrow for a label and zero. The expected size
    // comes from an integer rectangle, so even for 467.5 the size given before drawing has to be
    // in whole units.
    const QList<Case> cases{
        {"column width, named file", 467.5, u"media/plot.png"_s},
        {"no file", 300, QString()},
        {"a few points", 3, u"a.png"_s},
        {"no width", 0, u"a.png"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PaperTheme theme = PaperTheme::standard();
        theme.figureMaxWidth = c.width;
        // The placeholder takes the bare file name, "plot.png" for "media/plot.png", while
        // figurePicture below is given the whole path. An empty path means no name at all, not an
        // empty one.
        const std::optional<QString> fileName
            = c.path.isEmpty() ? std::nullopt : std::optional<QString>(c.path.section(u'/', -1));
        const QPicture eager = figurePlaceholderImage(fileName, theme.labels, theme.bodyFont(), c.width);
        const AttachmentImage lazy = figurePicture(std::nullopt, c.path, theme);
        EXPECT_EQ(lazy.size, QSizeF(eager.boundingRect().size()));
        // A null picture has nothing to draw, so for such a case the comparison of sizes is the
        // whole test.
        if (lazy.isNull())
            continue;
        // Both pictures are painted on canvases of the same size and format, so the images can be
        // compared pixel by pixel.
        const auto drawn = [&](const std::function<void(QPainter&)>& draw) {
            QImage canvas(lazy.size.toSize(), QImage::Format_ARGB32_Premultiplied);
            canvas.fill(Qt::white);
            QPainter painter(&canvas);
            draw(painter);
            painter.end();
            return canvas;
        };
        const QImage expected = drawn([&](QPainter& painter) { painter.drawPicture(0, 0, eager); });
        // A copy first: the picture it draws is kept for the original too.
        EXPECT_EQ(drawn(AttachmentImage(lazy).draw), expected);
        EXPECT_EQ(drawn(lazy.draw), expected);
    }
}

// Equal chips share one attachment; each draws the look of its own place:
// selected where the registry's selected range holds it, plain elsewhere,
// and the range follows edits before it.
TEST(AttachmentRenderingTest, EqualChipsDrawTheLookOfTheirPlace)
{
    const auto reading = richtexttest::read(u"[@k] and [@k]"_s);
    QTextDocument& document = *reading.document;
    const QString text = document.toPlainText();
    // Each chip is one object replacement character in the plain text, so with " and " between
    // them the second stands six places after the first.
    const int first = int(text.indexOf(QChar::ObjectReplacementCharacter));
    const int second = int(text.lastIndexOf(QChar::ObjectReplacementCharacter));
    ASSERT_LT(first, second);
    AttachmentRegistry& registry = *AttachmentRegistry::find(&document);
    const QTextCharFormat format = attributesAt(document, first).character;
    // Equal formats lead to the same attachment, which leaves the position as the only thing that
    // tells the two chips apart when drawing.
    ASSERT_EQ(attributesAt(document, second).character, format);
    const auto chip = registry.attachmentAs<InlineChipAttachment>(format);
    ASSERT_NE(chip, nullptr);

    const QSize size = chip->bounds.size().toSize();
    const auto picture = [&](const std::function<void(QPainter&)>& draw) {
        QImage canvas(size, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::white);
        QPainter painter(&canvas);
        draw(painter);
        return canvas;
    };
    AttachmentObjectHandler handler;
    // The target rectangle stays at the origin whatever the position, so two results differ only
    // by the look chosen for that place.
    const auto drawnAt = [&](int position) {
        return picture([&](QPainter& painter) {
            handler.drawObject(&painter, QRectF(QPointF(0, 0), chip->bounds.size()), &document, position, format);
        });
    };
    const QImage selected = picture([&](QPainter& painter) { chip->draw(painter, true); });
    const QImage plain = picture([&](QPainter& painter) { chip->draw(painter, false); });
    // The comparisons below would prove nothing if both looks were the same image.
    ASSERT_NE(selected, plain);

    EXPECT_EQ(drawnAt(first), plain) << "nothing selected";
    // The range spans one character, the second chip.
    registry.setSelectedChips(second, second + 1);
    EXPECT_EQ(drawnAt(first), plain);
    EXPECT_EQ(drawnAt(second), selected);
    EXPECT_FALSE(chip->isSelected) << "the attachment's own look stays";

    // A new cursor starts at position 0, so the two characters go in before both chips and move
    // each by two. The range is not set again: the registry has to shift it.
    QTextCursor(&document).insertText(u"A "_s);
    EXPECT_EQ(drawnAt(second + 2), selected) << "the range moves with the text";
    EXPECT_EQ(drawnAt(first + 2), plain);
    // An empty range selects nothing, so the chip that was selected goes back to the plain look.
    registry.setSelectedChips(0, 0);
    EXPECT_EQ(drawnAt(second + 2), plain);
}

// A table's picture is kept while its cells stay as they are; a cell edited
// or a row added in place (as the table's view edits it) gives it another.
TEST(AttachmentRenderingTest, TablePictureFollowsItsCellsEditedInPlace)
{
    const auto reading = richtexttest::read(u"| a | b |\n|---|---|\n| 1 | 2 |\n"_s, PaperTheme::standard());
    QTextDocument& document = *reading.document;
    document.setTextWidth(600);
    std::optional<QTextCharFormat> format;
    // The outer loop stops at the first block that gave a format; the document holds a single
    // table, so there is no other attachment to confuse it with.
    for (QTextBlock block = document.begin(); block.isValid() && !format; block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (isAttachmentFormat(it.fragment().charFormat()))
                format = it.fragment().charFormat();
        }
    }
    ASSERT_TRUE(format.has_value());
    auto* table = dynamic_cast<TableTextAttachment*>(AttachmentRegistry::find(&document)->attachment(*format).get());
    ASSERT_NE(table, nullptr);
    AttachmentObjectHandler handler;
    const QSizeF before = handler.boundsFor(&document, *format).size();
    EXPECT_EQ(handler.pictureFor(&document, *format).size, before);

    // Row 0 is the header, so this replaces the "2" of the only body row. The cell is written
    // behind the handler's back, and the next request must measure the table anew.
    table->table.rows[1][1] = u"a much longer cell than any before it"_s;
    const QSizeF wider = handler.boundsFor(&document, *format).size();
    EXPECT_GT(wider.width(), before.width());
    EXPECT_EQ(handler.pictureFor(&document, *format).size, wider);

    // Here the existing cells stay as they are and only the number of rows changes, which must be
    // noticed as well.
    table->table.rows.append({u"3"_s, u"4"_s});
    const QSizeF taller = handler.boundsFor(&document, *format).size();
    EXPECT_GT(taller.height(), wider.height());
    EXPECT_EQ(handler.pictureFor(&document, *format).size, taller);

    // Rows put back as they were, in other storage, are measured again.
    table->table.rows = QList<QStringList>{{u"a"_s, u"b"_s}, {u"1"_s, u"2"_s}};
    // The cells equal the first ones again, so the size must return to the first measurement and
    // not stay at that of the taller table.
    EXPECT_EQ(handler.boundsFor(&document, *format).size(), before);
    EXPECT_EQ(handler.pictureFor(&document, *format).size, before);
}
