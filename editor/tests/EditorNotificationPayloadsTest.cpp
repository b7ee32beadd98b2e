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

    const auto element = ElementNotice::decode({paperTableEdited, ElementNotice{attachment}.object(), {}});
    ASSERT_TRUE(element.has_value());
    EXPECT_EQ(element->attachment, attachment);
    EXPECT_FALSE(ElementNotice::decode({paperTableEdited, u"table"_s, {}}).has_value());

    const TableIndexRequest insert{attachment, 3};
    const auto readInsert = TableIndexRequest::decode({paperTableInsertRow, insert.object(), insert.userInfo()});
    ASSERT_TRUE(readInsert.has_value());
    EXPECT_EQ(readInsert->index, 3);
    EXPECT_FALSE(TableIndexRequest::decode({paperTableInsertRow, insert.object(), {{keys::index, u"3"_s}}}))
        << "an index must be an integer";

    const AbstractLanguageRequest add{attachment, u"de"_s};
    const auto readAdd = AbstractLanguageRequest::decode({paperAbstractAdd, add.object(), add.userInfo()});
    ASSERT_TRUE(readAdd.has_value());
    EXPECT_EQ(readAdd->language, u"de"_s);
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

TEST(EditorNotificationPayloads, PackageRequestsAndViewsRoundTrip)
{
    const QUuid id = QUuid::createUuid();
    const auto install = PackageRequest::decode({paperInstallPackages, {}, PackageRequest{id}.userInfo()});
    ASSERT_TRUE(install.has_value());
    EXPECT_EQ(install->documentID, id);
    EXPECT_FALSE(PackageRequest::decode({paperInstallPackages, {}, {}}).has_value());

    const PackageStatusNotice forPaper{PackageStatusRequest{id, u"python"_s, true}};
    const PackageStatusNotice status = PackageStatusNotice::decode({paperRequestPackageStatus, forPaper.object(), {}});
    ASSERT_TRUE(status.request.has_value());
    EXPECT_TRUE(status.request->force);
    EXPECT_TRUE(status.concerns(id));
    EXPECT_FALSE(status.concerns(QUuid::createUuid()));
    EXPECT_TRUE(PackageStatusNotice::decode({paperRequestPackageStatus, u"anything"_s, {}}).concerns(id))
        << "any other object asks every paper";

    QObject view;
    const auto editable = EditableChanged::decode({paperEditableChanged, EditableChanged{&view}.object(), {}});
    ASSERT_TRUE(editable.has_value());
    EXPECT_EQ(editable->textView, &view);
    EXPECT_FALSE(ElementExitRequest::decode({paperElementExitRequested, QVariant(), {}}).has_value());
}

} // namespace
} // namespace lumivarka
