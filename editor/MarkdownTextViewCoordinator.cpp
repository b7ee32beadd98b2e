#include "editor/MarkdownTextViewCoordinator.h"

#include "editor/BlockElements.h"
#include "editor/EditorController.h"
#include "editor/EditorNotifications.h"
#include "editor/PaperColumnTextView.h"
#include "editor/StyledRange.h"
#include "editor/internal/AttachmentWalk.h"
#include "editor/internal/EditorLogging.h"
#include "export/CodeVariables.h"
#include "model/PDFStyleParameters.h"
#include "model/PaperNotifications.h"
#include "richtext/AbstractTextAttachment.h"
#include "richtext/AttachmentRegistry.h"
#include "richtext/CitationChip.h"
#include "richtext/CodeBlockTextAttachment.h"
#include "richtext/CrossReferenceChip.h"
#include "richtext/MarkdownRichText.h"
#include "richtext/TextAttributes.h"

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

PaperTheme EditorLook::theme() const
{
    PaperTheme result(typeface, lineSpacing, labels);
    result.abstractLengthLimit = abstractLengthLimit;
    result.showsLengthCounts = showsLengthCounts;
    result.quoteParameters = PDFStyleParameters::forStyle(pdfStyle).quote;
    return result;
}

MarkdownTextViewCoordinator::MarkdownTextViewCoordinator(EditorController* controller, Binding<QString> markdown,
    Binding<QMap<QString, QByteArray>> media, Binding<ComputeCache> computeCache,
    Binding<QList<DataSourceRef>> dataSources, Binding<QList<DataSourceRef>> scriptSources, QUuid documentID,
    QObject* parent)
    : QObject(parent)
    , m_controller(controller)
    , m_markdown(std::move(markdown))
    , m_media(std::move(media))
    , m_computeCache(std::move(computeCache))
    , m_dataSources(std::move(dataSources))
    , m_scriptSources(std::move(scriptSources))
    , m_documentID(documentID)
    , m_pendingSyncTask(syncDelay,
          [this] {
              if (m_hasPendingSync)
                  syncMarkdownNow();
          })
    , m_typingTask(typingDelay, [this] {
        if (m_controller != nullptr)
            m_controller->setIsTyping(false);
    })
{
    // Every processed edit of the text counts, loads included; the comment
    // highlights skip repainting an unchanged text by it.
    connect(&m_core.document(), &QTextDocument::contentsChange, this, [this] { ++m_bufferVersion; });
}

MarkdownTextViewCoordinator::~MarkdownTextViewCoordinator()
{
    // Observations end before anything they reach goes.
    m_observations.clear();
}

void MarkdownTextViewCoordinator::attachTextView(PaperColumnTextView* textView)
{
    m_textView = textView;
    if (textView == nullptr)
        return;
    textView->setDelegate(this, this);
    TextUndoRecorder& recorder = textView->undoRecorder();
    connect(&recorder, &TextUndoRecorder::didUndo, this, &MarkdownTextViewCoordinator::undoRedoDidReplay);
    connect(&recorder, &TextUndoRecorder::didRedo, this, &MarkdownTextViewCoordinator::undoRedoDidReplay);

    QPointer<MarkdownTextViewCoordinator> self(this);
    textView->onDropImageURL = [self](const QUrl& url) { return self != nullptr && self->dropImageFile(url); };
    textView->onDropImageData = [self](const QByteArray& data, const QString& fileExtension) {
        return self != nullptr && self->m_textView != nullptr && self->insertImageData
            && self->insertImageData(data, fileExtension, QString());
    };
    installListNumberingMenu();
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
    return insertImageData && insertImageData(image->data, image->fileExtension, QString());
}

void MarkdownTextViewCoordinator::registerObservers()
{
    registerElementObservers();
}

