/*
 * Builds the editor widget, feeds it inputs and keeps it in step with a paper. The constructor
 * fills the core, attaches the text view, starts the load and then attaches to the controller.
 * Later values, from the window or from a followed paper, pass through applyInputs(), except a
 * look announced by lookApplied, which goes straight to PaperInputs. The coordinator is not a
 * child of the widget: the destructor leaves it one queued call in which to write pending text and
 * reset the compute side.
 */
#include "editor/MarkdownTextView.h"

#include "document/PaperContent.h"
#include "document/PaperDocument.h"
#include "editor/BodyTextAttributes.h"
#include "editor/CommentHighlights.h"
#include "editor/EditorCommandPerformer.h"
#include "editor/EditorComments.h"
#include "editor/EditorController.h"
#include "editor/MarkdownLoads.h"
#include "editor/MarkdownTextCore.h"
#include "editor/PaperColumnTextView.h"
#include "editor/PaperCompute.h"
#include "editor/PaperInputs.h"
#include "editor/TypingAutoformat.h"
#include "platform/NotificationCenter.h"

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace lumivarka {

using namespace Qt::StringLiterals;

// Plain settings are copied as they stand at the call, while the manuscript, the media and the
// compute records become bindings over the paper's getters and setters. The copies age, so this
// has to run again after a settings change.
void MarkdownTextViewInputs::refreshFromPaper(MarkdownTextViewInputs& inputs, PaperContent& paper)
{
    const PaperSettings& settings = paper.settings();
    inputs.markdown = bindingTo<QString>(&paper, &PaperContent::manuscript, &PaperContent::setManuscript);
    // Null for a paper that does not implement ManuscriptPlaces, which the inputs allow.
    inputs.manuscriptPlaces = dynamic_cast<const ManuscriptPlaces*>(&paper);
    inputs.references = settings.references;
    inputs.supplements = settings.supplements;
    inputs.citationKeyRenames = settings.citationKeyRenames;
    inputs.referenceSources = settings.referenceSources;
    // The look is rebuilt whole from the settings, which do not hold this switch, so it is saved
    // here and put back; otherwise each refresh would reset it.
    const bool showsLengthCounts = inputs.look.showsLengthCounts;
    inputs.look = EditorLook{settings.typeface, settings.lineSpacing, documentLabels(settings), settings.pdfStyle,
        settings.abstractLengthLimit, showsLengthCounts};
    inputs.media = bindingTo<FileMap>(&paper, &PaperContent::media, &PaperContent::setMedia);
    // The settings' records are written back as a whole.
    const auto settingsField = [&paper](auto member) {
        using Value = std::remove_cvref_t<decltype(std::declval<PaperSettings&>().*member)>;
        // A write starts from the settings at the time of writing, not from those at the time the
        // binding was made. A new data source list stored after the compute cache changed
        // therefore keeps the new cache.
        return bindingTo<Value>(
            &paper, [member](const PaperContent& owner) { return owner.settings().*member; },
            [member](PaperContent& owner, const Value& value) {
                PaperSettings changed = owner.settings();
                changed.*member = value;
                owner.setSettings(changed);
            });
    };
    inputs.computeCache = settingsField(&PaperSettings::computeCache);
    inputs.dataSources = settingsField(&PaperSettings::dataSources);
    inputs.scriptSources = settingsField(&PaperSettings::scriptSources);
    inputs.documentID = settings.id;
}

MarkdownTextViewInputs MarkdownTextViewInputs::forPaper(PaperContent& paper)
{
    MarkdownTextViewInputs inputs;
    refreshFromPaper(inputs, paper);
    return inputs;
}

MarkdownTextView::MarkdownTextView(EditorController* controller, const MarkdownTextViewInputs& inputs, QWidget* parent)
    : QWidget(parent)
    , m_inputs(inputs)
{
    // Made without a parent, since Qt would otherwise delete it with the widget's children, before
    // the queued write that the destructor asks for.
    m_coordinator = new MarkdownTextViewCoordinator(controller, inputs.markdown, inputs.media, inputs.computeCache,
        inputs.dataSources, inputs.scriptSources, inputs.documentID);
    MarkdownTextViewCoordinator& coordinator = *m_coordinator;
    MarkdownTextCore& core = coordinator.core();
    // The core gets its inputs before the load because the reader uses them as they are at that
    // moment. Recording them as applied lets the applyInputs() at the end find look, references
    // and media unchanged.
    core.theme = inputs.look.theme();
    core.references = inputs.references;
    core.supplements = inputs.supplements;
    core.media = inputs.media.get();
    core.computeCache = inputs.computeCache.get();
    coordinator.inputs().setAppliedInputs(inputs.look, inputs.references, core.media);

    m_textView = new PaperColumnTextView(&core.document(), this);
    m_textView->setReadOnly(!inputs.isEditable);
    m_textView->setSpellCheckingLanguage(rawValue(inputs.look.labels.language));
    m_textView->setContinuousSpellCheckingEnabled(true);
    const AttributeSet body = bodyTextAttributes(core.theme);
    m_textView->setTypingAttributes(body);
    m_textView->placeholderBodyAttributes = body;
    coordinator.attachTextView(m_textView);

    if (inputs.header != nullptr)
        m_textView->setHeaderHost(inputs.header->makeHeader());
    m_appliedHeaderSignature = inputs.headerSignature;
    m_textView->setHeaderHeightOverride(inputs.headerHeight);

    // The size counts UTF-16 units, and a text of exactly stepsLoadCharacters already goes in
    // steps.
    if (inputs.loadsInSteps && inputs.markdown.get().size() >= PaperInputs::stepsLoadCharacters) {
        coordinator.inputs().loadMarkdownInSteps(inputs.markdown.get());
        // Editable again once the text is in.
        m_textView->setReadOnly(true);
        // Reads m_inputs when the signal arrives, not the constructor's argument, so inputs handed
        // over during the load are the ones applied. The same call ends the read-only state if the
        // inputs allow editing.
        connect(&MarkdownLoads::of(coordinator), &MarkdownLoads::loaded, this, [this] { applyInputs(m_inputs); });
    } else {
        coordinator.inputs().loadMarkdown(inputs.markdown.get());
    }
    // Files, pictures and the view's own block drags, beside text.
    m_textView->registerForDraggedTypes(
        {u"text/uri-list"_s, u"image/png"_s, u"image/tiff"_s, PaperColumnTextView::blockElementDragType()});
    coordinator.attachToController();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_textView);
    setFocusProxy(m_textView);

    // Covers what the constructor has not set: a preview text in place of the manuscript, the
    // comment highlights and, if the view is already visible, the initial focus.
    applyInputs(inputs);
}

