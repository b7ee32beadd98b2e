#pragma once

// MarkdownTextViewCoordinator — the editor's long-lived state, one per editor
// view (MarkdownTextView.h): it owns the text core, holds the text view
// weakly, keeps the paper's bindings and identity, and is the text view's
// delegate and the target of the EditorController's hooks.
//
// What it does:
//   - the view lifecycle's work: loading Markdown into the text, reloading an
//     outside change with the caret kept at the same Markdown position,
//     re-theming, refreshing references, supplements and media;
//   - the editing road: after every text change it repairs the inserted
//     text's paragraph styles, renumbers ordered lists around the edit, marks
//     the window as typing for 1.5 s and writes the text's Markdown into the
//     paper's manuscript 0.35 s after the last change; a flush request for
//     its paper (paperFlushPendingEdits) writes pending text at once; undo
//     and redo schedule a sync too;
//   - mirroring the selection's state into the EditorController;
//   - the delegate's behaviour: selection correction around block elements,
//     the empty gap paragraph between two blocks, the exit from an element's
//     own editor, a change of the compute runtime's configuration.
//
// Text the coordinator writes itself goes through the text view's edit gate
// (replaceProgrammatically), so it is undoable and travels the same road as
// typing.
//
// Lifetime: made by the editor view before its text view; the view installs
// hooks that hold the coordinator weakly. When the view goes, the
// coordinator outlives it for one turn of the event loop, to write pending
// text and tear its compute side down (MarkdownTextView::~MarkdownTextView).
// Observations of notifications end when the coordinator is destroyed.
// Main thread only.

#include "editor/Binding.h"
#include "editor/BodyTextAttributes.h"
#include "editor/CommentHighlights.h"
#include "editor/DocumentFind.h"
#include "editor/EditorCommand.h"
#include "editor/EditorComputeState.h"
#include "editor/EditorController.h"
#include "editor/EditorRoutes.h"
#include "editor/ListNumbering.h"
#include "editor/MarkdownTextCore.h"
#include "editor/PaperColumnTextViewDelegate.h"
#include "editor/TextUndoRecorder.h"
#include "model/CitationKeyRename.h"
#include "model/DataSourceRef.h"
#include "model/DocumentLabels.h"
#include "model/EditorTypeface.h"
#include "model/LengthLimit.h"
#include "model/LineSpacing.h"
#include "model/PDFStyle.h"
#include "model/ReferenceSource.h"
#include "platform/DelayedTask.h"
#include "platform/NotificationCenter.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QDialog;
class QMimeData;

namespace lumivarka {

class AbstractStyleSource;
class CommentBadge;
class CommentHighlightsOverlay;
class AbstractTextAttachment;
class EditorController;
class PaperColumnTextView;
class TextAttachment;

// The look inputs of the editor: what its theme is made from.
struct EditorLook {
    EditorTypeface typeface = EditorTypeface::sans;
    LineSpacing lineSpacing = LineSpacing::onePointTwo;
    DocumentLabels labels = DocumentLabels::standard();
    PDFStyle pdfStyle = PDFStyle::manuscript;
    std::optional<LengthLimit> abstractLengthLimit;
    bool showsLengthCounts = true;

    friend bool operator==(const EditorLook&, const EditorLook&) = default;

    // The editor theme of the look: typeface, line spacing and labels, the
    // abstract limit and count switch, and the quote look of the PDF design.
    PaperTheme theme() const;
};

// Follow-ups of a text change that belong to other parts of the editor:
// each is called when its one-shot flag was set by the change hook, and
// skipped while unset.
struct EditorFollowUps {
    // A space typed after a Markdown shortcut at a paragraph start.
    std::function<void()> applySpaceAutoformat;
    // Figure, table, equation and supplement numbers after an element came or
    // went, and after undo and redo.
    std::function<void()> renumberElementsNow;
    // An at sign typed where a mention may start (next turn of the event loop).
    std::function<void()> beginMentionSearch;
    // After every change, while a mention search is open.
    std::function<void()> refreshMentionSearch;
};

// An image file dropped on the editor, read.
struct DroppedImage {
    QByteArray data;
    QString fileExtension; // lower case; "png" when the name has none
};

class MarkdownTextViewCoordinator final : public QObject, public PaperColumnTextViewDelegate {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds syncDelay{350};
    static constexpr std::chrono::milliseconds typingDelay{1500};

