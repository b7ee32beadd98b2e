// An element view's request reaches only its own editor (through its text
// view), so no request here is another editor's; what is still checked is
// that the attachment is in this text and of the kind the action is for: a
// view may outlive its character for a moment (deleteLater), and a request
// that arrives then must not act. The editor's own share of a request
// (syncing, undo steps, removing or moving a block) happens here; the share
// of the element views, the code execution and the window is the
// ElementRequestEffect registered for the action, called first.
//
// The one notification observed below, the runtime settings' change, reaches
// every editor: it is the whole process's, with no single owner.
//
// Two more observations of the same list are not notifications here: undo
// and redo of this editor's own undo stack arrive as the recorder's didUndo
// and didRedo (connected with the text view, EditingRoad::undoRedoDidReplay),
// and every edit of the text counts in PaperInputs::bufferVersion
// through the document's contentsChange.

#include "editor/ElementObservers.h"

#include "editor/BlockElements.h"
#include "editor/BlockOperations.h"
#include "editor/CitationSuffixRefresh.h"
#include "editor/ControllerMirroring.h"
#include "editor/EditorController.h"
#include "editor/EditorNotificationPayloads.h"
#include "editor/EditorNotifications.h"
#include "editor/ElementViewHost.h"
#include "editor/InlineMathSession.h"
#include "editor/MarkdownTextCore.h"
#include "editor/MarkdownTextViewCoordinator.h"
#include "editor/PaperColumnTextView.h"
#include "editor/PaperCompute.h"
#include "editor/PaperInputs.h"
#include "editor/SelectionRules.h"
#include "editor/StyledRange.h"
#include "editor/TextUndoRecorder.h"
#include "model/PaperNotificationPayloads.h"
#include "model/PaperNotifications.h"
#include "model/PaperSettings.h"
#include "richtext/CodeBlockTextAttachment.h"
#include "richtext/CodeRunIndex.h"
#include "richtext/FigureTextAttachment.h"
#include "richtext/MarkdownRichText.h"
#include "richtext/TableTextAttachment.h"

#include <QTextDocument>
#include <QThread>

#include <algorithm>
#include <type_traits>
#include <utility>

