/*
 * Feeds hand-built install phases, connection states and preferences to the functions that derive
 * a runtime's status line and its optional action. Most checks compare the whole RuntimeStatus, so
 * a changed text, path or action fails them. The Python row weighs the managed install first and
 * the connection second, while the R row starts from the chosen preference. Path shortening and
 * count texts are checked with plain strings.
 */
#include "runtime/RuntimeStatusRows.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace lumivarka;

namespace {

TEST(RuntimeStatusRowsTest, PythonRowFollowsPhaseThenConnection)
{
    const RuntimeConnectionStatus ready{RuntimeConnectionStatus::Ready{u"Python 3.12.7"_s, u"/p/python3"_s}};
    const ManagedRuntimePhase installed{ManagedRuntimePhase::Installed{u"Python 3.12.7"_s, 1}};
    // A running install wins over a connection that is already Ready, and the row offers no action
    // meanwhile.
    EXPECT_EQ(pythonRuntimeStatus({ManagedRuntimePhase::Installing{0.5, u"Verifying…"_s}}, ready, false, false),
        (RuntimeStatus{RuntimeStatus::Working{0.5, u"Verifying…"_s}, std::nullopt}));
    EXPECT_EQ(pythonRuntimeStatus({ManagedRuntimePhase::Failed{u"bad"_s}}, ready, false, false),
        (RuntimeStatus{RuntimeStatus::Attention{u"bad"_s, u"/p/python3"_s}, RuntimeAction::retryInstall}))
        << "a failed install leaves the line of the Python that still runs";
    EXPECT_EQ(pythonRuntimeStatus(
                  {ManagedRuntimePhase::Failed{u"bad"_s}}, {RuntimeConnectionStatus::Checking{}}, false, false),
        (RuntimeStatus{RuntimeStatus::Attention{u"bad"_s, std::nullopt}, RuntimeAction::retryInstall}));
    EXPECT_EQ(pythonRuntimeStatus(installed, ready, false, false),
        (RuntimeStatus{RuntimeStatus::Ready{u"Python 3.12.7"_s, u"/p/python3"_s}, RuntimeAction::removeManaged}));
    // The two flags change the action of an otherwise ready row: the last one withdraws removal,
    // the one before it puts installUV in its place.
    EXPECT_EQ(pythonRuntimeStatus(installed, ready, false, true).action, std::nullopt);
    EXPECT_EQ(pythonRuntimeStatus(installed, ready, true, false).action, RuntimeAction::installUV);
    // An Installed phase does not vouch for the connection. Once that is Unavailable the row falls
    // back to the Web and offers the install again; the reason "x" is not shown.
    EXPECT_EQ(pythonRuntimeStatus(installed, {RuntimeConnectionStatus::Unavailable{u"x"_s}}, false, false),
        (RuntimeStatus{RuntimeStatus::WebFallback{u"Runs on the Web runtime until a native Python is set up."_s},
            RuntimeAction::installManaged}));
    EXPECT_EQ(pythonRuntimeStatus(installed, {RuntimeConnectionStatus::Checking{}}, false, false),
        (RuntimeStatus{RuntimeStatus::Checking{}, std::nullopt}));
}

TEST(RuntimeStatusRowsTest, RRowAndTexts)
{
    const RuntimeConnectionStatus ready{RuntimeConnectionStatus::Ready{u"R version 4.2.2"_s, u"/usr/bin/Rscript"_s}};
    EXPECT_EQ(rRuntimeStatus(ComputeRuntimePreference::web, ready),
        (RuntimeStatus{RuntimeStatus::WebFallback{u"The Web runtime is selected above."_s}, std::nullopt}));
    EXPECT_EQ(
        rRuntimeStatus(ComputeRuntimePreference::off, ready), (RuntimeStatus{RuntimeStatus::Off{}, std::nullopt}));
    EXPECT_EQ(rRuntimeStatus(ComputeRuntimePreference::native, ready),
        (RuntimeStatus{
            RuntimeStatus::Ready{u"R version 4.2.2"_s, u"/usr/bin/Rscript"_s}, RuntimeAction::chooseRscript}));
    EXPECT_EQ(
        rRuntimeStatus(ComputeRuntimePreference::native, {RuntimeConnectionStatus::Invalid{u"no jsonlite"_s, u"/r"_s}}),
        (RuntimeStatus{RuntimeStatus::Attention{u"no jsonlite"_s, u"/r"_s}, RuntimeAction::chooseRscript}));

    // The first component and the last two stay, so four parts lose "homebrew" while the three of
    // /usr/bin/python3 lose nothing.
    EXPECT_EQ(abbreviatedPath(u"/opt/homebrew/bin/python3"_s, u"/home/ada"_s), u"/opt/…/bin/python3"_s);
    EXPECT_EQ(abbreviatedPath(u"/usr/bin/python3"_s, u"/home/ada"_s), u"/usr/bin/python3"_s);
    EXPECT_EQ(abbreviatedPath(u"/home/ada/miniforge3/envs/lab/bin/python"_s, u"/home/ada"_s), u"~/…/bin/python"_s);
    // "/home/adam" begins with the text "/home/ada" but is another folder, so the home folder must
    // match up to a separator.
    EXPECT_EQ(abbreviatedPath(u"/home/adam/x/y/z"_s, u"/home/ada"_s), u"/home/…/y/z"_s);
    EXPECT_EQ(environmentCountsText(1, 0), u"1 paper"_s);
    EXPECT_EQ(environmentCountsText(0, 2), u"2 downloads"_s);
    EXPECT_EQ(environmentCountsText(3, 1), u"3 papers · 1 download"_s);
}

} // namespace
