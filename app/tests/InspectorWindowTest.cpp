// The format bar and the inspector in a paper's real window: clicks on the
// bar format the text the user selected, and the sidebar's sections show the
// paper they sit beside.

#include "ExportGestures.h"
#include "WritingWindow.h"

#include "app/ExportFlow.h"
#include "app/window/FormatBar.h"
#include "app/window/WindowPanels.h"
#include "app/window/WindowReview.h"
#include "app/window/WindowToolbar.h"
#include "exportsheet/ExportSheet.h"
#include "formkit/ToggleRow.h"
#include "inspector/AuthorsSection.h"
#include "inspector/CitedReferencesList.h"
#include "inspector/FormatInspector.h"
#include "inspector/InspectorSidebar.h"
#include "inspector/PropertiesSection.h"
#include "inspector/outline/OutlineList.h"
#include "panels/MetadataFieldRow.h"
#include "review/HistoryTab.h"
#include "review/ReviewSidebar.h"
#include "review/TimelineRowView.h"

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QLineEdit>

namespace lumivarka {
namespace {

using namespace Qt::StringLiterals;
using apptest::spinUntil;
using InspectorWindowTest = apptest::WritingWindowTest;

TEST_F(InspectorWindowTest, FormatBarBoldsTheSelectionTheUserMade)
{
    ASSERT_NE(openPaper(u"Notes.\n\n# Intro\n\nHello world"_s), nullptr);
    FormatBar* bar = window->formatBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->isVisible());
    // The caret is at the end of "world": select the word with the keys.
    for (int i = 0; i < 5; ++i)
        press(Qt::Key_Left, Qt::ShiftModifier);
    ASSERT_TRUE(spinUntil([&] { return bar->button(FormatBar::Control::comment)->isEnabled(); }));

    QTest::mouseClick(bar->button(FormatBar::Control::bold), Qt::LeftButton);
    EXPECT_TRUE(bar->isActive(FormatBar::Control::bold));
    EXPECT_EQ(QApplication::focusWidget(), textView()) << "the bar leaves the focus in the text";
    EXPECT_EQ(expectScreenMatchesFile(), u"Notes.\n\n# Intro\n\nHello **world**"_s);
}

TEST_F(InspectorWindowTest, SidebarSectionsShowThePaper)
{
    PaperSettings settings;
    Reference smith;
    smith.key = u"smith"_s;
    smith.author = u"Smith, Jane"_s;
    smith.year = 2020;
    smith.title = u"On things"_s;
    settings.references = {smith};
    AuthorEntry author;
    author.name = u"Ada Lovelace"_s;
    author.affiliation = u"Analytical Society"_s;
    settings.titlePage.structuredAuthors = {author};
    const MetadataField keywords{QUuid::createUuid(), u"Keywords"_s, u"engines"_s};
    settings.titlePage.customFields = {keywords};
    ASSERT_NE(openPaper(u"Notes.\n\n# Intro\n\nAs [@smith] showed.\n\n# Results\n\nMore."_s, settings), nullptr);

    window->toolbar()->sidebarAction()->trigger();
    ASSERT_TRUE(spinUntil([&] { return window->inspector() != nullptr && window->inspector()->isVisible(); }));
    InspectorSidebar* inspector = window->inspector();
    QStringList headings;
    for (const OutlineItem& item : inspector->outlineList()->sections())
        headings.append(item.text);
    EXPECT_EQ(headings, (QStringList{u"Intro"_s, u"Results"_s}));
    ASSERT_EQ(inspector->citedReferences()->rows().size(), 1);
    EXPECT_EQ(inspector->citedReferences()->rows().first()->text(), u"smith"_s);

    QTest::mouseClick(inspector->tab(InspectorSection::metadata), Qt::LeftButton);
    EXPECT_EQ(inspector->section(), InspectorSection::metadata);
    EXPECT_EQ(inspector->authorsSection()->shownLines(), (QStringList{u"Ada Lovelace"_s, u"Analytical Society"_s}));
    ASSERT_NE(inspector->propertiesSection()->row(keywords.id), nullptr);
    EXPECT_TRUE(inspector->propertiesSection()->row(keywords.id)->showsChips());
    EXPECT_EQ(inspector->propertiesSection()->row(keywords.id)->field().value, u"engines"_s);

    QTest::mouseClick(inspector->tab(InspectorSection::format), Qt::LeftButton);
    ToggleRow* numbering = inspector->formatInspector()->toggle(u"Number sections"_s);
    ASSERT_TRUE(numbering->isOn());
    QTest::mouseClick(numbering->toggle(), Qt::LeftButton);
    EXPECT_FALSE(window->document()->settings().numberSections);

    // Hidden and shown again, the sidebar is made anew on the chosen section.
    window->toolbar()->sidebarAction()->trigger();
    ASSERT_TRUE(spinUntil([&] { return window->inspector() == nullptr; }));
    window->toolbar()->sidebarAction()->trigger();
    ASSERT_TRUE(spinUntil([&] { return window->inspector() != nullptr; }));
    EXPECT_EQ(window->inspector()->section(), InspectorSection::format);
}

// The sidebar's ways into the other panels: the authors' Edit opens the
// people drawer, "Manage library" the library drawer.
TEST_F(InspectorWindowTest, EditAndManageLibraryOpenTheirDrawers)
{
    ASSERT_NE(openPaper(u"As [@smith] showed."_s), nullptr);
    window->toolbar()->sidebarAction()->trigger();
    ASSERT_TRUE(spinUntil([&] { return window->inspector() != nullptr && window->inspector()->isVisible(); }));
    QTest::mouseClick(window->inspector()->tab(InspectorSection::metadata), Qt::LeftButton);
    QAbstractButton* edit = window->inspector()->authorsSection()->editButton();
    ASSERT_TRUE(edit->isEnabled()) << "the window publishes its metadata commands";
    QTest::mouseClick(edit, Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return window->panels()->showSetupDrawer(); }));

    window->toolbar()->sidebarAction()->trigger();
    ASSERT_TRUE(spinUntil([&] { return window->inspector() != nullptr && window->inspector()->isVisible(); }));
    QTest::mouseClick(window->inspector()->tab(InspectorSection::document), Qt::LeftButton);
    QAbstractButton* manage = window->inspector()->manageLibraryButton();
    ASSERT_TRUE(manage->isEnabled()) << "the window has a library drawer";
    QTest::mouseClick(manage, Qt::LeftButton);
    EXPECT_TRUE(spinUntil([&] { return window->panels()->showLibraryDrawer(); }));
}

