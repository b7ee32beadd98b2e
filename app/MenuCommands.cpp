#include "app/MenuCommands.h"

#include "app/FocusedWindowValues.h"
#include "app/TitlePageHeader.h"
#include "editor/CodeRunProvider.h"
#include "editor/EditorCommand.h"
#include "editor/EditorController.h"
#include "editor/EditorFindBar.h"
#include "editor/ListNumbering.h"
#include "model/LanguageLabels.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLineEdit>
#include <QList>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QWindow>

#include <array>
#include <functional>
#include <utility>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

using Condition = std::function<bool(const FocusedWindowValues&)>;
// Why an item is disabled, shown as its tooltip.
using Reason = std::function<QString(const FocusedWindowValues&)>;

FocusedWindowValues currentValues()
{
    return FocusedValuesBoard::instance().current();
}

bool hasEditor(const FocusedWindowValues& values)
{
    return values.editorController != nullptr;
}

// Enabled while the active window's editor can carry the command out: the
// editor is there and the command's provider is registered.
Condition canSend(EditorCommandKind kind)
{
    return [kind](const FocusedWindowValues& values) {
        return values.editorController != nullptr && values.editorController->canPerform(kind);
    };
}

// The title page's title and subtitle are plain text: a command that styles
// text or inserts at the caret has nothing to act on there, and the text's
// own caret, further down, is not where the writer is.
bool isFocusInTitlePage()
{
    for (const QWidget* widget = QApplication::focusWidget(); widget != nullptr; widget = widget->parentWidget()) {
        if (qobject_cast<const TitlePageHeader*>(widget) != nullptr)
            return true;
    }
    return false;
}

// Enabled as `enabled` says, except while the keyboard is in the title page.
Condition atTextCaret(Condition enabled)
{
    return [enabled = std::move(enabled)](
               const FocusedWindowValues& values) { return !isFocusInTitlePage() && enabled(values); };
}

bool canRunCode(const FocusedWindowValues& values)
{
    return values.editorController != nullptr && values.editorController->hasEditor()
        && values.editorController->providers().get<CodeRunProvider>() != nullptr;
}

bool hasMetadata(const FocusedWindowValues& values)
{
    return values.metadataCommands != nullptr;
}

QString whyUnavailable(const FocusedWindowValues& values)
{
    if (values.editorController == nullptr || !values.editorController->hasEditor())
        return u"No paper is in front."_s;
    if (isFocusInTitlePage())
        return u"Not available in the title page."_s;
    return u"Not available at the caret or for the selection."_s;
}

// The tooltip of "Comment on Selection" while nothing is selected.
const QString commentNeedsSelection = u"Select the text to comment on first."_s;

Reason saying(const QString& text)
{
    return [text](const FocusedWindowValues&) { return text; };
}

// Keeps the enabled states and labels of the items one call adds in step with
// the active window's values. Qt menus keep their items between showings, so
// the states are evaluated again on the board's change signal, on the active
// controller's change signals for the states that hang on the editor (the
// commands it can carry out, the list kind), and when a menu is about to
// show.
class MenuItemStates final : public QObject {
public:
    explicit MenuItemStates(QMenu* menu)
        : QObject(menu)
    {
        connect(&FocusedValuesBoard::instance(), &FocusedValuesBoard::changed, this, &MenuItemStates::refresh);
        // A window can become active without moving the keyboard focus, which
        // the board does not hear of.
        if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            connect(app, &QGuiApplication::focusWindowChanged, this, &MenuItemStates::refresh);
        connect(menu, &QMenu::aboutToShow, this, &MenuItemStates::refresh);
    }

    void add(QAction* action, Condition enabled, Reason reason = whyUnavailable)
    {
        m_rules.append({action, std::move(enabled), std::move(reason), {}});
    }
    // The tooltip of the enabled item, when what it does hangs on more than
    // being enabled (empty: Qt's own, the item's title).
    void addHint(QAction* action, Reason hint)
    {
        for (Rule& rule : m_rules) {
            if (rule.action == action)
                rule.hint = hint;
        }
    }
    void addLabels(std::function<void(const FocusedWindowValues&)> relabel) { m_labels.append(std::move(relabel)); }
    void watchListKind() { m_watchesListKind = true; }

