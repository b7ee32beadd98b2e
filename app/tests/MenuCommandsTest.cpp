/*
 * Checks that the items of the File, Edit, Insert and Format menus act on the active document
 * window, and that their enabled state, labels and shortcuts are right. A PaperWindow builds the
 * menus and also plays the targets behind them, so a chosen item ends up as a counter or list
 * entry that the test reads back. The link between the two is the process-wide FocusedValuesBoard:
 * publish() hands it the window's targets and controller, and the menus are expected to follow the
 * entry of the active window. Tests therefore activate a window and publish its values before
 * choosing items. State set on the controller, such as the list kind or the registered providers,
 * must reach the menus without a second publish.
 */
#include "app/MenuCommands.h"
#include "app/FocusedWindowValues.h"
#include "editor/EditorCommand.h"
#include "editor/EditorController.h"
#include "editor/tests/RecordingProviders.h"
#include "settings/SettingsWindow.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QSet>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>

#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace lumivarka {
namespace {

// Makes `window` the active window and lets the board and menus hear of it.
void activate(QWidget* window)
{
    window->show();
    window->activateWindow();
    QApplication::setActiveWindow(window);
    // An assertion in a helper returns from the helper only, so a window that never becomes active
    // marks the test as failed but the caller still runs on.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QCoreApplication::processEvents();
}

// A stand-in document window: a top-level widget with its menus, its export
// and metadata commands, and an editor controller whose editor records the
// commands it gets; the parts that extend the editor are registered unless
// asked not to be.
struct PaperWindow final : ExportCommandTarget, MetadataCommandTarget, EditorCommandTarget {
    // The window is the Qt parent of the controller and the menus, so the raw pointers below are
    // valid only as long as it lives. It is declared first because the initializers after it use
    // it.
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    EditorController* controller = new EditorController(window.get());
    QMenu* fileMenu = new QMenu(u"File"_s, window.get());
    QMenu* editMenu = new QMenu(u"Edit"_s, window.get());
    // The Insert and Format menus come whole from the functions under test, while the File and
    // Edit menus start empty and are filled in the constructor.
    QMenu* insertMenu = makeInsertMenu(window.get());
    QMenu* formatMenu = makeFormatMenu(window.get());
    std::vector<EditorCommand> sent;
    QList<DocumentLanguage> abstracts;
    QList<StructurePreset> structures;
    int exports = 0;
    int authorOpens = 0;
    int libraryOpens = 0;
    bool hasLibraryDrawer = true;
    QList<std::optional<FindDirection>> finds;
    // Declared after the window, so it is destroyed before it: the providers go while the
    // controller they registered with still exists.
    RecordingProviders providers;

    explicit PaperWindow(bool withProviders = true)
    {
        addExportCommands(fileMenu);
        addFindCommands(editMenu);
        controller->attachEditor(this, window.get());
        // Running code is registered apart from the command providers. Without either, only the
        // items that need no provider can be enabled.
        if (withProviders) {
            providers.registerCommandProviders(*controller);
            providers.registerAs<CodeRunProvider>(*controller);
        }
        window->resize(300, 200);
    }
    // The board was given pointers to this object, so its entry is taken back before the members
    // go.
    ~PaperWindow() override { FocusedValuesBoard::instance().withdraw(window.get()); }

    void publish(
        DocumentLanguage language = DocumentLanguage::english, bool canExport = true, bool canApplyStructure = true)
    {
        // The answers are stored before the board is told, so that a menu asking canExport() or
        // documentLanguage() in response to the publish gets the new values. Publishing again for
        // the same window is how a test changes them.
        m_language = language;
        m_canExport = canExport;
        m_canApplyStructure = canApplyStructure;
        FocusedWindowValues values;
        values.exportCommand = this;
        values.metadataCommands = this;
        values.editorController = controller;
        FocusedValuesBoard::instance().publish(window.get(), values);
    }

