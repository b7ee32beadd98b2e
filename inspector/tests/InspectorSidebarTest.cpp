/*
 * Drives the outline part of the inspector against a live paper editor. The sidebar and the editor
 * are opened on one PaperDocument and one EditorController; the tests drag rows, trigger menu
 * commands, type titles or click the add button and then check the manuscript, the name of the
 * undo step and the refreshed list. The sidebar has to be destroyed before its paper is replaced,
 * and the tests wait for the manuscript after an undo. Other cases cover read-only papers, empty
 * outlines, repeated extraction and the mark on a long abstract.
 */
#include "inspector/InspectorSidebar.h"

#include "PaperEditorTesting.h"
#include "document/PaperDocument.h"
#include "editor/EditorController.h"
#include "editor/MarkdownTextView.h"
#include "editor/PaperColumnTextView.h"
#include "inspector/outline/OutlineList.h"
#include "inspector/outline/SectionStructureEditing.h"
#include "testing/Waiting.h"

#include "theme/PlatformColors.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QUndoStack>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace lumivarka {
namespace {

class InspectorSidebarTest : public ::testing::Test {
protected:
    void open(const QString& manuscript, bool editable = true, PaperSettings settings = {})
    {
        // A test may call open() again, and the old sidebar points to the old paper, so it must go
        // before paper and editor are replaced.
        sidebar.reset();
        editortest::showPaperEditor(controller, manuscript, paper, editor, settings);
        editor->textView()->setUndoStack(&undo);
        editing = new SectionStructureEditing(editor.get());
        editing->setLanguage(settings.language);
        sidebar = std::make_unique<InspectorSidebar>(paper.get(), &controller, editable);
        sidebar->resize(InspectorSidebar::fixedWidth, 700);
        sidebar->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(sidebar.get()));
    }

    OutlineList& list() { return *sidebar->outlineList(); }

    // A point in the upper part of row `index`, once the rows are laid out:
    // rows made for a new outline are placed and shown from the event loop.
    QPoint upperPartOfRow(int index)
    {
        // Compares each row with the one above: a row that is hidden or not below its predecessor
        // keeps the wait going. Row 0 is not checked for visibility, and a list with one row
        // passes at once.
        EXPECT_TRUE(testing::spinUntil([&] {
            for (int i = 1; i < list().sections().size(); ++i) {
                const QWidget* row = list().sectionRow(i);
                if (!row->isVisible() || row->y() <= list().sectionRow(i - 1)->y())
                    return false;
            }
            return true;
        }));
        // geometry() is in the parent's coordinates, which drop() takes as the list's. Eight
        // pixels down stays in the part of the row that means a place before it.
        return list().sectionRow(index)->geometry().topLeft() + QPoint(10, 8);
    }

    QStringList shownTitles()
    {
        QStringList titles;
        for (const OutlineItem& item : list().sections())
            titles.append(item.number.value_or(QString()) + u' ' + item.text);
        return titles;
    }

