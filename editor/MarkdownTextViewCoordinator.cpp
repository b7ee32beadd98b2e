#include "editor/MarkdownTextViewCoordinator.h"

#include "editor/BlockElements.h"
#include "editor/BlockInsertionProvider.h"
#include "editor/BlockOperations.h"
#include "editor/ControllerMirroring.h"
#include "editor/EditingRoad.h"
#include "editor/ElementObservers.h"
#include "editor/FragmentClipboard.h"
#include "editor/ListEditing.h"
#include "editor/SelectionRules.h"
#include "editor/BodyTextAttributes.h"
#include "editor/CodeRunProvider.h"
#include "editor/EditorCommandPerformer.h"
#include "editor/EditorComments.h"
#include "editor/EditorComputeState.h"
#include "editor/LayoutPause.h"
#include "editor/EditorController.h"
#include "editor/EditorFind.h"
#include "editor/EditorNotificationPayloads.h"
#include "editor/EditorNotifications.h"
#include "editor/ElementViewHost.h"
#include "editor/ElementRenumbering.h"
#include "editor/FigureMenuProvider.h"
#include "editor/MarkdownTextCore.h"
#include "editor/ReferenceCitationSuffixes.h"
#include "editor/PaperColumnTextView.h"
#include "editor/StyledRange.h"
#include "editor/TextUndoRecorder.h"
#include "editor/internal/AttachmentWalk.h"
#include "editor/internal/EditorLogging.h"
#include "export/CodeVariables.h"
#include "model/PaperNotifications.h"
#include "model/Supplement.h"
#include "richtext/AbstractTextAttachment.h"
#include "richtext/AttachmentRegistry.h"
#include "richtext/InlineStyling.h"
#include "richtext/CitationChip.h"
#include "richtext/CodeBlockTextAttachment.h"
#include "richtext/CrossReferenceChip.h"
#include "richtext/MarkdownRichText.h"
#include "richtext/StyledText.h"
#include "richtext/TextAttributes.h"
#include "theme/PaperTheme.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QThread>

namespace lumivarka {

using namespace Qt::StringLiterals;

namespace {

std::optional<int> headingLevelOf(const QTextBlockFormat& paragraph)
{
    const std::optional<qint64> level = intAttribute(paragraph, TextAttribute::paperHeadingLevel);
    return level.has_value() ? std::optional<int>(int(*level)) : std::nullopt;
}

} // namespace

MarkdownTextViewCoordinator::MarkdownTextViewCoordinator(EditorController* controller, Binding<QString> markdown,
    Binding<QMap<QString, QByteArray>> media, Binding<ComputeCache> computeCache,
    Binding<QList<DataSourceRef>> dataSources, Binding<QList<DataSourceRef>> scriptSources, QUuid documentID,
    QObject* parent)
    : QObject(parent)
    , m_core(std::make_unique<MarkdownTextCore>())
    , m_controller(controller)
    , m_media(std::move(media))
    , m_computeCache(std::move(computeCache))
    , m_dataSources(std::move(dataSources))
    , m_scriptSources(std::move(scriptSources))
    , m_documentID(documentID)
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
    m_core->setCitationSuffixSource(&ReferenceCitationSuffixes::instance());
    m_comments = new EditorComments(*this);
    m_comments->setParent(this);
    // Every processed edit of the text counts, loads included; the comment
    // highlights skip repainting an unchanged text by it.
    connect(&m_core->document(), &QTextDocument::contentsChange, this, [this] { ++m_bufferVersion; });
}

MarkdownTextViewCoordinator::~MarkdownTextViewCoordinator()
{
    // Observations end before anything they reach goes.
    m_observers->clear();
    if (m_controller != nullptr)
        m_controller->detachEditor(this);
}

void MarkdownTextViewCoordinator::attachTextView(PaperColumnTextView* textView)
{
    m_textView = textView;
    if (textView == nullptr)
        return;
    textView->setDelegate(this, this);
    TextUndoRecorder& recorder = textView->undoRecorder();
    EditingRoad* road = m_road.get();
    connect(&recorder, &TextUndoRecorder::didUndo, this, [road] { road->undoRedoDidReplay(); });
    connect(&recorder, &TextUndoRecorder::didRedo, this, [road] { road->undoRedoDidReplay(); });
}

bool MarkdownTextViewCoordinator::dropImageData(const QByteArray& data, const QString& fileExtension)
{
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
    return runs != nullptr && runs->recomputeAtCaret();
}