    bool canExport() const override { return m_canExport; }
    void runExport() override { ++exports; }
    void openAuthors() override { ++authorOpens; }
    void openLibrary() override { ++libraryOpens; }
    bool canOpenLibrary() const override { return hasLibraryDrawer; }
    void insertAbstract(DocumentLanguage chosen) override { abstracts.append(chosen); }
    void applyStructure(StructurePreset preset) override { structures.append(preset); }
    bool canApplyStructure() const override { return m_canApplyStructure; }
    DocumentLanguage documentLanguage() const override { return m_language; }

    void performEditorCommand(const EditorCommand& command) override { sent.push_back(command); }
    FindResult navigateFind(const QString&, std::optional<FindDirection> direction) override
    {
        finds.append(direction);
        // A fixed answer, match 1 of 3, which lets a test see that the controller passes on both
        // numbers.
        return FindResult{1, 3};
    }
    void findDidDismiss() override { }
    FindResult replaceFind(const QString&, const QString&, bool) override { return {}; }
    QStringList variableNames(ComputeLanguage) const override { return {}; }
    void markDocumentEdited() override { }

    // The order matters: allItems() lists items in this order, and item() returns the first match
    // along it.
    QList<QMenu*> menus() const { return {fileMenu, editMenu, insertMenu, formatMenu}; }

    // The item titled `title` in any of the menus or their submenus.
    QAction* item(const QString& title) const
    {
        // Titles are compared exactly, ellipsis included, so "Find…" and "Find Next" stay apart.
        // If two menus shared a title, only the item in the earlier menu could be reached.
        for (QMenu* menu : menus()) {
            if (QAction* found = find(menu, title))
                return found;
        }
        return nullptr;
    }

    QMenu* submenu(const QString& title) const
    {
        QAction* action = item(title);
        // Null both when no item has the title and when the item found opens no submenu.
        return action != nullptr ? action->menu() : nullptr;
    }

    static QAction* find(QMenu* menu, const QString& title)
    {
        for (QAction* action : menu->actions()) {
            // An item is compared before its submenu is searched, so the title of a submenu finds
            // the entry that opens it. The search reads the actions as they stand and does not
            // send aboutToShow.
            if (action->text() == title)
                return action;
            if (QMenu* sub = action->menu()) {
                if (QAction* found = find(sub, title))
                    return found;
            }
        }
        return nullptr;
    }

    // Every item (submenus included, separators not) with its menu path.
    QList<QAction*> allItems() const
    {
        QList<QAction*> items;
        // Held in a std::function captured by reference because the lambda calls itself for
        // submenus. The entry that opens a submenu is listed just before the items inside it.
        std::function<void(QMenu*)> walk = [&](QMenu* menu) {
            for (QAction* action : menu->actions()) {
                if (action->isSeparator())
                    continue;
                items.append(action);
                if (QMenu* sub = action->menu())
                    walk(sub);
            }
        };
        for (QMenu* menu : menus())
            walk(menu);
        return items;
    }

