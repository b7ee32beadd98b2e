/*
 * Drives the outline in the sidebar as a user would: a toolbar button shows it, a drag moves a
 * section, and the same button takes it away. The drag consists of three events sent straight to
 * the list. Its effect is then followed through the shown Markdown, the undo stack, the list
 * itself and the saved file. Order matters, since a drop point can be read from the rows only once
 * they are laid out.
 */
#include "WritingWindow.h"

#include "app/window/WindowPanels.h"
#include "app/window/WindowToolbar.h"
#include "inspector/InspectorSidebar.h"
#include "inspector/outline/OutlineList.h"

#include <QLayout>
#include <QMimeData>
#include <QToolButton>
#include <QUndoStack>

namespace lumivarka::apptest {
namespace {

using namespace Qt::StringLiterals;

using InspectorSidebarWritingTest = WritingWindowTest;

TEST_F(InspectorSidebarWritingTest, SidebarButtonShowsTheOutlineWhoseDragMovesASection)
{
    // A paper's first line is its body here: a leading heading would become its title.
    openPaper(u"We report.\n\n# Methods\n\nWe measured.\n\n## Using C#\n\nCode.\n\n# Results\n\nIt worked.\n"_s);
    auto* button = window->toolbar()->widgetForAction(window->toolbar()->sidebarAction());
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    InspectorSidebar* sidebar = window->inspector();
    ASSERT_NE(sidebar, nullptr);
    ASSERT_TRUE(spinUntil([&] { return sidebar->isVisible(); }));
    EXPECT_EQ(sidebar->width(), InspectorSidebar::fixedWidth);
    EXPECT_GE(window->editorView()->width(), 300) << "the text keeps its room beside the sidebar";

    OutlineList* list = sidebar->outlineList();
    ASSERT_EQ(list->sections().size(), 3) << window->document()->manuscript().toStdString();
    EXPECT_EQ(list->sections()[1].text, u"Using C#"_s);

    // Results dragged onto the upper part of the first row.
    QMimeData data;
    // The payload is the section's index as decimal text. Counting from 0, Results is 2.
    data.setData(OutlineList::dragMimeType(), QByteArray::number(2));
    // A second row still at y 0 has not been placed yet, and the first row's geometry would be no
    // use as a target.
    ASSERT_TRUE(spinUntil([&] { return list->sectionRow(1)->isVisible() && list->sectionRow(1)->y() > 0; }));
    const QPoint at = list->sectionRow(0)->geometry().topLeft() + QPoint(10, 8);
    QDragEnterEvent enter(at, Qt::MoveAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(list, &enter);
    QDragMoveEvent move(at, Qt::MoveAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(list, &move);
    QDropEvent drop(at, Qt::MoveAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(list, &drop);

    const QString moved
        = u"We report.\n\n# Results\n\nIt worked.\n\n# Methods\n\nWe measured.\n\n## Using C#\n\nCode.\n"_s;
    EXPECT_EQ(shownMarkdown(), moved);
    EXPECT_EQ(window->undoStack()->undoText(), u"Move Section"_s);
    EXPECT_EQ(list->sections().first().text, u"Results"_s);

    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(window->inspector(), nullptr) << "the Sidebar button hides it again";
    EXPECT_FALSE(window->panels()->showInspector());

    EXPECT_EQ(expectScreenMatchesFile(), moved);
}

} // namespace
} // namespace lumivarka::apptest
