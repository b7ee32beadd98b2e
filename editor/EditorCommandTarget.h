#pragma once

// EditorCommandTarget — the editor as its window's EditorController reaches
// it: commands, find, the code cells' variable names and the window's edited
// mark. The editor's coordinator implements it and attaches itself to the
// controller (EditorController::attachEditor) when its text view is made; it
// detaches when it goes, and a newer editor replaces it. Main thread.

#include "editor/EditorCommand.h"
#include "editor/FindResult.h"
#include "model/ComputeLanguage.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace lumivarka {

class EditorCommandTarget {
public:
    virtual ~EditorCommandTarget() = default;
    virtual void performEditorCommand(const EditorCommand& command) = 0;
    // Every match of `query`, one of them chosen in `direction` (none: again
    // from the selection), revealed and highlighted.
    virtual FindResult navigateFind(const QString& query, std::optional<FindDirection> direction) = 0;
    // The find bar closed: the highlighting goes.
    virtual void findDidDismiss() = 0;
    // Replaces the selected match of `query` in the running text with
    // `replacement` (when no match is selected, only chooses the next one),
    // or with `all`, every match in the running text as one undo step; then
    // finds again from the caret. Matches inside elements stay.
    virtual FindResult replaceFind(const QString& query, const QString& replacement, bool all) = 0;
    // The variable names that the paper's code cells of the language assign,
    // each once, in text order.
    virtual QStringList variableNames(ComputeLanguage language) const = 0;
    // The paper changed in a way the window shows as edited.
    virtual void markDocumentEdited() = 0;
};

} // namespace lumivarka