void MarkdownTextViewCoordinator::runAllCodeBlocks()
{
    if (CodeRunProvider* runs = provider<CodeRunProvider>())
        runs->runAllCodeCells();
}

std::optional<DroppedImage> MarkdownTextViewCoordinator::readDroppedImageFile(const QUrl& url)
{
    if (!url.isLocalFile())
        return std::nullopt;
    const QFileInfo info(url.toLocalFile());
    if (info.exists() && info.size() > maximumDroppedImageBytes)
        return std::nullopt;
    QFile file(info.filePath());
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Read at most one byte past the limit: a file that grew meanwhile is
    // still refused.
    QByteArray data = file.read(maximumDroppedImageBytes + 1);
    if (data.size() > maximumDroppedImageBytes || file.error() != QFileDevice::NoError)
        return std::nullopt;
    const QString extension = info.suffix().toLower();
    return DroppedImage{std::move(data), extension.isEmpty() ? u"png"_s : extension};
}

bool MarkdownTextViewCoordinator::dropImageFile(const QUrl& url)
{
    const std::optional<DroppedImage> image = readDroppedImageFile(url);
    if (!image.has_value()) {
        QApplication::beep();
        return false;
    }
    return insertImageData(image->data, image->fileExtension, QString());
}

void MarkdownTextViewCoordinator::registerObservers()
{
    m_observers->registerObservers();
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
    return m_controller != nullptr ? &m_controller->providers() : nullptr;
}

AttributeSet MarkdownTextViewCoordinator::bodyTextAttributes() const
{
    return lumivarka::bodyTextAttributes(m_core->theme);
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
    if (m_controller != nullptr)
        m_controller->attachEditor(this, this);
}

QStringList MarkdownTextViewCoordinator::variableNames(ComputeLanguage language) const
{
    if (m_textView == nullptr)
        return {};
    QStringList names;
    QSet<QString> seen;
    forEachAttachment(m_core->document(),
        [&](int, const QTextCharFormat&, const QTextBlockFormat&, const std::shared_ptr<TextAttachment>& item) {
            const auto cell = std::dynamic_pointer_cast<CodeBlockTextAttachment>(item);
            if (cell == nullptr || cell->language != language)
                return;
            for (const QString& name : assignedVariableNames(cell->source)) {
                if (!seen.contains(name)) {
                    seen.insert(name);
                    names.append(name);
                }
            }
        });
    return names;
}

void MarkdownTextViewCoordinator::markDocumentEdited()
{
    if (m_textView != nullptr && m_textView->window() != nullptr && m_textView->window() != m_textView)
        m_textView->window()->setWindowModified(true);
}

void MarkdownTextViewCoordinator::performEditorCommand(const EditorCommand& command)
{
    if (m_textView == nullptr)
        return;
    lumivarka::performEditorCommand(*this, command);
    refreshControllerState();
}

void MarkdownTextViewCoordinator::renumberElementsNow()
{
    if (auto* renumbering = provider<ElementRenumbering>())
        renumbering->renumberElementsNow();
}

bool MarkdownTextViewCoordinator::insertImageData(
    const QByteArray& bytes, const QString& fileExtension, const QString& alt)
{
    BlockInsertionProvider* insertion = provider<BlockInsertionProvider>();
    return insertion != nullptr && insertion->insertImageData(bytes, fileExtension, alt);
}

bool MarkdownTextViewCoordinator::hasDataFiles() const
{
    return !m_dataSources.get().isEmpty() || !m_scriptSources.get().isEmpty();
}

void MarkdownTextViewCoordinator::setComputeState(std::unique_ptr<EditorComputeState> state)
{
    m_computeState = std::move(state);
}

void MarkdownTextViewCoordinator::resetComputeState()
{
    if (m_computeState != nullptr)
        m_computeState->resetAll();
}

// What the parts and the element layer use most

void MarkdownTextViewCoordinator::scheduleMarkdownSync(bool immediately)
{
    m_sync->schedule(immediately);
}

void MarkdownTextViewCoordinator::syncMarkdownNow()
{
    m_sync->syncNow();
}

bool MarkdownTextViewCoordinator::replaceProgrammatically(int location, int length, const StyledText& replacement)
{
    return m_road->replaceProgrammatically(location, length, replacement);
}

