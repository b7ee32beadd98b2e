#pragma once

// MarkdownTextViewCoordinator — the editor's long-lived state, one per editor
// view (MarkdownTextView.h): it owns the text core, holds the text view
// weakly, keeps the paper's identity, and composes the parts that do the
// editor's work:
//   - MarkdownSync: the text written back into the paper's Markdown, the
//     typing mark and flush requests;
//   - EditingRoad: the rules around every change of the text;
//   - SelectionRules: the selection's correction, the block ring and the gap
//     paragraph between blocks;
//   - ControllerMirroring: the selection's state in the EditorController;
//   - FragmentClipboard: copy, cut and paste;
//   - ListEditing: ordered list numbering;
//   - ElementObservers: the notifications posted for an editor;
//   - EditorFind, BlockOperations, EditorComments;
//   - PaperInputs: loading and reloading the Markdown, the look, references,
//     supplements and media;
//   - PaperCompute: the compute cache, data files and the compute state.
// Itself it is the text view's delegate and the EditorController's command
// target, and forwards both to its parts; and it is where changes to its
// code cells are told (CodeCellChanges.h).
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
#include "editor/CodeCellChanges.h"
#include "editor/EditorCommandTarget.h"
#include "editor/EditorProviderRegistry.h"
#include "editor/MarkdownSync.h"
#include "editor/PaperColumnTextViewDelegate.h"
#include "model/ComputeLanguage.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QUuid>

#include <memory>
#include <optional>

class QClipboard;
class QMenu;
class QUrl;

namespace lumivarka {

class BlockOperations;
struct ComputeCache;
class ControllerMirroring;
struct DataSourceRef;
class EditingRoad;
class EditorComments;
class EditorController;
class EditorFind;
class ElementObservers;
class FragmentClipboard;
class ListEditing;
class MarkdownTextCore;
class PaperColumnTextView;
class PaperCompute;
class PaperInputs;
class SelectionRules;
class StyledText;

class MarkdownTextViewCoordinator final : public QObject,
                                          public PaperColumnTextViewDelegate,
                                          public EditorCommandTarget,
                                          public CodeCellChanges {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds syncDelay = MarkdownSync::syncDelay;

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

    // Made by the editor view: the text view first; once the view is set up,
    // the coordinator registers its observers and then attaches itself to
    // its controller.
    void attachTextView(PaperColumnTextView* textView);
    void attachToController();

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
    EditingRoad& road() { return *m_road; }
    SelectionRules& selectionRules() { return *m_selectionRules; }
    ControllerMirroring& mirroring() { return *m_mirroring; }
    FragmentClipboard& clipboard() { return *m_clipboard; }
    ListEditing& lists() { return *m_lists; }
    ElementObservers& observers() { return *m_observers; }
    EditorFind& find() { return *m_find; }
    BlockOperations& blocks() { return *m_blocks; }
    EditorComments& comments() { return *m_comments; }
    PaperInputs& inputs() { return *m_inputs; }
    PaperCompute& compute() { return *m_compute; }

    // What the parts and the element layer use most, here so that they need
    // not know which part does it.
    void scheduleMarkdownSync(bool immediately);
    void syncMarkdownNow();
    bool replaceProgrammatically(int location, int length, const StyledText& replacement);
    bool replaceProgrammatically(int location, int length, const QString& replacement);
    // The hosted view of the attachment character at `position`.
    QWidget* elementContainerAt(int position) const;
    // CodeCellChanges: a code cell changed away from its view; its view
    // shows it, and an output change of a cell of the text is followed by
    // codeOutputChanged().
    void cellOutputChanged(const std::shared_ptr<CodeBlockTextAttachment>& cell) override;
    void cellSourceReplaced(const std::shared_ptr<CodeBlockTextAttachment>& cell) override;
    // This editor's paper runs `language` on another runtime now (a pin,
    // another interpreter or environment, a project's requirements
    // installed): the editor's compute restarts the language, then
    // computeRuntimeChanged() tells the editor's code support. A change of
    // every paper's runtime comes as the process-wide notification instead
    // (EditorNotifications.h), which each of them hears itself.
    void runtimeConfigurationChanged(ComputeLanguage language);
    // Figure, table, equation and supplement numbers after an element came or
    // went, and after undo and redo, through the registered ElementRenumbering.
    void renumberElementsNow();
    // Inserts a picture as a new figure at the selection (bytes, file
    // extension, alt text) through the registered BlockInsertionProvider;
    // true when the editor took it.
    bool insertImageData(const QByteArray& bytes, const QString& fileExtension, const QString& alt);

    // True when the paper lists data files or linked scripts.
    bool hasDataFiles() const;
    // Reached by the element layer directly as well as through the
    // interfaces below.
    FindResult navigateFind(const QString& query, std::optional<FindDirection> direction) override;
    void refreshBlockSelection(std::optional<bool> focused) override;

Q_SIGNALS:
    // The block element that the selection ring should surround; none when no
    // single block is selected in a focused editor.
    void selectedBlockChanged(QWidget* container);
    // A code cell's source was edited in its view (after the editor's sync
    // was scheduled): what depends on the cell may have gone stale.
    void codeSourceEdited(const std::shared_ptr<TextAttachment>& cell);
    // A code cell of the text changed its run state or stored output (after
    // its view was told): what shows values of the cell may follow.
    void codeOutputChanged(const std::shared_ptr<TextAttachment>& cell);
    // This editor's paper runs the language on another runtime now
    // (runtimeConfigurationChanged()); what was read or sent to the old one
    // is out of date.
    void computeRuntimeChanged(lumivarka::ComputeLanguage language);

private:
    // The interfaces' side, reached through the PaperColumnTextViewDelegate
    // the text view holds and the EditorCommandTarget the controller holds;
    // each forwards to its part.

    // Inserts a dropped image file; beeps and answers false when it cannot.
    bool dropImageFile(const QUrl& url) override;

    // EditorCommandTarget: commands from the EditorController, carried out
    // by the command performer (EditorCommandPerformer.h) with the state
    // refreshed afterwards; find (EditorFind.h); the code cells' variable
    // names; the window's edited mark.
    void performEditorCommand(const EditorCommand& command) override;
    void findDidDismiss() override;
    FindResult replaceFind(const QString& query, const QString& replacement, bool all) override;
    QStringList variableNames(ComputeLanguage language) const override;
    void markDocumentEdited() override;

    // PaperColumnTextViewDelegate.
    bool shouldChangeText(int location, int length, const std::optional<QString>& replacement) override;
    void textDidChange() override;
    void selectionDidChange() override;
    TextRange willChangeSelection(std::optional<TextRange> previous, TextRange proposed) override;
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

    // The controller's provider registry; none without a controller.
    const EditorProviderRegistry* providerRegistry() const;
    // The views showing `cell`, at `location` in the text or, for a cell
    // not in the text, over it.
    QList<CodeCellContainer*> codeCellViews(const CodeBlockTextAttachment& cell, std::optional<int> location) const;

    std::unique_ptr<MarkdownTextCore> m_core;
    QPointer<EditorController> m_controller;
    QPointer<PaperColumnTextView> m_textView;
    QUuid m_documentID;

    std::unique_ptr<PaperInputs> m_inputs;
    std::unique_ptr<PaperCompute> m_compute;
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