    // What a drag of section `dragged` onto the list does when let go at
    // `position` (list coordinates).
    bool drop(int dragged, QPoint position)
    {
        QMimeData data;
        data.setData(OutlineList::dragMimeType(), QByteArray::number(dragged));
        QDragEnterEvent enter(position, Qt::MoveAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(&list(), &enter);
        QDragMoveEvent move(position, Qt::MoveAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(&list(), &move);
        const bool shown = list().activeSlot().has_value();
        QDropEvent dropped(position, Qt::MoveAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(&list(), &dropped);
        return shown && dropped.isAccepted();
    }

    // Builds a new menu on each call, so the enabled states belong to the outline as it is now.
    // Null means no command has that title.
    QAction* menuAction(int index, const QString& title)
    {
        QMenu* menu = list().makeSectionMenu(index, sidebar.get());
        for (QAction* action : menu->actions())
            if (action->text() == title)
                return action;
        return nullptr;
    }

    // Destroyed in reverse: the sidebar first, then the editor with its child, and only then the
    // paper, the undo stack and the controller they use.
    EditorController controller;
    QUndoStack undo;
    std::unique_ptr<PaperDocument> paper;
    std::unique_ptr<MarkdownTextView> editor;
    SectionStructureEditing* editing = nullptr; // child of the editor
    std::unique_ptr<InspectorSidebar> sidebar;
};

// Ordinals run from 0 to 3, with the subsection at 2. Its title holds a straight apostrophe and
// the one before it ends in #, two characters that a rewrite of the text could change.
const QString paperText
    = u"# Intro\n\nA.\n\n# Using C#\n\nB.\n\n## Patients' characteristics\n\nC.\n\n# Results\n\nD.\n"_s;

// The text as the editor writes it back: what it read and did not change
// as it was, straight apostrophes and the final line break too.
QString written(QString markdown)
{
    return markdown;
}

TEST_F(InspectorSidebarTest, ListsHeadingsAsTheParserReadsThemAndMovesThemByDrag)
{
    open(paperText);
    EXPECT_EQ(shownTitles(),
        (QStringList{u"1 Intro"_s, u"2 Using C#"_s, u"2.1 Patients\u2019 characteristics"_s, u"3 Results"_s}));

    // Results dragged onto the upper part of the first row: before Intro.
    ASSERT_TRUE(drop(3, upperPartOfRow(0)));
    EXPECT_EQ(paper->manuscript(),
        written(u"# Results\n\nD.\n\n# Intro\n\nA.\n\n# Using C#\n\nB.\n\n## Patients' characteristics\n\nC.\n"_s));
    EXPECT_EQ(undo.undoText(), u"Move Section"_s);
    EXPECT_EQ(shownTitles().first(), u"1 Results"_s) << "the list shows the new outline";

    // The undone text may reach the paper only after events have run, so the check spins instead
    // of comparing at once.
    editor->textView()->undoRecorder().undo();
    ASSERT_TRUE(testing::spinUntil([&] { return paper->manuscript() == written(paperText); }));
    EXPECT_EQ(shownTitles().first(), u"1 Intro"_s);

    // Onto its own subsection: no slot, nothing sent.
    EXPECT_FALSE(drop(1, upperPartOfRow(2)));
    EXPECT_EQ(paper->manuscript(), written(paperText));
}

TEST_F(InspectorSidebarTest, MenuCommandsEditTheTextAsOneNamedStep)
{
    // Subsections travel with their section: Demote at 1 turns ## into ### as well, and Move Up
    // takes Results above the whole of section 1, its subsection included. Add Subsection puts the
    // new heading after the existing subsection, at the end of section 1.
    const struct {
        int index;
        QString action;
        QString result;
        QString undoName;
    } cases[] = {
        {1, u"Demote"_s,
            u"# Intro\n\nA.\n\n## Using C#\n\nB.\n\n### Patients' characteristics\n\nC.\n\n# Results\n\nD.\n"_s,
            u"Change Section Level"_s},
        {2, u"Promote"_s,
            u"# Intro\n\nA.\n\n# Using C#\n\nB.\n\n# Patients' characteristics\n\nC.\n\n# Results\n\nD.\n"_s,
            u"Change Section Level"_s},
        {3, u"Move Up"_s,
            u"# Intro\n\nA.\n\n# Results\n\nD.\n\n# Using C#\n\nB.\n\n## Patients' characteristics\n\nC.\n"_s,
            u"Move Section"_s},
        {1, u"Add Subsection"_s,
            u"# Intro\n\nA.\n\n# Using C#\n\nB.\n\n## Patients' characteristics\n\nC.\n\n## Section\n\n# Results\n\nD.\n"_s,
            u"Add Section"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action.toStdString());
        // Each case starts from the same text in a fresh editor, and a single undo has to bring it
        // back, so a command that recorded two steps would fail.
        open(paperText);
        QAction* action = menuAction(c.index, c.action);
        ASSERT_NE(action, nullptr);
        ASSERT_TRUE(action->isEnabled());
        action->trigger();
        EXPECT_EQ(paper->manuscript(), written(c.result));
        EXPECT_EQ(undo.undoText(), c.undoName);
        editor->textView()->undoRecorder().undo();
        EXPECT_TRUE(testing::spinUntil([&] { return paper->manuscript() == written(paperText); }));
    }

    open(paperText);
    // Intro is at the top level and has no section before it to go under; 2.1 is the only
    // subsection of its section, so no sibling lies below it to swap with.
    EXPECT_FALSE(menuAction(0, u"Promote"_s)->isEnabled());
    EXPECT_FALSE(menuAction(0, u"Demote"_s)->isEnabled());
    EXPECT_FALSE(menuAction(2, u"Move Down"_s)->isEnabled());
}

TEST_F(InspectorSidebarTest, RenameInPlaceMovesTheLengthTargetOnlyWhenItHappened)
{
    PaperSettings settings;
    // Targets are stored under the heading's title, so a rename has to move the entry to the new
    // one.
    settings.sectionLengthTargets.insert(u"Intro"_s, LengthLimit{300, LengthUnit::words});
    open(paperText, true, settings);
    QTest::mouseDClick(list().sectionRow(0), Qt::LeftButton, {}, QPoint(20, 14));
    ASSERT_EQ(list().renamingOrdinal(), 0);
    QLineEdit* field = list().renameField();
    ASSERT_NE(field, nullptr);
    field->selectAll();
    QTest::keyClicks(field, u"Background"_s);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(paper->manuscript().startsWith(u"# Background\n"_s)) << paper->manuscript().toStdString();
    EXPECT_EQ(undo.undoText(), u"Rename Section"_s);
    EXPECT_EQ(paper->settings().sectionLengthTargets.keys(), QStringList{u"Background"_s});

    // Escape leaves title editing without a command.
    list().beginRename(1);
    QTest::keyClicks(list().renameField(), u"X"_s);
    QTest::keyClick(list().renameField(), Qt::Key_Escape);
    EXPECT_FALSE(list().renamingOrdinal());
    EXPECT_TRUE(paper->manuscript().contains(u"# Using C#\n"_s));

    // A refused rename (a level-4 heading keeps the editor from any section
    // command) leaves the target where it was.
    settings.sectionLengthTargets = {{u"Intro"_s, LengthLimit{300, LengthUnit::words}}};
    open(u"# Intro\n\n#### Deep\n"_s, true, settings);
    list().beginRename(0);
    // setText() without textEdited is enough here, since the text is read when Return is pressed.
    list().renameField()->setText(u"Opening"_s);
    QTest::keyClick(list().renameField(), Qt::Key_Return);
    EXPECT_EQ(paper->manuscript(), u"# Intro\n\n#### Deep\n"_s);
    EXPECT_EQ(paper->settings().sectionLengthTargets.keys(), QStringList{u"Intro"_s});
}

TEST_F(InspectorSidebarTest, ReadOnlyPapersCannotBeChangedFromTheOutline)
{
    open(paperText, false);
    QTest::mouseDClick(list().sectionRow(0), Qt::LeftButton, {}, QPoint(20, 14));
    EXPECT_FALSE(list().renamingOrdinal());
    EXPECT_FALSE(drop(3, upperPartOfRow(0)));
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(20, 14), list().sectionRow(0)->mapToGlobal(QPoint(20, 14)));
    QCoreApplication::sendEvent(list().sectionRow(0), &menu);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(paper->manuscript(), paperText);
}

TEST_F(InspectorSidebarTest, EmptyOutlinesOfferWhatFits)
{
    // The add button shows only for an editable paper that has text but no heading, and then there
    // is no message; the other two cases get a message and no button.
    const struct {
        QString manuscript;
        bool editable;
        QString empty;
        bool offersAdd;
    } cases[] = {
        {u""_s, true, u"No headings yet"_s, false},
        {u"Some text.\n"_s, true, QString(), true},
        {u"Some text.\n"_s, false, u"No outline headings"_s, false},
    };
    for (const auto& c : cases) {
        open(c.manuscript, c.editable);
        EXPECT_EQ(sidebar->outlineEmptyText(), c.empty);
        EXPECT_EQ(!sidebar->addSectionButton()->isHidden(), c.offersAdd);
    }

    // The add button puts a first heading at the end and opens it for a title.
    open(u"Some text.\n"_s);
    QTest::mouseClick(sidebar->addSectionButton(), Qt::LeftButton);
    EXPECT_EQ(paper->manuscript(), written(u"Some text.\n\n# Section\n"_s));
    EXPECT_EQ(list().renamingOrdinal(), 0);
    EXPECT_EQ(sidebar->outlineEmptyText(), QString());
}

TEST_F(InspectorSidebarTest, OutlineIsExtractedOnlyWhenTheTextChanges)
{
    open(paperText);
    const int extractions = sidebar->outlineExtractions();
    // Neither a change of editing nor setting the same text again may cost an extraction.
    sidebar->setEditable(false);
    paper->setManuscript(paperText);
    EXPECT_EQ(sidebar->outlineExtractions(), extractions);
    paper->setManuscript(paperText + u"\n# Appendix\n"_s);
    EXPECT_EQ(sidebar->outlineExtractions(), extractions + 1);
    EXPECT_EQ(list().sections().size(), 5);
}

// An abstract longer than the paper's abstract limit is marked where the
// outline lists the abstracts, counted as the abstract card counts it.
TEST_F(InspectorSidebarTest, AnAbstractOverItsLimitIsMarked)
{
    PaperSettings settings;
    settings.abstractLengthLimit = LengthLimit{10, LengthUnit::words};
    // The sixteen number words count; the citation, the marker, the heading and the following
    // section do not.
    open(u"<!-- lumivarka-abstract: en -->\n## Abstract\n\n"
         "One two three four five six seven eight nine ten eleven twelve [@key] thirteen fourteen fifteen sixteen.\n\n"
         "# Intro\n\nBody words here.\n"_s,
        true, settings);
    auto* readout = list().findChild<QLabel*>(u"abstractReadout"_s);
    ASSERT_NE(readout, nullptr);
    bool exceeds = false;
    EXPECT_EQ(list().abstractReadout(&exceeds), u"16 / 10 words"_s);
    EXPECT_TRUE(exceeds);
    EXPECT_EQ(readout->text(), u"16 / 10 words"_s);
    EXPECT_TRUE(readout->isVisibleTo(&list()));
    EXPECT_NE(readout->palette().color(QPalette::WindowText),
        PlatformColors::withAlpha(PlatformColors::secondaryLabelColor(), 0.8));

    // Within the limit it reads plainly; without a limit it is not shown.
    settings.abstractLengthLimit = LengthLimit{20, LengthUnit::words};
    // Only the settings change here, so the readout has to follow them without new text.
    paper->setSettings(settings);
    EXPECT_EQ(list().abstractReadout(&exceeds), u"16 / 20 words"_s);
    EXPECT_FALSE(exceeds);
    settings.abstractLengthLimit.reset();
    paper->setSettings(settings);
    EXPECT_TRUE(list().abstractReadout().isEmpty());
}

} // namespace
} // namespace lumivarka
