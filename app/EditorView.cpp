/*
 * Builds the editor pane of one paper with its helpers, then routes changes between paper, editor,
 * CRDT store and disk. The constructor connects the paper's signals, while work that needs the
 * window on screen waits for showEvent(), and m_isOnScreen tells the other methods whether that
 * has happened. The editor's settings travel one way: a method copies the current
 * MarkdownTextViewInputs, alters one field and hands the copy to applyInputs(), so the other
 * fields survive. Text goes from the paper into the store, and remote package states come back
 * through applyRemoteState(). The paper pointer can become null, so methods that run later test it
 * first.
 */
#include "app/EditorView.h"

#include "app/ClickCountNormalizer.h"
#include "app/ExportFlow.h"
#include "app/FigureImageImport.h"
#include "app/FocusedWindowValues.h"
#include "app/ManuscriptSplicing.h"
#include "app/SaveGestureWatcher.h"
#include "app/TitlePageHeader.h"
#include "app/window/BrandFontPreparation.h"
#include "app/window/FindBarOverlay.h"
#include "app/window/WindowCodeRuns.h"
#include "bibliography/CitationChipPopovers.h"
#include "document/CollaborationSession.h"
#include "document/DocumentRegistry.h"
#include "document/OpeningMigrations.h"
#include "document/PaperDocument.h"
#include "document/ShareInfo.h"
#include "document/ShareInfoProvider.h"
#include "editor/CommentHighlights.h"
#include "editor/EditorComments.h"
#include "editor/EditorController.h"
#include "editor/MarkdownTextView.h"
#include "editor/PaperColumnTextView.h"
#include "elements/EmbeddedElements.h"
#include "inline/MathElements.h"
#include "inline/MentionElements.h"
#include "inline/TableElements.h"
#include "inline/ValueElements.h"
#include "inspector/outline/SectionStructureEditing.h"
#include "model/MetadataKind.h"
#include "model/PaperNotificationPayloads.h"
#include "model/PaperNotifications.h"
#include "model/Reference.h"
#include "model/ReferenceSource.h"
#include "platform/PreferencesStore.h"
#include "platform/Unicode.h"

#include <QHash>
#include <QHideEvent>
#include <QShowEvent>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace lumivarka {

namespace {

constexpr auto headerSignatureDelay = 300ms;

// The preference is read when a view is built, and a missing value means the counts are shown.
const QString showsLengthCountsKey = u"lumivarka.showsLengthCounts"_s;

} // namespace