MarkdownTextView::~MarkdownTextView()
{
    // The paper's signals are cut first, so none reaches a view that is being destroyed. The flush
    // connection is left alone, as its receiver is the coordinator.
    for (const QMetaObject::Connection& connection : std::as_const(m_paperConnections))
        disconnect(connection);
    if (m_coordinator == nullptr)
        return;
    // The last pending text still reaches the paper, shortly after the view
    // has gone; then the compute side shuts down and the coordinator goes.
    QPointer<MarkdownTextViewCoordinator> coordinator = m_coordinator;
    // With the application as parent, the coordinator is still deleted at exit if the queued call
    // never runs.
    if (QCoreApplication::instance() != nullptr)
        coordinator->setParent(QCoreApplication::instance());
    // Queued, so it runs after this destructor and the deletion of the child widgets are done. It
    // ends with deleteLater() because the coordinator is the object the call is being delivered
    // to.
    QMetaObject::invokeMethod(
        coordinator,
        [coordinator] {
            if (coordinator == nullptr)
                return;
            if (coordinator->sync().hasPending())
                coordinator->syncMarkdownNow();
            coordinator->compute().resetComputeState();
            coordinator->deleteLater();
        },
        Qt::QueuedConnection);
}

bool MarkdownTextView::loadedTextSimplified() const
{
    return m_coordinator != nullptr && m_coordinator->core().renderingSimplified;
}

std::optional<double> MarkdownTextView::loadProgress() const
{
    return m_coordinator != nullptr ? m_coordinator->inputs().stepsProgress() : std::nullopt;
}

// Look, references, supplements, media and compute cache go in before the Markdown, so that a
// reload caused by a new text renders with the new values.
void MarkdownTextView::applyInputs(const MarkdownTextViewInputs& inputs)
{
    // Stored even without a coordinator, because the refreshes in followPaper() copy m_inputs and
    // change only their own part of it.
    m_inputs = inputs;
    if (m_coordinator == nullptr)
        return;
    MarkdownTextViewCoordinator& coordinator = *m_coordinator;
    m_textView->setSpellCheckingLanguage(rawValue(inputs.look.labels.language));
    coordinator.inputs().applyAppearance(inputs.look);
    coordinator.inputs().applyReferences(inputs.references);
    coordinator.inputs().applySupplements(inputs.supplements);
    coordinator.inputs().applyMedia(inputs.media.get());
    coordinator.core().computeCache = inputs.computeCache.get();
    // Presence decides, not content: an empty preview string is still shown instead of the
    // manuscript. The manuscript places are withheld from a preview, since they concern the
    // manuscript's own text.
    coordinator.inputs().reloadIfChanged(inputs.previewMarkdown.value_or(inputs.markdown.get()),
        inputs.previewMarkdown.has_value() ? nullptr : inputs.manuscriptPlaces);

    // An editable paper still loading in steps gives false || true, so it stays read-only until a
    // later call finds the load finished.
    const bool readOnly = !inputs.isEditable || coordinator.inputs().isLoadingInSteps();
    if (m_textView->isReadOnly() != readOnly) {
        m_textView->setEditable(!readOnly);
        m_textView->refreshPlaceholder();
    }
    // A changed signature replaces a header only where one is shown and a source is given; the new
    // signature is remembered either way.
    if (inputs.headerSignature != m_appliedHeaderSignature) {
        m_appliedHeaderSignature = inputs.headerSignature;
        if (m_textView->headerHost() != nullptr && inputs.header != nullptr)
            m_textView->setHeaderHost(inputs.header->makeHeader());
    }
    if (m_textView->headerHeightOverride() != inputs.headerHeight)
        m_textView->setHeaderHeightOverride(inputs.headerHeight);
    coordinator.comments().setCommentHighlights(inputs.commentHighlights);
    claimInitialFocus();
}

