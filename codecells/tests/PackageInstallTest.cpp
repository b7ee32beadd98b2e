/*
 * Runs PackageInstall against a scripted runtime and checks when an install message goes out, what
 * the cell shows meanwhile and whether the run ends in an error. Each test builds its own fixture
 * and calls run(), which waits for the completion callback, then reads what the two signal
 * connections recorded and what the scripted engine was sent. The fixture keeps one PackageInstall
 * across its runs, so the order of runs within a test matters: a later run depends on what an
 * earlier one left installed.
 */
#include "codecells/PackageInstall.h"
#include "platform/NotificationCenter.h"
#include "richtext/CodeBlockTextAttachment.h"

#include "ScriptedRuntime.h"
#include "testing/Waiting.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace lumivarka;
using lumivarka::testing::ScriptedRuntime;
using lumivarka::testing::spinUntil;

namespace {

// Members are initialised in declaration order, so the connections come after install and after
// the lists their lambdas append to. The lambdas hold this, which ties a fixture to the place it
// was built in.
struct InstallFixture {
    ScriptedRuntime scripted;
    PackageInstall install;
    std::shared_ptr<CodeBlockTextAttachment> cell = std::make_shared<CodeBlockTextAttachment>();
    QList<PackageStatusPayload> statuses;
    QStringList cellOutputs; // the cell's output at each change it was told of
    QMetaObject::Connection statusConnection = QObject::connect(&install, &PackageInstall::statusChanged,
        [this](const PackageStatusPayload& status) { statuses.append(status); });
    QMetaObject::Connection outputConnection = QObject::connect(&install, &PackageInstall::cellOutputChanged,
        [this](const std::shared_ptr<CodeBlockTextAttachment>& changed) { cellOutputs.append(changed->outputText); });

    // Turns the callback into a return value. A std::nullopt result means the cell may run, not
    // that the packages were installed: a failed install gives it too, so tests also look at
    // statuses and cellOutputs.
    std::optional<ComputeError> run(const QList<PackageSpec>& specs, ComputeLanguage language = ComputeLanguage::python,
        const std::optional<QString>& repos = std::nullopt, bool external = false)
    {
        bool finished = false;
        std::optional<ComputeError> result;
        install.installRequired(
            language, specs, repos, external, scripted.runtime, cell, [&](std::optional<ComputeError> error) {
                result = error;
                finished = true;
            });
        EXPECT_TRUE(spinUntil([&] { return finished; }));
        return result;
    }

    QList<QList<PackageSpec>> installsSent() const
    {
        QList<QList<PackageSpec>> lists;
        // A message without packages is kept as an empty list, so the size of the result equals
        // the number of install messages sent.
        for (const ComputeMessage& message : scripted.engine->sent(u"install"_s))
            lists.append(message.packages.value_or(QList<PackageSpec>{}));
        return lists;
    }
};

const PackageSpec numpy{u"numpy"_s, std::nullopt};
const PackageSpec pandas{u"pandas"_s, u"2.2.2"_s};

} // namespace

TEST(PackageInstallTest, AListIsInstalledOnceUntilItChanges)
{
    InstallFixture f;
    EXPECT_EQ(f.run({numpy, pandas}), std::nullopt);
    // The cell is told twice: once with the progress text, and once with empty output when the
    // install succeeds.
    EXPECT_EQ(f.cellOutputs, (QStringList{u"Installing numpy, pandas…"_s, QString()}));
    ASSERT_EQ(f.statuses.size(), 2);
    EXPECT_EQ(f.statuses[0].phase, PackageInstallPhase::installing());
    EXPECT_EQ(f.statuses[1].phase, PackageInstallPhase::done());
    EXPECT_EQ(f.statuses[1].installed, (QStringList{u"numpy"_s, u"pandas"_s}));
    EXPECT_EQ(f.statuses[1].languageRaw, u"python"_s);

    f.run({numpy, pandas});
    EXPECT_EQ(f.installsSent().size(), 1) << "the same list again installs nothing";
    f.run({numpy, pandas, {u"scipy"_s, std::nullopt}});
    EXPECT_EQ(f.installsSent().size(), 2) << "a new import makes the whole list go again";
    EXPECT_EQ(f.installsSent().last().size(), 3);

    // Neither run may send anything: the first list is empty, and the second sets external, which
    // holds back the install even though numpy is named.
    f.run({});
    f.run({numpy}, ComputeLanguage::r, std::nullopt, true);
    EXPECT_EQ(f.installsSent().size(), 2) << "nothing needed, or an environment of the user's own";
}

TEST(PackageInstallTest, AFailedInstallIsShownAndTriedAgainButTheCellStillRuns)
{
    InstallFixture f;
    f.scripted.engine->installReply = ComputeMessage{
        .kind = u"failed"_s, .errorMessage = u"No matching distribution"_s, .errorKind = u"packageInstall"_s};
    EXPECT_EQ(f.run({numpy}), std::nullopt);
    ASSERT_FALSE(f.cellOutputs.isEmpty());
    EXPECT_TRUE(f.cell->outputText.startsWith(u"⚠︎ Couldn't install numpy: "_s))
        << f.cell->outputText.toStdString();
    EXPECT_TRUE(f.cell->outputText.endsWith(u'\n'));
    EXPECT_EQ(f.statuses.last().phase.kind, PackageInstallPhase::Kind::failed);
    EXPECT_FALSE(f.statuses.last().phase.message.isEmpty());
    // A failure leaves no installed list behind, which is why the same list is sent a second time
    // below.
    EXPECT_EQ(f.install.installedSpecs(ComputeLanguage::python), std::nullopt);

    f.scripted.engine->installReply.reset();
    f.run({numpy});
    EXPECT_EQ(f.installsSent().size(), 2);
}

TEST(PackageInstallTest, ARuntimeThatCannotStartEndsTheRun)
{
    InstallFixture f;
    f.scripted.engine->failToStart = true;
    // Unlike a failed reply from a running engine, a failed start reaches the callback as an
    // error, and the cell shows the reason as well.
    const std::optional<ComputeError> error = f.run({numpy});
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind, ComputeError::Kind::engineLoadFailed);
    EXPECT_TRUE(f.cell->outputText.startsWith(u"⚠︎ Couldn't install numpy: Could not start the runtime."_s))
        << f.cell->outputText.toStdString();
}

TEST(PackageInstallTest, RInstallsTakeTheSnapshotRepository)
{
    InstallFixture f;
    const QString repos = u"https://example.invalid/cran/2024-03-08"_s;
    f.run({{u"ggplot2"_s, std::nullopt}}, ComputeLanguage::r, repos);
    const QList<ComputeMessage> sent = f.scripted.engine->sent(u"install"_s);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.first().repos, repos);
}