    MarkdownTextViewCoordinator(EditorController* controller, Binding<QString> markdown,
        Binding<QMap<QString, QByteArray>> media, Binding<ComputeCache> computeCache,
        Binding<QList<DataSourceRef>> dataSources, Binding<QList<DataSourceRef>> scriptSources, QUuid documentID,
        QObject* parent = nullptr);
    ~MarkdownTextViewCoordinator() override;

    MarkdownTextCore& core() { return m_core; }
    EditorController* controller() const { return m_controller; }
    PaperColumnTextView* textView() const { return m_textView; }
    const QUuid& documentID() const { return m_documentID; }

    // Made by the editor view: the text view, then the hooks and observers.
    void attachTextView(PaperColumnTextView* textView);
    void installControllerHooks();
    void registerObservers();

    // View lifecycle.
    void loadMarkdown(const QString& markdown);
    void reloadIfChanged(const QString& markdown);
    void applyAppearance(const EditorLook& look);
    void applyReferences(const QList<Reference>& references);
    void applySupplements(const QList<Supplement>& supplements);
    void applyMedia(const QMap<QString, QByteArray>& media);
    void resetComputeState();
    // The look and media last applied (the view compares its inputs with them).
    const std::optional<EditorLook>& appliedLook() const { return m_appliedLook; }
    void setAppliedInputs(
        const EditorLook& look, const QList<Reference>& references, const QMap<QString, QByteArray>& media);
    const Binding<ComputeCache>& computeCacheBinding() const { return m_computeCache; }

    QMap<QString, CitationKeyRename> citationKeyRenames;
    QMap<QString, ReferenceSource> referenceSources;
    int appliedHeaderSignature = 0;
    bool didInitialFocus = false;

    // Editing road.
    void scheduleMarkdownSync(bool immediately);
    void syncMarkdownNow();
    bool hasPendingSync() const { return m_hasPendingSync; }
    const QString& lastSynced() const { return m_lastSynced; }
    bool replaceProgrammatically(int location, int length, const StyledText& replacement);
    bool replaceProgrammatically(int location, int length, const QString& replacement);
    std::optional<qint64> caretMarkdownOffset() const;
    // Replaces one range with styled text as one undo step and selects;
    // undoing it brings back the text and selection from before.
    void applyRangeUndo(TextRange range, const StyledText& text, TextRange selection);
    // Replaces the whole text with the rendering of `markdown` as one undo
    // step named `actionName`, writes the Markdown at once and selects.
    void applyMarkdownUndo(const QString& markdown, TextRange selection, const QString& actionName);
    quint64 bufferVersion() const { return m_bufferVersion; }
    bool isLoading() const { return m_isLoading; }
    bool isPerformingProgrammaticEdit() const { return m_isPerformingProgrammaticEdit; }

    // Mirroring.
    void refreshControllerState();
    // The abstract editor that has the keyboard focus, when one does.
    AbstractStyleSource* editingAbstractContainer() const;

    // Delegate behaviour.
    void refreshCaretTypingAttributes();
    std::optional<int> transientGapParagraph() const { return m_transientGapParagraph; }
    // Records the empty paragraph that the column view inserted between blocks.
    void setTransientGapParagraph(std::optional<int> location) { m_transientGapParagraph = location; }
    void elementExitRequested(const QObject* container);
    void runtimeConfigurationChanged(const Notification& notification);
    void setComputeState(std::unique_ptr<EditorComputeState> state);
    EditorComputeState* computeState() const { return m_computeState.get(); }
    // The body attributes of the current theme.
    AttributeSet bodyTextAttributes() const { return lumivarka::bodyTextAttributes(m_core.theme); }
    // True when the paper lists data files or linked scripts.
    bool hasDataFiles() const;