// Ends the previous connections first, so following the same paper twice does not handle its
// changes twice, and null simply stops following.
void MarkdownTextView::followPaper(PaperContent* paper)
{
    for (const QMetaObject::Connection& connection : std::as_const(m_paperConnections))
        disconnect(connection);
    m_paperConnections.clear();
    disconnect(m_flushConnection);
    m_followedPaper = paper;
    if (paper == nullptr)
        return;
    if (auto* document = qobject_cast<PaperDocument*>(paper)) {
        // The coordinator takes the paper's flush requests for as long as it
        // lives: it outlives this view by a turn of the event loop, and a
        // paper closing with its window still asks it for the pending text.
        if (MarkdownTextViewCoordinator* coordinator = m_coordinator)
            m_flushConnection = connect(document, &PaperDocument::editorFlushRequested, coordinator,
                [coordinator] { coordinator->sync().flushRequested(); });
        // The highlights follow the comments, not the text: the window writes
        // each manuscript change into the CRDT copy and then announces that
        // the anchors moved.
        const auto refreshComments = [this] {
            auto* followed = qobject_cast<PaperDocument*>(m_followedPaper.data());
            if (followed == nullptr)
                return;
            // Only the highlights differ from the stored inputs. Clearing them first means that a
            // preview, or a store that returns no comments, shows none, and refresh() below keeps
            // whatever was set here.
            MarkdownTextViewInputs inputs = m_inputs;
            inputs.commentHighlights.clear();
            if (!inputs.previewMarkdown.has_value()) {
                if (const auto comments = followed->crdtStore().comments())
                    inputs.commentHighlights = lumivarka::commentHighlights(*comments);
            }
            applyInputs(inputs);
        };
        m_paperConnections.append(connect(document, &PaperDocument::commentsChanged, this, refreshComments));
        refreshComments();
    }
    const auto refresh = [this] {
        if (m_followedPaper == nullptr)
            return;
        MarkdownTextViewInputs inputs = m_inputs;
        MarkdownTextViewInputs::refreshFromPaper(inputs, *m_followedPaper);
        applyInputs(inputs);
    };
    m_paperConnections.append(connect(paper, &PaperContent::manuscriptChanged, this, refresh));
    m_paperConnections.append(connect(paper, &PaperContent::settingsChanged, this, refresh));
    m_paperConnections.append(connect(paper, &PaperContent::mediaChanged, this, refresh));
    m_paperConnections.append(connect(paper, &PaperContent::lookApplied, this, [this](const PaperSettings& settings) {
        if (m_coordinator == nullptr)
            return;
        PaperInputs& inputs = m_coordinator->inputs();
        // The length counts are the window's switch, not the paper's.
        const bool showsLengthCounts
            = inputs.appliedLook().has_value() ? inputs.appliedLook()->showsLengthCounts : true;
        // m_inputs keeps its own look, so this one holds until the next applyInputs() brings the
        // look stored there or read from the paper.
        inputs.applyAppearance(EditorLook{settings.typeface, settings.lineSpacing, documentLabels(settings),
            settings.pdfStyle, settings.abstractLengthLimit, showsLengthCounts});
    }));
    refresh();
}

void MarkdownTextView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A view still hidden when it was constructed gets its chance here.
    claimInitialFocus();
}

void MarkdownTextView::claimInitialFocus()
{
    // Leaving here does not use up the one claim, so a view that is hidden, read-only or showing a
    // preview may still take the focus at a later call.
    if (m_coordinator == nullptr || !m_inputs.isEditable || m_inputs.previewMarkdown.has_value() || m_didInitialFocus
        || !m_textView->isVisible())
        return;
    // Set before looking at the current focus: if another text editor in the window has it, that
    // editor keeps it and the view does not try again.
    m_didInitialFocus = true;
    const QWidget* focused = window()->focusWidget();
    if (qobject_cast<const QTextEdit*>(focused) != nullptr || qobject_cast<const QPlainTextEdit*>(focused) != nullptr)
        return;
    QPointer<PaperColumnTextView> view(m_textView);
    // The zero timer lets the current event, such as the show, finish first. The focus is looked
    // at again then, since it may have moved or the view may be gone.
    QTimer::singleShot(0, view, [view] {
        if (view != nullptr && view->window()->focusWidget() != view)
            view->setFocus(Qt::OtherFocusReason);
    });
}

} // namespace lumivarka