    void choose(const QString& title)
    {
        QAction* action = item(title);
        // A missing title ends only this helper, not the test that called it. Whether the item is
        // enabled is not checked here, so tests can also choose disabled items and look for the
        // absence of an effect.
        ASSERT_NE(action, nullptr) << title.toStdString();
        action->trigger();
    }

private:
    // These start with the same values as the defaults of publish(), so a plain publish() changes
    // none of them.
    DocumentLanguage m_language = DocumentLanguage::english;
    bool m_canExport = true;
    bool m_canApplyStructure = true;
};

QStringList titles(const QMenu* menu)
{
    QStringList result;
    // Only the menu's own entries are read, not those of submenus. Separators are not skipped, so
    // one appearing in the menu would break the exact list comparisons.
    for (const QAction* action : menu->actions())
        result.append(action->text());
    return result;
}

TEST(MenuCommandsTest, WithoutADocumentWindowOnlyFindAndReplaceIsEnabled)
{
    PaperWindow paper; // built, never published: no document window values
    QWidget other;
    activate(&other);
    // Two situations without document values: a plain widget is active in the first round, the
    // Settings window in the second. The entries that open submenus are among the items checked,
    // so they must be disabled too.
    for (const bool settingsOpen : {false, true}) {
        if (settingsOpen)
            activate(SettingsWindow::open());
        for (QAction* action : paper.allItems()) {
            const bool expected = action->text() == u"Find and Replace…"_s;
            EXPECT_EQ(action->isEnabled(), expected)
                << action->text().toStdString() << (settingsOpen ? " (Settings window active)" : "");
        }
    }
    // Chosen anyway, it has nothing to act on.
    paper.choose(u"Find and Replace…"_s);
    EXPECT_FALSE(paper.controller->isFindPresented());
    // Closed here so that the Settings window does not stay open into the tests that follow.
    SettingsWindow::openWindow()->close();
}

TEST(MenuCommandsTest, ItemsSendTheirEditorCommandWithTheirShortcut)
{
    struct Row {
        const char* title;
        EditorCommand command;
        // An empty string means that the item must have no shortcut, which is checked just like a
        // given one.
        const char* shortcut;
    };
    const Row rows[] = {
        {"Bold", EditorCommand::bold(), "Ctrl+B"},
        {"Italic", EditorCommand::italic(), "Ctrl+I"},
        {"Underline", EditorCommand::underline(), "Ctrl+U"},
        {"Code", EditorCommand::inlineCode(), "Ctrl+Shift+M"},
        {"Bulleted List", EditorCommand::bulletList(), "Ctrl+Shift+7"},
        {"Numbered List", EditorCommand::numberedList(), "Ctrl+Shift+9"},
        {"Restart at 1", EditorCommand::listNumbering(ListNumbering::restart()), ""},
        {"Continue from Previous List", EditorCommand::listNumbering(ListNumbering::continuePrevious()), ""},
        {"Start At…", EditorCommand::listNumbering(ListNumbering::chooseStart()), ""},
        {"Block Quote", EditorCommand::toggleQuote(), "Ctrl+Shift+'"},
        {"Body Text", EditorCommand::setHeading(std::nullopt), "Ctrl+Alt+0"},
        {"Heading 1", EditorCommand::setHeading(1), "Ctrl+Alt+1"},
        {"Heading 2", EditorCommand::setHeading(2), "Ctrl+Alt+2"},
        {"Heading 3", EditorCommand::setHeading(3), "Ctrl+Alt+3"},
        {"Inline Math…", EditorCommand::insertInlineMath(), "Ctrl+Alt+E"},
        {"Value Reference…", EditorCommand::presentValueReferencePicker(), "Ctrl+Alt+V"},
        {"Cross-Reference…", EditorCommand::presentCrossReferencePicker(), "Ctrl+Alt+X"},
        {"Figure", EditorCommand::insertFigure(), "Ctrl+Alt+P"},
        {"Table", EditorCommand::insertTable(), "Ctrl+Alt+G"},
        {"Code Cell", EditorCommand::insertCodeBlock(ComputeLanguage::python), "Ctrl+Alt+K"},
    };
    PaperWindow paper;
    activate(paper.window.get());
    paper.publish();
    // The three numbering items are enabled only with the caret in an ordered list, so the whole
    // table runs in that state.
    paper.controller->setActiveListKind(ListKind::ordered);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.title);
        QAction* action = paper.item(QString::fromUtf8(row.title));
        ASSERT_NE(action, nullptr);
        EXPECT_TRUE(action->isEnabled());
        // PortableText gives the same spelling on every platform, whereas the native form could
        // differ from the table.
        EXPECT_EQ(action->shortcut().toString(QKeySequence::PortableText), QString::fromUtf8(row.shortcut));
        paper.sent.clear();
        action->trigger();
        // Clearing before the trigger makes this count belong to the current row alone. It has to
        // be an ASSERT, since front() on an empty vector is undefined.
        ASSERT_EQ(paper.sent.size(), 1u);
        EXPECT_EQ(paper.sent.front(), row.command);
    }
}