void MarkdownTextViewCoordinator::installControllerHooks()
{
    if (m_controller == nullptr)
        return;
    QPointer<MarkdownTextViewCoordinator> self(this);
    m_controller->perform = [self](const EditorCommand& command) {
        if (self != nullptr)
            self->performEditorCommand(command);
    };
    m_controller->variableProvider = [self](ComputeLanguage language) -> QStringList {
        if (self == nullptr || self->m_textView == nullptr)
            return {};
        QStringList names;
        QSet<QString> seen;
        forEachAttachment(self->m_core.document(),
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
    };
    QPointer<PaperColumnTextView> view(m_textView);
    m_controller->markDocumentEdited = [view] {
        if (view != nullptr && view->window() != nullptr && view->window() != view)
            view->window()->setWindowModified(true);
    };
    installFindHooks();
    installCommentHooks();
}

void MarkdownTextViewCoordinator::performEditorCommand(const EditorCommand& command)
{
    if (m_textView == nullptr)
        return;
    if (!commandPerformer) {
        qCDebug(lcEditor) << "No command performer; command" << int(command.kind()) << "dropped";
        return;
    }
    commandPerformer(*this, command);
    refreshControllerState();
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

// View lifecycle

void MarkdownTextViewCoordinator::setAppliedInputs(
    const EditorLook& look, const QList<Reference>& references, const QMap<QString, QByteArray>& media)
{
    m_appliedLook = look;
    m_appliedReferences = references;
    m_appliedMedia = media;
}

void MarkdownTextViewCoordinator::loadMarkdown(const QString& markdown)
{
    m_isLoading = true;
    m_pendingSyncTask.cancel();
    m_hasPendingSync = false;
    const std::optional<TextRange> selection
        = m_textView != nullptr ? std::optional<TextRange>(m_textView->selection()) : std::nullopt;
    if (m_textView != nullptr) {
        TextUndoRecorder& recorder = m_textView->undoRecorder();
        // A load starts a fresh undo history, unless it is itself part of an
        // undo, a redo or a whole-text step.
        if (!recorder.isUndoing() && !recorder.isRedoing() && !m_isApplyingMarkdownGesture)
            recorder.removeAllActions();
    }
    m_core.renderMarkdown(markdown, true);
    pruneElementContainers();
    m_lastSynced = markdown;
    m_isLoading = false;
    if (m_textView != nullptr && selection.has_value())
        m_textView->setSelection(*selection);
    refreshControllerState();
    reloadCommentHighlights();
    if (m_textView != nullptr)
        m_textView->viewport()->update();
}

void MarkdownTextViewCoordinator::pruneElementContainers()
{
    // Element views follow the text on their own (ElementViewHost.h); the
    // ring drops a block that left the text.
    if (m_ringedContainer != nullptr && m_textView != nullptr
        && selectedBlockAttachment(m_core.document(), m_textView->selection()) == nullptr) {
        m_ringedContainer = nullptr;
        Q_EMIT selectedBlockChanged(nullptr);
    }
}

void MarkdownTextViewCoordinator::reloadIfChanged(const QString& markdown)
{
    if (markdown == m_lastSynced)
        return;
    const std::optional<qint64> offset = caretMarkdownOffset();
    loadMarkdown(markdown);
    if (offset.has_value() && m_textView != nullptr) {
        const MarkdownRichText::MarkdownWithOffsetMap written
            = MarkdownRichText::markdownWithOffsetMap(m_core.document());
        const qint64 position = written.offsetMap.attributedUTF16Offset(*offset);
        const int caret = int(std::clamp<qint64>(position, 0, textLength(m_core.document())));
        m_textView->setSelection({caret, 0});
    }
}

void MarkdownTextViewCoordinator::applyAppearance(const EditorLook& look)
{
    if (m_appliedLook == look)
        return;
    m_appliedLook = look;
    m_core.theme = look.theme();
    if (m_textView != nullptr) {
        const AttributeSet body = bodyTextAttributes();
        m_textView->setTypingAttributes(body);
        m_textView->placeholderBodyAttributes = body;
    }
    if (m_hasPendingSync)
        syncMarkdownNow();
    // Re-render so that every element is rebuilt in the new look; the
    // binding's text still counts as synchronised.
    const QString kept = m_lastSynced;
    loadMarkdown(MarkdownRichText::markdown(m_core.document()));
    m_lastSynced = kept;
}

void MarkdownTextViewCoordinator::applyReferences(const QList<Reference>& references)
{
    if (references == m_appliedReferences)
        return;
    m_appliedReferences = references;
    m_core.references = references;
    if (m_isLoading || m_textView == nullptr)
        return;
    QTextDocument& document = m_core.document();
    struct Replacement {
        int position = 0;
        StyledText chip;
    };
    QList<Replacement> replacements;
    forEachAttachment(document,
        [&](int position, const QTextCharFormat& format, const QTextBlockFormat& paragraph,
            const std::shared_ptr<TextAttachment>& attachment) {
            if (auto abstract = std::dynamic_pointer_cast<AbstractTextAttachment>(attachment))
                abstract->references = references;
            const std::optional<QString> key = stringAttribute(format, TextAttribute::paperCitationKey);
            if (!key.has_value())
                return;
            const QString suffix = stringAttribute(format, TextAttribute::paperCitationYearSuffix).value_or(QString());
            StyledText chip = makeCitationChip(*key, references, suffix, m_core.theme, headingLevelOf(paragraph));
            chip.forEachRun([&](StyledRun& run) { run.paragraph = paragraph; });
            replacements.append({position, std::move(chip)});
        });
    // One chip character for one, straight into the text: no sync, no undo
    // step; the suffixes stay as the last render computed them.
    for (const Replacement& replacement : replacements)
        replaceStyled(document, replacement.position, 1, replacement.chip);
}

void MarkdownTextViewCoordinator::applySupplements(const QList<Supplement>& supplements)
{
    const auto anchors = [](const QList<Supplement>& list) {
        QStringList result;
        for (const Supplement& supplement : list)
            result.append(u"supp-"_s + supplement.slug);
        return result;
    };
    const bool alike = anchors(supplements) == anchors(m_core.supplements);
    m_core.supplements = supplements;
    if (alike || m_isLoading || m_textView == nullptr)
        return;
    const QStringList numbered = anchors(supplements);
    QTextDocument& document = m_core.document();
    struct Replacement {
        int position = 0;
        StyledText chip;
    };
    QList<Replacement> replacements;
    forEachAttachment(document,
        [&](int position, const QTextCharFormat& format, const QTextBlockFormat& paragraph,
            const std::shared_ptr<TextAttachment>& attachment) {
            if (auto abstract = std::dynamic_pointer_cast<AbstractTextAttachment>(attachment))
                abstract->supplements = supplements;
            const std::optional<QString> id = stringAttribute(format, TextAttribute::paperReferenceID);
            if (!id.has_value() || !id->startsWith(u"supp-"))
                return;
            const qsizetype index = numbered.indexOf(*id);
            const std::optional<qint64> number = index >= 0 ? std::optional<qint64>(index + 1) : std::nullopt;
            if (intAttribute(format, TextAttribute::paperReferenceNumber) == number)
                return;
            StyledText chip = makeCrossReferenceChip(*id, number, m_core.theme, headingLevelOf(paragraph));
            chip.forEachRun([&](StyledRun& run) { run.paragraph = paragraph; });
            replacements.append({position, std::move(chip)});
        });
    for (const Replacement& replacement : replacements)
        replaceStyled(document, replacement.position, 1, replacement.chip);
}

void MarkdownTextViewCoordinator::applyMedia(const QMap<QString, QByteArray>& media)
{
    if (media == m_appliedMedia)
        return;
    m_appliedMedia = media;
    m_core.media = media;
    if (m_hasPendingSync)
        syncMarkdownNow();
    // Figures show the new pictures after a re-render; the serialised text
    // becomes the synchronised one.
    loadMarkdown(MarkdownRichText::markdown(m_core.document()));
}

} // namespace lumivarka
