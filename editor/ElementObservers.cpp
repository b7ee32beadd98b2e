// Every editor hears every post: the notification centre has no object
// filter. Each observation therefore names the test that makes a post this
// editor's business, and only then its effect. The editor's own share of an
// effect (syncing, undo steps, removing or moving a block) happens here; the
// share of the element views, the code execution and the package drawer is
// the ElementNotificationEffect they registered for the notification's name,
// called first.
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
#include "editor/ElementNotificationEffect.h"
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
#include "richtext/AttachmentRegistry.h"
#include "richtext/CodeBlockTextAttachment.h"
#include "richtext/FigureTextAttachment.h"
#include "richtext/MarkdownRichText.h"
#include "richtext/TableTextAttachment.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QThread>

#include <algorithm>
#include <type_traits>
#include <utility>

namespace lumivarka {

using namespace Qt::StringLiterals;

namespace {

// Which posts an observation takes as this editor's.
enum class OwnershipTest {
    attachment, // ownsNotificationAttachment()
    hostedAttachment, // an element view is hosted for the attachment
    attachmentInText, // the attachment occurs in the text
    containerView, // the object is a hosted element view (its handler looks)
    document, // "documentID" names this paper; a missing or malformed value passes
    documentRequired, // "documentID" must be present and name this paper
    packageRequest, // the request's documentID is absent or names this paper
    anyThread, // the flush: its handler checks the paper and the thread itself
};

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
    const QTextDocument& document = m_coordinator.core().document();
    const AttachmentRegistry* registry = AttachmentRegistry::find(&document);
    if (attachment == nullptr || registry == nullptr)
        return std::nullopt;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (isAttachmentFormat(format) && registry->attachment(format) == attachment)
                return fragment.position();
        }
    }
    return std::nullopt;
}

QWidget* ElementObservers::elementContainer(const std::shared_ptr<TextAttachment>& attachment) const
{
    const std::optional<int> location = attachmentLocation(attachment);
    return location.has_value() ? m_coordinator.elementContainerAt(*location) : nullptr;
}

bool ElementObservers::ownsNotificationAttachment(const Notification& notification) const
{
    const std::shared_ptr<TextAttachment> attachment = elementNotificationAttachment(notification.object);
    if (attachment == nullptr)
        return false;
    if (const auto* session = m_coordinator.provider<InlineMathSession>();
        session != nullptr && session->editedAttachment() == attachment)
        return true;
    // A hosted view stands over a character of the text, so one search
    // answers both remaining cases.
    return attachmentLocation(attachment).has_value();
}

