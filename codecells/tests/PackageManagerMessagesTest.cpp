#include "codecells/PackageManagerMessages.h"

#include "model/PaperNotifications.h"

#include <gtest/gtest.h>

using namespace lumivarka;
using namespace lumivarka::notifications;
using namespace Qt::StringLiterals;

namespace {

TEST(PackageManagerMessagesTest, RecordsSurviveTheirTripThroughANotification)
{
    const QUuid paper = QUuid::createUuid();
    const PackageStatusNotice request{PackageStatusRequest{paper, u"r"_s, true}};
    const auto readRequest = PackageStatusNotice::decode({paperRequestPackageStatus, request.object(), {}}).request;
    ASSERT_TRUE(readRequest.has_value());
    EXPECT_EQ(readRequest->documentID, paper);
    EXPECT_EQ(readRequest->languageRaw, u"r"_s);
    EXPECT_TRUE(readRequest->force);

    const PackageStatusPayload payload{
        std::nullopt, u"python"_s, PackageInstallPhase::failed(u"Add a package first."_s), {}, std::nullopt};
    const auto readPayload = PackageStatusPayload::decode({paperPackageStatus, payload.object(), {}});
    ASSERT_TRUE(readPayload.has_value());
    EXPECT_EQ(readPayload->phase, PackageInstallPhase::failed(u"Add a package first."_s));
    EXPECT_TRUE(readPayload->concerns(QUuid::createUuid()));
    EXPECT_TRUE(readPayload->isInstallResult());

    PythonProject project;
    project.root = u"/work/alpha"_s;
    project.name = u"alpha"_s;
    const InstallDeclaredRequirementsRequest install{project, paper};
    const auto readInstall = InstallDeclaredRequirementsRequest::decode(
        {paperInstallDeclaredRequirements, install.object(), install.userInfo()});
    ASSERT_TRUE(readInstall.has_value());
    EXPECT_EQ(readInstall->project, project);
    EXPECT_EQ(readInstall->documentID, paper);
}

TEST(PackageManagerMessagesTest, NotificationsWithoutTheExpectedObjectOrPaperAreNotRead)
{
    const QUuid paper = QUuid::createUuid();
    const QVariantMap mine{{keys::documentID, QVariant::fromValue(paper)}};
    const QVariantMap asText{{keys::documentID, paper.toString()}};
    const QVariantMap garbled{{keys::documentID, u"not a uuid"_s}};

    EXPECT_FALSE(PackageStatusPayload::decode({paperPackageStatus, {}, {}}).has_value());
    EXPECT_FALSE(InstallPackagesRequest::decode({paperInstallPackages, 3, mine}).has_value());

    PythonProject project;
    project.root = u"/p"_s;
    EXPECT_FALSE(InstallDeclaredRequirementsRequest::decode(
        {paperInstallDeclaredRequirements, QVariant::fromValue(project),
            {}}).has_value());
    EXPECT_FALSE(InstallDeclaredRequirementsRequest::decode(
        {paperInstallDeclaredRequirements, QVariant::fromValue(project), garbled})
                     .has_value());
    EXPECT_FALSE(
        InstallDeclaredRequirementsRequest::decode({paperInstallDeclaredRequirements, u"/p"_s, mine}).has_value());

    struct Case {
        const char* name;
        QVariantMap userInfo;
        bool concernsMine;
        bool concernsOther;
    };
    const QList<Case> cases{
        {"own id", mine, true, false},
        {"id as text", asText, true, false},
        {"no id", {}, true, true},
        {"garbled id", garbled, true, true},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const auto install = InstallPackagesRequest::decode({paperInstallPackages, u"python"_s, row.userInfo});
        ASSERT_TRUE(install.has_value());
        EXPECT_EQ(install->concerns(paper), row.concernsMine);
        EXPECT_EQ(install->concerns(QUuid::createUuid()), row.concernsOther);
    }
}

TEST(PackageManagerMessagesTest, OnlyAFinishWithoutAListEndsAnInstall)
{
    struct Case {
        const char* name;
        PackageInstallPhase phase;
        std::optional<QList<InstalledPackage>> packages;
        bool result;
    };
    const QList<Case> cases{
        {"installing", PackageInstallPhase::installing(), std::nullopt, false},
        {"a listing", PackageInstallPhase::done(), QList<InstalledPackage>{}, false},
        {"installed names", PackageInstallPhase::done(), std::nullopt, true},
        {"a failure", PackageInstallPhase::failed(u"x"_s), std::nullopt, true},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ((PackageStatusPayload{std::nullopt, u"python"_s, row.phase, {}, row.packages}.isInstallResult()),
            row.result);
    }
}

} // namespace