// The controller and the collaboration session are made in the initialiser list because the body
// needs both at once: the session decides editability and the editor is built on the controller.
// In the body the editor comes before the objects parented to it.
EditorView::EditorView(PaperDocument* document, bool isEditable, std::optional<QString> filePath, QUndoStack* undoStack,
    const ShareInfoProvider& shareInfo, QWidget* parent)
    : QWidget(parent)
    , m_document(document)
    , m_isEditable(isEditable)
    , m_undoStack(undoStack)
    , m_filePath(std::move(filePath))
    , m_shareInfo(shareInfo)
    , m_controller(new EditorController(this))
    , m_collaboration(new CollaborationSession(this))
    , m_headerSignatureTask(headerSignatureDelay, [this] { applyHeaderSignature(); })
{
    Q_ASSERT(document != nullptr);
    m_lastTitle = documentTitle();

    MarkdownTextViewInputs inputs = MarkdownTextViewInputs::forPaper(*document);
    inputs.look.showsLengthCounts = PreferencesStore::standard().boolValue(showsLengthCountsKey).value_or(true);
    // Both must agree: a window opened read-only stays so even when the session permits editing.
    // The canEditChanged handler below repeats this same rule.
    inputs.isEditable = m_isEditable && m_collaboration->canEdit();
    inputs.header = this;
    // Still 0 here. The real signature reaches the editor through applyHeaderSignature(), first
    // scheduled by showEvent().
    inputs.headerSignature = m_headerSignature;
    // A long paper shows its window, and how far its reading has come, before
    // its text is in.
    inputs.loadsInSteps = true;
    m_editor = new MarkdownTextView(m_controller, inputs, this);
    new EmbeddedElements(m_editor); // child of the editor view
    new MathElements(m_editor); // child of the editor view
    new TableElements(m_editor); // child of the editor view
    new FigureImageImport(m_controller, document, this);
    new ManuscriptSplicing(m_controller, document, this);
    auto* values = new ValueElements(m_editor); // child of the editor view
    new MentionElements(m_editor); // child of the editor view
    auto* citations = new CitationChipPopovers(m_editor); // child of the editor view
    connect(citations, &CitationChipPopovers::citationKeyRenamed, this, &EditorView::rewriteRenamedCitation);
    // Children made after the editor go after it: the preparation outlives
    // the editor's run queue.
    m_runPreparation = makeWindowRunPreparation(m_editor, document, this);
    // Needs the ValueElements made above, whose staleness record it is given, and the preparation
    // made just before.
    m_codeRuns = installWindowCodeRuns(m_editor, &values->staleness(), m_runPreparation.preparation, document);
    m_structureEditing = new SectionStructureEditing(m_editor); // child of the editor view
    m_structureEditing->setLanguage(document->settings().language);
    m_editor->textView()->setUndoStack(undoStack);
    m_editor->followPaper(document);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_editor);
    setFocusProxy(m_editor);
    new FindBarOverlay(m_controller, this, m_editor->textView());
    m_exportFlow = new ExportFlow(*this);
    // ReferenceAdoption is a private base, so this conversion of the view to it works only inside
    // the class.
    m_referenceAdoption = m_controller->providers().add<ReferenceAdoption>(*this);

    // A change of permission has to reach two places: the editor through its inputs, and the
    // current header directly, because a header takes its editability when it is made.
    connect(m_collaboration, &CollaborationSession::canEditChanged, this, [this] {
        MarkdownTextViewInputs next = m_editor->inputs();
        next.isEditable = m_isEditable && m_collaboration->canEdit();
        m_editor->applyInputs(next);
        if (m_titlePageHeader != nullptr)
            m_titlePageHeader->setEditable(next.isEditable);
    });
    connect(document, &PaperContent::manuscriptChanged, this, &EditorView::manuscriptChanged);
    connect(document, &PaperContent::settingsChanged, this, &EditorView::settingsChanged);
    followBrandFonts(this);
    // Content can also change in a view that may not edit; such a change is not marked as an edit
    // by the user.
    connect(document, &PaperContent::contentChanged, this, [this] {
        if (m_isEditable && m_collaboration->canEdit())
            m_controller->markDocumentEdited();
    });

    connect(document, &PaperDocument::commentsChanged, this, &EditorView::refreshCommentHighlights);
    // Starts at the paper's present state, so a settings change that leaves the title block alone
    // schedules nothing.
    m_pendingHeaderSignature = titleBlockSignature(document->settings());
}

EditorView::~EditorView()
{
    // No coordinator may call back into a view being torn down, and no menu
    // may reach its export (a focus change while the window goes asks it).
    stopSync();
    // Withdrawn before the export flow is deleted, because the published values point to it.
    FocusedValuesBoard::instance().withdraw(this);
    // Deleted by hand: as a mere child it would go in the base class destructor, after this
    // class's members are already destroyed, though it was built on a reference to this view.
    delete m_exportFlow;
    m_exportFlow = nullptr;
}

// Null once the paper has been deleted, since the member is a QPointer.
PaperDocument* EditorView::document() const
{
    return m_document;
}

QString EditorView::documentTitle(const PaperSettings& settings)
{
    const QString title = unicode::trimmingWhitespaceAndNewlines(settings.titlePage.title);
    return title.isEmpty() ? u"Untitled"_s : title;
}

QString EditorView::documentTitle() const
{
    return m_document != nullptr ? documentTitle(m_document->settings()) : u"Untitled"_s;
}

