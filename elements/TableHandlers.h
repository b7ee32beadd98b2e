#pragma once

// TableHandlers — the editor's answers to what a table's grid editor asks
// for: adding, inserting and deleting rows and columns, filling the table
// from a code variable, refilling and detaching it, and refilling every bound
// table after a run of its language.
//
// Every change of a table's shape, rows or source builds a new
// TableTextAttachment (same number, caption and element id) and puts it in
// place of the old character (replaceTableAttachment); the old grid editor
// goes with the old attachment. A table whose grid editor had the keyboard
// gives it to the new grid editor (TableKeyboard.h): a new row or column
// takes it, otherwise the same cell or the caption keeps it. Cell and caption edits, their undo step
// ("Edit Table"), the debounced sync, moving and removing the table are the
// editor's own share of the requests (ElementObservers in editor/).
//
// One per editor, made by the element layer's root object for the editor;
// it registers itself as the effect of the table actions, and as
// BoundElementRefresh, on the
// window's provider registry while it lives. Code runs only through the
// registered CodeCaptureProvider; without one the fill and refill do nothing.
// Main thread.

#include "editor/BoundElementRefresh.h"
#include "editor/ElementRequest.h"
#include "editor/ProviderRegistration.h"
#include "elements/TableKeyboard.h"
#include "model/ComputeLanguage.h"
#include "model/PaperTable.h"
#include "model/TableSource.h"

#include <QMenu>
#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>
#include <vector>

namespace lumivarka {

class MarkdownTextViewCoordinator;
class TableTextAttachment;
class TextAttachment;
struct CodeCaptureResult;

class TableHandlers final : public QObject, public BoundElementRefresh, public ElementRequestEffect {
    Q_OBJECT
public:
    explicit TableHandlers(MarkdownTextViewCoordinator* coordinator, QObject* parent = nullptr);
    ~TableHandlers() override;

    // Puts a new attachment with `rows` and `source` in place of `table`:
    // undoable as a typed change, or straight into the text without an undo
    // step. The caret goes right after the table and the Markdown is written
    // at once; a table that had the keyboard keeps it in the same cell (or
    // the nearest one) or the caption. False when the table is not in this
    // editor's text (it was deleted or rebuilt meanwhile) or the editor
    // refused the change.
    bool replaceTableAttachment(const std::shared_ptr<TableTextAttachment>& table, const PaperTable& rows,
        const std::optional<TableSource>& source, bool undoable);

    // How a change moves the rows and columns of a table.
    enum class ShapeChange { none, appendRow, appendColumn, insertRow, insertColumn, deleteRow, deleteColumn };
    // Where the keyboard goes in `after` when `place` had it in `before` and
    // `change` at `index` made one of the other: a new row takes it in its
    // first cell, a new column in the row that had it (the header row after
    // the caption); otherwise the cell moves with the rows and columns around
    // it, the nearest remaining cell when its own went, and the caption
    // stays the caption.
    static TableKeyboardPlace keyboardPlaceAfter(TableKeyboardPlace place, ShapeChange change, qsizetype index,
        const PaperTable& before, const PaperTable& after);

    // The variable menu of "Connect to Code…": Python's variables, then R's,
    // each "name   ·   Python"; a single disabled "No variables available"
    // when there is none. Picking one asks for code trust and fills the table.
    std::unique_ptr<QMenu> makeFillMenu(const std::shared_ptr<TableTextAttachment>& table);
    // The menu popped up by the last "Connect to Code…", while it is open.
    QMenu* openFillMenu() const { return m_fillMenu; }

    // Runs the capture of `variable` and, with rows, puts them in the table
    // with the source (language, variable), undoable; without rows or on an
    // error shows the fill error. A variable that is not a plain name of its
    // language is refused with a log line.
    void fillTable(
        const std::shared_ptr<TableTextAttachment>& table, const QString& variable, ComputeLanguage language);

    struct BoundTable {
        std::shared_ptr<TableTextAttachment> table;
        QString languageRaw;
        QString variable;
    };
    // The tables of the text bound to `language`, in text order.
    std::vector<BoundTable> boundTables(ComputeLanguage language) const;

    // BoundElementRefresh.
    void refreshTablesFromCodeOutputs(ComputeLanguage language, std::function<void()> finished) override;

    // The texts of the fill error alert.
    static QString fillErrorTitle(const QString& variable);
    static QString fillErrorDetail(const CodeCaptureResult& result, const QString& variable);

Q_SIGNALS:
    // After the fill error alert was opened (window-modal).
    void fillErrorShown(const QString& title, const QString& detail);

private:
    // The table actions (ElementRequest.h).
    void apply(const ElementRequest& request) override;
    bool replaceTable(const std::shared_ptr<TableTextAttachment>& table, const PaperTable& rows,
        const std::optional<TableSource>& source, bool undoable, ShapeChange change, qsizetype index);
    // Gives the keyboard to `place` of the table's view, made now if need be;
    // to the text view, whose caret stands after the table, when the view
    // cannot take it.
    void giveKeyboard(const std::shared_ptr<TableTextAttachment>& table, TableKeyboardPlace place);
    void showFillMenu(const std::shared_ptr<TableTextAttachment>& table);
    void refill(const std::shared_ptr<TableTextAttachment>& table);
    void refreshNext(std::shared_ptr<std::vector<BoundTable>> tables, size_t index, ComputeLanguage language,
        std::function<void()> finished);
    void showFillError(const QString& title, const QString& detail);

    QPointer<MarkdownTextViewCoordinator> m_coordinator;
    std::vector<ProviderRegistration> m_registrations;
    QPointer<QMenu> m_fillMenu;
};

} // namespace lumivarka