    // Find, behind the controller's findNavigate and findDismissed hooks
    // (DocumentFind.h): every match of `query` in the text and inside its
    // block elements, in text order; navigating chooses one relative to the
    // caret and the previous choice, reveals it (in the main text, a code
    // cell's source or an abstract's editor) and highlights the text's
    // matches. 0 of 0 without a match, an empty query or a text view.
    void installFindHooks();
    QList<EditorFindMatch> findMatches(const QString& query) const;
    FindResult navigateFind(const QString& query, std::optional<FindDirection> direction);
    void revealFindMatch(const EditorFindMatch& match);
    // Forgets the current match, clears the highlighting and gives the focus
    // back to the editor the last match was revealed in.
    void findDidDismiss();
    // The plain text of an abstract: its editor's, when it has one, else its
    // Markdown rendered in the standard theme.
    QString abstractSearchText(const AbstractTextAttachment& abstract) const;

    // Numbers the ordered list holding `location` as asked, as one undo step
    // "List Numbering"; beeps and changes nothing outside an ordered list or,
    // continuing, without an earlier ordered list. chooseStart asks for the
    // number in a window-modal prompt first.
    void applyListNumbering(const ListNumbering& numbering, int location);
    // The prompt of chooseStart: "Set" applies its number as startAt.
    static QDialog* makeListStartPrompt(QWidget* parent, qint64 currentStart);

    // Moves the paragraph of the block `attachment` to `location`, keeping an
    // abstract among the leading abstracts and any other block after them, as
    // one undo step "Move"; the caret goes to the block. False when the
    // attachment is not in the text or the move changes nothing.
    bool moveBlockAttachment(const std::shared_ptr<TextAttachment>& attachment, int location);

    // Element notifications (ElementObservers.cpp): every notification that
    // the element views, the code execution, the package drawer, the runtime
    // settings, the document and the look post for an editor, observed in
    // one go; each handler first makes sure the notification is about this
    // editor's paper or text. The observations end with the coordinator.
    void registerElementObservers();
    // Whether the notification's object is an attachment of this editor: an
    // element view is hosted for it, the inline math session edits it, or it
    // occurs in the text.
    bool ownsNotificationAttachment(const Notification& notification) const;
    // The attachment that the inline math session is editing; installed by
    // that session.
    std::function<std::shared_ptr<TextAttachment>()> inlineMathSessionAttachment;
    // The effects that the element views, the code execution and the package
    // drawer carry out, by notification name; called once the notification
    // passed its test, with the attachment it is about (none for a paper's
    // package requests), before the editor's own share of the work (syncing,
    // removing or moving the block). Without an installed effect only that
    // share happens.
    using ElementNotificationEffect
        = std::function<void(const Notification& notification, const std::shared_ptr<TextAttachment>& attachment)>;
    QHash<QString, ElementNotificationEffect> elementNotificationEffects;

    // Block element operations of the keyboard and of element requests
    // (ColumnKeyboardMouse.cpp). The selection operations act on a selected
    // block only and answer whether they handled the key.
    bool deleteSelectedBlock(int location, int length);
    bool runSelectedCodeBlock(int location, int length);
    bool enterSelectedBlock(int location, int length);
    bool moveSelectedBlock(bool down);
    // Puts an empty body paragraph at `location` between two adjacent blocks
    // (not undoable) with the caret in it; it goes again when left empty.
    void insertTransientGapParagraph(int location);
    // Swaps the block's paragraph with the neighbouring one as one undo step
    // named `actionName`. Beeps when an abstract would leave the leading
    // abstracts or another block would enter them; nothing at the text's
    // ends. True when it moved.
    bool moveBlockOneParagraph(
        const std::shared_ptr<TextAttachment>& attachment, bool down, const QString& actionName);
    // Deletes [location, location + length) and a line feed right after it
    // as one undo step, renumbers the elements, puts the caret at the
    // location and writes the Markdown.
    bool deleteBlockCharacters(int location, int length);
    // The container that the element layer registered for the block, when
    // its view exists.
    QWidget* elementContainer(const std::shared_ptr<TextAttachment>& attachment) const;
    // The first position of the attachment's character in the text.
    std::optional<int> attachmentLocation(const std::shared_ptr<TextAttachment>& attachment) const;