int EditorView::titleBlockSignature(const PaperSettings& settings)
{
    // Each input is followed by a separator no input holds, so shifting text
    // from one field to the next changes the signature.
    QString key;
    // With the separator, name "Ann" and affiliation "Lab" give a different key from "AnnL" and
    // "ab", though the letters in a row are the same.
    const auto add = [&key](QStringView part) {
        key.append(part);
        key.append(QChar(0x1F));
    };
    add(settings.typeface == EditorTypeface::serif ? u"serif" : u"sans");
    for (const AuthorEntry& author : settings.titlePage.structuredAuthors) {
        add(author.name);
        add(author.affiliation);
        add(author.orcid);
        add(rawValue(author.role));
        // Authors have differing numbers of fields, so the count fixes where one author's values
        // end and the next author's name begins.
        add(QString::number(author.fields.size()));
        for (const MetadataField& field : author.fields)
            add(field.value);
    }
    for (const MetadataField& field : settings.titlePage.customFields) {
        // Neither the subtitle nor the title goes into the key, so typing in either does not by
        // itself schedule a new header signature.
        if (metadataKindFromLabel(field.label) == MetadataKind::subtitle)
            continue;
        add(field.label);
        add(field.value);
    }
    add(rawValue(settings.language));
    return int(qHash(key));
}

void EditorView::setFilePath(const std::optional<QString>& filePath)
{
    if (filePath == m_filePath)
        return;
    m_filePath = filePath;
    m_controller->fileURL = filePath ? std::optional<QUrl>(QUrl::fromLocalFile(*filePath)) : std::nullopt;
    // Off screen the new path is just kept; the next showEvent() starts sync and records the paper
    // with it.
    if (m_isOnScreen) {
        startSync();
        recordInRegistry();
    }
}

void EditorView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_isOnScreen)
        return;
    // Set before the steps below, so that a title change signalled while they run is also recorded
    // by settingsChanged().
    m_isOnScreen = true;
    onAppearActions();
    recordInRegistry();
    // Comes before publishing, so the controller already has its file and title when the menus are
    // offered it.
    connectController();
    FocusedValuesBoard::instance().publish(this, focusedValues());
    m_headerSignatureTask.schedule();
}

void EditorView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A minimised window is still on screen for the paper's purposes.
    if (event->spontaneous())
        return;
    // Only sync ends here. The published values stay on the board until the destructor withdraws
    // them, and the next showEvent() runs all the steps again.
    m_isOnScreen = false;
    stopSync();
}

// Migration precedes the highlights and sync, so both work on the migrated paper.
void EditorView::onAppearActions()
{
    SaveGestureWatcher::install();
    installClickCountNormalizer();
    if (m_document != nullptr)
        migrateOpenedPaper(*m_document);
    refreshCommentHighlights();
    startSync();
}

void EditorView::connectController()
{
    m_controller->fileURL = m_filePath ? std::optional<QUrl>(QUrl::fromLocalFile(*m_filePath)) : std::nullopt;
    m_controller->documentTitle = documentTitle();
}

// A paper never saved is recorded with an empty URL.
void EditorView::recordInRegistry()
{
    if (m_document == nullptr)
        return;
    DocumentRegistry::record(m_document->settings().id, documentTitle(),
        m_filePath ? QUrl::fromLocalFile(*m_filePath) : QUrl(), PreferencesStore::standard());
}

void EditorView::startSync()
{
    stopSync();
    // Runs before the path is tested, so that a paper without a file also has its shared state
    // reset.
    refreshCollaboration();
    if (!m_filePath || m_document == nullptr)
        return;
    // The callbacks reach this view only while it owns the coordinator: it
    // is dropped (and with it any read still waiting) before the view goes.
    m_syncCoordinator = std::make_unique<DocumentSyncCoordinator>(
        *m_filePath, [this] { return isEditorTyping(); }, [this] { return knownMediaNames(); },
        [this](const RemotePackageState& state) { return applyRemoteState(state); });
    // The watch is set before the first read is scheduled, so a change on disk between the two
    // need not go unseen.
    m_syncCoordinator->startWatching();
    m_syncCoordinator->scheduleRead();
}

// Does nothing when no coordinator exists, so startSync(), hideEvent() and the destructor can each
// call it without asking first.
void EditorView::stopSync()
{
    if (!m_syncCoordinator)
        return;
    m_syncCoordinator->cancelPendingRead();
    m_syncCoordinator->stopWatching();
    m_syncCoordinator.reset();
}

