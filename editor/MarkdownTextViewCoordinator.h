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
// Lifetime: made by the editor view before its text view; it attaches itself
// to the window's EditorController as the controller's editor, and reaches the
// parts that extend the editor through the controller's
// EditorProviderRegistry. When the view goes, the
// coordinator outlives it for one turn of the event loop, to write pending
// text and tear its compute side down (MarkdownTextView::~MarkdownTextView).
// Observations of notifications end when the coordinator is destroyed.
// Main thread only.

#include "editor/Binding.h"
#include "editor/EditorCommandTarget.h"
#include "editor/EditorLook.h"
#include "editor/EditorProviderRegistry.h"
#include "editor/PaperColumnTextViewDelegate.h"
#include "model/ComputeCache.h"
#include "model/DataSourceRef.h"
#include "model/Reference.h"
#include "platform/DelayedTask.h"
#include "platform/NotificationCenter.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUrl>
#include <QUuid>

#include <memory>
#include <optional>
#include <vector>

class QDialog;
class QMenu;
class QMimeData;

namespace lumivarka {

class AbstractStyleSource;
class AbstractTextAttachment;
class BlockOperations;
class EditorComments;
class EditorComputeState;
class EditorController;
class EditorFind;
struct ListNumbering;
class MarkdownTextCore;
class PaperColumnTextView;
class StyledText;
class TextAttachment;
struct Supplement;

// An image file dropped on the editor, read.
struct DroppedImage {
    QByteArray data;
    QString fileExtension; // lower case; "png" when the name has none
};

class MarkdownTextViewCoordinator final : public QObject,
                                          public PaperColumnTextViewDelegate,
                                          public EditorCommandTarget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds syncDelay{350};
    static constexpr std::chrono::milliseconds typingDelay{1500};
    // From this much Markdown a load is laid out a screen at a time.
    static constexpr qsizetype incrementalLayoutCharacters = 100'000;

    MarkdownTextViewCoordinator(EditorController* controller, Binding<QString> markdown,
        Binding<QMap<QString, QByteArray>> media, Binding<ComputeCache> computeCache,
        Binding<QList<DataSourceRef>> dataSources, Binding<QList<DataSourceRef>> scriptSources, QUuid documentID,
        QObject* parent = nullptr);
    ~MarkdownTextViewCoordinator() override;

    MarkdownTextCore& core() { return *m_core; }
    const MarkdownTextCore& core() const { return *m_core; }
    EditorController* controller() const;
    PaperColumnTextView* textView() const;
    const QUuid& documentID() const { return m_documentID; }

    // Made by the editor view: the text view, then the observers, then the
    // coordinator attaches itself to its controller.
    void attachTextView(PaperColumnTextView* textView);
    void registerObservers();
    void attachToController();

    // The controller's provider registry; none without a controller.
    const EditorProviderRegistry* providerRegistry() const;
    // The registered provider of interface P (EditorProviderRegistry.h);
    // none without one or without a controller.
    template <typename P>
    P* provider() const
    {
        const EditorProviderRegistry* registry = providerRegistry();
        return registry != nullptr ? registry->get<P>() : nullptr;
    }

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
    AttributeSet bodyTextAttributes() const;
    // True when the paper lists data files or linked scripts.
    bool hasDataFiles() const;

    // Find, for the controller's find bar (EditorFind.h).
    EditorFind& find() { return *m_find; }
    FindResult navigateFind(const QString& query, std::optional<FindDirection> direction) override;
    void findDidDismiss() override;
    FindResult replaceFind(const QString& query, const QString& replacement, bool all) override;

    // Numbers the ordered list holding `location` as asked, as one undo step
    // "List Numbering"; beeps and changes nothing outside an ordered list or,
    // continuing, without an earlier ordered list. chooseStart asks for the
    // number in a window-modal prompt first.
    void applyListNumbering(const ListNumbering& numbering, int location);
    // The prompt of chooseStart: "Set" applies its number as startAt.
    static QDialog* makeListStartPrompt(QWidget* parent, qint64 currentStart);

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
    // The effects that the element views, the code execution and the package
    // drawer register (ElementNotificationEffect.h) run before the editor's
    // own share of the work; without one only that share happens.

    // Block element operations of the keyboard, of drops and of element
    // requests (BlockOperations.h).
    BlockOperations& blocks() { return *m_blocks; }

    // The container that the element layer registered for the block, when
    // its view exists.
    QWidget* elementContainer(const std::shared_ptr<TextAttachment>& attachment) const;
    // The hosted view of the attachment character at `position`.
    QWidget* elementContainerAt(int position) const;
    // The first position of the attachment's character in the text.
    std::optional<int> attachmentLocation(const std::shared_ptr<TextAttachment>& attachment) const;

    // EditorCommandTarget: commands from the EditorController, carried out
    // by the command performer (EditorCommandPerformer.h) with the state
    // refreshed afterwards; the code cells' variable names; the window's
    // edited mark.
    void performEditorCommand(const EditorCommand& command) override;
    QStringList variableNames(ComputeLanguage language) const override;
    void markDocumentEdited() override;

    // Figure, table, equation and supplement numbers after an element came or
    // went, and after undo and redo, through the registered ElementRenumbering.
    void renumberElementsNow();

    // The comment highlights, the comment badge and comments started in an
    // abstract (EditorComments.h).
    EditorComments& comments() { return *m_comments; }
    const EditorComments& comments() const { return *m_comments; }

    // Inserts a picture as a new figure at the selection (bytes, file
    // extension, alt text) through the registered BlockInsertionProvider;
    // true when the editor took it.
    bool insertImageData(const QByteArray& bytes, const QString& fileExtension, const QString& alt);

    // A dropped file, when it is a local file of at most 64 MiB (a size that
    // cannot be read counts as small enough) that can be read.
    static std::optional<DroppedImage> readDroppedImageFile(const QUrl& url);
    static constexpr qint64 maximumDroppedImageBytes = 64 * 1024 * 1024;
    // Inserts a dropped image file; beeps and answers false when it cannot.
    bool dropImageFile(const QUrl& url) override;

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
    bool dropImageData(const QByteArray& data, const QString& fileExtension) override;
    bool addListNumberingItems(QMenu* menu, int index) override;
    QMenu* figureMenu(TextRange figure) override;
    bool recomputeShortcut() override;
    void runAllCodeBlocks() override;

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
    void flushPendingEditsRequested(const Notification& notification);
    void pruneElementContainers();

    std::unique_ptr<MarkdownTextCore> m_core;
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

    std::unique_ptr<EditorFind> m_find;
    std::unique_ptr<BlockOperations> m_blocks;

    // Made after the members it reads; a QObject child of the coordinator.
    EditorComments* m_comments;
};

} // namespace lumivarka
