/*
 * Answers the table actions by putting a new attachment in place of the old one in the text. Shape
 * changes and detaching work out their rows at once and go through replaceTable, which carries the
 * table's identity and keyboard focus over, swaps one character and flushes the sync. Fills,
 * refills and refreshes first run a capture snippet through the CodeCaptureProvider and get to
 * that same replacement only when rows can be read from the result. The refresh after a run takes
 * the bound tables one at a time, each capture's callback starting the next, and records no undo
 * step. Captures end later, so their callbacks hold the handler by QPointer and check it first.
 */
#include "elements/TableHandlers.h"

#include "editor/CodeCaptureProvider.h"
#include "editor/ControllerMirroring.h"
#include "editor/EditorController.h"
#include "editor/EditorProviderRegistry.h"
#include "editor/ElementObservers.h"
#include "editor/ElementViewHost.h"
#include "editor/MarkdownTextCore.h"
#include "editor/MarkdownTextViewCoordinator.h"
#include "editor/PaperColumnTextView.h"
#include "editor/PaperCompute.h"
#include "editor/TextUndoRecorder.h"
#include "elements/TableCapture.h"
#include "manuscript/CodeVariables.h"
#include "model/ComputeCache.h"
#include "platform/NotificationCenter.h"
#include "richtext/AttachmentRegistry.h"
#include "richtext/AttachmentWalk.h"
#include "richtext/CodeBlockTextAttachment.h"
#include "richtext/CodeRunIndex.h"
#include "richtext/StyledText.h"
#include "richtext/TableBlock.h"
#include "richtext/TableChip.h"
#include "richtext/TableTextAttachment.h"

#include <QLoggingCategory>
#include <QMenu>
#include <QMessageBox>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

#include <algorithm>
#include <array>
#include <limits>

