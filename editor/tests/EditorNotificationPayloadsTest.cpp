#include "editor/EditorNotificationPayloads.h"

#include "model/PaperNotifications.h"
#include "richtext/TextAttachment.h"

#include <gtest/gtest.h>

#include <QObject>

namespace lumivarka {
namespace {

using namespace notifications;
using namespace Qt::StringLiterals;

class PlainAttachment final : public TextAttachment {
public:
    AttachmentKind kind() const override { return AttachmentKind::table; }
};

TEST(EditorNotificationPayloads, ElementPayloadsCarryTheirAttachmentAndRefuseOtherObjects)
{
    const auto attachment = std::make_shared<PlainAttachment>();
    const QString name = u"elementNotice"_s;

    const auto element = ElementNotice::decode({name, ElementNotice{attachment}.object(), {}});
    ASSERT_TRUE(element.has_value());
    EXPECT_EQ(element->attachment, attachment);
    EXPECT_FALSE(ElementNotice::decode({name, u"table"_s, {}}).has_value());
}

TEST(EditorNotificationPayloads, RuntimeChangesNameALanguageOrTheWholeRuntimeAndOptionallyAPaper)
{
    const QUuid id = QUuid::createUuid();
    const struct {
        const char* name;
        QVariant object;
        QVariantMap userInfo;
        std::optional<ComputeLanguage> language;
        bool concernsOtherPaper;
    } rows[] = {
        {"one language, every paper", u"r"_s, {}, ComputeLanguage::r, true},
        {"unknown language: whole runtime", u"julia"_s, {}, std::nullopt, true},
        {"no object: whole runtime", QVariant(), {}, std::nullopt, true},
        {"this paper only", u"python"_s, {{keys::documentID, QVariant::fromValue(id)}}, ComputeLanguage::python, false},
        {"paper that is no UUID: every paper", QVariant(), {{keys::documentID, u"x"_s}}, std::nullopt, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto change
            = RuntimeConfigurationChanged::decode({paperComputeRuntimeConfigurationChanged, row.object, row.userInfo});
        EXPECT_EQ(change.language, row.language);
        EXPECT_TRUE(change.concerns(id));
        EXPECT_EQ(change.concerns(QUuid::createUuid()), row.concernsOtherPaper);
        const auto again = RuntimeConfigurationChanged::decode(
            {paperComputeRuntimeConfigurationChanged, change.object(), change.userInfo()});
        EXPECT_EQ(again.language, change.language);
        EXPECT_EQ(again.documentID, change.documentID);
    }
}

} // namespace
} // namespace lumivarka
