#pragma once

// EditorView — the root view of a document window: everything the window
// shows of one paper, and the window's own objects that tie the paper, its
// editor and its file together.
//
// It owns, for its whole life, the window's EditorController, its
// CollaborationSession and the editor pane (a MarkdownTextView with the
// title-page header slot above the text). While it is on screen and the
// paper has a file, it also owns a DocumentSyncCoordinator that follows the
// package on disk and merges what syncing brings in. The PaperDocument
// belongs to the window that holds this view (DocumentWindow.h); the view
// only observes it and never outlives it.
//
// Lifecycle. The first time the view is shown (and again whenever it is
// shown after being hidden) it installs the save-flush hooks and the
// click-count normaliser once per process, migrates the paper
// (OpeningMigrations.h), refreshes the comment highlights, starts sync,
// records the paper in the document registry, connects the controller and
// publishes the window's values for the menus (FocusedWindowValues.h).
// Hiding it stops sync. A new file path (first save, Save As) restarts sync
// and records the paper again.
//
// Wiring. Every change of the manuscript is written at once into the paper's
// CRDT text and announced as a change of its comments
// (PaperDocument::announceCommentsChanged()), which refreshes the comment
// highlights. Notifications that carry a "documentID" act only in the window
// whose paper's settings id it names; those without one act in every window.
// References picked in the editor come in through the editor's
// ReferenceAdoption, which the view is.
//
// Main thread only.

#include "app/TitlePageHeader.h"
#include "app/window/WindowCodeRuns.h"
#include "brands/LogoAssets.h"
#include "document/DocumentSyncCoordinator.h"
#include "editor/CommentHighlights.h"
#include "editor/EditorHeaderSource.h"
#include "editor/ProviderRegistration.h"
#include "editor/ReferenceAdoption.h"
#include "platform/DelayedTask.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QUndoStack;

namespace lumivarka {

class CodeBlockHandlers;
class CollaborationSession;
class EditorController;
class MetadataCommandTarget;
class ExportFlow;
class MarkdownTextView;
class SectionStructureEditing;
class PaperDocument;
class ShareInfoProvider;
struct FocusedWindowValues;
struct PaperSettings;

class EditorView final : public QWidget, public EditorHeaderSource, private ReferenceAdoption {
    Q_OBJECT
public:
    // `filePath` is the package's location, none for a paper never saved.
    // `undoStack` is the window's; the editor's text steps go onto it.
    // `shareInfo` reads the file's sharing facts; it must outlive the view.
    EditorView(PaperDocument* document, bool isEditable, std::optional<QString> filePath, QUndoStack* undoStack,
        const ShareInfoProvider& shareInfo, QWidget* parent = nullptr);
    ~EditorView() override;

    PaperDocument* document() const;
    EditorController* controller() const { return m_controller; }
    // File ▸ Export… of this window.
    ExportFlow* exportFlow() const { return m_exportFlow; }
    CollaborationSession* collaboration() const { return m_collaboration; }
    MarkdownTextView* editor() const { return m_editor; }
    // The editor's code execution: its runs, runtime and value pills.
    CodeBlockHandlers* codeRuns() const { return m_codeRuns; }
    // What runs before each of the editor's cells, made before its code
    // execution; the window's code support answers file requests with it.
    const WindowRunPreparation& runPreparation() const { return m_runPreparation; }
    DocumentSyncCoordinator* syncCoordinator() const { return m_syncCoordinator.get(); }
    bool isEditable() const { return m_isEditable; }

    const std::optional<QString>& filePath() const { return m_filePath; }
    // The package moved or was saved for the first time: sync restarts on the
    // new path, the controller and the registry learn it.
    void setFilePath(const std::optional<QString>& filePath);

    // The title page's title, trimmed; "Untitled" when that is empty.
    static QString documentTitle(const PaperSettings& settings);
    QString documentTitle() const;
    // Changes when anything the title block shows changes; only compared
    // within the process.
    static int titleBlockSignature(const PaperSettings& settings);
    int headerSignature() const { return m_headerSignature; }
    // The height the title page header last asked for; the text view gets it
    // back with its inputs.
    double hostedHeaderHeight() const { return m_hostedHeaderHeight; }
    // The header the text view currently shows (it owns it).
    TitlePageHeader* titlePageHeader() const { return m_titlePageHeader; }

    // Unresolved comments with a non-empty anchor, in the store's order. The
    // editor follows the same comments itself (MarkdownTextView::followPaper).
    const QList<PaperCommentHighlight>& commentHighlights() const { return m_commentHighlights; }
    void refreshCommentHighlights();

    // Sync (see the header comment).
    void startSync();
    void stopSync();
    void refreshCollaboration();
    bool isEditorTyping() const;
    QSet<QString> knownMediaNames() const;
    bool applyRemoteState(const RemotePackageState& state);

    // True when the notification's "documentID" names this paper's settings
    // id, or when it carries no UUID under that key.

    // What the window offers the menus: its controller, its export and its
    // metadata commands.
    FocusedWindowValues focusedValues() const;
    // The window's metadata commands, published with the view's values.
    void setMetadataCommands(MetadataCommandTarget* commands);

Q_SIGNALS:
    void documentTitleChanged(const QString& title);
    // A double click in the title page header asked for a panel.
    void metadataInspectorRequested();
    void setupDrawerRequested();
    void commentHighlightsChanged();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void onAppearActions();
    void connectController();
    void recordInRegistry();
    void settingsChanged();
    void manuscriptChanged();
    void applyHeaderSignature();
    // The editor's ReferenceAdoption: the references first, then their
    // sources, as two changes of the settings.
    void adoptReferences(const QList<Reference>& references, const QMap<QString, ReferenceSource>& sources) override;
    // Rewrites every "[@old]" of the manuscript as "[@new]" after the editors
    // have written their pending text; other citation forms stay as written.
    void rewriteRenamedCitation(const QString& oldKey, const QString& newKey);
    QWidget* makeHostedHeader();
    void setHostedHeaderHeight(double height);
    QWidget* makeHeader() override { return makeHostedHeader(); }

    QPointer<PaperDocument> m_document;
    bool m_isEditable = true;
    QUndoStack* m_undoStack = nullptr;
    LogoImageMemo m_logoMemo;
    QPointer<TitlePageHeader> m_titlePageHeader;
    double m_hostedHeaderHeight = 0;
    std::optional<QString> m_filePath;
    const ShareInfoProvider& m_shareInfo;
    EditorController* m_controller = nullptr; // child
    ExportFlow* m_exportFlow = nullptr; // child
    CollaborationSession* m_collaboration = nullptr; // child
    MarkdownTextView* m_editor = nullptr; // child
    QPointer<SectionStructureEditing> m_structureEditing; // child of m_editor
    WindowRunPreparation m_runPreparation; // staging and preparation children, made after m_editor
    CodeBlockHandlers* m_codeRuns = nullptr; // child of m_editor
    std::unique_ptr<DocumentSyncCoordinator> m_syncCoordinator;
    QList<PaperCommentHighlight> m_commentHighlights;
    QString m_lastTitle;
    int m_headerSignature = 0;
    int m_pendingHeaderSignature = 0;
    DelayedTask m_headerSignatureTask;
    bool m_isOnScreen = false;
    MetadataCommandTarget* m_metadataCommands = nullptr; // the window's, which outlives the view
    ProviderRegistration m_referenceAdoption;
};

} // namespace lumivarka