TEST(MenuCommandsTest, ItemsWithoutAnEditorCommandActOnTheWindow)
{
    PaperWindow paper;
    activate(paper.window.get());
    paper.publish();

    paper.choose(u"Citation…"_s);
    EXPECT_TRUE(paper.controller->wantsCitationPicker());
    paper.choose(u"Image…"_s);
    EXPECT_TRUE(paper.controller->wantsImagePicker()) << "the window's importer is asked for";
    paper.choose(u"Run All Code Cells"_s);
    // The whole list is compared, so a second run or a call to another provider would fail as
    // well.
    EXPECT_EQ(paper.providers.calls, QStringList{u"run all"_s});
    paper.choose(u"Export…"_s);
    paper.choose(u"Document Authors…"_s);
    paper.choose(u"Bibliography Library…"_s);
    EXPECT_EQ(paper.exports, 1);
    EXPECT_EQ(paper.authorOpens, 1);
    EXPECT_EQ(paper.libraryOpens, 1);
    // Without a library drawer the item shows disabled, and nothing opens.
    paper.hasLibraryDrawer = false;
    // hasLibraryDrawer is a plain field that announces nothing, so the board's signal is sent by
    // hand to make the menus ask canOpenLibrary() again.
    Q_EMIT FocusedValuesBoard::instance().changed();
    EXPECT_FALSE(paper.item(u"Bibliography Library…"_s)->isEnabled());
    EXPECT_TRUE(paper.item(u"Document Authors…"_s)->isEnabled());
    paper.choose(u"Bibliography Library…"_s);
    EXPECT_EQ(paper.libraryOpens, 1);
    paper.hasLibraryDrawer = true;

    paper.choose(u"Find Previous"_s);
    EXPECT_TRUE(paper.controller->isFindPresented()) << "a find step shows the find bar";
    paper.choose(u"Find Next"_s);
    // Both steps are recorded in the order chosen, which shows that the step that opens the find
    // bar also searches and is not used up by opening it.
    EXPECT_EQ(paper.finds, (QList<std::optional<FindDirection>>{FindDirection::previous, FindDirection::next}));
    EXPECT_EQ(paper.controller->findCurrent(), 1);
    EXPECT_EQ(paper.controller->findTotal(), 3);

    // The find steps left the bar open. It is hidden before each of the next two items, as
    // otherwise the check after them would pass whatever they did.
    paper.controller->setIsFindPresented(false);
    paper.choose(u"Find…"_s);
    EXPECT_TRUE(paper.controller->isFindPresented());
    paper.controller->setIsFindPresented(false);
    paper.choose(u"Find and Replace…"_s);
    EXPECT_TRUE(paper.controller->isFindPresented());
    EXPECT_TRUE(paper.sent.empty()) << "none of these sends an editor command";

    // The editor gone (its window not yet): the items are disabled, and
    // chosen anyway they do nothing.
    paper.controller->detachEditor(&paper);
    EXPECT_FALSE(paper.item(u"Run All Code Cells"_s)->isEnabled());
    EXPECT_FALSE(paper.item(u"Bold"_s)->isEnabled());
    paper.choose(u"Run All Code Cells"_s);
    paper.choose(u"Bold"_s);
    // The one call is the run from earlier in this test. The window is still active and published,
    // so only the detached editor can account for the items doing nothing.
    EXPECT_EQ(paper.providers.calls.size(), 1);
    EXPECT_TRUE(paper.sent.empty());
}