void EditorView::refreshCollaboration()
{
    if (m_document == nullptr)
        return;
    if (!m_filePath) {
        // The cast gives the null its type and so settles which refresh() is meant: no sharing
        // facts at all.
        m_collaboration->refresh(static_cast<const ShareInfo*>(nullptr));
        m_document->setShared(false);
        return;
    }
    m_collaboration->refresh(FileShareInfo::read(*m_filePath, m_shareInfo, m_document->participants()));
    // Follows the refresh because isShared() answers from the session's newly read state.
    m_document->setShared(m_collaboration->isShared());
}

bool EditorView::isEditorTyping() const
{
    return m_controller->isTyping();
}

// Gathers the keys of three file maps into one set. Media "a.png" and "b.png" with a supplement
// "a.png" give two names, not three.
QSet<QString> EditorView::knownMediaNames() const
{
    QSet<QString> names;
    if (m_document == nullptr)
        return names;
    for (const FileMap* files : {&m_document->media(), &m_document->supplementFiles(), &m_document->brandFiles()}) {
        for (auto it = files->constKeyValueBegin(); it != files->constKeyValueEnd(); ++it)
            names.insert(it->first);
    }
    return names;
}

// The result tells the coordinator whether anything was merged, which is not the same as changed:
// a merge that brings nothing new returns true yet leaves the highlights alone. Sharing is
// refreshed in either case.
bool EditorView::applyRemoteState(const RemotePackageState& state)
{
    if (m_document == nullptr)
        return false;
    const PaperDocument::RemoteMergeOutcome outcome = m_document->mergeRemote(state);
    if (outcome.crdtChanged) {
        refreshCommentHighlights();
        // The announcement leads back to refreshCommentHighlights(), which finds the list just
        // stored and stops there.
        m_document->announceCommentsChanged();
    }
    refreshCollaboration();
    return outcome.crdtMerged || outcome.conflictCopyMerged;
}

void EditorView::refreshCommentHighlights()
{
    QList<PaperCommentHighlight> highlights;
    if (m_document != nullptr) {
        // A comment map that cannot be read shows no highlights.
        if (const auto comments = m_document->crdtStore().comments())
            highlights = lumivarka::commentHighlights(*comments);
    }
    // This runs after every manuscript change, so the comparison keeps listeners from being told
    // about an identical list.
    if (highlights == m_commentHighlights)
        return;
    m_commentHighlights = highlights;
    Q_EMIT commentHighlightsChanged();
}

void EditorView::manuscriptChanged()
{
    if (m_document == nullptr)
        return;
    // When the paper knows which pieces changed, the store gets those edits together with the text
    // they start from and the resulting text. Otherwise it gets the whole manuscript.
    if (const auto& spliced = m_document->manuscriptSplices())
        m_document->crdtStore().spliceText(spliced->base, spliced->splices, m_document->manuscript());
    else
        m_document->crdtStore().updateText(m_document->manuscript());
    m_document->announceCommentsChanged();
}

void EditorView::settingsChanged()
{
    if (m_document == nullptr)
        return;
    if (m_structureEditing != nullptr)
        m_structureEditing->setLanguage(m_document->settings().language);
    const QString title = documentTitle();
    if (title != m_lastTitle) {
        m_lastTitle = title;
        m_controller->documentTitle = title;
        // A title changed while hidden is recorded at the next showEvent().
        if (m_isOnScreen)
            recordInRegistry();
        Q_EMIT documentTitleChanged(title);
    }
    // The header is re-measured 0.3 s after the title block last changed.
    const int signature = titleBlockSignature(m_document->settings());
    // Compared with the pending signature, not the applied one. If A is applied and the block goes
    // to B and back to A within the delay, both steps schedule the task and A is applied in the
    // end; an unrelated settings change in between does not touch the delay.
    if (signature != m_pendingHeaderSignature) {
        m_pendingHeaderSignature = signature;
        m_headerSignatureTask.schedule();
    }
}

