#pragma once

// DocumentWindow — the top-level window of one open paper. It owns the
// paper (PaperDocument), the window's undo stack and the root view
// (EditorView.h), and builds its own menu bar, whose document commands go to
// the document controller that made the window (DocumentController.h).
//
// The window opens at 900 × 1100, or less where the screen's available
// area is smaller, and cannot be made smaller than 700 × 500.
// It keeps which of its panels is open (WindowPanels.h) for its whole life,
// across a Revert, and shows the toolbar that switches them.
// Its title names the paper as displayTitle() does, marked while changes are
// unsaved; it follows edits of the title page and moves of the package.
// Under the toolbar, above the text, a message bar shows the paper's
// notices (MessageBar.h).
//
// Closing goes through the controller: a close the controller has not
// approved (the window's close button, the window manager) is turned into a
// close request, which flushes and saves the paper first and may ask the
// user; the window closes once that has finished. A window is deleted after
// it closed.
//
// Main thread only.

#include <QElapsedTimer>
#include <QMainWindow>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class QMenu;
class QProgressBar;
class QTimer;
class QScreen;
class QUndoStack;

namespace lumivarka {

class DocumentController;
class EditorView;
class FormatBarOverlay;
class FormatBar;
class InspectorLink;
class DocumentSetupDrawer;
class InspectorSidebar;
class WindowMetadataCommands;
class MessageBar;
class WindowLibraryDrawer;
class WindowPackageManager;
class WindowSupplements;
class WindowPanels;
class WindowReview;
class WindowToolbar;
class WindowSharing;
class PaperDocument;
class ShareInfoProvider;

class DocumentWindow final : public QMainWindow {
    Q_OBJECT
public:
    static constexpr QSize defaultSize{900, 1100};
    static constexpr QSize minimumContentSize{700, 500};
    // `wanted` cut down to the available area of `screen` (none: unchanged).
    static QSize fittedSize(QSize wanted, const QScreen* screen);

    DocumentWindow(DocumentController& controller, std::unique_ptr<PaperDocument> document,
        std::optional<QString> filePath, const ShareInfoProvider& shareInfo);
    ~DocumentWindow() override;

    PaperDocument* document() const { return m_document.get(); }
    EditorView* editorView() const;
    QUndoStack* undoStack() const { return m_undoStack; }
    WindowPanels* panels() const { return m_panels; }
    // The inspector while it is shown, else none.
    InspectorSidebar* inspector() const;
    // The format bar over the text while the paper can be edited, else none.
    FormatBar* formatBar() const;
    // The people drawer while the panels show it.
    DocumentSetupDrawer* setupDrawer() const;
    WindowToolbar* toolbar() const { return m_toolbar; }
    WindowSharing* sharing() const { return m_sharing; }
    WindowLibraryDrawer* libraryDrawer() const { return m_libraryDrawer; }
    // The comments and history of the current root view.
    WindowReview* review() const;
    MessageBar* messageBar() const { return m_messageBar; }
    // Shown over the text while a paper that takes more than about half a
    // second to lay out is still being laid out; hidden otherwise.
    QProgressBar* openingProgress() const { return m_openingProgress; }
    const std::optional<QString>& filePath() const { return m_filePath; }
    // The title page's title, else the package's name, else "Untitled".
    QString displayTitle() const;
    void setFilePath(const std::optional<QString>& filePath);

    // Puts a fresh copy of the paper in place of the current one (Revert),
    // with a new root view; the undo history goes with the old copy.
    void replaceDocument(std::unique_ptr<PaperDocument> document);

    // Marks the title while the paper has changes no save holds yet.
    void refreshModifiedState();

    // Set by the controller when the window may really close.
    void approveClose() { m_closeApproved = true; }

    // Closes the sheets open over the window (the innermost first), as their
    // own close button would, before the window asks about unsaved changes.
    // A dialog run in a loop of its own is left: its caller waits below it.
    void closeSheets();

    // A save of this paper is being written; set by the controller.
    bool isSaving() const { return m_isSaving; }
    void setSaving(bool saving) { m_isSaving = saving; }

Q_SIGNALS:
    // The paper changed in a way a save must write.
    void paperChanged();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void installView();
    void buildMenus();
    // Lends the File menu's Quit to a sheet of this window coming to the
    // front: a window-modal sheet shuts the window's own shortcuts out.
    void lendQuitTo(QWidget* focused);
    // Cut, Copy, Paste and Select All: the widget that has the keyboard, or
    // had it before the menu bar took it.
    void sendToEditingWidget(const char* method);
    // The field with a history of its own that has the keyboard (or had it
    // before the menu took it), with what its history can do.
    struct FieldHistory {
        QWidget* widget;
        bool canUndo;
        bool canRedo;
    };
    std::optional<FieldHistory> focusedFieldHistory() const;
    void undoOrRedo(bool undo);
    void refreshTitle();
    void followOpening();
    // Makes or removes the inspector as the panels say.
    void placeInspector();
    // The brand group and the supplements block (DocumentWindowSetupInspector.cpp).
    void fillInspector(bool isEditable);
    // Makes or removes the people drawer as the panels say.
    void placeSetupDrawer();

    DocumentController& m_controller;
    const ShareInfoProvider& m_shareInfo;
    std::unique_ptr<PaperDocument> m_document;
    QUndoStack* m_undoStack = nullptr; // child
    QAction* m_quitAction = nullptr; // in the File menu
    QWidget* m_content = nullptr; // central widget: the message bar over the view
    MessageBar* m_messageBar = nullptr; // in m_content
    QProgressBar* m_openingProgress = nullptr; // in m_content
    QTimer* m_openingWatch = nullptr; // child
    QElapsedTimer m_openingClock;
    // Whether the paper's text was read in steps, which fill the first part
    // of the bar.
    bool m_openingReadInSteps = false;
    QWidget* m_body = nullptr; // in m_content: the view and the inspector side by side
    QPointer<EditorView> m_editorView; // in m_body
    QPointer<InspectorSidebar> m_inspector; // in m_body while the panels show it
    InspectorLink* m_inspectorLink = nullptr;
    QPointer<WindowReview> m_review; // child of m_editorView
    std::optional<QString> m_filePath;
    WindowPanels* m_panels = nullptr; // child
    WindowToolbar* m_toolbar = nullptr; // child
    WindowSharing* m_sharing = nullptr; // child
    WindowLibraryDrawer* m_libraryDrawer = nullptr; // child
    WindowSupplements* m_supplements = nullptr; // child
    WindowPackageManager* m_packageManager = nullptr; // child
    WindowMetadataCommands* m_metadataCommands = nullptr; // child
    QPointer<DocumentSetupDrawer> m_setupDrawer; // in m_body while the panels show it
    QMenu* m_recentMenu = nullptr;
    QPointer<QWidget> m_editingFocus; // the last widget of this window with the keyboard, menus aside
    bool m_closeApproved = false;
    bool m_isSaving = false;
};

} // namespace lumivarka