void ElementObservers::registerObservers()
{
    using namespace notifications;
    using Attachment = std::shared_ptr<TextAttachment>;
    using Share = std::function<void(const Notification&, const Attachment&)>;
    struct Observation {
        QString name;
        OwnershipTest test;
        std::optional<AttachmentKind> kind; // the attachment must be of this kind
        Share share; // the editor's own share of the effect
    };
    const auto sync = [this](const Notification&, const Attachment&) { m_coordinator.scheduleMarkdownSync(false); };
    const auto removeBlock = [this](const Notification&, const Attachment& attachment) {
        if (const std::optional<int> location = attachmentLocation(attachment))
            m_coordinator.blocks().deleteBlockCharacters(*location, 1);
    };
    const auto none = Share();
    const std::optional<AttachmentKind> anyKind;

    const std::vector<Observation> observations{
        {paperFigureCaptionEdited, OwnershipTest::attachment, anyKind, sync},
        {paperFigureCaptionEditingEnded, OwnershipTest::attachment, anyKind,
            [this](const Notification&, const Attachment& attachment) {
                endElementFieldEdit(attachment, u"Edit Caption"_s);
            }},
        {paperFigureReplace, OwnershipTest::attachment, AttachmentKind::figure, none},
        {paperFigureUseCodeOutput, OwnershipTest::attachment, AttachmentKind::figure, none},
        {paperTableEdited, OwnershipTest::attachment, anyKind, sync},
        {paperTableEditingEnded, OwnershipTest::attachment, anyKind,
            [this](const Notification&, const Attachment& attachment) {
                endElementFieldEdit(attachment, u"Edit Table"_s);
            }},
        {paperElementFieldEditingBegan, OwnershipTest::hostedAttachment, anyKind,
            [this](const Notification&, const Attachment& attachment) { beginElementFieldEdit(attachment); }},
        // The element numbers are the element layer's share; citations inside
        // the abstract count for the year suffixes of the whole text.
        {paperAbstractEdited, OwnershipTest::attachment, anyKind,
            [this](const Notification&, const Attachment&) {
                refreshCitationSuffixes(m_coordinator);
                m_coordinator.scheduleMarkdownSync(false);
            }},
        {paperAbstractEditingEnded, OwnershipTest::attachment, anyKind,
            [this](const Notification&, const Attachment&) {
                m_coordinator.syncMarkdownNow();
                m_coordinator.mirroring().refresh();
            }},
        {paperAbstractSelectionChanged, OwnershipTest::hostedAttachment, anyKind,
            [this](const Notification&, const Attachment&) { m_coordinator.mirroring().refresh(); }},
        {paperAbstractSetLanguage, OwnershipTest::attachment, AttachmentKind::abstract, none},
        {paperAbstractAdd, OwnershipTest::attachmentInText, AttachmentKind::abstract, none},
        {paperElementExitRequested, OwnershipTest::containerView, anyKind,
            [this](const Notification& notification, const Attachment&) {
                if (const auto request = ElementExitRequest::decode(notification))
                    m_coordinator.selectionRules().elementExitRequested(request->container);
            }},
        {paperAbstractRemove, OwnershipTest::attachmentInText, AttachmentKind::abstract, removeBlock},
        {paperTableAddRow, OwnershipTest::attachment, AttachmentKind::table, none},
        {paperTableAddColumn, OwnershipTest::attachment, AttachmentKind::table, none},
        {paperTableInsertRow, OwnershipTest::attachment, AttachmentKind::table, none},
        {paperTableInsertColumn, OwnershipTest::attachment, AttachmentKind::table, none},
        {paperTableDeleteRow, OwnershipTest::attachment, AttachmentKind::table, none},
        {paperTableDeleteColumn, OwnershipTest::attachment, AttachmentKind::table, none},
        {paperTableRemove, OwnershipTest::attachment, AttachmentKind::table, removeBlock},
        {paperTableFillFromCode, OwnershipTest::attachment, AttachmentKind::table, none},
        {paperTableRefill, OwnershipTest::attachment, anyKind, none},
        {paperTableDetach, OwnershipTest::attachment, AttachmentKind::table, none},
        {paperFigureRemove, OwnershipTest::attachment, AttachmentKind::figure, removeBlock},
        {paperElementMoveUp, OwnershipTest::attachment, anyKind,
            [this](const Notification&, const Attachment& attachment) {
                m_coordinator.blocks().moveBlockOneParagraph(attachment, false, u"Move Up"_s);
            }},
        {paperElementMoveDown, OwnershipTest::attachment, anyKind,
            [this](const Notification&, const Attachment& attachment) {
                m_coordinator.blocks().moveBlockOneParagraph(attachment, true, u"Move Down"_s);
            }},
        // The staleness of dependent values is the code execution's share.
        // A cell switched to or from LaTeX becomes or stops being a numbered
        // equation, as reading the file makes it.
        {paperCodeSourceEdited, OwnershipTest::attachment, anyKind,
            [this](const Notification&, const Attachment& attachment) {
                const auto* cell = dynamic_cast<const CodeBlockTextAttachment*>(attachment.get());
                if (cell != nullptr && (cell->language == ComputeLanguage::latex) != cell->equationNumber.has_value())
                    m_coordinator.renumberElementsNow();
                m_coordinator.scheduleMarkdownSync(false);
            }},
        // The code execution stops or dequeues the cell's run first.
        {paperCodeRemoveRequested, OwnershipTest::attachment, AttachmentKind::codeBlock, removeBlock},
        {paperCodeUseFigure, OwnershipTest::attachment, AttachmentKind::codeBlock, none},
        {paperCodeAttachData, OwnershipTest::attachment, anyKind, none},
        {paperCodeLinkScript, OwnershipTest::attachment, anyKind, none},
        {paperCodeUnlinkScript, OwnershipTest::attachment, anyKind, none},
        {paperCodeUpdateFromScript, OwnershipTest::attachment, anyKind, none},
        {paperCodeRevealScript, OwnershipTest::attachment, anyKind, none},
        {paperCodeOpenScript, OwnershipTest::attachment, anyKind, none},
        {paperInstallPackages, OwnershipTest::documentRequired, anyKind, none},
        {paperInstallDeclaredRequirements, OwnershipTest::documentRequired, anyKind, none},
        {paperRequestPackageStatus, OwnershipTest::packageRequest, anyKind, none},
        {paperComputeRuntimeConfigurationChanged, OwnershipTest::document, anyKind,
            [this](const Notification& notification, const Attachment&) {
                m_coordinator.compute().runtimeConfigurationChanged(notification);
            }},
        {paperFlushPendingEdits, OwnershipTest::anyThread, anyKind,
            [this](const Notification& notification, const Attachment&) {
                m_coordinator.sync().flushRequested(notification);
            }},
        {paperRenderLookNow, OwnershipTest::documentRequired, anyKind,
            [this](const Notification& notification, const Attachment&) {
                const std::optional<RenderLookNow> look = RenderLookNow::decode(notification);
                if (!look.has_value())
                    return;
                const PaperSettings& paper = look->settings;
                // The length counts are the window's switch, not the paper's.
                const bool showsLengthCounts = m_coordinator.inputs().appliedLook().has_value()
                    ? m_coordinator.inputs().appliedLook()->showsLengthCounts
                    : true;
                m_coordinator.inputs().applyAppearance(EditorLook{paper.typeface, paper.lineSpacing,
                    documentLabels(paper), paper.pdfStyle, paper.abstractLengthLimit, showsLengthCounts});
            }},
    };

    const auto passes
        = [this](const Observation& observation, const Notification& notification, Attachment& attachment) {
              switch (observation.test) {
              case OwnershipTest::attachment:
                  if (!ownsNotificationAttachment(notification))
                      return false;
                  attachment = elementNotificationAttachment(notification.object);
                  break;
              case OwnershipTest::hostedAttachment:
                  attachment = elementNotificationAttachment(notification.object);
                  if (elementContainer(attachment) == nullptr)
                      return false;
                  break;
              case OwnershipTest::attachmentInText:
                  attachment = elementNotificationAttachment(notification.object);
                  if (!attachmentLocation(attachment).has_value())
                      return false;
                  break;
              case OwnershipTest::containerView:
              case OwnershipTest::document:
              case OwnershipTest::anyThread:
                  // Their handlers make the test themselves.
                  return true;
              case OwnershipTest::documentRequired: {
                  const std::optional<QUuid> id = paperIDValue(notification.userInfo.value(keys::documentID));
                  return id.has_value() && *id == m_coordinator.documentID();
              }
              case OwnershipTest::packageRequest: {
                  return PackageStatusNotice::decode(notification).concerns(m_coordinator.documentID());
              }
              }
              return observation.kind.has_value() ? attachment->kind() == *observation.kind : true;
          };

    NotificationCenter& center = NotificationCenter::defaultCenter();
    for (const Observation& observation : observations) {
        m_observations.push_back(
            center.addObserver(observation.name, [this, observation, passes](const Notification& notification) {
                // Only the flush may arrive from another thread, and it
                // looks after that itself; everything else touches the text.
                if (observation.test == OwnershipTest::anyThread) {
                    observation.share(notification, nullptr);
                    return;
                }
                if (QThread::currentThread() != m_coordinator.thread() || m_coordinator.textView() == nullptr)
                    return;
                Attachment attachment;
                if (!passes(observation, notification, attachment))
                    return;
                if (m_coordinator.controller() != nullptr) {
                    if (ElementNotificationEffect* effect
                        = m_coordinator.controller()->providers().effect(observation.name))
                        effect->apply(notification, attachment);
                }
                if (observation.share)
                    observation.share(notification, attachment);
            }));
    }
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