    // Commands from the EditorController; the command performer does the
    // work, with the state refreshed afterwards. Without a performer the
    // command is dropped.
    void performEditorCommand(const EditorCommand& command);
    std::function<void(MarkdownTextViewCoordinator&, const EditorCommand&)> commandPerformer;
    // Where commands and typing hand work to the parts that carry it out
    // (EditorRoutes.h).
    EditorCommandRoutes commandRoutes;
    TypingRoutes typingRoutes;
    EditorFollowUps followUps;

    // Comment highlights (CommentHighlights.h, CommentHighlights.cpp): the
    // window's comment anchors painted over the text. The entry point takes
    // the list with every input update and after every load.
    void setCommentHighlights(const QList<PaperCommentHighlight>& highlights);
    void applyCommentHighlights();
    void scheduleHighlightRepaint();
    void clearCommentHighlights();
    // Hands each abstract the highlights inside its body (offsets into its
    // own Markdown); returns the ids handed over.
    QSet<QString> paintAbstractCommentHighlights(const QList<PaperCommentHighlight>& highlights,
        const QList<char32_t>& markdownScalars, const PaperOffsetMap& offsetMap);
    const QList<PaperCommentHighlight>& pendingHighlights() const { return m_pendingHighlights; }
    // Where the main-text highlights stand now (they move with edits until
    // the next repaint).
    QList<TextRange> appliedHighlightRanges() const;
    const QList<PaintedComment>& paintedComments() const { return m_paintedComments; }
    const std::optional<HighlightApplyState>& lastHighlightApplyState() const { return m_lastHighlightApplyState; }
    CommentHighlightsOverlay* commentHighlightsOverlay() const;

    // The comment badge and comment anchors (CommentBadge.h,
    // CommentBadgeAnchors.cpp): the badge beside the caret standing in a
    // highlighted range, which asks the review sidebar to show those
    // comments; a comment started on a selection of an abstract's editor.
    void updateCommentBadge();
    CommentBadge* commentBadge() const;
    CommentBadge* makeCommentBadge(PaperColumnTextView* textView);
    void openCommentThread(const CommentBadge* sender);
    void addCommentInAbstract(AbstractStyleSource& abstract);
    void installCommentHooks();
    // Inserts a picture as a new figure at the selection (bytes, file
    // extension, alt text); true when the editor took it. Provided by the
    // element layer's figure insertion.
    std::function<bool(const QByteArray&, const QString&, const QString&)> insertImageData;

    // A dropped file, when it is a local file of at most 64 MiB (a size that
    // cannot be read counts as small enough) that can be read.
    static std::optional<DroppedImage> readDroppedImageFile(const QUrl& url);
    static constexpr qint64 maximumDroppedImageBytes = 64 * 1024 * 1024;
    // Inserts a dropped image file; beeps and answers false when it cannot.
    bool dropImageFile(const QUrl& url);

    // PaperColumnTextViewDelegate.
    bool shouldChangeText(int location, int length, const std::optional<QString>& replacement) override;
    void textDidChange() override;
    void selectionDidChange() override;
    TextRange willChangeSelection(std::optional<TextRange> previous, TextRange proposed) override;
    void refreshBlockSelection(std::optional<bool> focused) override;
    void removeTransientGapParagraph() override;
    void updateCommentAffordance() override;
    bool copyFragment(QClipboard* clipboard) override;
    bool cutFragment(QClipboard* clipboard) override;
    bool pasteFragment(QClipboard* clipboard) override;

    // Fragment clipboard (FragmentClipboard.h). The same three on any
    // clipboard content: copy and cut write into `data`.
    bool copyFragment(QMimeData& data);
    bool cutFragment(QMimeData& data);
    bool pasteFragment(const QMimeData& data);
    // Puts `fragment` over `replacing`: as one ordinary text edit, or, when
    // it holds a block element, in paragraphs of its own as one whole-text
    // step "Paste". The caret goes after it.
    void insertPastedFragment(const StyledText& fragment, TextRange replacing);
    // Renders the whole text again from its own Markdown (block elements get
    // their numbers, captions and layout) and puts the caret at `caret`.
    void rerenderFromText(int caret);
    // Pastes the image files of `data` in order, or else its picture, each
    // as a new figure; true when at least one went in.
    bool pasteImages(const QMimeData& data);
    // Adds a file to the paper's media (through the binding), the text
    // core's and the map last applied.
    void addMediaFile(const QString& name, const QByteArray& bytes);