namespace lumivarka {

using namespace Qt::StringLiterals;

namespace {

// Where the attachment of a request must stand for the request to act.
enum class Presence {
    held, // holdsAttachment()
    hosted, // an element view is hosted for it
    inText, // it occurs in the text
};

struct RequestRule {
    Presence presence = Presence::held;
    std::optional<AttachmentKind> kind; // the attachment must be of this kind
};

RequestRule ruleOf(ElementAction action)
{
    switch (action) {
    case ElementAction::fieldEditingBegan:
    case ElementAction::abstractSelectionChanged:
        return {Presence::hosted, std::nullopt};
    case ElementAction::abstractAdd:
    case ElementAction::abstractRemove:
        return {Presence::inText, AttachmentKind::abstract};
    case ElementAction::abstractSetLanguage:
        return {Presence::held, AttachmentKind::abstract};
    case ElementAction::figureReplace:
    case ElementAction::figureUseCodeOutput:
    case ElementAction::figureRemove:
        return {Presence::held, AttachmentKind::figure};
    case ElementAction::tableAddRow:
    case ElementAction::tableAddColumn:
    case ElementAction::tableInsertRow:
    case ElementAction::tableInsertColumn:
    case ElementAction::tableDeleteRow:
    case ElementAction::tableDeleteColumn:
    case ElementAction::tableRemove:
    case ElementAction::tableFillFromCode:
    case ElementAction::tableDetach:
        return {Presence::held, AttachmentKind::table};
    case ElementAction::codeRemove:
    case ElementAction::codeUseFigure:
        return {Presence::held, AttachmentKind::codeBlock};
    default:
        // Edits, moves and the rest of the cell's actions: any element the
        // editor holds.
        break;
    }
    return {Presence::held, std::nullopt};
}

// A copy of an element that an element view edits in place, standing for
// the element as it was; the copy is in no text, so no view edits it.
std::shared_ptr<TextAttachment> detachedCopy(const std::shared_ptr<TextAttachment>& attachment)
{
    const auto copy = [](const auto& element) {
        auto fresh = std::make_shared<std::remove_cvref_t<decltype(*element)>>(*element);
        fresh->wantsInitialFocus = false;
        return fresh;
    };
    if (auto figure = std::dynamic_pointer_cast<FigureTextAttachment>(attachment))
        return copy(figure);
    if (auto table = std::dynamic_pointer_cast<TableTextAttachment>(attachment))
        return copy(table);
    return nullptr;
}

} // namespace

ElementObservers::ElementObservers(MarkdownTextViewCoordinator& coordinator)
    : m_coordinator(coordinator)
{
}

ElementObservers::~ElementObservers() = default;

std::optional<int> ElementObservers::attachmentLocation(const std::shared_ptr<TextAttachment>& attachment) const
{
    if (attachment == nullptr)
        return std::nullopt;
    // The text's index of attachment characters is walked once per change of
    // the text, however many requests ask about their element in between.
    const std::shared_ptr<const CodeRunIndex::Snapshot> index
        = CodeRunIndex::of(m_coordinator.core().document()).current();
    for (const CodeRunIndex::Attachment& entry : index->attachments) {
        if (entry.attachment == attachment)
            return entry.position;
    }
    return std::nullopt;
}

QWidget* ElementObservers::elementContainer(const std::shared_ptr<TextAttachment>& attachment) const
{
    const std::optional<int> location = attachmentLocation(attachment);
    return location.has_value() ? m_coordinator.elementContainerAt(*location) : nullptr;
}

bool ElementObservers::holdsAttachment(const std::shared_ptr<TextAttachment>& attachment) const
{
    if (const auto* session = m_coordinator.provider<InlineMathSession>();
        session != nullptr && session->editedAttachment() == attachment)
        return true;
    return attachmentLocation(attachment).has_value();
}

void ElementObservers::elementRequested(const ElementRequest& request)
{
    if (request.attachment == nullptr || m_coordinator.textView() == nullptr)
        return;
    const RequestRule rule = ruleOf(request.action);
    if (rule.kind.has_value() && request.attachment->kind() != *rule.kind)
        return;
    switch (rule.presence) {
    case Presence::held:
        if (!holdsAttachment(request.attachment))
            return;
        break;
    case Presence::hosted:
        if (elementContainer(request.attachment) == nullptr)
            return;
        break;
    case Presence::inText:
        if (!attachmentLocation(request.attachment).has_value())
            return;
        break;
    }
    if (m_coordinator.controller() != nullptr) {
        if (ElementRequestEffect* effect = m_coordinator.controller()->providers().effect(request.action))
            effect->apply(request);
    }
    applyShare(request);
}

void ElementObservers::elementExitRequested(QWidget& container)
{
    if (m_coordinator.textView() != nullptr)
        m_coordinator.selectionRules().elementExitRequested(&container);
}

void ElementObservers::applyShare(const ElementRequest& request)
{
    const std::shared_ptr<TextAttachment>& attachment = request.attachment;
    const auto removeBlock = [&] {
        if (const std::optional<int> location = attachmentLocation(attachment))
            m_coordinator.blocks().deleteBlockCharacters(*location, 1);
    };
    switch (request.action) {
    case ElementAction::figureCaptionEdited:
    case ElementAction::tableEdited:
        m_coordinator.scheduleMarkdownSync(false);
        break;
    case ElementAction::figureCaptionEditingEnded:
        endElementFieldEdit(attachment, u"Edit Caption"_s);
        break;
    case ElementAction::tableEditingEnded:
        endElementFieldEdit(attachment, u"Edit Table"_s);
        break;
    case ElementAction::fieldEditingBegan:
        beginElementFieldEdit(attachment);
        break;
    // The element numbers are the element layer's share; citations inside
    // the abstract count for the year suffixes of the whole text.
    case ElementAction::abstractEdited:
        refreshCitationSuffixes(m_coordinator);
        m_coordinator.scheduleMarkdownSync(false);
        break;
    case ElementAction::abstractEditingEnded:
        m_coordinator.syncMarkdownNow();
        m_coordinator.mirroring().refresh();
        break;
    case ElementAction::abstractSelectionChanged:
        m_coordinator.mirroring().refresh();
        break;
    // The code execution stops or dequeues a removed cell's run first.
    case ElementAction::abstractRemove:
    case ElementAction::tableRemove:
    case ElementAction::figureRemove:
    case ElementAction::codeRemove:
        removeBlock();
        break;
    case ElementAction::moveUp:
        m_coordinator.blocks().moveBlockOneParagraph(attachment, false, u"Move Up"_s);
        break;
    case ElementAction::moveDown:
        m_coordinator.blocks().moveBlockOneParagraph(attachment, true, u"Move Down"_s);
        break;
    // The staleness of dependent values is the code execution's share. A
    // cell switched to or from LaTeX becomes or stops being a numbered
    // equation, as reading the file makes it.
    case ElementAction::codeSourceEdited: {
        const auto* cell = dynamic_cast<const CodeBlockTextAttachment*>(attachment.get());
        if (cell != nullptr && (cell->language == ComputeLanguage::latex) != cell->equationNumber.has_value())
            m_coordinator.renumberElementsNow();
        m_coordinator.scheduleMarkdownSync(false);
        Q_EMIT m_coordinator.codeSourceEdited(attachment);
        break;
    }
    default:
        // The registered effect is the whole of it.
        break;
    }
}

void ElementObservers::registerObservers()
{
    // The runtime settings are the one notice every editor hears. It touches
    // the text, so a post from another thread is none of this editor's.
    m_observations.push_back(NotificationCenter::defaultCenter().addObserver(
        notifications::paperComputeRuntimeConfigurationChanged, [this](const Notification& notification) {
            if (QThread::currentThread() != m_coordinator.thread() || m_coordinator.textView() == nullptr)
                return;
            m_coordinator.compute().runtimeConfigurationChanged(
                notifications::RuntimeConfigurationChanged::decode(notification).language);
        }));
}

void ElementObservers::beginElementFieldEdit(const std::shared_ptr<TextAttachment>& attachment)
{
    m_coordinator.sync().flushIfPending();
    m_elementFieldEditSnapshot.reset();
    const std::optional<int> location = attachmentLocation(attachment);
    std::shared_ptr<TextAttachment> copy = detachedCopy(attachment);
    if (!location.has_value() || copy == nullptr || m_coordinator.textView() == nullptr)
        return;
    StyledText element = styledSlice(m_coordinator.core().document(), *location, 1);
    if (element.runs().size() != 1 || element.runs().constFirst().attachment != attachment)
        return;
    element.replaceAttachment(0, std::move(copy), element.runs().constFirst().format);
    m_elementFieldEditSnapshot
        = ElementFieldEditSnapshot{attachment, std::move(element), m_coordinator.textView()->selection()};
}

void ElementObservers::endElementFieldEdit(const std::shared_ptr<TextAttachment>& attachment, const QString& actionName)
{
    m_coordinator.syncMarkdownNow();
    const std::optional<ElementFieldEditSnapshot> snapshot = std::exchange(m_elementFieldEditSnapshot, std::nullopt);
    if (!snapshot.has_value() || snapshot->attachment.lock() != attachment || m_coordinator.textView() == nullptr)
        return;
    const std::optional<int> location = attachmentLocation(attachment);
    if (!location.has_value())
        return;
    // The element alone is compared and kept: a step over the whole text
    // would bring back, with the element, whatever else of the text was
    // then, and leave the steps around it pointing at other text.
    const StyledText now = styledSlice(m_coordinator.core().document(), *location, 1);
    if (MarkdownRichText::markdown(now) == MarkdownRichText::markdown(snapshot->element))
        return;
    m_coordinator.textView()->undoRecorder().pushReplacement(
        *location, snapshot->element, 1, snapshot->selection, m_coordinator.textView()->selection(), actionName);
}

} // namespace lumivarka