// Every item that sends an editor command: enabled exactly while the
// command's provider is registered (the editor's own commands always), and
// re-evaluated when a provider comes or goes, without the window
// republishing.
TEST(MenuCommandsTest, CommandItemsAreDisabledWhileTheirProviderIsMissing)
{
    PaperWindow paper(false);
    activate(paper.window.get());
    paper.publish();
    // Without an ordered list the numbering items would be disabled, then skipped by the loop
    // below and absent from the collected list.
    paper.controller->setActiveListKind(ListKind::ordered);
    QList<QAction*> commandItems;
    QStringList needsProvider;
    for (QAction* action : paper.allItems()) {
        // Entries that open submenus send nothing themselves, and their contents are visited
        // separately.
        if (action->menu() != nullptr || !action->isEnabled())
            continue;
        paper.sent.clear();
        action->trigger();
        // Sorts items by what they do: Export and the find items are enabled but send no editor
        // command, so they drop out. Comment on Selection drops out too, because nothing is
        // selected.
        if (paper.sent.size() == 1)
            commandItems.append(action);
    }
    // Listed in menu order, since the comparison below is between ordered lists. Moving an item
    // within the Format menu means moving it here.
    const QStringList ownCommands{u"Bold"_s, u"Italic"_s, u"Underline"_s, u"Code"_s, u"Bulleted List"_s,
        u"Numbered List"_s, u"Restart at 1"_s, u"Continue from Previous List"_s, u"Start At…"_s, u"Block Quote"_s,
        u"Body Text"_s, u"Heading 1"_s, u"Heading 2"_s, u"Heading 3"_s};
    QStringList enabledWithout;
    for (QAction* action : commandItems)
        enabledWithout.append(action->text());
    EXPECT_EQ(enabledWithout, ownCommands) << "without providers only the editor's own commands are enabled";

    // Image and Run All Code Cells send no editor command but still depend on a provider, so they
    // belong here although the loop above could never collect them.
    const QStringList providedItems{u"Inline Math…"_s, u"Value Reference…"_s, u"Cross-Reference…"_s, u"Figure"_s,
        u"Image…"_s, u"Table"_s, u"Code Cell"_s, u"Run All Code Cells"_s};
    for (const QString& title : providedItems)
        EXPECT_FALSE(paper.item(title)->isEnabled()) << title.toStdString();
    paper.sent.clear();
    paper.choose(u"Table"_s);
    EXPECT_TRUE(paper.sent.empty()) << "a disabled item sends nothing";

    {
        // The inner scope ends the providers' lives at its closing brace. The items must switch on
        // and off with them, as nothing is published in between.
        RecordingProviders providers;
        providers.registerCommandProviders(*paper.controller);
        providers.registerAs<CodeRunProvider>(*paper.controller);
        for (const QString& title : providedItems)
            EXPECT_TRUE(paper.item(title)->isEnabled()) << title.toStdString();
    }
    for (const QString& title : providedItems)
        EXPECT_FALSE(paper.item(title)->isEnabled()) << "provider gone: " << title.toStdString();
}

TEST(MenuCommandsTest, ExportIsDisabledWhileTheWindowCannotExport)
{
    PaperWindow paper;
    activate(paper.window.get());
    paper.publish(DocumentLanguage::english, false);
    EXPECT_FALSE(paper.item(u"Export…"_s)->isEnabled());
    EXPECT_TRUE(paper.item(u"Document Authors…"_s)->isEnabled());
    // The second publish replaces the first for the same window. Only the export answer differs,
    // so the change in the item comes from that alone.
    paper.publish(DocumentLanguage::english, true);
    EXPECT_TRUE(paper.item(u"Export…"_s)->isEnabled());
}