    // Repairs the markers of every ordered list an edit of [location,
    // location + length) put out of sequence, each list once, as its own undo
    // step; the caret stays in front of the same character.
    void renumberListsAroundEdit(int location, int length);

Q_SIGNALS:
    // The block element that the selection ring should surround; none when no
    // single block is selected in a focused editor.
    void selectedBlockChanged(QWidget* container);

private:
    void normalizeInsertedRange(TextRange range);
    // Runs `edit` (which answers the caret) and a re-render from the text's
    // Markdown as one whole-text undo step named `actionName`.
    void applyStructuralEdit(const std::function<std::optional<int>()>& edit, const QString& actionName);
    bool pasteRichText(const QMimeData& data, TextRange selection);
    bool pastePlainText(const QMimeData& data, TextRange selection);
    bool insertPastedImage(const QByteArray& bytes, const QString& fileExtension);
    void undoRedoDidReplay();
    void installListNumberingMenu();
    void flushPendingEditsRequested(const Notification& notification);
    void pruneElementContainers();
    bool isOwnDocument(const Notification& notification) const;
    // The hosted view of the attachment character at `position`.
    QWidget* elementContainerAt(int position) const;

    MarkdownTextCore m_core;
    QPointer<EditorController> m_controller;
    QPointer<PaperColumnTextView> m_textView;
    Binding<QString> m_markdown;
    Binding<QMap<QString, QByteArray>> m_media;
    Binding<ComputeCache> m_computeCache;
    Binding<QList<DataSourceRef>> m_dataSources;
    Binding<QList<DataSourceRef>> m_scriptSources;
    QUuid m_documentID;

    std::optional<EditorLook> m_appliedLook;
    QList<Reference> m_appliedReferences;
    QMap<QString, QByteArray> m_appliedMedia;

    QString m_lastSynced;
    bool m_isLoading = false;
    bool m_hasPendingSync = false;
    DelayedTask m_pendingSyncTask;
    DelayedTask m_typingTask;
    bool m_isPerformingProgrammaticEdit = false;
    bool m_isApplyingMarkdownGesture = false;
    quint64 m_bufferVersion = 0;
    bool m_startBodyAfterNewline = false;
    std::optional<TextRange> m_pendingVoiceEdit;
    bool m_pendingSpaceAutoformat = false;
    bool m_pendingElementRenumber = false;
    bool m_pendingMention = false;
    std::optional<int> m_transientGapParagraph;
    QPointer<QWidget> m_ringedContainer;

    // The text when a caption or table field edit began (ElementObservers.cpp).
    struct ElementFieldEditSnapshot {
        std::weak_ptr<TextAttachment> attachment;
        QString markdown;
        TextRange selection;
    };
    std::optional<ElementFieldEditSnapshot> m_elementFieldEditSnapshot;
    void endElementFieldEdit(const std::shared_ptr<TextAttachment>& attachment, const QString& actionName);
    void restoreMarkdownSnapshot(const QString& markdown, TextRange selection);
    std::unique_ptr<EditorComputeState> m_computeState;
    std::vector<NotificationCenter::Observation> m_observations;

    std::optional<qsizetype> m_lastFindIndex;
    QPointer<QWidget> m_findFocusTarget;

    // Comment highlights and badge.
    void reloadCommentHighlights();
    QList<PaperCommentHighlight> m_pendingHighlights;
    QList<PaintedComment> m_paintedComments;
    std::optional<HighlightApplyState> m_lastHighlightApplyState;
    std::unique_ptr<DelayedTask> m_highlightRepaintTask;
    QPointer<CommentHighlightsOverlay> m_highlightOverlay;
    QPointer<CommentBadge> m_commentBadge;
};

} // namespace lumivarka