bool MarkdownTextViewCoordinator::replaceProgrammatically(int location, int length, const QString& replacement)
{
    return m_road->replaceProgrammatically(location, length, replacement);
}

void MarkdownTextViewCoordinator::refreshControllerState()
{
    m_mirroring->refresh();
}

void MarkdownTextViewCoordinator::addMediaFile(const QString& name, const QByteArray& bytes)
{
    m_core->media.insert(name, bytes);
    m_appliedMedia.insert(name, bytes);
    QMap<QString, QByteArray> media = m_media.get();
    media.insert(name, bytes);
    m_media.set(media);
}

void MarkdownTextViewCoordinator::updateCommentAffordance()
{
    m_comments->updateCommentBadge();
}

QWidget* MarkdownTextViewCoordinator::elementContainerAt(int position) const
{
    if (m_textView == nullptr)
        return nullptr;
    const std::optional<AttachmentID> id = attachmentID(characterFormatAt(m_core->document(), position));
    return id.has_value() ? m_textView->elementViewHost().view(*id) : nullptr;
}

void MarkdownTextViewCoordinator::runtimeConfigurationChanged(const Notification& notification)
{
    const auto change = notifications::RuntimeConfigurationChanged::decode(notification);
    if (!change.concerns(m_documentID))
        return;
    if (change.language.has_value()) {
        if (m_computeState != nullptr)
            m_computeState->resetLanguage(*change.language);
        return;
    }
    resetComputeState();
}

// PaperColumnTextViewDelegate, forwarded to the parts

