// Looking changes nothing: opening and closing every drawer and pane of a
// paper's window (each section of the inspector, the people drawer, the
// library drawer, the package drawer on each language) leaves the paper
// unchanged, and a save afterwards writes every one of its files byte for
// byte as before.

#include "WritingWindow.h"
#include "app/window/WindowPackageManager.h"
#include "app/window/WindowPackageStatus.h"
#include "app/window/WindowPanels.h"
#include "codecells/EditorPackageStatus.h"
#include "document/PaperDocument.h"
#include "inspector/InspectorSidebar.h"

#include <QMap>

#include <chrono>

namespace lumivarka::apptest {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

class LookingLeavesThePaperTest : public WritingWindowTest {
protected:
    // Lets the window settle: animations end, listings started by a pane
    // come back.
    void settle()
    {
        auto* answers = window->editorView()->findChild<WindowPackageStatus*>()->answers();
        spinUntil(
            [&] {
                return answers == nullptr
                    || (!answers->isListing(ComputeLanguage::python) && !answers->isListing(ComputeLanguage::r));
            },
            120s);
        QTest::qWait(300);
    }
};

TEST_F(LookingLeavesThePaperTest, OpeningAndClosingEveryDrawerAndPaneLeavesTheSavedPaperByteIdentical)
{
    PaperSettings settings;
    settings.id = QUuid::createUuid();
    settings.packages.python = {u"numpy"_s};
    ASSERT_NE(
        openPaper(u"# Looking\n\nSome words.\n\n```python\nx = 1\n```\n\n```r\ny <- 2\n```\n"_s, settings), nullptr);
    // What a save of the paper as opened writes is the baseline.
    ASSERT_NE(save(), u"<not saved>"_s);
    const QMap<QString, QByteArray> before = packageFiles(path);
    ASSERT_FALSE(before.isEmpty());
    ASSERT_FALSE(window->document()->hasUnsavedChanges());

    WindowPanels* panels = window->panels();
    panels->toggleInspector();
    settle();
    ASSERT_NE(window->inspector(), nullptr);
    for (const InspectorSection section :
        {InspectorSection::document, InspectorSection::format, InspectorSection::metadata, InspectorSection::review}) {
        window->inspector()->setSection(section);
        settle();
    }
    panels->toggleInspector();
    panels->openSetupDrawer();
    settle();
    panels->closeSetupDrawer();
    panels->openLibraryDrawer();
    settle();
    panels->toggleLibraryDrawer();
    auto* packages = window->findChild<WindowPackageManager*>();
    ASSERT_NE(packages, nullptr);
    for (const ComputeLanguage language : {ComputeLanguage::python, ComputeLanguage::r}) {
        packages->open(language);
        settle();
        panels->showPanel(SidePanel::packages, false);
        settle();
    }
    for (const WindowPanels::Panel panel : {WindowPanels::Panel::inspector, WindowPanels::Panel::setupDrawer,
             WindowPanels::Panel::libraryDrawer, WindowPanels::Panel::packagesDrawer})
        EXPECT_FALSE(panels->isShown(panel));

    EXPECT_FALSE(window->document()->hasUnsavedChanges()) << "looking marked the paper as changed";
    ASSERT_NE(save(), u"<not saved>"_s);
    const QMap<QString, QByteArray> after = packageFiles(path);
    EXPECT_EQ(after.keys(), before.keys());
    for (auto file = before.cbegin(); file != before.cend(); ++file)
        EXPECT_EQ(after.value(file.key()), file.value()) << file.key().toStdString() << " changed";
}

} // namespace
} // namespace lumivarka::apptest
