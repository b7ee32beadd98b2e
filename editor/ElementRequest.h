#pragma once

// ElementRequest — what an element view (a figure, table, abstract or code
// cell hosted in the text) asks of its own editor, and the two interfaces it
// travels through.
//
// The view never edits the manuscript itself: it changes its attachment and
// hands its enclosing text view's ElementRequestSink (the editor's
// ElementObservers, set when the coordinator takes the text view) a request
// naming the action and the attachment. The editor checks that the
// attachment is still in its text, calls the ElementRequestEffect that a
// subsystem registered for the action (EditorProviderRegistry::addEffect),
// and then does its own share (syncing, undo steps, removing or moving the
// block). A view outside an editor has no sink and its requests go nowhere.
// Main thread.

#include <QString>

#include <memory>

class QWidget;

namespace lumivarka {

class TextAttachment;

enum class ElementAction {
    // Edits in place of a caption, table or abstract, and their ends; a field
    // edit's beginning keeps the element for one undo step at its end.
    fieldEditingBegan,
    figureCaptionEdited,
    figureCaptionEditingEnded,
    tableEdited,
    tableEditingEnded,
    abstractEdited,
    abstractEditingEnded,
    abstractSelectionChanged,
    // Figures.
    figureReplace,
    figureUseCodeOutput,
    figureRemove,
    // Abstracts; setLanguage and add carry `language`.
    abstractSetLanguage,
    abstractAdd,
    abstractRemove,
    // Tables; the insert and delete actions carry `index`.
    tableAddRow,
    tableAddColumn,
    tableInsertRow,
    tableInsertColumn,
    tableDeleteRow,
    tableDeleteColumn,
    tableRemove,
    tableFillFromCode,
    tableRefill,
    tableDetach,
    // Any block element.
    moveUp,
    moveDown,
    // Code cells.
    codeSourceEdited,
    codeRemove,
    codeUseFigure,
    codeAttachData,
    codeLinkScript,
    codeUnlinkScript,
    codeUpdateFromScript,
    codeRevealScript,
    codeOpenScript,
    // The window's package drawer for the cell's language, and its data files
    // sheet.
    codeManagePackages,
    codeManageDataFiles,
};

struct ElementRequest {
    ElementAction action = ElementAction::moveUp;
    std::shared_ptr<TextAttachment> attachment;
    // A language code: abstractSetLanguage, abstractAdd.
    QString language;
    // A row or column: the table's insert and delete actions.
    int index = 0;
};

// Where an element view's requests go: its own editor.
class ElementRequestSink {
public:
    virtual ~ElementRequestSink() = default;
    virtual void elementRequested(const ElementRequest& request) = 0;
    // The container view hands the keyboard back to the text (an arrow at the
    // edge of its editor, Escape in a table).
    virtual void elementExitRequested(QWidget& container) = 0;
};

// A subsystem's share of one action, registered on the editor's
// EditorProviderRegistry; called once the editor found the attachment in its
// text, before the editor's own share.
class ElementRequestEffect {
public:
    virtual ~ElementRequestEffect() = default;
    virtual void apply(const ElementRequest& request) = 0;
};

} // namespace lumivarka
