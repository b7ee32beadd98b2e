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
#include "editor/EditorCommand.h"
#include "editor/EditorComputeState.h"
#include "editor/EditorController.h"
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
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QDialog;

namespace lumivarka {

class AbstractStyleSource;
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

    // Find, behind the controller's findNavigate and findDismissed hooks:
    // the matches of `query` in the text (literal, any case), the one in
    // `direction` from the selection selected and revealed (none: the first
    // at or after the selection), all of them highlighted. 0 of 0 without a
    // match, an empty query or a text view.
    void installFindHooks();
    FindResult findInText(const QString& query, std::optional<FindDirection> direction);
    void clearFindHighlighting();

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

    // Commands from the EditorController; the command performer does the
    // work, with the state refreshed afterwards. Without a performer the
    // command is dropped.
    void performEditorCommand(const EditorCommand& command);
    std::function<void(MarkdownTextViewCoordinator&, const EditorCommand&)> commandPerformer;
    EditorFollowUps followUps;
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

Q_SIGNALS:
    // The block element that the selection ring should surround; none when no
    // single block is selected in a focused editor.
    void selectedBlockChanged(QWidget* container);

private:
    void normalizeInsertedRange(TextRange range);
    void renumberListsAfterEdit(int location, int length);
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

    std::unique_ptr<EditorComputeState> m_computeState;
    std::vector<NotificationCenter::Observation> m_observations;
};

} // namespace lumivarka