    void refresh()
    {
        const FocusedWindowValues values = currentValues();
        follow(values.editorController);
        for (const Rule& rule : std::as_const(m_rules)) {
            if (rule.action == nullptr)
                continue;
            const bool enabled = rule.enabled(values);
            rule.action->setEnabled(enabled);
            // An empty tooltip gives back Qt's own, the item's title.
            rule.action->setToolTip(enabled ? (rule.hint ? rule.hint(values) : QString()) : rule.reason(values));
        }
        for (const auto& relabel : std::as_const(m_labels))
            relabel(values);
    }

private:
    struct Rule {
        QPointer<QAction> action;
        Condition enabled;
        Reason reason;
        Reason hint;
    };

    // Listens to the active controller for what its states hang on: the
    // commands it can carry out, and the list kind where an item asks for it.
    void follow(EditorController* controller)
    {
        if (controller == m_followed && m_capabilitiesWatch)
            return;
        disconnect(m_listKindWatch);
        disconnect(m_capabilitiesWatch);
        m_followed = controller;
        if (controller == nullptr)
            return;
        m_capabilitiesWatch
            = connect(controller, &EditorController::capabilitiesChanged, this, &MenuItemStates::refresh);
        if (m_watchesListKind)
            m_listKindWatch
                = connect(controller, &EditorController::activeListKindChanged, this, &MenuItemStates::refresh);
    }

    QList<Rule> m_rules;
    QList<std::function<void(const FocusedWindowValues&)>> m_labels;
    bool m_watchesListKind = false;
    QPointer<EditorController> m_followed;
    QMetaObject::Connection m_listKindWatch;
    QMetaObject::Connection m_capabilitiesWatch;
};

QAction* addItem(QMenu* menu, MenuItemStates* states, const QString& title, const QKeySequence& shortcut,
    Condition enabled, std::function<void()> run, Reason reason = whyUnavailable)
{
    auto* action = menu->addAction(title);
    action->setShortcut(shortcut);
    QObject::connect(action, &QAction::triggered, action, [run = std::move(run)] { run(); });
    menu->setToolTipsVisible(true);
    if (enabled)
        states->add(action, std::move(enabled), std::move(reason));
    return action;
}

void addSectionBreak(QMenu* menu)
{
    const QList<QAction*> existing = menu->actions();
    if (!existing.isEmpty() && !existing.last()->isSeparator())
        menu->addSeparator();
}

// Sends one command to the active window's editor; nothing without an editor
// or before the editor has installed its command hook.
std::function<void()> sending(EditorCommand command)
{
    return [command = std::move(command)] {
        if (EditorController* editor = currentValues().editorController)
            editor->send(command);
    };
}

// Acts on the active window's editor, when one is published.
std::function<void()> withEditor(std::function<void(EditorController&)> act)
{
    return [act = std::move(act)] {
        if (EditorController* editor = currentValues().editorController)
            act(*editor);
    };
}

// Calls one metadata action of the active window, when it publishes them.
std::function<void()> withMetadata(std::function<void(MetadataCommandTarget&)> act)
{
    return [act = std::move(act)] {
        const FocusedWindowValues values = currentValues();
        if (values.metadataCommands != nullptr)
            act(*values.metadataCommands);
    };
}

QKeySequence keys(QKeyCombination combination)
{
    return QKeySequence(combination);
}

constexpr std::array abstractLanguageOrder{
    DocumentLanguage::english, DocumentLanguage::german, DocumentLanguage::french, DocumentLanguage::spanish};

// The language's name in that language; shown as is in every interface
// language.
// The paper's own language first, then the others in their fixed order.
std::array<DocumentLanguage, 4> abstractLanguages(DocumentLanguage first)
{
    std::array<DocumentLanguage, 4> order{first, first, first, first};
    std::size_t next = 1;
    for (const DocumentLanguage language : abstractLanguageOrder) {
        if (language != first)
            order[next++] = language;
    }
    return order;
}

DocumentLanguage menuLanguage(const FocusedWindowValues& values)
{
    return values.metadataCommands != nullptr ? values.metadataCommands->documentLanguage() : DocumentLanguage::english;
}

// The selected text of the focused text field of the active window, as the
// editor's find sees text (line and paragraph breaks as line feeds); nothing
// when the focus is elsewhere or the selection is empty.
QString selectedTextOfFocusedField()
{
    QWidget* window = QApplication::activeWindow();
    QWidget* focus = window != nullptr ? window->focusWidget() : nullptr;
    if (focus == nullptr)
        return {};
    if (auto* edit = qobject_cast<QTextEdit*>(focus))
        return edit->textCursor().hasSelection() ? edit->textCursor().selection().toPlainText() : QString();
    if (auto* edit = qobject_cast<QPlainTextEdit*>(focus))
        return edit->textCursor().hasSelection() ? edit->textCursor().selection().toPlainText() : QString();
    if (auto* field = qobject_cast<QLineEdit*>(focus))
        return field->selectedText();
    return {};
}