TEST(MenuCommandsTest, UseSelectionForFindTakesTheFocusedFieldsSelection)
{
    PaperWindow paper;
    auto* layout = new QVBoxLayout(paper.window.get());
    auto* field = new QLineEdit(u"alpha beta"_s);
    auto* text = new QTextEdit;
    text->setPlainText(u"first line\nsecond line"_s);
    layout->addWidget(field);
    layout->addWidget(text);
    activate(paper.window.get());
    paper.publish();
    // A query known beforehand tells "left alone" apart from "set to empty" in the first check.
    paper.controller->setFindQuery(u"before"_s);

    field->setFocus();
    field->setSelection(0, 0);
    paper.choose(u"Use Selection for Find"_s);
    EXPECT_EQ(paper.controller->findQuery(), u"before"_s) << "an empty selection leaves the query";

    // In "alpha beta" the word "beta" starts at index 6 and is 4 characters long.
    field->setSelection(6, 4);
    paper.choose(u"Use Selection for Find"_s);
    EXPECT_EQ(paper.controller->findQuery(), u"beta"_s);

    text->setFocus();
    QTextCursor cursor = text->textCursor();
    cursor.setPosition(6);
    // In "first line\nsecond line" position 6 is the "l" of "line", the break is at 10, "second"
    // fills 11 to 16, and 17 is the end, not included. QTextCursor gives a break inside a
    // selection as U+2029, so the line feed expected below needs a conversion.
    cursor.setPosition(17, QTextCursor::KeepAnchor);
    text->setTextCursor(cursor);
    paper.choose(u"Use Selection for Find"_s);
    EXPECT_EQ(paper.controller->findQuery(), u"line\nsecond"_s) << "the whole selection, breaks as line feeds";
    EXPECT_FALSE(paper.controller->isFindPresented()) << "the find bar is not shown";
}

TEST(MenuCommandsTest, AbstractSectionListsThePapersLanguageFirst)
{
    struct Row {
        const char* name;
        DocumentLanguage language;
        QStringList expected;
    };
    // The paper's language moves to the front and the others keep the order English, Deutsch,
    // Français, Español. For a Spanish paper that gives Español, English, Deutsch, Français.
    const Row rows[] = {
        {"English paper", DocumentLanguage::english, {u"English"_s, u"Deutsch"_s, u"Français"_s, u"Español"_s}},
        {"German paper", DocumentLanguage::german, {u"Deutsch"_s, u"English"_s, u"Français"_s, u"Español"_s}},
        {"Spanish paper", DocumentLanguage::spanish, {u"Español"_s, u"English"_s, u"Deutsch"_s, u"Français"_s}},
    };
    PaperWindow paper;
    activate(paper.window.get());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        paper.publish(row.language);
        QMenu* abstract = paper.submenu(u"Abstract Section"_s);
        ASSERT_NE(abstract, nullptr);
        // The menu is never opened on screen, so the signal it would send on opening is sent by
        // hand before its titles are read.
        Q_EMIT abstract->aboutToShow();
        EXPECT_EQ(titles(abstract), row.expected);
        EXPECT_TRUE(abstract->menuAction()->isEnabled());
    }
    // The item chosen carries its own language, whatever its place.
    paper.abstracts.clear();
    // The last row left a Spanish paper, so Français is now the fourth entry and Español the
    // first. An item tied to its place in the English order would send the wrong language here.
    paper.choose(u"Français"_s);
    paper.choose(u"Español"_s);
    EXPECT_EQ(paper.abstracts, (QList<DocumentLanguage>{DocumentLanguage::french, DocumentLanguage::spanish}));
}

