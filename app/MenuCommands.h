#pragma once

// The app's own menu commands: the export and metadata items of the File
// menu, the find section of the Edit menu, and the "Insert" and "Format"
// menus. Every document window builds its own menu bar and calls these four
// functions for it; the items act on the active document window, whatever
// window's menu bar holds them, through the values that window publishes on
// FocusedValuesBoard.
//
// Items read the board twice: when their enabled states and submenu labels
// are evaluated (on every FocusedValuesBoard::changed(), when the active
// window's EditorController reports a change that a state depends on, and
// when a submenu is about to show), and again when one is chosen, acting on
// the values read then. With no document window active every item that needs
// a published value is disabled; "Find and Replace…" never is. While the
// keyboard is in the title page's title or subtitle, the items that style
// text or insert at the text's caret are disabled too: those lines hold
// plain text, and the text's caret is elsewhere.
//
// Shortcuts are Ctrl and Alt combinations. The items, their shortcuts and their state objects are children
// of the menu they are added to and live as long as it.
//
// Main thread only.

class QMenu;
class QWidget;

namespace lumivarka {

// Appends "Export…", a separator, "Document Authors…" and "Bibliography
// Library…" to `fileMenu`, set off from what it already holds by a separator.
void addExportCommands(QMenu* fileMenu);

// Appends the find section ("Find…", "Find and Replace…", "Find Next", "Find
// Previous", "Use Selection for Find") to `editMenu`, set off from what it
// already holds by a separator.
void addFindCommands(QMenu* editMenu);

// The "Insert" menu, owned by `parent`.
QMenu* makeInsertMenu(QWidget* parent);

// The "Format" menu, owned by `parent`.
QMenu* makeFormatMenu(QWidget* parent);

} // namespace lumivarka