void findStep(FindDirection direction)
{
    EditorController* editor = currentValues().editorController;
    if (editor == nullptr)
        return;
    if (!editor->isFindPresented())
        editor->setIsFindPresented(true);
    editor->navigateFind(direction);
}

void addAbstractSubmenu(QMenu* menu, MenuItemStates* states)
{
    QMenu* submenu = menu->addMenu(u"Abstract Section"_s);
    states->add(submenu->menuAction(), hasMetadata);
    submenu->setToolTipsVisible(true);
    QList<QAction*> items;
    for (int slot = 0; slot < int(abstractLanguageOrder.size()); ++slot) {
        QAction* item = submenu->addAction(QString());
        states->add(item, hasMetadata);
        QObject::connect(item, &QAction::triggered, item, [item] {
            const auto language = enumFromRawValue<DocumentLanguage>(item->data().toString());
            const FocusedWindowValues values = currentValues();
            if (language && values.metadataCommands != nullptr)
                values.metadataCommands->insertAbstract(*language);
        });
        items.append(item);
    }
    auto relabel = [items](const FocusedWindowValues& values) {
        const auto order = abstractLanguages(menuLanguage(values));
        for (std::size_t i = 0; i < order.size(); ++i) {
            items[qsizetype(i)]->setText(languageOwnName(order[i]));
            items[qsizetype(i)]->setData(rawValue(order[i]));
        }
    };
    states->addLabels(relabel);
    QObject::connect(submenu, &QMenu::aboutToShow, states, [relabel] { relabel(currentValues()); });
}

void addStructureSubmenu(QMenu* menu, MenuItemStates* states)
{
    QMenu* submenu = menu->addMenu(u"Document Structure"_s);
    const Condition canApply = [](const FocusedWindowValues& values) {
        return values.metadataCommands != nullptr && values.metadataCommands->canApplyStructure();
    };
    const Reason hasText = saying(u"Only a paper without body text takes a structure."_s);
    states->add(submenu->menuAction(), canApply, hasText);
    submenu->setToolTipsVisible(true);
    QList<std::pair<QAction*, StructurePreset>> items;
    for (const StructurePreset preset : allCases<StructurePreset>()) {
        QAction* item = submenu->addAction(QString());
        states->add(item, canApply, hasText);
        QObject::connect(item, &QAction::triggered, item,
            withMetadata([preset](MetadataCommandTarget& target) { target.applyStructure(preset); }));
        items.append({item, preset});
    }
    auto relabel = [items](const FocusedWindowValues& values) {
        const DocumentLanguage language = menuLanguage(values);
        for (const auto& [item, preset] : items)
            item->setText(localizedTitle(preset, language));
    };
    states->addLabels(relabel);
    QObject::connect(submenu, &QMenu::aboutToShow, states, [relabel] { relabel(currentValues()); });
}

void addListNumberingSubmenu(QMenu* menu, MenuItemStates* states)
{
    QMenu* submenu = menu->addMenu(u"List Numbering"_s);
    const Condition inOrderedList = [](const FocusedWindowValues& values) {
        return !isFocusInTitlePage() && values.editorController != nullptr
            && values.editorController->canPerform(EditorCommandKind::listNumbering)
            && values.editorController->activeListKind() == ListKind::ordered;
    };
    const Reason notInList = saying(u"Put the caret in a numbered list."_s);
    states->add(submenu->menuAction(), inOrderedList, notInList);
    submenu->setToolTipsVisible(true);
    states->watchListKind();
    const std::pair<QString, ListNumbering> items[] = {
        {u"Restart at 1"_s, ListNumbering::restart()},
        {u"Continue from Previous List"_s, ListNumbering::continuePrevious()},
        {u"Start At…"_s, ListNumbering::chooseStart()},
    };
    for (const auto& [title, numbering] : items) {
        QAction* item = submenu->addAction(title);
        states->add(item, inOrderedList, notInList);
        QObject::connect(item, &QAction::triggered, item, sending(EditorCommand::listNumbering(numbering)));
    }
}

} // namespace