bool MarkdownTextViewCoordinator::shouldChangeText(int location, int length, const std::optional<QString>& replacement)
{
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

// View lifecycle

void MarkdownTextViewCoordinator::setAppliedInputs(
    const EditorLook& look, const QList<Reference>& references, const QMap<QString, QByteArray>& media)
{
    m_appliedLook = look;
    m_appliedReferences = references;
    m_appliedMedia = media;
}

void MarkdownTextViewCoordinator::loadMarkdownWithinUndoStep(const QString& markdown)
{
    m_isLoadingWithinUndoStep = true;
    loadMarkdown(markdown);
    m_isLoadingWithinUndoStep = false;
}

void MarkdownTextViewCoordinator::loadMarkdown(const QString& markdown)
{
    m_isLoading = true;
    m_sync->cancelPending();
    const std::optional<TextRange> selection
        = m_textView != nullptr ? std::optional<TextRange>(m_textView->selection()) : std::nullopt;
    if (m_textView != nullptr) {
        TextUndoRecorder& recorder = m_textView->undoRecorder();
        // A load starts a fresh undo history, unless it is itself part of an
        // undo, a redo or a whole-text step.
        if (!recorder.isUndoing() && !recorder.isRedoing() && !m_isLoadingWithinUndoStep)
            recorder.removeAllActions();
    }
    {
        // A long paper is laid out a screen at a time after the load; the
        // caret is put back before that, so that Qt lays out only up to it.
        const LayoutPause pause(m_core->document(), markdown.size() >= incrementalLayoutCharacters);
        m_core->renderMarkdown(markdown, true);
        // Element views follow the text on their own (ElementViewHost.h); the
        // ring drops a block that left the text.
        m_selectionRules->pruneRingedContainer();
        m_sync->setLastSynced(markdown);
        m_isLoading = false;
        if (m_textView != nullptr && selection.has_value())
            m_textView->setSelection(*selection);
    }
    refreshControllerState();
    m_comments->reloadCommentHighlights();
    if (m_textView != nullptr)
        m_textView->viewport()->update();
}

void MarkdownTextViewCoordinator::reloadIfChanged(const QString& markdown)
{
    if (markdown == m_sync->lastSynced())
        return;
    const std::optional<qint64> offset = m_sync->caretMarkdownOffset();
    loadMarkdown(markdown);
    if (offset.has_value() && m_textView != nullptr) {
        const MarkdownRichText::MarkdownWithOffsetMap written
            = MarkdownRichText::markdownWithOffsetMap(m_core->document());
        const qint64 position = written.offsetMap.attributedUTF16Offset(*offset);
        const int caret = int(std::clamp<qint64>(position, 0, textLength(m_core->document())));
        m_textView->setSelection({caret, 0});
    }
}

void MarkdownTextViewCoordinator::applyAppearance(const EditorLook& look)
{
    if (m_appliedLook == look)
        return;
    m_appliedLook = look;
    m_core->theme = look.theme();
    if (m_textView != nullptr) {
        const AttributeSet body = bodyTextAttributes();
        m_textView->setTypingAttributes(body);
        m_textView->placeholderBodyAttributes = body;
    }
    m_sync->flushIfPending();
    // Re-render so that every element is rebuilt in the new look; the
    // binding's text still counts as synchronised.
    const QString kept = m_sync->lastSynced();
    loadMarkdown(MarkdownRichText::markdown(m_core->document()));
    m_sync->setLastSynced(kept);
}

namespace {

// Rebuilds the chips `rebuild` gives a new rendering for (it answers nothing
// for the attachments it leaves alone) and puts them into the text one chip
// character for one: no sync, no undo step.
template <class Rebuild>
void replaceChips(QTextDocument& document, Rebuild rebuild)
{
    struct Replacement {
        int position = 0;
        StyledText chip;
    };
    QList<Replacement> replacements;
    forEachAttachment(document,
        [&](int position, const QTextCharFormat& format, const QTextBlockFormat& paragraph,
            const std::shared_ptr<TextAttachment>& attachment) {
            std::optional<StyledText> chip = rebuild(format, paragraph, attachment);
            if (!chip.has_value())
                return;
            chip->forEachRun([&](StyledRun& run) { run.paragraph = paragraph; });
            replacements.append({position, std::move(*chip)});
        });
    for (const Replacement& replacement : replacements)
        replaceStyled(document, replacement.position, 1, replacement.chip);
}

} // namespace

void MarkdownTextViewCoordinator::applyReferences(const QList<Reference>& references)
{
    if (references == m_appliedReferences)
        return;
    m_appliedReferences = references;
    m_core->references = references;
    if (m_isLoading || m_textView == nullptr)
        return;
    // The suffixes stay as the last render computed them.
    replaceChips(m_core->document(),
        [&](const QTextCharFormat& format, const QTextBlockFormat& paragraph,
            const std::shared_ptr<TextAttachment>& attachment) -> std::optional<StyledText> {
            if (auto abstract = std::dynamic_pointer_cast<AbstractTextAttachment>(attachment))
                abstract->references = references;
            const std::optional<QString> key = stringAttribute(format, TextAttribute::paperCitationKey);
            if (!key.has_value())
                return std::nullopt;
            const QString suffix = stringAttribute(format, TextAttribute::paperCitationYearSuffix).value_or(QString());
            return makeCitationChip(*key, references, suffix, m_core->theme, headingLevelOf(paragraph));
        });
}

void MarkdownTextViewCoordinator::applySupplements(const QList<Supplement>& supplements)
{
    const auto anchors = [](const QList<Supplement>& list) {
        QStringList result;
        for (const Supplement& supplement : list)
            result.append(supplement.anchor());
        return result;
    };
    const bool alike = anchors(supplements) == anchors(m_core->supplements);
    m_core->supplements = supplements;
    if (alike || m_isLoading || m_textView == nullptr)
        return;
    const QStringList numbered = anchors(supplements);
    replaceChips(m_core->document(),
        [&](const QTextCharFormat& format, const QTextBlockFormat& paragraph,
            const std::shared_ptr<TextAttachment>& attachment) -> std::optional<StyledText> {
            if (auto abstract = std::dynamic_pointer_cast<AbstractTextAttachment>(attachment))
                abstract->supplements = supplements;
            const std::optional<QString> id = stringAttribute(format, TextAttribute::paperReferenceID);
            if (!id.has_value() || !Supplement::isAnchor(*id))
                return std::nullopt;
            const qsizetype index = numbered.indexOf(*id);
            const std::optional<qint64> number = index >= 0 ? std::optional<qint64>(index + 1) : std::nullopt;
            if (intAttribute(format, TextAttribute::paperReferenceNumber) == number)
                return std::nullopt;
            return makeCrossReferenceChip(*id, number, m_core->theme, headingLevelOf(paragraph));
        });
}

void MarkdownTextViewCoordinator::applyMedia(const QMap<QString, QByteArray>& media)
{
    if (media == m_appliedMedia)
        return;
    m_appliedMedia = media;
    m_core->media = media;
    m_sync->flushIfPending();
    // Figures show the new pictures after a re-render; the serialised text
    // becomes the synchronised one.
    loadMarkdown(MarkdownRichText::markdown(m_core->document()));
}

} // namespace lumivarka