// The paper's length as the window shows it in three places, the outline's
// readout, the export sheet's footer and the version history's gain: a
// writer who compares them reads one number.
TEST_F(InspectorWindowTest, TheOutlineTheExportSheetAndTheHistoryCountTheSameWords)
{
    PaperSettings settings;
    settings.titlePage.title = u"Night Reefs"_s;
    settings.references = {Reference{.key = u"alpha"_s, .author = u"Alpha, Ann"_s, .year = 2020, .title = u"One"_s}};
    // The body's prose: the heading, the words around the citation, the
    // cross-references and the inline formula, the last paragraph. The
    // abstract counts apart; the table, the figure's caption, the equation
    // and the program's markers count nothing.
    const QString paper = u"<!-- lumivarka-abstract: en -->\n## Abstract\n\nWe measured the glow at night.\n\n"
                          u"# Reefs in the dark\n\n"
                          u"Reefs glow [@alpha] brightly, see [#fig1], [#tbl1] and [#eq1], with $E = mc^2$ light.\n\n"
                          u"<!-- lumivarka-id: tbl1 -->\n| Site | Depth |\n| --- | --- |\n| North | 12 |\n\n"
                          u"<!-- lumivarka-id: fig1 -->\n![The reef seen from the boat](media/a.png)\n\n"
                          u"<!-- lumivarka-id: eq1 -->\n```latex\nE = mc^2\n```\n\nThey glow until dawn."_s;
    ASSERT_NE(openPaper(paper, settings), nullptr);
    // Words typed just now count too, wherever they are read.
    type(u" Then they fade."_s);
    const QString words = u"23 words"_s;

    window->panels()->showPanel(SidePanel::inspector, true);
    ASSERT_TRUE(spinUntil([&] { return window->inspector() != nullptr; }));
    window->inspector()->setSection(InspectorSection::document);
    QLabel* readout = window->inspector()->manuscriptReadout();
    ASSERT_NE(readout, nullptr);
    EXPECT_TRUE(spinUntil([&] { return readout->text() == words; })) << readout->text().toStdString();

    ExportSheet* sheet = apptest::openExportSheetByShortcut(*window);
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(spinUntil([&] { return sheet->statusLabel()->text().endsWith(u" · "_s + words); }))
        << sheet->statusLabel()->text().toStdString();
    sheet->close();
    ASSERT_TRUE(spinUntil([&] { return window->editorView()->exportFlow()->sheet() == nullptr; }));

    window->inspector()->setSection(InspectorSection::review);
    ReviewSidebar* review = window->review() != nullptr ? window->review()->sidebar() : nullptr;
    ASSERT_NE(review, nullptr);
    review->setTab(ReviewSidebar::Tab::history);
    review->historyTab()->turnOnButton()->click();
    ASSERT_TRUE(spinUntil([&] { return review->historyTab()->rows().size() == 1; }));
    EXPECT_EQ(review->historyTab()->rows().first()->deltaLabel()->text(), u"+"_s + words)
        << "the first version gains the paper's words";
}

} // namespace
} // namespace lumivarka