void addExportCommands(QMenu* fileMenu)
{
    if (fileMenu == nullptr)
        return;
    auto* states = new MenuItemStates(fileMenu);
    addSectionBreak(fileMenu);
    addItem(
        fileMenu, states, u"Export…"_s, keys(Qt::CTRL | Qt::SHIFT | Qt::Key_E),
        [](const FocusedWindowValues& values) {
            return values.exportCommand != nullptr && values.exportCommand->canExport();
        },
        [] {
            // The item's disabled state keeps a busy window from being asked.
            const FocusedWindowValues values = currentValues();
            if (values.exportCommand != nullptr)
                values.exportCommand->runExport();
        });
    fileMenu->addSeparator();
    addItem(fileMenu, states, u"Document Authors…"_s, keys(Qt::CTRL | Qt::SHIFT | Qt::Key_A), hasMetadata,
        withMetadata([](MetadataCommandTarget& target) { target.openAuthors(); }));
    const Condition canOpenLibrary = [](const FocusedWindowValues& values) {
        return values.metadataCommands != nullptr && values.metadataCommands->canOpenLibrary();
    };
    addItem(fileMenu, states, u"Bibliography Library…"_s, keys(Qt::CTRL | Qt::SHIFT | Qt::Key_L), canOpenLibrary,
        withMetadata([](MetadataCommandTarget& target) { target.openLibrary(); }));
    states->refresh();
}

void addFindCommands(QMenu* editMenu)
{
    if (editMenu == nullptr)
        return;
    auto* states = new MenuItemStates(editMenu);
    addSectionBreak(editMenu);
    addItem(editMenu, states, u"Find…"_s, keys(Qt::CTRL | Qt::Key_F), hasEditor,
        withEditor([](EditorController& editor) { editor.setIsFindPresented(true); }));
    // No system-wide text finder exists here to ask for its replace interface;
    // the editor's own find bar is the nearest thing, so the item shows it.
    addItem(editMenu, states, u"Find and Replace…"_s, keys(Qt::CTRL | Qt::ALT | Qt::Key_F), {},
        withEditor([](EditorController& editor) { editor.setIsFindPresented(true); }));
    addItem(editMenu, states, u"Find Next"_s, EditorFindBar::nextMatchKeys(), hasEditor,
        [] { findStep(FindDirection::next); });
    addItem(editMenu, states, u"Find Previous"_s, EditorFindBar::previousMatchKeys(), hasEditor,
        [] { findStep(FindDirection::previous); });
    addItem(editMenu, states, u"Use Selection for Find"_s, keys(Qt::CTRL | Qt::Key_E), hasEditor,
        withEditor([](EditorController& editor) {
            const QString selected = selectedTextOfFocusedField();
            if (!selected.isEmpty())
                editor.setFindQuery(selected);
        }));
    states->refresh();
}

QMenu* makeInsertMenu(QWidget* parent)
{
    auto* menu = new QMenu(u"Insert"_s, parent);
    auto* states = new MenuItemStates(menu);

    addItem(menu, states, u"Inline Math…"_s, keys(Qt::CTRL | Qt::ALT | Qt::Key_E),
        atTextCaret(canSend(EditorCommandKind::insertInlineMath)), sending(EditorCommand::insertInlineMath()));
    addItem(menu, states, u"Citation…"_s, keys(Qt::CTRL | Qt::ALT | Qt::Key_C), atTextCaret(hasEditor),
        withEditor([](EditorController& editor) { editor.setWantsCitationPicker(true); }));
    addItem(menu, states, u"Value Reference…"_s, keys(Qt::CTRL | Qt::ALT | Qt::Key_V),
        atTextCaret(canSend(EditorCommandKind::presentValueReferencePicker)),
        sending(EditorCommand::presentValueReferencePicker()));
    addItem(menu, states, u"Cross-Reference…"_s, keys(Qt::CTRL | Qt::ALT | Qt::Key_X),
        atTextCaret(canSend(EditorCommandKind::presentCrossReferencePicker)),
        sending(EditorCommand::presentCrossReferencePicker()));
    menu->addSeparator();

    addAbstractSubmenu(menu, states);
    addStructureSubmenu(menu, states);
    addItem(menu, states, u"Figure"_s, keys(Qt::CTRL | Qt::ALT | Qt::Key_P),
        atTextCaret(canSend(EditorCommandKind::insertFigure)), sending(EditorCommand::insertFigure()));
    // The window's image importer: a figure made from a picture file.
    addItem(menu, states, u"Image…"_s, QKeySequence(), atTextCaret(canSend(EditorCommandKind::insertImage)),
        withEditor([](EditorController& editor) { editor.setWantsImagePicker(true); }));
    addItem(menu, states, u"Table"_s, keys(Qt::CTRL | Qt::ALT | Qt::Key_G),
        atTextCaret(canSend(EditorCommandKind::insertTable)), sending(EditorCommand::insertTable()));
    addItem(menu, states, u"Code Cell"_s, keys(Qt::CTRL | Qt::ALT | Qt::Key_K),
        atTextCaret(canSend(EditorCommandKind::insertCodeBlock)),
        sending(EditorCommand::insertCodeBlock(ComputeLanguage::python)));
    menu->addSeparator();

    addItem(menu, states, u"Run All Code Cells"_s, keys(Qt::CTRL | Qt::Key_R), canRunCode,
        withEditor([](EditorController& editor) {
            if (CodeRunProvider* runs = editor.providers().get<CodeRunProvider>())
                runs->runAllCodeCells();
        }),
        saying(u"Not available in this window yet."_s));
    menu->addSeparator();

    // A line of advice, not a command: it can never be chosen.
    QAction* tip = menu->addAction(u"Tip: type @ to search references, figures, tables, and values inline"_s);
    tip->setEnabled(false);
    tip->setToolTip(u"A tip, not a command"_s);

    states->refresh();
    return menu;
}