void EditorView::applyHeaderSignature()
{
    if (m_document == nullptr)
        return;
    // Computed afresh, because showEvent() schedules this task without any change having set the
    // pending value.
    m_headerSignature = titleBlockSignature(m_document->settings());
    m_pendingHeaderSignature = m_headerSignature;
    MarkdownTextViewInputs next = m_editor->inputs();
    next.headerSignature = m_headerSignature;
    m_editor->applyInputs(next);
}

void EditorView::rewriteRenamedCitation(const QString& oldKey, const QString& newKey)
{
    if (m_document == nullptr)
        return;
    // Text still pending in an editor would otherwise be missing from the manuscript read next,
    // and could be overwritten by setManuscript().
    m_document->requestEditorFlush();
    QString manuscript = m_document->manuscript();
    // The closing bracket is part of the match: renaming "lee19" to "lee20" turns "[@lee19]" into
    // "[@lee20]" but leaves "[@lee19b]" and "[@lee19; @kim18]" as they are.
    manuscript.replace(u"[@"_s + oldKey + u']', u"[@"_s + newKey + u']');
    if (manuscript != m_document->manuscript())
        m_document->setManuscript(manuscript);
}

void EditorView::adoptReferences(const QList<Reference>& references, const QMap<QString, ReferenceSource>& sources)
{
    if (m_document == nullptr)
        return;
    // Two changes, the references first: the editor hands both lists whole.
    PaperSettings settings = m_document->settings();
    settings.references = references;
    m_document->setSettings(settings);
    // Read again because handlers of the first change may have altered the settings; writing back
    // the older copy would undo that.
    settings = m_document->settings();
    settings.referenceSources = sources;
    m_document->setSettings(settings);
}

void EditorView::setMetadataCommands(MetadataCommandTarget* commands)
{
    m_metadataCommands = commands;
    // Publishes a new set of values, since the set on the board was filled before the commands
    // changed. Off screen, showEvent() will do it.
    if (m_isOnScreen)
        FocusedValuesBoard::instance().publish(this, focusedValues());
}

FocusedWindowValues EditorView::focusedValues() const
{
    FocusedWindowValues values;
    values.editorController = m_controller;
    values.metadataCommands = m_metadataCommands;
    values.exportCommand = m_exportFlow;
    return values;
}

// Reached through makeHeader(), the editor's way of asking for a header. The height the frame asks
// for returns to the editor through setHostedHeaderHeight().
QWidget* EditorView::makeHostedHeader()
{
    // The header about to be replaced may be in the middle of an edit of the
    // title or subtitle: the new one would drop it.
    if (m_titlePageHeader != nullptr)
        m_titlePageHeader->commitEdit();
    auto* header
        = new TitlePageHeader(m_document, &m_logoMemo, m_undoStack, m_isEditable && m_collaboration->canEdit());
    connect(header, &TitlePageHeader::metadataInspectorRequested, this, &EditorView::metadataInspectorRequested);
    connect(header, &TitlePageHeader::setupDrawerRequested, this, &EditorView::setupDrawerRequested);
    connect(header, &TitlePageHeader::continueIntoBodyRequested, this,
        [this] { m_controller->send(EditorCommand::focusBody()); });
    m_titlePageHeader = header;
    // The padding keeps the first line of the header clear of the window's
    // top edge; the frame tells when the header needs another height.
    auto* frame = new HostedHeaderFrame(header);
    connect(
        frame, &HostedHeaderFrame::neededHeightChanged, this, [this](int height) { setHostedHeaderHeight(height); });
    return frame;
}

void EditorView::setHostedHeaderHeight(double height)
{
    // Exact comparison suits these values, which arrive as whole numbers from the frame. It also
    // ends the round trip when a new layout reports the same height again.
    if (height == m_hostedHeaderHeight)
        return;
    m_hostedHeaderHeight = height;
    // m_editor stays null until the editor's constructor has returned; a height reported before
    // that is only stored.
    if (m_editor == nullptr)
        return;
    MarkdownTextViewInputs next = m_editor->inputs();
    next.headerHeight = height;
    m_editor->applyInputs(next);
}

} // namespace lumivarka
