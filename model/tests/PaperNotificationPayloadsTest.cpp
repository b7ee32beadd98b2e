/*
 * Checks how values carried by notifications are read: paper ids by a shared reader, and the save
 * signal by a round trip through its user info. Values of the wrong type fall back to a default
 * instead of being converted.
 */
#include "model/PaperNotificationPayloads.h"

#include "model/PaperNotifications.h"

#include <gtest/gtest.h>

using namespace lumivarka;
using namespace lumivarka::notifications;
using namespace Qt::StringLiterals;

namespace {

Notification notice(const QString& name, const QVariant& object, const QVariantMap& userInfo)
{
    return Notification{name, object, userInfo};
}

} // namespace

// A paper id as posters have written it, and what observers read from it.
TEST(PaperNotificationPayloads, APaperIdIsReadFromAUuidOrItsTextAndAnythingElseNamesNoPaper)
{
    const QUuid id = QUuid::createUuid();
    const struct {
        const char* name;
        QVariant value;
        std::optional<QUuid> expected;
    } rows[] = {
        {"QUuid", QVariant::fromValue(id), id},
        {"braced text", id.toString(), id},
        {"text without braces", id.toString(QUuid::WithoutBraces), id},
        {"missing", QVariant(), std::nullopt},
        {"not a UUID", u"paper-1"_s, std::nullopt},
        {"null UUID", QVariant::fromValue(QUuid()), std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(paperIDValue(row.value), row.expected);
    }
}

TEST(PaperNotificationPayloads, EachPayloadReadsBackWhatItWrote)
{
    // The two flags differ, so writing or reading them under swapped keys would show.
    const ExplicitSaveSignal save{true, false};
    const ExplicitSaveSignal readSave
        = ExplicitSaveSignal::decode(notice(paperExplicitSaveSignal, {}, save.userInfo()));
    EXPECT_TRUE(readSave.isSpeculative);
    EXPECT_FALSE(readSave.isClosing);
}

TEST(PaperNotificationPayloads, PayloadsWithTheWrongTypesAreRefused)
{
    // QVariant itself would turn both "true" and 1 into true, so decode() has to check the stored
    // type before taking the value.
    const ExplicitSaveSignal save = ExplicitSaveSignal::decode(
        notice(paperExplicitSaveSignal, {}, {{keys::isSpeculative, u"true"_s}, {keys::isClosing, 1}}));
    EXPECT_FALSE(save.isSpeculative) << "only a boolean counts";
    EXPECT_FALSE(save.isClosing);
}
