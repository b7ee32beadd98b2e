/*
 * Ties the text core, the text view, the controller and the editing parts of one editor together.
 * Calls from the view, the controller and the element layer arrive here and go on to the part that
 * does the work; services such as figure menus or code runs are asked for through provider() at
 * each call, and their absence is a normal case. The order of use is construction,
 * attachTextView(), the load, then attachToController(). The destructor cuts the observers,
 * requests and signals before the parts are destroyed.
 */
#include "editor/MarkdownTextViewCoordinator.h"

#include "editor/BlockElements.h"
#include "editor/BlockInsertionProvider.h"
#include "editor/BlockOperations.h"
#include "editor/CitationSuffixRefresh.h"
#include "editor/CodeRunProvider.h"
#include "editor/ControllerMirroring.h"
#include "editor/EditingRoad.h"
#include "editor/EditorCommandPerformer.h"
#include "editor/EditorComments.h"
#include "editor/EditorController.h"
#include "editor/EditorFind.h"
#include "editor/ElementObservers.h"
#include "editor/ElementRenumbering.h"
#include "editor/ElementViewHost.h"
#include "editor/FigureMenuProvider.h"
#include "editor/FragmentClipboard.h"
#include "editor/ImageDrop.h"
#include "editor/ListEditing.h"
#include "editor/MarkdownSync.h"
#include "editor/MarkdownTextCore.h"
#include "editor/PaperColumnTextView.h"
#include "editor/PaperCompute.h"
#include "editor/PaperInputs.h"
#include "editor/ReferenceCitationSuffixes.h"
#include "editor/SelectionRules.h"
#include "editor/StyledRange.h"
#include "editor/TextUndoRecorder.h"
#include "editor/WritingDirection.h"
#include "richtext/AttachmentRegistry.h"
#include "richtext/CodeBlockTextAttachment.h"
#include "richtext/TextAttributes.h"

#include <QApplication>
#include <QMenu>
#include <QTextDocument>

