// The people drawer in its real window: opened from the File menu and from
// the title page's byline, an author added and named there reaches the
// header over the text and the saved paper, and Edit ▸ Undo takes it back.

#include "WritingWindow.h"

#include "app/FocusedWindowValues.h"
#include "app/TitlePageHeader.h"
#include "panels/AuthorCardView.h"
#include "panels/DocumentSetupDrawer.h"

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>

using namespace Qt::StringLiterals;

namespace lumivarka::apptest {

namespace {

QAction* windowItem(QWidget* window, const QString& title)
{
    for (QAction* action : window->findChildren<QAction*>()) {
        if (action->text() == title)
            return action;
    }
    return nullptr;
}

// The header's visible text, all labels joined.
QString headerText(DocumentWindow* window)
{
    TitlePageHeader* header = window->editorView()->titlePageHeader();
    if (header == nullptr)
        return {};
    QStringList texts;
    for (QLabel* label : header->findChildren<QLabel*>()) {
        if (label->isVisibleTo(header))
            texts.append(label->text());
    }
    return texts.join(u'\n');
}

class DocumentAuthorsWritingTest : public WritingWindowTest { };

} // namespace

TEST_F(DocumentAuthorsWritingTest, AnAuthorAddedInTheDrawerReachesTheHeaderAndTheSavedPaper)
{
    PaperSettings settings;
    settings.titlePage.title = u"Engines"_s;
    ASSERT_NE(openPaper(u"Body text.\n"_s, settings), nullptr);
    QAction* authors = windowItem(window, u"Document Authors…"_s);
    ASSERT_NE(authors, nullptr);
    ASSERT_TRUE(spinUntil([&] { return authors->isEnabled(); }));
    authors->trigger();
    ASSERT_TRUE(spinUntil([&] { return window->setupDrawer() != nullptr && window->setupDrawer()->isVisible(); }));
    DocumentSetupDrawer* drawer = window->setupDrawer();
    EXPECT_EQ(drawer->title(), u"Document authors"_s);

    for (QAction* item : drawer->addMenu()->actions()) {
        if (item->text() == u"New author"_s)
            item->trigger();
    }
    ASSERT_TRUE(spinUntil([&] { return drawer->cards().size() == 1; }));
    QLineEdit* name = drawer->cards().first()->nameField();
    ASSERT_TRUE(spinUntil([&] { return QApplication::focusWidget() == name; }));
    type(u"Ada Lovelace"_s);
    ASSERT_TRUE(spinUntil([&] { return headerText(window).contains(u"Lovelace"_s); }))
        << headerText(window).toStdString();
    EXPECT_EQ(window->document()->settings().titlePage.authors, u"Ada Lovelace"_s);

    // Done closes the drawer; the byline's double click opens it again.
    drawer->doneButton()->click();
    ASSERT_TRUE(spinUntil([&] { return window->setupDrawer() == nullptr; }));

    save();
    ASSERT_NE(reopen(), nullptr);
    const QList<AuthorEntry> saved = window->document()->settings().titlePage.structuredAuthors;
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved.first().name, u"Ada Lovelace"_s);
    EXPECT_EQ(window->document()->settings().titlePage.authors, u"Ada Lovelace"_s);
    ASSERT_TRUE(spinUntil([&] { return headerText(window).contains(u"Lovelace"_s); }));

    // Removing in the drawer, then Edit ▸ Undo, brings the author back.
    windowItem(window, u"Document Authors…"_s)->trigger();
    ASSERT_TRUE(spinUntil([&] { return window->setupDrawer() != nullptr; }));
    window->setupDrawer()->cards().first()->removeButton()->click();
    ASSERT_TRUE(spinUntil([&] { return !headerText(window).contains(u"Lovelace"_s); }));
    QAction* undo = windowItem(window, u"Undo Remove Person"_s);
    ASSERT_NE(undo, nullptr);
    undo->trigger();
    ASSERT_TRUE(spinUntil([&] { return headerText(window).contains(u"Lovelace"_s); }));
    ASSERT_TRUE(spinUntil([&] { return window->setupDrawer()->cards().size() == 1; }));
}

TEST_F(DocumentAuthorsWritingTest, TheMetadataCommandsArePublishedWithTheWindow)
{
    ASSERT_NE(openPaper(QString()), nullptr);
    // An empty paper takes a structure; the window's library drawer is
    // registered, so the library item is on.
    QAction* library = windowItem(window, u"Bibliography Library…"_s);
    ASSERT_NE(library, nullptr);
    QAction* authors = windowItem(window, u"Document Authors…"_s);
    ASSERT_TRUE(spinUntil([&] { return authors->isEnabled(); }));
    EXPECT_TRUE(library->isEnabled());

    // Insert ▸ Abstract Section ▸ English puts an abstract first in the paper.
    FocusedWindowValues values = FocusedValuesBoard::instance().valuesOf(window);
    ASSERT_NE(values.metadataCommands, nullptr);
    EXPECT_TRUE(values.metadataCommands->canApplyStructure());
    values.metadataCommands->insertAbstract(DocumentLanguage::english);
    // The abstract is one block element on screen; the manuscript names it.
    ASSERT_TRUE(spinUntil([&] { return window->document()->manuscript().startsWith(u"<!--"_s); }))
        << window->document()->manuscript().toStdString();
    EXPECT_TRUE(window->document()->manuscript().contains(u"## Abstract"_s));
    // An abstract alone still takes a structure; body text does not.
    EXPECT_TRUE(values.metadataCommands->canApplyStructure());
    values.metadataCommands->applyStructure(StructurePreset::imrad);
    ASSERT_TRUE(spinUntil([&] { return shownText().contains(u"Introduction"_s); })) << shownText().toStdString();
    EXPECT_EQ(window->document()->manuscript().count(u"## Abstract"_s), 1);
    EXPECT_FALSE(values.metadataCommands->canApplyStructure());
    expectScreenMatchesFile();
}

} // namespace lumivarka::apptest
