/*
 * Checks, case by case, which package status payloads count as the end of an install.
 */
#include "codecells/PackageManagerMessages.h"

#include <gtest/gtest.h>

using namespace lumivarka;
using namespace Qt::StringLiterals;

namespace {

TEST(PackageManagerMessagesTest, OnlyAFinishWithoutAListEndsAnInstall)
{
    struct Case {
        const char* name;
        PackageInstallPhase phase;
        std::optional<QList<InstalledPackage>> packages;
        bool result;
    };
    // The second case holds an empty list, not a missing one: a listing that found nothing is
    // still a listing and must not end an install.
    const QList<Case> cases{
        {"installing", PackageInstallPhase::installing(), std::nullopt, false},
        {"a listing", PackageInstallPhase::done(), QList<InstalledPackage>{}, false},
        {"installed names", PackageInstallPhase::done(), std::nullopt, true},
        {"a failure", PackageInstallPhase::failed(u"x"_s), std::nullopt, true},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ((PackageStatusPayload{u"python"_s, row.phase, {}, row.packages}.isInstallResult()), row.result);
    }
}

} // namespace
