#include "richtext/AttachmentRegistry.h"
#include "richtext/PictureAttachment.h"

#include <gtest/gtest.h>

#include <QTextDocument>

using namespace lumivarka;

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