TEST(MenuCommandsTest, DocumentStructureIsLabelledInThePapersLanguage)
{
    PaperWindow paper;
    activate(paper.window.get());
    paper.publish(DocumentLanguage::german);
    QMenu* structure = paper.submenu(u"Document Structure"_s);
    ASSERT_NE(structure, nullptr);
    Q_EMIT structure->aboutToShow();
    EXPECT_EQ(titles(structure),
        (QStringList{u"Originalarbeit (IMRaD)"_s, u"Fallbericht"_s, u"Systematische Übersichtsarbeit"_s,
            u"Studienprotokoll"_s}));
    EXPECT_TRUE(structure->menuAction()->isEnabled());
    paper.choose(u"Fallbericht"_s);
    // The label is translated but the preset sent is not: "Fallbericht" must arrive as caseReport.
    EXPECT_EQ(paper.structures, QList<StructurePreset>{StructurePreset::caseReport});

    paper.publish(DocumentLanguage::english);
    // The same submenu object is asked again after the language changed, so its labels have to be
    // renewed and not fixed when the menu is built.
    Q_EMIT structure->aboutToShow();
    EXPECT_EQ(titles(structure).first(), u"Original article (IMRaD)"_s);

    paper.publish(DocumentLanguage::english, true, false);
    EXPECT_FALSE(structure->menuAction()->isEnabled()) << "a paper with body text takes no structure";
    EXPECT_TRUE(paper.submenu(u"Abstract Section"_s)->menuAction()->isEnabled());
}

TEST(MenuCommandsTest, ListNumberingFollowsTheListAtTheCaret)
{
    PaperWindow paper;
    activate(paper.window.get());
    paper.publish();
    // This is the entry that opens the submenu. The changes below are made on the controller only,
    // so its state has to follow the controller's own notifications.
    QAction* numbering = paper.item(u"List Numbering"_s);
    ASSERT_NE(numbering, nullptr);
    EXPECT_FALSE(numbering->isEnabled()) << "outside lists";
    paper.controller->setActiveListKind(ListKind::bullet);
    EXPECT_FALSE(numbering->isEnabled()) << "in a bulleted list";
    paper.controller->setActiveListKind(ListKind::ordered);
    EXPECT_TRUE(numbering->isEnabled()) << "in an ordered list, without the window republishing";
    paper.controller->setActiveListKind(std::nullopt);
    EXPECT_FALSE(numbering->isEnabled());

    // A controller published later is followed instead of the first one.
    auto* replacement = new EditorController(paper.window.get());
    replacement->attachEditor(&paper, paper.window.get());
    // The values already published are read back so that only the controller changes and the other
    // targets stay in place.
    FocusedWindowValues values = FocusedValuesBoard::instance().valuesOf(paper.window.get());
    values.editorController = replacement;
    FocusedValuesBoard::instance().publish(paper.window.get(), values);
    // The replacement has no list kind yet, so if the old controller were still followed this
    // would enable the item.
    paper.controller->setActiveListKind(ListKind::ordered);
    EXPECT_FALSE(numbering->isEnabled()) << "the old controller no longer counts";
    replacement->setActiveListKind(ListKind::ordered);
    EXPECT_TRUE(numbering->isEnabled());
}

TEST(MenuCommandsTest, CommentOnSelectionNeedsASelection)
{
    PaperWindow paper;
    activate(paper.window.get());
    paper.publish();
    QAction* comment = paper.item(u"Comment on Selection"_s);
    ASSERT_NE(comment, nullptr);
    EXPECT_EQ(comment->shortcut().toString(QKeySequence::PortableText), u"Ctrl+Alt+M"_s);
    // The item stays enabled even when it has nothing to comment on; the missing selection is
    // noticed when it is chosen, and then no command is sent.
    EXPECT_TRUE(comment->isEnabled()) << "enabled with or without a selection";
    comment->trigger();
    EXPECT_TRUE(paper.sent.empty());
    paper.controller->setHasSelection(true);
    comment->trigger();
    ASSERT_EQ(paper.sent.size(), 1u);
    EXPECT_EQ(paper.sent.front(), EditorCommand::addComment());
}

