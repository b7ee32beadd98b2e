#include "editor/PaperInputs.h"

#include "editor/BodyTextAttributes.h"
#include "editor/CitationSuffixRefresh.h"
#include "editor/ControllerMirroring.h"
#include "editor/EditorComments.h"
#include "editor/LayoutPause.h"
#include "editor/MarkdownLoads.h"
#include "editor/MarkdownSync.h"
#include "editor/MarkdownTextCore.h"
#include "editor/MarkdownTextViewCoordinator.h"
#include "editor/PaperColumnTextView.h"
#include "editor/PaperDocumentLayout.h"
#include "editor/SelectionRules.h"
#include "editor/SelectionThroughChange.h"
#include "editor/StyledRange.h"
#include "editor/TextUndoRecorder.h"
#include "model/Supplement.h"
#include "richtext/AbstractTextAttachment.h"
#include "richtext/AttachmentRegistry.h"
#include "richtext/AttachmentWalk.h"
#include "richtext/CitationChip.h"
#include "richtext/CrossReferenceChip.h"
#include "richtext/MarkdownRichText.h"
#include "richtext/StyledText.h"
#include "richtext/TextAttributes.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QPointer>
#include <QScrollBar>
#include <QTextDocument>
#include <QTimer>

#include <chrono>
#include <optional>

namespace lumivarka {

namespace {

Q_LOGGING_CATEGORY(lcInputs, "lumivarka.editor.inputs")

std::optional<int> headingLevelOf(const QTextBlockFormat& paragraph)
{
    const std::optional<qint64> level = intAttribute(paragraph, TextAttribute::paperHeadingLevel);
    return level.has_value() ? std::optional<int>(int(*level)) : std::nullopt;
}

// A selection with the end it was made from.
struct AnchoredSelection {
    int anchor = 0;
    int position = 0;
    friend bool operator==(const AnchoredSelection&, const AnchoredSelection&) = default;
};

AnchoredSelection anchoredSelection(const QTextEdit& view)
{
    const QTextCursor cursor = view.textCursor();
    return {cursor.anchor(), cursor.position()};
}

// Puts the selection back without scrolling to it: the writer may have
// scrolled away from it meanwhile.
void putBack(QTextEdit& view, AnchoredSelection selection)
{
    QTextCursor cursor(view.document());
    cursor.setPosition(selection.anchor);
    cursor.setPosition(selection.position, QTextCursor::KeepAnchor);
    const int scrolled = view.verticalScrollBar()->value();
    {
        // The view asks where the selection it leaves and the one it takes
        // are, to repaint them and to scroll, which is undone below. The one
        // it leaves is where the text came in, at its end: asked exactly,
        // that laid out all the text in so far, at a width the opening had
        // not settled yet (a fifth of a second for a long paper).
        const PaperDocumentLayout::EstimatedPlaces estimates(view.document()->documentLayout());
        view.setTextCursor(cursor);
    }
    view.verticalScrollBar()->setValue(scrolled);
}

} // namespace

// The Markdown being read, then the styled text being written into the
// document, and the selection to put back at the end (none once the writer
// has put one of their own into the text come in).
struct PaperInputs::StepLoad {
    QString markdown;
    std::optional<TextRange> selection;
    std::unique_ptr<MarkdownRichText::StagedRead> read;
    bool blocksRead = false;
    // The reading with its passes over the whole text done, until the
    // citation suffixes make it the text to write.
    std::optional<MarkdownRichText::ReadResult> readResult;
    StyledText text;
    QTextCursor cursor;
    std::unique_ptr<StyledInsertion> insertion;
    bool filled = false; // the text is all in
    // Whether anything but the filling in changed the document since it was
    // emptied for the text: only a document that holds just the text has the
    // record of it written from the text rather than from a copy of itself.
    bool inserting = false;
    bool editedBeside = false;
    QMetaObject::Connection edits;
    // The view's selection as the last step left it. The text comes in at
    // its end, where Qt would carry a caret or a selection's end along; each
    // step puts back what the writer clicked or selected in the text already
    // in, and a selection the writer made is the one kept at the end.
    std::optional<AnchoredSelection> shown;
    QElapsedTimer clock;
    // The time closing an edit block of the filling in took for each unit
    // of time the insertion took, as last seen.
    double closingShare = 0.5;
    // The paragraph being filled is laid out once it is whole.
    struct GrowingLastBlock {
        QPointer<PaperDocumentLayout> layout;
        explicit GrowingLastBlock(QTextDocument& document)
            : layout(qobject_cast<PaperDocumentLayout*>(document.documentLayout()))
        {
            if (layout != nullptr)
                layout->setLastBlockGrowing(true);
        }
        ~GrowingLastBlock()
        {
            if (layout != nullptr)
                layout->setLastBlockGrowing(false);
        }
        GrowingLastBlock(const GrowingLastBlock&) = delete;
        GrowingLastBlock& operator=(const GrowingLastBlock&) = delete;
    };
    std::optional<GrowingLastBlock> growing;