namespace lumivarka {

using namespace Qt::StringLiterals;

namespace {

Q_LOGGING_CATEGORY(lcTableFill, "lumivarka.elements")

constexpr std::array handledActions{ElementAction::tableAddRow, ElementAction::tableAddColumn,
    ElementAction::tableInsertRow, ElementAction::tableInsertColumn, ElementAction::tableDeleteRow,
    ElementAction::tableDeleteColumn, ElementAction::tableFillFromCode, ElementAction::tableRefill,
    ElementAction::tableDetach};

} // namespace

// Without a coordinator or a controller nothing is registered, and the object then answers no
// request.
TableHandlers::TableHandlers(MarkdownTextViewCoordinator* coordinator, QObject* parent)
    : QObject(parent)
    , m_coordinator(coordinator)
{
    EditorController* controller = coordinator != nullptr ? coordinator->controller() : nullptr;
    if (controller == nullptr)
        return;
    EditorProviderRegistry& registry = controller->providers();
    // A request reaches apply only for an action in handledActions, so a new case there needs an
    // entry in that array too.
    for (const ElementAction action : handledActions)
        m_registrations.push_back(registry.addEffect(action, *this));
    // Registered by its interface rather than by an action, but the receipt joins the same list,
    // so one clear withdraws everything.
    m_registrations.push_back(registry.add<BoundElementRefresh>(*this));
}

TableHandlers::~TableHandlers()
{
    // The receipts go before the effect they name.
    m_registrations.clear();
}

// Drops a request whose attachment is not a table, or that comes after the coordinator has gone.
// The shape cases pass the table's source on unchanged, so a table bound to a variable stays bound
// when its grid is edited.
void TableHandlers::apply(const ElementRequest& request)
{
    const auto table = std::dynamic_pointer_cast<TableTextAttachment>(request.attachment);
    if (table == nullptr || m_coordinator == nullptr)
        return;
    const int at = request.index;
    const PaperTable& rows = table->table;
    switch (request.action) {
    case ElementAction::tableAddRow:
        // Appends pass index 0 because keyboardPlaceAfter finds the new last row or column from
        // the size of the result and ignores the index.
        replaceTable(table, rows.appendingRow(), table->source, true, ShapeChange::appendRow, 0);
        break;
    case ElementAction::tableAddColumn:
        replaceTable(table, rows.appendingColumn(), table->source, true, ShapeChange::appendColumn, 0);
        break;
    case ElementAction::tableInsertRow:
        replaceTable(table, rows.insertingRow(at), table->source, true, ShapeChange::insertRow, at);
        break;
    case ElementAction::tableInsertColumn:
        replaceTable(table, rows.insertingColumn(at), table->source, true, ShapeChange::insertColumn, at);
        break;
    case ElementAction::tableDeleteRow: {
        // Edited as a copy: the old attachment stays in the text if the replacement is refused, so
        // its rows must not change.
        PaperTable result = rows;
        // The last remaining row is kept, and an index outside the rows removes nothing. The
        // replacement still goes ahead with equal rows, and the unchanged row count tells
        // keyboardPlaceAfter that no cell has moved. Index 0 is allowed: of three rows the second
        // then moves up to row 0.
        if (result.rows.size() >= 2 && at >= 0 && at < result.rows.size())
            result.rows.removeAt(at);
        replaceTable(table, PaperTable{PaperTable::normalizedRows(result.rows)}, table->source, true,
            ShapeChange::deleteRow, at);
        break;
    }
    case ElementAction::tableDeleteColumn:
        replaceTable(table, rows.removingColumn(at), table->source, true, ShapeChange::deleteColumn, at);
        break;
    case ElementAction::tableFillFromCode:
        showFillMenu(table);
        break;
    case ElementAction::tableRefill:
        refill(table);
        break;
    case ElementAction::tableDetach:
        // The same rows without a source. boundTables passes over such a table, so later runs
        // leave its rows alone.
        replaceTableAttachment(table, rows, std::nullopt, true);
        break;
    default:
        break;
    }
}

bool TableHandlers::replaceTableAttachment(const std::shared_ptr<TableTextAttachment>& table, const PaperTable& rows,
    const std::optional<TableSource>& source, bool undoable)
{
    // With ShapeChange::none the keyboard's cell is only clamped to the new grid, which a fill may
    // have made smaller: cell (5, 3) in a new grid of 3 rows and 2 columns becomes (2, 1).
    return replaceTable(table, rows, source, undoable, ShapeChange::none, 0);
}

// Works from grid sizes alone and takes the width from the first row. A deletion counts only when
// `after` is smaller than `before`, so one that removed nothing does not shift the keyboard.
TableKeyboardPlace TableHandlers::keyboardPlaceAfter(
    TableKeyboardPlace place, ShapeChange change, qsizetype index, const PaperTable& before, const PaperTable& after)
{
    // At least 1 by 1, even for an empty grid: std::clamp needs an upper bound that is not below
    // the lower one, and rows - 1 would otherwise be -1.
    const int rows = int(std::max<qsizetype>(after.rows.size(), 1));
    const int columns = int(std::max<qsizetype>(after.rows.isEmpty() ? 1 : after.rows.first().size(), 1));
    const auto clamped = [&](int row, int column) {
        return TableKeyboardPlace::cell(std::clamp(row, 0, rows - 1), std::clamp(column, 0, columns - 1));
    };
    // Clamped while still a qsizetype, so a negative index becomes 0 and one too large for an int
    // becomes its maximum instead of wrapping in the conversion.
    const int at = int(std::clamp<qsizetype>(index, 0, std::numeric_limits<int>::max()));
    const int row = place.caption ? 0 : place.row;
    switch (change) {
    case ShapeChange::appendRow:
        return clamped(rows - 1, 0);
    case ShapeChange::insertRow:
        // Never above the header row, as the insertion itself.
        return clamped(std::max(at, 1), 0);
    case ShapeChange::appendColumn:
        return clamped(row, columns - 1);
    case ShapeChange::insertColumn:
        return clamped(row, at);
    case ShapeChange::deleteRow:
        // Only rows below the deleted one move up: with row 1 deleted, the keyboard in row 3 goes
        // to row 2. In row 1 itself it stays at row 1, which now holds the row that followed.
        if (!place.caption && after.rows.size() < before.rows.size() && place.row > at)
            return clamped(place.row - 1, place.column);
        break;
    case ShapeChange::deleteColumn: {
        const qsizetype widthBefore = before.rows.isEmpty() ? 0 : before.rows.first().size();
        // The same shift for columns: with column 0 deleted, the keyboard in column 3 goes to
        // column 2.
        if (!place.caption && columns < widthBefore && place.column > at)
            return clamped(place.row, place.column - 1);
        break;
    }
    case ShapeChange::none:
        break;
    }
    // Also reached by deletions that shifted nothing. The clamp covers a deleted last row: with
    // the keyboard in row 3 of four rows, three remain and it lands in row 2.
    return place.caption ? place : clamped(place.row, place.column);
}

// The order of steps matters: end the field's editing, find the table, replace it, set the caret,
// write the Markdown, and only then hand over the keyboard. False after a refused replacement
// means that the old attachment still stands.
bool TableHandlers::replaceTable(const std::shared_ptr<TableTextAttachment>& table, const PaperTable& rows,
    const std::optional<TableSource>& source, bool undoable, ShapeChange change, qsizetype index)
{
    if (m_coordinator == nullptr || table == nullptr)
        return false;
    PaperColumnTextView* textView = m_coordinator->textView();
    if (textView == nullptr)
        return false;
    ElementObservers& observers = m_coordinator->observers();

    // The field that has the keyboard goes with the old view. Its editing
    // ends first, so what was typed into it stays a step of its own.
    std::optional<TableKeyboardPlace> keyboard;
    // The cast gives null for a table without a view as well as for a view that has no keyboard
    // interface; in both cases there is no focus to carry over.
    if (const auto* view = dynamic_cast<const TableKeyboard*>(observers.elementContainer(table)))
        keyboard = view->keyboardPlace();
    if (keyboard.has_value()) {
        // keyboardPlace tells the cell, not the widget, so the widget to take the focus from is
        // asked of the window.
        if (QWidget* focused = textView->window()->focusWidget())
            focused->clearFocus();
    }
    // Looked up after the focus was cleared, so an edit that this ends cannot leave a stale
    // position behind.
    const std::optional<int> location = observers.attachmentLocation(table);
    if (!location.has_value())
        return false;

    const PaperTheme& theme = m_coordinator->core().theme;
    // A second object instead of a change to the old one, so a refusal needs nothing put back but
    // the keyboard.
    auto fresh = std::make_shared<TableTextAttachment>();
    // Every route to a new table passes here, fills included, so the attachment gets normalized
    // rows whatever the caller handed in.
    fresh->table = PaperTable{PaperTable::normalizedRows(rows.rows)};
    // Whether the new table gets the keyboard depends below on whether the old one had it. A
    // refresh must not pull the focus from a writer who is typing elsewhere.
    fresh->wantsInitialFocus = false;
    fresh->source = source;
    fresh->number = table->number;
    fresh->caption = table->caption;
    // Number, caption and element id come from the old table, but the label and the caption style
    // are read anew from the current theme.
    fresh->referenceLabel = theme.labels.inTextName(ReferenceKind::table);
    fresh->captionStyle = theme.labels.presentation.tableCaption;
    fresh->elementID = table->elementID;

    QTextCharFormat format;
    format.setFont(theme.bodyFont(), QTextCharFormat::FontPropertiesSpecifiedOnly);
    // The character's format carries the same source, number, caption and id as the attachment, so
    // both have to be filled from the same values.
    setTableElementAttributes(format, source, fresh->number, fresh->caption, fresh->elementID);
    // The table is one character in the text: one goes out and one comes in, so positions after it
    // do not move.
    const StyledText replacement = StyledText::attachmentCharacter(fresh, format, tableParagraphFormat());

    bool replaced = false;
    if (undoable) {
        replaced = m_coordinator->replaceProgrammatically(*location, 1, replacement);
    } else {
        // A refresh after a run is not the writer's edit: it takes no step.
        TextUndoRecorder& recorder = textView->undoRecorder();
        recorder.disableRegistration();
        replaced = m_coordinator->replaceProgrammatically(*location, 1, replacement);
        // Turned on again before the result is looked at, so a refusal passes here too. Left off,
        // the writer's later edits would have no undo step.
        recorder.enableRegistration();
    }
    if (!replaced) {
        // The old table is still in the text, so its view gets the keyboard back at the unshifted
        // place.
        if (keyboard.has_value())
            giveKeyboard(table, *keyboard);
        return false;
    }
    // Comes before giveKeyboard, which falls back on the text view and counts on the caret
    // standing here.
    textView->setSelection(TextRange{*location + 1, 0});
    // Written now as an edit of the table's paragraph: a captured frame is
    // megabytes of Markdown, and a whole write would then have the paper's
    // copy of the text compare all of it with what it held.
    m_coordinator->sync().scheduleTextEdit();
    // Scheduling alone leaves the write waiting; the flush carries it out before this method
    // returns.
    m_coordinator->sync().flushIfPending();
    if (keyboard.has_value())
        giveKeyboard(fresh, keyboardPlaceAfter(*keyboard, change, index, table->table, fresh->table));
    return true;
}

// Called with the new table after a replacement and with the old one after a refusal. It uses
// m_coordinator without a check because replaceTable has already tested it.
void TableHandlers::giveKeyboard(const std::shared_ptr<TableTextAttachment>& table, TableKeyboardPlace place)
{
    PaperColumnTextView* textView = m_coordinator->textView();
    // The new view is made when it is next placed: place it now, so that no
    // key arrives while nothing has the keyboard.
    textView->elementViewHost().updateViews();
    auto* view = dynamic_cast<TableKeyboard*>(m_coordinator->observers().elementContainer(table));
    if (view == nullptr || !view->takeKeyboard(place)) {
        // The caret stands right after the table: the keys land there.
        textView->setFocus(Qt::OtherFocusReason);
    }
}

// A name is offered when a code cell of the text assigns it and its cached value also qualifies
// for a table. The cells give the names and their order, the cache decides which remain.
std::unique_ptr<QMenu> TableHandlers::makeFillMenu(const std::shared_ptr<TableTextAttachment>& table)
{
    auto menu = std::make_unique<QMenu>();
    if (m_coordinator == nullptr)
        return menu;
    // Fetched once, so both languages are judged against the same state of the cache.
    const ComputeCache cache = m_coordinator->compute().computeCacheBinding().get();
    for (const ComputeLanguage language : {ComputeLanguage::python, ComputeLanguage::r}) {
        QStringList names;
        forEachAttachment(m_coordinator->core().document(),
            [&](int, const QTextCharFormat&, const QTextBlockFormat&, const std::shared_ptr<TextAttachment>& item) {
                const auto cell = std::dynamic_pointer_cast<CodeBlockTextAttachment>(item);
                if (cell == nullptr || cell->language != language)
                    return;
                for (const QString& name : assignedVariableNames(cell->source, language)) {
                    // Keeps the order of first assignment and lists a name once: cells assigning
                    // df, then x and df, give df, x.
                    if (!names.contains(name))
                        names.append(name);
                }
            });
        for (const QString& name : names) {
            if (!isTableFillCandidate(cache.cachedValue(language, name)))
                continue;
            QAction* item = menu->addAction(name + u"   \u00B7   "_s + languageDisplayName(language));
            QPointer<TableHandlers> guarded(this);
            std::weak_ptr<TableTextAttachment> weakTable = table;
            // With `this` as the context object Qt drops the connection when the handler is
            // destroyed, so the outer lambda can use it directly. The inner one may run later,
            // when trust is given, and therefore goes through `guarded` and the weak pointer.
            connect(item, &QAction::triggered, this, [this, guarded, weakTable, name, language] {
                CodeCaptureProvider* capture
                    = m_coordinator != nullptr ? m_coordinator->provider<CodeCaptureProvider>() : nullptr;
                if (capture == nullptr)
                    return;
                // The pick holds the table only while the menu exists.
                capture->requestCodeTrust([guarded, weakTable, name, language] {
                    const std::shared_ptr<TableTextAttachment> target = weakTable.lock();
                    if (guarded != nullptr && target != nullptr)
                        guarded->fillTable(target, name, language);
                });
            });
        }
    }
    // Tells the writer why there is nothing to pick. Only a missing coordinator gives a menu with
    // no entry at all.
    if (menu->actions().isEmpty())
        menu->addAction(u"No variables available"_s)->setEnabled(false);
    return menu;
}

void TableHandlers::showFillMenu(const std::shared_ptr<TableTextAttachment>& table)
{
    PaperColumnTextView* textView = m_coordinator->textView();
    if (textView == nullptr)
        return;
    const std::optional<int> location = m_coordinator->observers().attachmentLocation(table);
    if (!location.has_value())
        return;
    std::unique_ptr<QMenu> menu = makeFillMenu(table);
    // The flags are passed along because setParent with a parent alone would turn the menu into an
    // ordinary child widget instead of a popup window.
    menu->setParent(textView, menu->windowFlags());
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QPoint at = textView->viewport()->mapToGlobal(QPoint(0, 0));
    // The menu hangs from the table's lower left corner; when the host has no rectangle for it,
    // the viewport's top left corner serves.
    if (const std::optional<QRect> rect = textView->elementViewHost().objectRect(*location))
        at = textView->viewport()->mapToGlobal(rect->bottomLeft());
    // From here the menu belongs to Qt: it goes when it closes or with the text view. m_fillMenu
    // is a QPointer and turns null then.
    m_fillMenu = menu.release();
    m_fillMenu->popup(at);
}

void TableHandlers::refill(const std::shared_ptr<TableTextAttachment>& table)
{
    if (!table->source.has_value())
        return;
    CodeCaptureProvider* capture = m_coordinator->provider<CodeCaptureProvider>();
    if (capture == nullptr)
        return;
    // Copied before trust is asked for, so the capture uses the binding as it was when the refill
    // was requested.
    const QString variable = table->source->variable;
    const ComputeLanguage language = tableSourceLanguage(table->source->languageRaw);
    QPointer<TableHandlers> guarded(this);
    // Unlike a pick from the menu, this holds the table itself until the answer comes. If it has
    // left the text by then, replaceTable does not find it and nothing changes.
    capture->requestCodeTrust([guarded, table, variable, language] {
        if (guarded != nullptr)
            guarded->fillTable(table, variable, language);
    });
}

namespace {

// Null means that the rows travel in the reply. Callers turn it into an empty path and must give
// the same path to tableCaptureSnippet and readCapturedTable, so that rows are read where the
// snippet put them. A file that could not be made takes that route too and does not stop the
// capture.
std::shared_ptr<const TableCaptureFile> captureFileFor(CodeCaptureProvider& capture, ComputeLanguage language)
{
    // A worker on this machine writes a frame straight into a file of ours;
    // a web engine's file system is not this machine's, so its frames come
    // back in its reply.
    if (!capture.runsOnThisMachine(language))
        return nullptr;
    std::shared_ptr<const TableCaptureFile> file = TableCaptureFile::make();
    if (file == nullptr)
        qCWarning(lcTableFill) << "No file for a table capture; its rows come back in the reply";
    return file;
}

} // namespace

// Does not ask for code trust itself: the menu's pick and refill obtain it before they call.
void TableHandlers::fillTable(
    const std::shared_ptr<TableTextAttachment>& table, const QString& variable, ComputeLanguage language)
{
    CodeCaptureProvider* capture = m_coordinator != nullptr ? m_coordinator->provider<CodeCaptureProvider>() : nullptr;
    if (capture == nullptr || table == nullptr)
        return;
    const std::shared_ptr<const TableCaptureFile> csv = captureFileFor(*capture, language);
    // The variable's name becomes part of a program, so a name that is not plain gives no snippet
    // and nothing is run.
    const std::optional<QString> program = tableCaptureSnippet(variable, language, csv ? csv->path() : QString());
    if (!program.has_value()) {
        qCWarning(lcTableFill).noquote() << "Not filling a table from a variable that is not a plain name:"
                                         << variable.left(80);
        return;
    }
    QPointer<TableHandlers> guarded(this);
    // The callback holds the file, so it goes when the capture ends however
    // it ends.
    capture->runCapture(*program, language, [guarded, table, variable, language, csv](const CodeCaptureResult& result) {
        if (guarded == nullptr)
            return;
        // Two failures share the alert below: the capture reported an error, or it ran and its
        // output held no table. A table deleted in the meantime is neither; its replacement
        // returns false and the fill ends without an alert.
        if (!result.errorMessage.has_value()) {
            if (const std::optional<PaperTable> rows
                = readCapturedTable(result.standardOutput, csv ? csv->path() : QString())) {
                // Sets the source even when the table had none, which is how a pick from the menu
                // binds a table to its variable.
                guarded->replaceTableAttachment(table, *rows, TableSource{rawValue(language), variable}, true);
                return;
            }
        }
        guarded->showFillError(fillErrorTitle(variable), fillErrorDetail(result, variable));
    });
}

std::vector<TableHandlers::BoundTable> TableHandlers::boundTables(ComputeLanguage language) const
{
    std::vector<BoundTable> tables;
    if (m_coordinator == nullptr)
        return tables;
    for (const CodeRunIndex::Attachment& item :
        CodeRunIndex::of(m_coordinator->core().document()).current()->attachments) {
        auto table = std::dynamic_pointer_cast<TableTextAttachment>(item.attachment);
        // The raw language name is mapped for the comparison but stored as it stands, so a refresh
        // writes the binding back unchanged.
        if (table != nullptr && table->source.has_value()
            && tableSourceLanguage(table->source->languageRaw) == language)
            tables.push_back(BoundTable{table, table->source->languageRaw, table->source->variable});
    }
    return tables;
}

void TableHandlers::refreshTablesFromCodeOutputs(ComputeLanguage language, std::function<void()> finished)
{
    // Collected once and shared by the chain of callbacks. The replacements create attachments
    // that are not in this list, so no refreshed table is taken up again.
    auto tables = std::make_shared<std::vector<BoundTable>>(boundTables(language));
    refreshNext(std::move(tables), 0, language, std::move(finished));
}

// One step of a chain: three tables take indexes 0, 1 and 2, and the call with 3 ends it.
// `finished` is also called when the provider is gone, and at once when there are no tables.
void TableHandlers::refreshNext(std::shared_ptr<std::vector<BoundTable>> tables, size_t index, ComputeLanguage language,
    std::function<void()> finished)
{
    CodeCaptureProvider* capture = m_coordinator != nullptr ? m_coordinator->provider<CodeCaptureProvider>() : nullptr;
    if (index >= tables->size() || capture == nullptr) {
        if (finished)
            finished();
        return;
    }
    const BoundTable& bound = (*tables)[index];
    const std::shared_ptr<const TableCaptureFile> csv = captureFileFor(*capture, language);
    const std::optional<QString> program = tableCaptureSnippet(bound.variable, language, csv ? csv->path() : QString());
    if (!program.has_value()) {
        qCWarning(lcTableFill).noquote() << "Not refreshing a table bound to a variable that is not a plain name:"
                                         << bound.variable.left(80);
        // A name that gives no snippet costs only its own table; the chain goes on without a
        // capture.
        refreshNext(std::move(tables), index + 1, language, std::move(finished));
        return;
    }
    QPointer<TableHandlers> guarded(this);
    // The lambda owns `finished` and is mutable so that it can move it on to the next step. It is
    // meant to run once, since a second run would find it moved away.
    capture->runCapture(*program, language,
        [guarded, tables, index, language, csv, finished = std::move(finished)](
            const CodeCaptureResult& result) mutable {
            // The remaining tables are given up, but `finished` is still called so that nobody is
            // left waiting for the refresh.
            if (guarded == nullptr) {
                if (finished)
                    finished();
                return;
            }
            // Fetched again from the shared list, because `bound` belonged to a call that has
            // already returned.
            const BoundTable& done = (*tables)[index];
            // A failed capture leaves the table its old rows and, unlike a fill, shows no alert.
            if (!result.errorMessage.has_value()) {
                if (const std::optional<PaperTable> rows
                    = readCapturedTable(result.standardOutput, csv ? csv->path() : QString())) {
                    guarded->replaceTableAttachment(
                        done.table, *rows, TableSource{done.languageRaw, done.variable}, false);
                }
            }
            guarded->refreshNext(std::move(tables), index + 1, language, std::move(finished));
        });
}

QString TableHandlers::fillErrorTitle(const QString& variable)
{
    return u"Couldn\u2019t fill the table from \u201C"_s + variable + u"\u201D"_s;
}

// The first text at hand wins: the capture's own error, then what the program wrote to standard
// error. The hint at the end is for code that ran quietly but gave no table.
QString TableHandlers::fillErrorDetail(const CodeCaptureResult& result, const QString& variable)
{
    if (result.errorMessage.has_value())
        return *result.errorMessage;
    if (!result.standardError.isEmpty())
        return result.standardError;
    return u"Run the code cell that defines \u201C"_s + variable
        + u"\u201D first, and make sure it\u2019s a table-shaped value (a DataFrame, matrix, or list of rows)."_s;
}

void TableHandlers::showFillError(const QString& title, const QString& detail)
{
    QWidget* parent = m_coordinator != nullptr ? m_coordinator->textView() : nullptr;
    // The title serves both as window title and as main text. The alert is deleted on closing
    // because nothing here keeps its pointer.
    auto* alert = new QMessageBox(QMessageBox::Warning, title, title, QMessageBox::Ok, parent);
    alert->setInformativeText(detail);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    // Returns at once, so the signal goes out while the alert is still open.
    alert->open();
    Q_EMIT fillErrorShown(title, detail);
}

} // namespace lumivarka