TEST(MenuCommandsTest, ActionsReachTheActiveWindowOnly)
{
    PaperWindow first;
    PaperWindow second;
    // Both windows publish before either is activated, so the board holds two entries at once and
    // must pick by the active window, not by the latest publish.
    first.publish(DocumentLanguage::english);
    second.publish(DocumentLanguage::german);

    activate(second.window.get());
    // Either window's menu bar acts on the active window.
    first.choose(u"Bold"_s);
    second.choose(u"Italic"_s);
    first.choose(u"Deutsch"_s);
    EXPECT_TRUE(first.sent.empty());
    EXPECT_EQ(second.sent, (std::vector<EditorCommand>{EditorCommand::bold(), EditorCommand::italic()}));
    EXPECT_TRUE(first.abstracts.isEmpty());
    EXPECT_EQ(second.abstracts, QList<DocumentLanguage>{DocumentLanguage::german});
    // The first window published English, yet its own menu must list Deutsch first while the
    // German paper is active.
    Q_EMIT first.submenu(u"Abstract Section"_s)->aboutToShow();
    EXPECT_EQ(titles(first.submenu(u"Abstract Section"_s)).first(), u"Deutsch"_s)
        << "labels come from the active window";

    activate(first.window.get());
    second.choose(u"Underline"_s);
    EXPECT_EQ(first.sent, std::vector<EditorCommand>{EditorCommand::underline()});
    EXPECT_EQ(second.sent.size(), 2u);

    // A closed window's values are gone with it.
    first.window.reset();
    // Which window becomes active after the other closes is up to the platform, so the item is
    // compared with the actual active window and not with a fixed answer.
    EXPECT_EQ(second.item(u"Bold"_s)->isEnabled(), QApplication::activeWindow() == second.window.get());
}

TEST(MenuCommandsTest, NoTwoItemsShareAShortcut)
{
    PaperWindow paper;
    // Maps a shortcut in its portable spelling to the title of its owner, so that a clash can name
    // both sides.
    QMap<QString, QString> owners;
    QList<QAction*> items = paper.allItems();
    // Made without a parent, so the unique_ptr owns it. It is checked with the menu items because
    // its shortcut shares the same space.
    std::unique_ptr<QAction> settings(makeSettingsAction(nullptr));
    items.append(settings.get());
    // The editor's own keys for moving a selected block, and the standard
    // document and editing commands beside these menus.
    owners.insert(u"Ctrl+Alt+Up"_s, u"move block up"_s);
    owners.insert(u"Ctrl+Alt+Down"_s, u"move block down"_s);
    for (const auto standard : {QKeySequence::New, QKeySequence::Open, QKeySequence::Close, QKeySequence::Save,
             QKeySequence::SaveAs, QKeySequence::Quit, QKeySequence::Undo, QKeySequence::Redo, QKeySequence::Cut,
             QKeySequence::Copy, QKeySequence::Paste, QKeySequence::SelectAll}) {
        // A standard command can have several key bindings, and which ones depends on the
        // platform, so all of them are reserved.
        for (const QKeySequence& keys : QKeySequence::keyBindings(standard))
            owners.insert(keys.toString(QKeySequence::PortableText), u"standard command"_s);
    }
    // Counted only now because the number of reserved keys varies by platform and equal keys fall
    // together in the map.
    const qsizetype reserved = owners.size();
    for (const QAction* action : items) {
        const QString keys = action->shortcut().toString(QKeySequence::PortableText);
        if (keys.isEmpty())
            continue;
        // The message is built only on failure, when the key is present, so owners[keys] adds no
        // entry to the map.
        EXPECT_FALSE(owners.contains(keys))
            << keys.toStdString() << ": " << action->text().toStdString() << " and " << owners[keys].toStdString();
        owners.insert(keys, action->text());
    }
    // Guards against the loop passing because it saw too few items. With 20 reserved keys, for
    // example, the map must end at 49. A clash adds no key and so fails here too, and adding or
    // removing an item with a shortcut means changing the 29.
    EXPECT_EQ(owners.size(), reserved + 29) << "every item with a shortcut was seen";
}

} // namespace
} // namespace lumivarka