namespace lumivarka {

// Each part receives *this before the constructor body runs, when the text view, the suffix source
// and the comments object have not been set. A part's constructor may keep the reference but must
// not count on those. The bindings are moved, each into one part: media into PaperInputs, the
// compute records into PaperCompute, the manuscript into MarkdownSync.
MarkdownTextViewCoordinator::MarkdownTextViewCoordinator(EditorController* controller, Binding<QString> markdown,
    Binding<QMap<QString, QByteArray>> media, Binding<ComputeCache> computeCache,
    Binding<QList<DataSourceRef>> dataSources, Binding<QList<DataSourceRef>> scriptSources, QUuid documentID,
    QObject* parent)
    : QObject(parent)
    , m_core(std::make_unique<MarkdownTextCore>())
    , m_controller(controller)
    , m_documentID(documentID)
    , m_inputs(std::make_unique<PaperInputs>(*this, std::move(media)))
    , m_compute(std::make_unique<PaperCompute>(
          *this, std::move(computeCache), std::move(dataSources), std::move(scriptSources)))
    , m_sync(std::make_unique<MarkdownSync>(*this, std::move(markdown)))
    , m_road(std::make_unique<EditingRoad>(*this))
    , m_selectionRules(std::make_unique<SelectionRules>(*this))
    , m_mirroring(std::make_unique<ControllerMirroring>(*this))
    , m_clipboard(std::make_unique<FragmentClipboard>(*this))
    , m_lists(std::make_unique<ListEditing>(*this))
    , m_find(std::make_unique<EditorFind>(*this))
    , m_blocks(std::make_unique<BlockOperations>(*this))
    , m_observers(std::make_unique<ElementObservers>(*this))
{
    // Has to be in place before the first load, because a render without a source leaves the chips
    // without year suffixes.
    m_core->setCitationSuffixSource(&ReferenceCitationSuffixes::instance());
    // Owned as a QObject child, unlike the other parts, so it is deleted in the base destructor,
    // after the members held by unique_ptr are gone. Its destructor must not reach for them.
    m_comments = new EditorComments(*this);
    m_comments->setParent(this);
    new WritingDirection(&m_core->document());
    // Every processed edit of the text counts, loads included; the comment
    // highlights skip repainting an unchanged text by it.
    PaperInputs* inputs = m_inputs.get();
    // The lambda holds a bare pointer to the inputs part, so this connection has to end before
    // that part does.
    connect(&m_core->document(), &QTextDocument::contentsChange, this, [inputs] { inputs->countEdit(); });
}

// The disconnecting is done by hand because QObject's own would come too late: it runs in the base
// destructor, after the members these connections reach have been destroyed.
MarkdownTextViewCoordinator::~MarkdownTextViewCoordinator()
{
    // Observations and requests end before anything they reach goes.
    m_observers->clear();
    if (m_textView != nullptr)
        m_textView->setElementRequests(nullptr, nullptr);
    // The edit count goes with the parts, before the text.
    disconnect(&m_core->document(), nullptr, this, nullptr);
    if (m_controller != nullptr)
        m_controller->detachEditor(this);
}

// Runs after the constructor, once the view exists over the core's document. The view gets the
// coordinator as its delegate and as the target of element requests; the destructor takes the
// requests back. Null just clears the pointer, and the methods that need a view test for that.
void MarkdownTextViewCoordinator::attachTextView(PaperColumnTextView* textView)
{
    m_textView = textView;
    if (textView == nullptr)
        return;
    textView->setDelegate(this, this);
    textView->setElementRequests(this, m_observers.get());
    // A click on a figure's badge pops its menu up where the click was.
    connect(textView, &PaperColumnTextView::figureTapped, this, [this](TextRange figure, QPoint point) {
        if (m_textView == nullptr)
            return;
        QMenu* menu = figureMenu(figure);
        if (menu == nullptr)
            return;
        // popup() returns while the menu is still open, so the menu cannot be deleted here and
        // deletes itself when it closes.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_textView->viewport()->mapToGlobal(point));
    });
    TextUndoRecorder& recorder = textView->undoRecorder();
    EditingRoad* road = m_road.get();
    // Undo and redo end in the same call, so the road does not learn from it which of the two was
    // replayed.
    connect(&recorder, &TextUndoRecorder::didUndo, this, [road] { road->undoRedoDidReplay(); });
    connect(&recorder, &TextUndoRecorder::didRedo, this, [road] { road->undoRedoDidReplay(); });
}

bool MarkdownTextViewCoordinator::dropImageData(const QByteArray& data, const QString& fileExtension)
{
    // False without a text view, without an insertion provider, or when the provider declines.
    return m_textView != nullptr && insertImageData(data, fileExtension, QString());
}

QMenu* MarkdownTextViewCoordinator::figureMenu(TextRange figure)
{
    FigureMenuProvider* menus = provider<FigureMenuProvider>();
    return menus != nullptr && m_textView != nullptr ? menus->figureMenu(figure, m_textView) : nullptr;
}

bool MarkdownTextViewCoordinator::recomputeShortcut()
{
    CodeRunProvider* runs = provider<CodeRunProvider>();
    // A missing provider and a provider that ran nothing look the same to the caller: both give
    // false.
    return runs != nullptr && runs->recomputeAtCaret();
}

void MarkdownTextViewCoordinator::runAllCodeBlocks()
{
    if (CodeRunProvider* runs = provider<CodeRunProvider>())
        runs->runAllCodeCells();
}

bool MarkdownTextViewCoordinator::dropImageFile(const QUrl& url)
{
    // Only a file that cannot be read as an image beeps. A readable one takes the same way as
    // dropped data, with an empty alt text, and a refused insertion returns false without a sound.
    const std::optional<DroppedImage> image = lumivarka::readDroppedImageFile(url);
    if (!image.has_value()) {
        QApplication::beep();
        return false;
    }
    return insertImageData(image->data, image->fileExtension, QString());
}

EditorController* MarkdownTextViewCoordinator::controller() const
{
    return m_controller;
}

PaperColumnTextView* MarkdownTextViewCoordinator::textView() const
{
    return m_textView;
}

const EditorProviderRegistry* MarkdownTextViewCoordinator::providerRegistry() const
{
    // Null without a controller, so a lookup that starts here has to allow for having no registry
    // at all.
    return m_controller != nullptr ? &m_controller->providers() : nullptr;
}

FindResult MarkdownTextViewCoordinator::replaceFind(const QString& query, const QString& replacement, bool all)
{
    return m_find->replace(query, replacement, all);
}

FindResult MarkdownTextViewCoordinator::navigateFind(const QString& query, std::optional<FindDirection> direction)
{
    return m_find->navigate(query, direction);
}

void MarkdownTextViewCoordinator::findDidDismiss()
{
    m_find->dismiss();
}

void MarkdownTextViewCoordinator::attachToController()
{
    // The observers are registered before the controller learns of this editor, so they are
    // already listening when its first command can arrive.
    m_observers->registerObservers();
    if (m_controller != nullptr)
        m_controller->attachEditor(this, this);
}

QStringList MarkdownTextViewCoordinator::variableNames(ComputeLanguage language) const
{
    return m_compute->variableNames(language);
}

void MarkdownTextViewCoordinator::markDocumentEdited()
{
    // A widget that is not inside another is its own window(). The last test leaves that case out,
    // so the modified mark goes only to a window that encloses the text view.
    if (m_textView != nullptr && m_textView->window() != nullptr && m_textView->window() != m_textView)
        m_textView->window()->setWindowModified(true);
}

void MarkdownTextViewCoordinator::performEditorCommand(const EditorCommand& command)
{
    if (m_textView == nullptr)
        return;
    // The qualified name is needed: inside the class the plain one finds this method, not the free
    // function that carries the command out.
    lumivarka::performEditorCommand(*this, command);
    // Comes after the command, so the mirroring works from the state the command left behind.
    m_mirroring->refresh();
}

void MarkdownTextViewCoordinator::renumberElementsNow()
{
    if (auto* renumbering = provider<ElementRenumbering>())
        renumbering->renumberElementsNow();
    // Runs whether or not a renumbering provider exists, and after the renumbering where one does.
    refreshCitationSuffixes(*this);
}

bool MarkdownTextViewCoordinator::insertImageData(
    const QByteArray& bytes, const QString& fileExtension, const QString& alt)
{
    // Both image drops end here, so data and files are accepted or refused by the same provider.
    BlockInsertionProvider* insertion = provider<BlockInsertionProvider>();
    return insertion != nullptr && insertion->insertImageData(bytes, fileExtension, alt);
}

bool MarkdownTextViewCoordinator::hasDataFiles() const
{
    return m_compute->hasDataFiles();
}

// What the parts and the element layer use most

void MarkdownTextViewCoordinator::scheduleMarkdownSync(bool immediately)
{
    m_sync->schedule(immediately);
}

void MarkdownTextViewCoordinator::syncMarkdownNow()
{
    // The view's queued farewell call relies on this to write text still pending after the widget
    // has gone.
    m_sync->syncNow();
}

bool MarkdownTextViewCoordinator::replaceProgrammatically(int location, int length, const StyledText& replacement)
{
    // Changes made by code go to the same part that gets the view's shouldChangeText() and
    // textDidChange(), so one part deals with both kinds of edit.
    return m_road->replaceProgrammatically(location, length, replacement);
}

bool MarkdownTextViewCoordinator::replaceProgrammatically(int location, int length, const QString& replacement)
{
    return m_road->replaceProgrammatically(location, length, replacement);
}

void MarkdownTextViewCoordinator::updateCommentAffordance()
{
    m_comments->updateCommentBadge();
}

// Goes from the position to the attachment's id, read from the character format there, and from
// the id to its view. Callers have to expect null: there may be no text view, or plain text at the
// position.
QWidget* MarkdownTextViewCoordinator::elementContainerAt(int position) const
{
    if (m_textView == nullptr)
        return nullptr;
    const std::optional<AttachmentID> id = attachmentID(characterFormatAt(m_core->document(), position));
    return id.has_value() ? m_textView->elementViewHost().view(*id) : nullptr;
}

// A given location yields at most one view and ends the search, even when no cell container is
// found there. Without one, the viewport is searched and several views may show the same cell.
QList<CodeCellContainer*> MarkdownTextViewCoordinator::codeCellViews(
    const CodeBlockTextAttachment& cell, std::optional<int> location) const
{
    QList<CodeCellContainer*> views;
    if (location.has_value()) {
        // The cast turns a null container and a container of another kind into the same result, an
        // empty list.
        if (auto* view = dynamic_cast<CodeCellContainer*>(elementContainerAt(*location)))
            views.append(view);
        return views;
    }
    // A formula edited away from the text (an inline math chip's, one in an
    // abstract) has its view over the text all the same.
    if (m_textView == nullptr)
        return views;
    // Only direct children are looked at, so the search does not descend into the widgets inside
    // each container.
    for (QWidget* child : m_textView->viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (auto* view = dynamic_cast<CodeCellContainer*>(child); view != nullptr && view->showsCell(cell))
            views.append(view);
    }
    return views;
}

void MarkdownTextViewCoordinator::cellOutputChanged(const std::shared_ptr<CodeBlockTextAttachment>& cell)
{
    // Looked up once and used twice: to find the views, and to decide about the signal.
    const std::optional<int> location = m_observers->attachmentLocation(cell);
    for (CodeCellContainer* view : codeCellViews(*cell, location))
        view->showCellOutput();
    // A cell with no location in the text still has its views refreshed above, but listeners are
    // not told.
    if (location.has_value())
        Q_EMIT codeOutputChanged(cell);
}

void MarkdownTextViewCoordinator::runtimeConfigurationChanged(ComputeLanguage language)
{
    // The compute part is told only while a text view is attached, and before the signal, which
    // goes out in either case.
    if (m_textView != nullptr)
        m_compute->runtimeConfigurationChanged(language);
    Q_EMIT computeRuntimeChanged(language);
}

void MarkdownTextViewCoordinator::cellSourceReplaced(const std::shared_ptr<CodeBlockTextAttachment>& cell)
{
    // Finds the views as cellOutputChanged() does, but has them load the source again and emits no
    // signal.
    for (CodeCellContainer* view : codeCellViews(*cell, m_observers->attachmentLocation(cell)))
        view->loadReplacedSource();
}

// PaperColumnTextViewDelegate, forwarded to the parts

bool MarkdownTextViewCoordinator::shouldChangeText(int location, int length, const std::optional<QString>& replacement)
{
    // The question before an edit and the later textDidChange() go to the same part, so what it
    // notes here is at hand once the text has changed.
    return m_road->shouldChangeText(location, length, replacement);
}

void MarkdownTextViewCoordinator::textDidChange()
{
    m_road->textDidChange();
}

void MarkdownTextViewCoordinator::selectionDidChange()
{
    m_selectionRules->selectionDidChange();
}

TextRange MarkdownTextViewCoordinator::willChangeSelection(std::optional<TextRange> previous, TextRange proposed)
{
    // The answer is a range, not a yes or no, so the rules can return something other than the
    // proposed selection. The previous range may be absent.
    return m_selectionRules->willChangeSelection(previous, proposed);
}

void MarkdownTextViewCoordinator::refreshBlockSelection(std::optional<bool> focused)
{
    m_selectionRules->refreshBlockSelection(focused);
}

void MarkdownTextViewCoordinator::removeTransientGapParagraph()
{
    m_selectionRules->removeTransientGapParagraph();
}

bool MarkdownTextViewCoordinator::copyFragment(QClipboard* clipboard)
{
    // Copy, cut and paste use the clipboard they are given instead of fetching the application's,
    // so the choice of clipboard stays with the caller.
    return m_clipboard->copyFragment(clipboard);
}

bool MarkdownTextViewCoordinator::cutFragment(QClipboard* clipboard)
{
    return m_clipboard->cutFragment(clipboard);
}

bool MarkdownTextViewCoordinator::pasteFragment(QClipboard* clipboard)
{
    return m_clipboard->pasteFragment(clipboard);
}

bool MarkdownTextViewCoordinator::addListNumberingItems(QMenu* menu, int index)
{
    return m_lists->addListNumberingItems(menu, index);
}

} // namespace lumivarka