    StepLoad() = default;
    StepLoad(const StepLoad&) = delete;
    StepLoad& operator=(const StepLoad&) = delete;
    ~StepLoad() { QObject::disconnect(edits); }
};

PaperInputs::PaperInputs(MarkdownTextViewCoordinator& coordinator, Binding<QMap<QString, QByteArray>> media)
    : m_coordinator(coordinator)
    , m_media(std::move(media))
{
}

AttributeSet PaperInputs::bodyTextAttributes() const
{
    return lumivarka::bodyTextAttributes(m_coordinator.core().theme);
}

void PaperInputs::addMediaFile(const QString& name, const QByteArray& bytes)
{
    m_coordinator.core().media.insert(name, bytes);
    m_appliedMedia.insert(name, bytes);
    QMap<QString, QByteArray> media = m_media.get();
    media.insert(name, bytes);
    m_media.set(media);
}

void PaperInputs::setAppliedInputs(
    const EditorLook& look, const QList<Reference>& references, const QMap<QString, QByteArray>& media)
{
    m_appliedLook = look;
    m_appliedReferences = references;
    m_appliedMedia = media;
}

void PaperInputs::loadMarkdownWithinUndoStep(const QString& markdown)
{
    m_isLoadingWithinUndoStep = true;
    loadMarkdown(markdown);
    m_isLoadingWithinUndoStep = false;
}

std::optional<TextRange> PaperInputs::beginLoad()
{
    PaperColumnTextView* textView = m_coordinator.textView();
    m_steps.reset();
    if (m_stepTimer != nullptr)
        m_stepTimer->stop();
    m_isLoading = true;
    m_coordinator.sync().cancelPending();
    const std::optional<TextRange> selection
        = textView != nullptr ? std::optional<TextRange>(textView->selection()) : std::nullopt;
    if (textView != nullptr) {
        TextUndoRecorder& recorder = textView->undoRecorder();
        // A load starts a fresh undo history, unless it is itself part of an
        // undo, a redo or a whole-text step.
        if (!recorder.isUndoing() && !recorder.isRedoing() && !m_isLoadingWithinUndoStep)
            recorder.removeAllActions();
    }
    return selection;
}

void PaperInputs::endLoad(
    const QString& markdown, const std::optional<TextRange>& selection, const StyledText* filledFrom)
{
    PaperColumnTextView* textView = m_coordinator.textView();
    // Element views follow the text on their own (ElementViewHost.h); the
    // ring drops a block that left the text.
    m_coordinator.selectionRules().pruneRingedContainer();
    m_coordinator.sync().setLastSynced(markdown, filledFrom);
    m_isLoading = false;
    if (textView != nullptr && selection.has_value())
        textView->setSelection(*selection);
}

void PaperInputs::loadMarkdown(const QString& markdown, const QString* changedFrom)
{
    PaperColumnTextView* textView = m_coordinator.textView();
    const std::optional<TextRange> selection = beginLoad();
    {
        // A long paper is laid out a screen at a time after the load; the
        // caret is put back before that, so that Qt lays out only up to it.
        const LayoutPause pause(m_coordinator.core().document(), markdown.size() >= incrementalLayoutCharacters);
        m_coordinator.core().renderMarkdown(markdown, true, changedFrom);
        endLoad(markdown, selection);
    }
    m_coordinator.mirroring().refresh();
    m_coordinator.comments().reloadCommentHighlights();
    if (textView != nullptr)
        textView->viewport()->update();
    Q_EMIT MarkdownLoads::of(m_coordinator).loaded();
}

PaperInputs::~PaperInputs() = default;

void PaperInputs::loadMarkdownInSteps(const QString& markdown)
{
    if (markdown.size() < incrementalLayoutCharacters) {
        loadMarkdown(markdown);
        return;
    }
    MarkdownTextCore& core = m_coordinator.core();
    auto steps = std::make_unique<StepLoad>();
    steps->markdown = markdown;
    steps->selection = beginLoad();
    steps->clock.start();
    core.prepareRendering();
    // The text read so far is nothing the paper holds.
    replaceStyled(core.document(), 0, textLength(core.document()), StyledText());
    StepLoad* const load = steps.get();
    steps->edits = QObject::connect(
        &core.document(), &QTextDocument::contentsChange, &core.document(), [load](int, int removed, int added) {
            // A change of no character (the layout's note of the empty text) is none.
            if (!load->inserting && (removed > 0 || added > 0))
                load->editedBeside = true;
        });
    steps->read = std::make_unique<MarkdownRichText::StagedRead>(
        markdown, core.theme, core.references, core.media, core.computeCache, core.supplements);
    m_steps = std::move(steps);
    qCInfo(lcInputs).noquote() << "Reading" << markdown.size() << "characters of Markdown into the editor in steps";
    if (m_stepTimer == nullptr) {
        m_stepTimer = std::make_unique<QTimer>();
        m_stepTimer->setSingleShot(true);
        m_stepTimer->setInterval(0);
        QObject::connect(m_stepTimer.get(), &QTimer::timeout, [this] { takeLoadStep(); });
    }
    m_stepTimer->start();
}

std::optional<double> PaperInputs::stepsProgress() const
{
    if (m_steps == nullptr)
        return std::nullopt;
    // Reading takes about three fifths of the time, the passes over the
    // text read a sixth and filling the text in the rest.
    static constexpr double readingShare = 0.6;
    static constexpr double filledFrom = 0.75;
    if (m_steps->read != nullptr) {
        if (!m_steps->blocksRead)
            return readingShare * m_steps->read->progress();
        return readingShare + (filledFrom - readingShare) * m_steps->read->finishProgress();
    }
    const double filled = m_steps->insertion != nullptr && !m_steps->text.isEmpty()
        ? double(m_steps->insertion->inserted()) / double(m_steps->text.length())
        : 0;
    return filledFrom + (1 - filledFrom) * filled;
}

void PaperInputs::takeLoadStep()
{
    if (m_steps == nullptr)
        return;
    MarkdownLoads& loads = MarkdownLoads::of(m_coordinator);
    const StepLoad* taken = m_steps.get();
    Q_EMIT loads.stepStarting();
    const bool done = takeLoadStepWork();
    // A new text given meanwhile started the reading again.
    if (!done || m_steps.get() != taken) {
        Q_EMIT loads.stepEnded();
        m_stepTimer->start();
        return;
    }
    // What the text's arrival sets off (the synced text and the mirror taken
    // from the whole document, the comments, whoever waits for the text, the
    // styled text let go) keeps the main thread a while for a long paper
    // too: it is the last step, one of its own after the text is all in.
    {
        const std::unique_ptr<StepLoad> finished = std::move(m_steps);
        finished->inserting = true;
        finished->growing.reset();
        finished->inserting = false;
        qCInfo(lcInputs).noquote() << "Filled the editor with" << finished->markdown.size()
                                   << "characters of Markdown in" << finished->clock.elapsed() << "ms";
        const bool untouched
            = !finished->editedBeside && textLength(m_coordinator.core().document()) == finished->text.length();
        endLoad(finished->markdown, finished->selection, untouched ? &finished->text : nullptr);
    }
    m_coordinator.mirroring().refresh();
    m_coordinator.comments().reloadCommentHighlights();
    if (PaperColumnTextView* textView = m_coordinator.textView())
        textView->viewport()->update();
    const QPointer<MarkdownLoads> stillThere(&loads);
    Q_EMIT loads.loaded();
    if (stillThere != nullptr)
        Q_EMIT loads.stepEnded();
}

bool PaperInputs::takeLoadStepWork()
{
    StepLoad& steps = *m_steps;
    MarkdownTextCore& core = m_coordinator.core();
    const QDeadlineTimer deadline(loadStepMilliseconds);
    // Once the last block is read, the reader's passes over the whole text
    // take steps of their own, and the citation suffixes another, where the
    // filling in starts: for a long paper each keeps the main thread a good
    // part of a step, as does the text's arrival (takeLoadStep()).
    if (steps.read != nullptr) {
        if (!steps.blocksRead) {
            steps.blocksRead = steps.read->readUntil(deadline);
            return false;
        }
        if (!steps.read->finishUntil(deadline))
            return false;
        steps.readResult = steps.read->finish();
        steps.read.reset();
        return false;
    }
    if (steps.insertion == nullptr) {
        steps.text = core.completedRendering(steps.markdown, std::move(*steps.readResult));
        steps.readResult.reset();
        steps.cursor = QTextCursor(&core.document());
        steps.inserting = true;
        steps.growing.emplace(core.document());
        steps.cursor.beginEditBlock();
        steps.insertion = std::make_unique<StyledInsertion>(steps.cursor, steps.text);
        steps.cursor.endEditBlock();
        steps.inserting = false;
        if (const PaperColumnTextView* shownView = m_coordinator.textView())
            steps.shown = anchoredSelection(*shownView);
    }
    PaperColumnTextView* textView = m_coordinator.textView();
    const std::optional<AnchoredSelection> before
        = textView != nullptr ? std::optional(anchoredSelection(*textView)) : std::nullopt;
    if (before != steps.shown)
        steps.selection.reset();
    if (steps.filled)
        return true;
    // Closing the edit block reports what went in to the layout and the
    // text's followers, which takes a share of the time the insertion took:
    // the insertion stops early enough for both to keep to the step.
    QElapsedTimer clock;
    clock.start();
    steps.inserting = true;
    steps.cursor.beginEditBlock();
    steps.filled = steps.insertion->insertUntil(QDeadlineTimer(
        std::chrono::nanoseconds(qint64(double(deadline.remainingTimeNSecs()) / (1 + steps.closingShare))),
        Qt::PreciseTimer));
    const qint64 inserting = clock.nsecsElapsed();
    steps.cursor.endEditBlock();
    steps.inserting = false;
    if (inserting >= 1'000'000)
        steps.closingShare = double(clock.nsecsElapsed() - inserting) / double(inserting);
    if (textView != nullptr && anchoredSelection(*textView) != *before)
        putBack(*textView, *before);
    steps.shown = before;
    return false;
}

bool PaperInputs::restartLoadInSteps()
{
    if (m_steps == nullptr)
        return false;
    const QString markdown = m_steps->markdown;
    const std::optional<TextRange> selection = m_steps->selection;
    loadMarkdownInSteps(markdown);
    if (m_steps != nullptr)
        m_steps->selection = selection;
    return true;
}

void PaperInputs::reloadIfChanged(const QString& markdown, const ManuscriptPlaces* places)
{
    PaperColumnTextView* textView = m_coordinator.textView();
    if (m_steps != nullptr) {
        // Nothing is shown that a caret could keep its place in.
        if (markdown != m_steps->markdown) {
            const std::optional<TextRange> selection = m_steps->selection;
            loadMarkdownInSteps(markdown);
            if (m_steps != nullptr)
                m_steps->selection = selection;
        }
        return;
    }
    if (markdown == m_coordinator.sync().lastSynced())
        return;
    // The selection of a focused text as Markdown offsets, carried through
    // the change: text that arrived before the caret moves it along, so that
    // typing goes on where the writer was.
    std::optional<std::pair<qsizetype, qsizetype>> selection;
    const QTextDocument& shown = m_coordinator.core().document();
    if (textView != nullptr && !shown.isEmpty() && textView->window() != nullptr
        && textView->window()->focusWidget() == textView)
        selection = markdownSelectionThroughChange(shown, textView->selection(), markdown, places);
    // What the change touched is written in the dialect's form from now on;
    // a first text (nothing shown) keeps all it was read from.
    const QString before = m_coordinator.sync().lastSynced();
    loadMarkdown(markdown, before.isEmpty() ? nullptr : &before);
    if (selection.has_value() && textView != nullptr)
        textView->setSelection(shownSelection(m_coordinator.core().document(), *selection, markdown));
}

void PaperInputs::applyAppearance(const EditorLook& look)
{
    PaperColumnTextView* textView = m_coordinator.textView();
    if (m_appliedLook == look)
        return;
    m_appliedLook = look;
    m_coordinator.core().theme = look.theme();
    if (textView != nullptr) {
        const AttributeSet body = bodyTextAttributes();
        textView->setTypingAttributes(body);
        textView->placeholderBodyAttributes = body;
    }
    // The text being read is read again in the new look.
    if (restartLoadInSteps())
        return;
    m_coordinator.sync().flushIfPending();
    // Re-render so that every element is rebuilt in the new look; the
    // binding's text still counts as synchronised.
    const QString kept = m_coordinator.sync().lastSynced();
    loadMarkdown(MarkdownRichText::markdown(m_coordinator.core().document()));
    m_coordinator.sync().setLastSynced(kept);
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

void PaperInputs::applyReferences(const QList<Reference>& references)
{
    PaperColumnTextView* textView = m_coordinator.textView();
    if (references == m_appliedReferences)
        return;
    m_appliedReferences = references;
    m_coordinator.core().references = references;
    if (restartLoadInSteps() || m_isLoading || textView == nullptr)
        return;
    replaceChips(m_coordinator.core().document(),
        [&](const QTextCharFormat& format, const QTextBlockFormat& paragraph,
            const std::shared_ptr<TextAttachment>& attachment) -> std::optional<StyledText> {
            if (auto abstract = std::dynamic_pointer_cast<AbstractTextAttachment>(attachment))
                abstract->references = references;
            const std::optional<QString> key = stringAttribute(format, TextAttribute::paperCitationKey);
            if (!key.has_value())
                return std::nullopt;
            const QString suffix = stringAttribute(format, TextAttribute::paperCitationYearSuffix).value_or(QString());
            return makeCitationChip(*key, references, suffix, m_coordinator.core().theme, headingLevelOf(paragraph));
        });
    // Another year or author can make or break a pair of "a" and "b".
    refreshCitationSuffixes(m_coordinator);
}

void PaperInputs::applySupplements(const QList<Supplement>& supplements)
{
    PaperColumnTextView* textView = m_coordinator.textView();
    const auto anchors = [](const QList<Supplement>& list) {
        QStringList result;
        for (const Supplement& supplement : list)
            result.append(supplement.anchor());
        return result;
    };
    const bool alike = anchors(supplements) == anchors(m_coordinator.core().supplements);
    m_coordinator.core().supplements = supplements;
    if (alike || restartLoadInSteps() || m_isLoading || textView == nullptr)
        return;
    const QStringList numbered = anchors(supplements);
    replaceChips(m_coordinator.core().document(),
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
            return makeCrossReferenceChip(*id, number, m_coordinator.core().theme, headingLevelOf(paragraph));
        });
}

void PaperInputs::applyMedia(const QMap<QString, QByteArray>& media)
{
    if (media == m_appliedMedia)
        return;
    m_appliedMedia = media;
    m_coordinator.core().media = media;
    if (restartLoadInSteps())
        return;
    m_coordinator.sync().flushIfPending();
    // Figures show the new pictures after a re-render; the serialised text
    // becomes the synchronised one.
    loadMarkdown(MarkdownRichText::markdown(m_coordinator.core().document()));
}

} // namespace lumivarka
