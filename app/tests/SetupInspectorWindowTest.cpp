// The paper's setup in the inspector of its real window: supplements dropped
// on the Document section's list travel in the saved package, and the
// Format section starts with the brand group.

#include "WritingWindow.h"

#include "app/window/WindowToolbar.h"
#include "document/PaperDocument.h"
#include "inspector/FormatInspector.h"
#include "inspector/InspectorSidebar.h"
#include "panels/DocumentBrandGroup.h"
#include "panels/SupplementList.h"
#include "panels/SupplementRow.h"

#include <QAbstractButton>
#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QUndoStack>

namespace lumivarka {
namespace {

using namespace Qt::StringLiterals;
using apptest::spinUntil;
using SetupInspectorWindowTest = apptest::WritingWindowTest;

// Follows one file from the drop through its title to the reopened package. Title and contents are
// checked apart, because the settings hold the title while the bytes sit in a map under the stored
// name.
TEST_F(SetupInspectorWindowTest, ASupplementDroppedInTheSidebarIsSavedWithThePaper)
{
    ASSERT_NE(openPaper(u"Methods."_s), nullptr);
    const QString data = dir.filePath(u"counts.csv"_s);
    {
        // The inner scope closes the file, so its bytes are on disk before the list is given the
        // path.
        QFile out(data);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("site,count\nA,3\n");
    }
    window->toolbar()->sidebarAction()->trigger();
    // The inspector may not exist yet right after the action, so the pointer is tested before its
    // visibility on each round.
    ASSERT_TRUE(spinUntil([&] { return window->inspector() != nullptr && window->inspector()->isVisible(); }));
    InspectorSidebar* inspector = window->inspector();
    ASSERT_NE(inspector->supplementsHeader(), nullptr);
    auto* list = inspector->findChild<SupplementList*>();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->isEditable());

    ASSERT_TRUE(list->attachDropped({data}));
    ASSERT_EQ(list->rows().size(), 1);
    // Selecting everything first makes the typed words replace whatever title the row began with
    // instead of adding to it.
    list->rows().first()->titleField()->selectAll();
    QTest::keyClicks(list->rows().first()->titleField(), u"Site counts"_s);
    EXPECT_EQ(inspector->supplementsHeader()->text(), u"Supplements"_s);

    // The helper reports a failed save as this text, so it is ruled out before the paper is
    // reopened.
    ASSERT_NE(save(), u"<not saved>"_s);
    ASSERT_NE(reopen(), nullptr);
    // Read from the window again after reopening; the inspector, list and row pointers above
    // belong to the earlier state and are not used from here on.
    const QList<Supplement> saved = window->document()->settings().supplements;
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved.first().title, u"Site counts"_s);
    EXPECT_EQ(window->document()->supplementFiles().value(saved.first().storedName), "site,count\nA,3\n");
}

TEST_F(SetupInspectorWindowTest, TheFormatSectionStartsWithTheBrandGroup)
{
    ASSERT_NE(openPaper(u"Text."_s), nullptr);
    window->toolbar()->sidebarAction()->trigger();
    ASSERT_TRUE(spinUntil([&] { return window->inspector() != nullptr && window->inspector()->isVisible(); }));
    QTest::mouseClick(window->inspector()->tab(InspectorSection::format), Qt::LeftButton);
    auto* brands = window->inspector()->formatInspector()->findChild<DocumentBrandGroup*>();
    ASSERT_NE(brands, nullptr);
    EXPECT_TRUE(brands->isEnabled());
    EXPECT_TRUE(brands->brandMenuButton()->text().startsWith(u"None"_s));
    // Emitted by hand so that whatever fills the menu on opening runs without a popup that would
    // have to be closed again.
    Q_EMIT brands->brandMenu()->aboutToShow();
    const QList<QAction*> items = brands->brandMenu()->actions();
    // Must stop the test here, since last() on an empty list is undefined.
    ASSERT_FALSE(items.isEmpty());
    EXPECT_TRUE(items.last()->isEnabled()) << "the window opens the brand settings";
}

} // namespace
} // namespace lumivarka
