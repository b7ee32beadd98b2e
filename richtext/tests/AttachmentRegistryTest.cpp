#include "richtext/AttachmentRegistry.h"
#include "richtext/PictureAttachment.h"
#include "richtext/StyledText.h"
#include "richtext/TableTextAttachment.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTextCursor>
#include <QTextDocument>

using namespace lumivarka;
using namespace Qt::StringLiterals;

// Ids count up from 1 whatever room was made beforehand, and an id the
// registry never gave (none, 0, negative, past the last) names nothing.
TEST(AttachmentRegistryTest, IdsCountUpAndUnknownIdsNameNothing)
{
    QTextDocument document;
    AttachmentRegistry& registry = AttachmentRegistry::of(document);
    EXPECT_EQ(&AttachmentRegistry::of(document), &registry);
    EXPECT_EQ(AttachmentRegistry::find(&document), &registry);

    QList<std::shared_ptr<TextAttachment>> added;
    for (int i = 0; i < 5; ++i) {
        // Room for a few more before each: the table grows as it pleases.
        registry.reserve(i);
        added.append(std::make_shared<PictureAttachment>(AttachmentImage{}, QRectF()));
        EXPECT_EQ(registry.add(added.constLast()), i + 1);
    }
    EXPECT_EQ(registry.count(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(registry.attachment(i + 1), added[i]);
        EXPECT_EQ(registry.attachment(attachmentCharFormat(AttachmentKind::picture, i + 1)), added[i]);
    }
    for (const AttachmentID unknown : {0, -1, 6, 1000})
        EXPECT_EQ(registry.attachment(unknown), nullptr) << unknown;
    EXPECT_EQ(registry.attachment(QTextCharFormat()), nullptr);
}

// A table's entry goes once no character of the text names it, checked when
// the edit is over; a table taken out and put back within it keeps its
// entry, the places of the others follow the edits, and other kinds stay
// registered as always. Put back later (as undo puts it back), it is
// registered under a new id.
TEST(AttachmentRegistryTest, ATableIsGivenUpOnceNoCharacterNamesIt)
{
    auto first = std::make_shared<TableTextAttachment>();
    auto second = std::make_shared<TableTextAttachment>();
    auto picture = std::make_shared<PictureAttachment>(AttachmentImage{}, QRectF());
    StyledText text(u"a"_s, QTextCharFormat());
    text.appendAttachment(first, QTextCharFormat());
    text.append(u"b"_s, QTextCharFormat());
    text.appendAttachment(second, QTextCharFormat());
    text.append(u"c"_s, QTextCharFormat());
    text.appendAttachment(picture, QTextCharFormat());
    QTextDocument document;
    // A document reports its edits once it has a layout, as an editor's has.
    document.documentLayout();
    text.writeInto(document);
    text = StyledText();
    AttachmentRegistry& registry = AttachmentRegistry::of(document);
    ASSERT_EQ(document.toPlainText(), u"a\uFFFCb\uFFFCc\uFFFC"_s);
    ASSERT_EQ(registry.count(), 3);
    ASSERT_EQ(registry.attachment(1), first);

    const auto formatAt = [&document](int position) {
        QTextCursor cursor(&document);
        cursor.setPosition(position + 1);
        return cursor.charFormat();
    };
    const auto remove = [&document](int position) {
        QTextCursor cursor(&document);
        cursor.setPosition(position);
        cursor.setPosition(position + 1, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    };

    // Moved in one go: out, and in again two characters on.
    const QTextCharFormat firstFormat = formatAt(1);
    remove(1);
    QTextCursor(&document).insertText(u"xy"_s);
    QTextCursor cursor(&document);
    cursor.setPosition(4);
    cursor.insertText(QString(QChar::ObjectReplacementCharacter), firstFormat);
    QCoreApplication::processEvents();
    ASSERT_EQ(document.toPlainText(), u"xyab\uFFFC\uFFFCc\uFFFC"_s);
    EXPECT_EQ(registry.attachment(1), first);

    // Deleted: the tables go, the picture stays.
    remove(7);
    remove(5);
    remove(4);
    EXPECT_EQ(registry.attachment(1), first) << "not before the edit is over";
    QCoreApplication::processEvents();
    ASSERT_EQ(document.toPlainText(), u"xyabc"_s);
    EXPECT_EQ(registry.attachment(1), nullptr);
    EXPECT_EQ(registry.attachment(2), nullptr);
    EXPECT_EQ(registry.attachment(3), picture);
    EXPECT_EQ(first.use_count(), 1);
    EXPECT_EQ(second.use_count(), 1);

    AttachmentFormats formats(registry);
    cursor.setPosition(2);
    cursor.insertText(QString(QChar::ObjectReplacementCharacter), formats.formatFor(first, firstFormat));
    QCoreApplication::processEvents();
    EXPECT_EQ(attachmentID(formatAt(2)), 4);
    EXPECT_EQ(registry.attachment(4), first);

    document.clear();
    QCoreApplication::processEvents();
    EXPECT_EQ(registry.attachment(4), nullptr);
    EXPECT_EQ(first.use_count(), 1);
}