QMenu* makeFormatMenu(QWidget* parent)
{
    auto* menu = new QMenu(u"Format"_s, parent);
    auto* states = new MenuItemStates(menu);

    addItem(menu, states, u"Bold"_s, keys(Qt::CTRL | Qt::Key_B), atTextCaret(canSend(EditorCommandKind::bold)),
        sending(EditorCommand::bold()));
    addItem(menu, states, u"Italic"_s, keys(Qt::CTRL | Qt::Key_I), atTextCaret(canSend(EditorCommandKind::italic)),
        sending(EditorCommand::italic()));
    addItem(menu, states, u"Underline"_s, keys(Qt::CTRL | Qt::Key_U),
        atTextCaret(canSend(EditorCommandKind::underline)), sending(EditorCommand::underline()));
    addItem(menu, states, u"Code"_s, keys(Qt::CTRL | Qt::SHIFT | Qt::Key_M),
        atTextCaret(canSend(EditorCommandKind::inlineCode)), sending(EditorCommand::inlineCode()));
    menu->addSeparator();

    addItem(menu, states, u"Bulleted List"_s, keys(Qt::CTRL | Qt::SHIFT | Qt::Key_7),
        atTextCaret(canSend(EditorCommandKind::bulletList)), sending(EditorCommand::bulletList()));
    addItem(menu, states, u"Numbered List"_s, keys(Qt::CTRL | Qt::SHIFT | Qt::Key_9),
        atTextCaret(canSend(EditorCommandKind::numberedList)), sending(EditorCommand::numberedList()));
    addListNumberingSubmenu(menu, states);
    addItem(menu, states, u"Block Quote"_s, keys(Qt::CTRL | Qt::SHIFT | Qt::Key_Apostrophe),
        atTextCaret(canSend(EditorCommandKind::toggleQuote)), sending(EditorCommand::toggleQuote()));
    menu->addSeparator();

    addItem(menu, states, u"Body Text"_s, keys(Qt::CTRL | Qt::ALT | Qt::Key_0),
        atTextCaret(canSend(EditorCommandKind::setHeading)), sending(EditorCommand::setHeading(std::nullopt)));
    for (int level = 1; level <= 3; ++level) {
        addItem(menu, states, u"Heading %1"_s.arg(level),
            keys(Qt::CTRL | Qt::ALT | static_cast<Qt::Key>(Qt::Key_0 + level)),
            atTextCaret(canSend(EditorCommandKind::setHeading)), sending(EditorCommand::setHeading(level)));
    }
    menu->addSeparator();

    // Enabled with or without a selection; without one it only beeps, and
    // its tooltip says what it needs.
    QAction* comment = addItem(menu, states, u"Comment on Selection"_s, keys(Qt::CTRL | Qt::ALT | Qt::Key_M),
        atTextCaret(canSend(EditorCommandKind::addComment)), withEditor([](EditorController& editor) {
            if (editor.hasSelection())
                editor.send(EditorCommand::addComment());
            else
                QApplication::beep();
        }));
    states->addHint(comment, [](const FocusedWindowValues& values) {
        const bool selected = values.editorController != nullptr && values.editorController->hasSelection();
        return selected ? QString() : commentNeedsSelection;
    });

    states->refresh();
    return menu;
}

} // namespace lumivarka
