#pragma once

// MarkdownTextViewCoordinator — the editor's long-lived state, one per editor
// view (MarkdownTextView.h): it owns the text core, holds the text view
// weakly, keeps the paper's bindings and identity, and composes the parts
// that do the editor's work:
//   - MarkdownSync: the text written back into the paper's Markdown, the
//     typing mark and flush requests;
//   - EditingRoad: the rules around every change of the text;
//   - SelectionRules: the selection's correction, the block ring and the gap
//     paragraph between blocks;
//   - ControllerMirroring: the selection's state in the EditorController;
//   - FragmentClipboard: copy, cut and paste;
//   - ListEditing: ordered list numbering;
//   - ElementObservers: the notifications posted for an editor;
//   - EditorFind, BlockOperations, EditorComments.
// Itself it loads Markdown into the text, reloads an outside change with the
// caret kept at the same Markdown position, re-themes, and refreshes
// references, supplements and media; it is the text view's delegate and the
// EditorController's command target, and forwards both to its parts.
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
#include "editor/MarkdownSync.h"
#include "editor/PaperColumnTextViewDelegate.h"
#include "model/ComputeCache.h"
#include "model/DataSourceRef.h"
#include "model/Reference.h"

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

class QClipboard;
class QMenu;

namespace lumivarka {

class AbstractStyleSource;
class AbstractTextAttachment;
class BlockOperations;
class ControllerMirroring;
class EditingRoad;
class EditorComments;
class EditorComputeState;
class EditorController;
class EditorFind;
class ElementObservers;
class FragmentClipboard;
class ListEditing;
class MarkdownTextCore;
struct Notification;
class SelectionRules;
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
    static constexpr std::chrono::milliseconds syncDelay = MarkdownSync::syncDelay;
    static constexpr std::chrono::milliseconds typingDelay = MarkdownSync::typingDelay;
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

    // The parts.
    MarkdownSync& sync() { return *m_sync; }
    const MarkdownSync& sync() const { return *m_sync; }
    EditingRoad& road() { return *m_road; }
    SelectionRules& selectionRules() { return *m_selectionRules; }
    ControllerMirroring& mirroring() { return *m_mirroring; }
    FragmentClipboard& clipboard() { return *m_clipboard; }
    ListEditing& lists() { return *m_lists; }
    ElementObservers& observers() { return *m_observers; }
    EditorFind& find() { return *m_find; }
    BlockOperations& blocks() { return *m_blocks; }
    EditorComments& comments() { return *m_comments; }
    const EditorComments& comments() const { return *m_comments; }

    // View lifecycle.
    void loadMarkdown(const QString& markdown);
    // A load inside a whole-text undo step: the undo history stays.
    void loadMarkdownWithinUndoStep(const QString& markdown);
    void reloadIfChanged(const QString& markdown);
    void applyAppearance(const EditorLook& look);
    void applyReferences(const QList<Reference>& references);
    void applySupplements(const QList<Supplement>& supplements);
    void applyMedia(const QMap<QString, QByteArray>& media);
    // The look and media last applied (the view compares its inputs with them).
    const std::optional<EditorLook>& appliedLook() const { return m_appliedLook; }
    void setAppliedInputs(
        const EditorLook& look, const QList<Reference>& references, const QMap<QString, QByteArray>& media);
    const Binding<ComputeCache>& computeCacheBinding() const { return m_computeCache; }
    // Adds a file to the paper's media (through the binding), the text
    // core's and the map last applied.
    void addMediaFile(const QString& name, const QByteArray& bytes);
    bool isLoading() const { return m_isLoading; }
    // Every processed edit of the text counts, loads included.
    quint64 bufferVersion() const { return m_bufferVersion; }

    // What the parts and the element layer use most, here so that they need
    // not know which part does it.
    void scheduleMarkdownSync(bool immediately);
    void syncMarkdownNow();
    bool replaceProgrammatically(int location, int length, const StyledText& replacement);
    bool replaceProgrammatically(int location, int length, const QString& replacement);
    void refreshControllerState();
    // The body attributes of the current theme.
    AttributeSet bodyTextAttributes() const;
    // The hosted view of the attachment character at `position`.
    QWidget* elementContainerAt(int position) const;
    // Figure, table, equation and supplement numbers after an element came or
    // went, and after undo and redo, through the registered ElementRenumbering.
    void renumberElementsNow();
    // Inserts a picture as a new figure at the selection (bytes, file
    // extension, alt text) through the registered BlockInsertionProvider;
    // true when the editor took it.
    bool insertImageData(const QByteArray& bytes, const QString& fileExtension, const QString& alt);

    // The compute side.
    void setComputeState(std::unique_ptr<EditorComputeState> state);
    EditorComputeState* computeState() const { return m_computeState.get(); }
    void resetComputeState();
    void runtimeConfigurationChanged(const Notification& notification);
    // True when the paper lists data files or linked scripts.
    bool hasDataFiles() const;

    // A dropped file, when it is a local file of at most 64 MiB (a size that
    // cannot be read counts as small enough) that can be read.
    static std::optional<DroppedImage> readDroppedImageFile(const QUrl& url);
    static constexpr qint64 maximumDroppedImageBytes = 64 * 1024 * 1024;
    // Inserts a dropped image file; beeps and answers false when it cannot.
    bool dropImageFile(const QUrl& url) override;

    // EditorCommandTarget: commands from the EditorController, carried out
    // by the command performer (EditorCommandPerformer.h) with the state
    // refreshed afterwards; find (EditorFind.h); the code cells' variable
    // names; the window's edited mark.
    void performEditorCommand(const EditorCommand& command) override;
    FindResult navigateFind(const QString& query, std::optional<FindDirection> direction) override;
    void findDidDismiss() override;
    FindResult replaceFind(const QString& query, const QString& replacement, bool all) override;
    QStringList variableNames(ComputeLanguage language) const override;
    void markDocumentEdited() override;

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

Q_SIGNALS:
    // The block element that the selection ring should surround; none when no
    // single block is selected in a focused editor.
    void selectedBlockChanged(QWidget* container);

private:
    std::unique_ptr<MarkdownTextCore> m_core;
    QPointer<EditorController> m_controller;
    QPointer<PaperColumnTextView> m_textView;
    Binding<QMap<QString, QByteArray>> m_media;
    Binding<ComputeCache> m_computeCache;
    Binding<QList<DataSourceRef>> m_dataSources;
    Binding<QList<DataSourceRef>> m_scriptSources;
    QUuid m_documentID;

    std::optional<EditorLook> m_appliedLook;
    QList<Reference> m_appliedReferences;
    QMap<QString, QByteArray> m_appliedMedia;

    bool m_isLoading = false;
    bool m_isLoadingWithinUndoStep = false;
    quint64 m_bufferVersion = 0;
    std::unique_ptr<EditorComputeState> m_computeState;

    std::unique_ptr<MarkdownSync> m_sync;
    std::unique_ptr<EditingRoad> m_road;
    std::unique_ptr<SelectionRules> m_selectionRules;
    std::unique_ptr<ControllerMirroring> m_mirroring;
    std::unique_ptr<FragmentClipboard> m_clipboard;
    std::unique_ptr<ListEditing> m_lists;
    std::unique_ptr<EditorFind> m_find;
    std::unique_ptr<BlockOperations> m_blocks;
    // Made last: its observations reach every other part.
    std::unique_ptr<ElementObservers> m_observers;

    // Made after the members it reads; a QObject child of the coordinator.
    EditorComments* m_comments;
};

} // namespace lumivarka
