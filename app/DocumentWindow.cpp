#include "app/DocumentWindow.h"

#include "app/DocumentController.h"
#include "app/EditorView.h"
#include "app/InspectorLink.h"
#include "app/MenuCommands.h"
#include "app/MessageBar.h"
#include "app/window/FormatBarOverlay.h"
#include "app/window/StructureStartOverlay.h"
#include "app/window/WindowCodeSupport.h"
#include "app/window/WindowFigureVariants.h"
#include "app/window/WindowLibraryDrawer.h"
#include "app/window/WindowMetadataCommands.h"
#include "app/window/WindowPackageManager.h"
#include "app/window/WindowPackageStatus.h"
#include "app/window/WindowPanels.h"
#include "app/window/WindowReview.h"
#include "app/window/WindowSharing.h"
#include "app/window/WindowSupplements.h"
#include "app/window/WindowToolbar.h"
#include "document/CollaborationSession.h"
#include "document/PaperDocument.h"
#include "document/PaperPaths.h"
#include "document/RecentPapers.h"
#include "editor/LayoutPause.h"
#include "editor/MarkdownTextView.h"
#include "editor/PaperColumnTextView.h"
#include "elements/AbstractContainerView.h"
#include "elements/BoundedTextUndo.h"
#include "elements/CodeBlockContainerView.h"
#include "formkit/PaperMotion.h"
#include "inspector/InspectorSidebar.h"
#include "panels/DocumentSetupDrawer.h"
#include "settings/SettingsWindow.h"
#include "update/AppInfo.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProgressBar>
#include <QScreen>
#include <QTextDocument>
#include <QTimer>
#include <QUndoStack>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

bool isMenuChrome(const QWidget* widget)
{
    return qobject_cast<const QMenuBar*>(widget) != nullptr || qobject_cast<const QMenu*>(widget) != nullptr;
}

} // namespace

QSize DocumentWindow::fittedSize(QSize wanted, const QScreen* screen)
{
    if (screen == nullptr)
        return wanted;
    // The frame the window manager adds is not known before the window is
    // shown; leave room for a title bar.
    constexpr int frameAllowance = 40;
    const QRect available = screen->availableGeometry();
    return {std::min(wanted.width(), available.width()),
        std::min(wanted.height(), std::max(available.height() - frameAllowance, 1))};
}

DocumentWindow::DocumentWindow(DocumentController& controller, std::unique_ptr<PaperDocument> document,
    std::optional<QString> filePath, const ShareInfoProvider& shareInfo)
    : m_controller(controller)
    , m_shareInfo(shareInfo)
    , m_document(std::move(document))
    , m_undoStack(new QUndoStack(this))
    , m_filePath(std::move(filePath))
    , m_panels(new WindowPanels(this))
    , m_toolbar(new WindowToolbar(m_panels, this))
    , m_libraryDrawer(new WindowLibraryDrawer(*m_panels, *this))
    , m_metadataCommands(new WindowMetadataCommands(m_panels, this))
{
    resize(fittedSize(defaultSize, QGuiApplication::primaryScreen()));
    setMinimumSize(minimumContentSize);
    m_toolbar->setMovable(false);
    addToolBar(Qt::TopToolBarArea, m_toolbar);
    m_sharing = new WindowSharing(*this, m_controller, *m_toolbar);
    m_supplements = new WindowSupplements(*this);
    m_packageManager = new WindowPackageManager(*this);
    m_content = new QWidget(this);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_messageBar = new MessageBar(m_content);
    column->addWidget(m_messageBar);
    m_openingProgress = new QProgressBar(m_content);
    m_openingProgress->setRange(0, 1000);
    m_openingProgress->setTextVisible(false);
    m_openingProgress->setMaximumHeight(4);
    m_openingProgress->hide();
    column->addWidget(m_openingProgress);
    // The text with the inspector, when shown, on its trailing side.
    m_body = new QWidget(m_content);
    auto* row = new QHBoxLayout(m_body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    column->addWidget(m_body, 1);
    // Qt lays a long paper out in steps from the event loop, after its
    // first screen is shown; the window answers meanwhile and shows how far
    // the layout has come.
    m_openingWatch = new QTimer(this);
    m_openingWatch->setInterval(100);
    connect(m_openingWatch, &QTimer::timeout, this, &DocumentWindow::followOpening);
    setCentralWidget(m_content);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now != nullptr && now->window() == this && !isMenuChrome(now))
            m_editingFocus = now;
    });
    buildMenus();
    m_inspectorLink = new InspectorLink(this);
    connect(m_panels, &WindowPanels::metadataSectionRequested, m_inspectorLink,
        [this] { m_inspectorLink->showSection(InspectorSection::metadata); });
    installView();
    m_panels->setReduceMotion(paperMotion().reduceMotion);
    connect(&MotionPreference::shared(), &MotionPreference::changed, m_panels,
        [this](PaperMotion motion) { m_panels->setReduceMotion(motion.reduceMotion); });
    connect(m_panels, &WindowPanels::panelChanged, this, [this](WindowPanels::Panel panel, bool) {
        if (panel == WindowPanels::Panel::inspector)
            placeInspector();
        else if (panel == WindowPanels::Panel::setupDrawer)
            placeSetupDrawer();
    });
}

DocumentWindow::~DocumentWindow()
{
    // The view observes the paper: it goes first, and the library drawer
    // that reads the paper with it. The menus may still ask the metadata
    // commands while the view's widgets go (a focus change), so they let go
    // of the view before.
    m_libraryDrawer->attach(nullptr, nullptr);
    m_packageManager->attach(nullptr, nullptr);
    m_metadataCommands->setView(nullptr);
    delete m_editorView.data();
    m_document.reset();
}

EditorView* DocumentWindow::editorView() const
{
    return m_editorView;
}

void DocumentWindow::installView()
{
    m_editorView = new EditorView(m_document.get(), true, m_filePath, m_undoStack, m_shareInfo, m_body);
    static_cast<QHBoxLayout*>(m_body->layout())->insertWidget(0, m_editorView, 1);
    m_content->setFocusProxy(m_editorView);
    new FormatBarOverlay(m_editorView, m_panels);
    new StructureStartOverlay(m_editorView);
    m_review = new WindowReview(*this, *m_editorView, *m_panels, *m_inspectorLink);
    auto* codeSupport = new WindowCodeSupport(
        *this, *m_editorView, *m_editorView->codeRuns(), m_editorView->runPreparation()); // child of m_editorView
    auto* packageStatus = new WindowPackageStatus(*this, *m_editorView, *codeSupport); // child of m_editorView
    new WindowFigureVariants(*m_editorView); // child of m_editorView
    connect(m_editorView, &EditorView::documentTitleChanged, this, &DocumentWindow::refreshTitle);
    connect(m_editorView, &EditorView::metadataInspectorRequested, m_panels, &WindowPanels::openMetadataInspector);
    connect(m_editorView, &EditorView::setupDrawerRequested, m_panels, &WindowPanels::openSetupDrawer);
    m_libraryDrawer->attach(m_document.get(), m_editorView->controller());
    m_supplements->attach(m_editorView->controller());
    m_packageManager->attach(m_editorView->controller(), packageStatus->answers());
    PaperDocument* paper = m_document.get();
    m_messageBar->addNotices(paper->notices());
    connect(paper, &PaperDocument::noticesChanged, m_messageBar,
        [this, paper] { m_messageBar->addNotices(paper->notices()); });
    connect(paper, &PaperContent::contentChanged, this, &DocumentWindow::paperChanged);
    connect(paper, &PaperDocument::remoteChangesMerged, this, &DocumentWindow::paperChanged);
    connect(paper, &PaperDocument::trackHistoryChanged, this, &DocumentWindow::paperChanged);
    connect(this, &DocumentWindow::paperChanged, this, &DocumentWindow::refreshModifiedState, Qt::UniqueConnection);
    CollaborationSession* collaboration = m_editorView->collaboration();
    connect(collaboration, &CollaborationSession::isSharedChanged, m_toolbar,
        [this, collaboration] { m_toolbar->setShared(collaboration->isShared()); });
    m_toolbar->setShared(collaboration->isShared());
    m_sharing->follow(collaboration);
    connect(collaboration, &CollaborationSession::canEditChanged, this, [this, collaboration] {
        if (m_inspector != nullptr)
            m_inspector->setEditable(m_editorView->isEditable() && collaboration->canEdit());
    });
    m_metadataCommands->setView(m_editorView);
    m_editorView->setMetadataCommands(m_metadataCommands);
    // A new view means a new editor for the inspector to talk to, and a new
    // paper for the people drawer.
    delete m_inspector.data();
    placeInspector();
    delete m_setupDrawer.data();
    placeSetupDrawer();
    m_toolbar->setHasFileLocation(m_filePath.has_value());
    refreshTitle();
    m_openingReadInSteps = false;
    m_openingClock.start();
    m_openingWatch->start();
}

WindowReview* DocumentWindow::review() const
{
    return m_review;
}

InspectorSidebar* DocumentWindow::inspector() const
{
    return m_inspector;
}

void DocumentWindow::placeInspector()
{
    const bool shown = m_panels->showInspector();
    if (!shown) {
        // Hiding discards the inspector's state; the next showing starts afresh.
        delete m_inspector.data();
        return;
    }
    if (m_inspector != nullptr || m_editorView == nullptr)
        return;
    const bool editable = m_editorView->isEditable() && m_editorView->collaboration()->canEdit();
    m_inspector = new InspectorSidebar(m_document.get(), m_editorView->controller(), editable, m_body);
    fillInspector(editable);
    if (m_review != nullptr)
        m_review->attach(m_inspector);
    m_body->layout()->addWidget(m_inspector);
    m_inspectorLink->attach(m_inspector);
}

FormatBar* DocumentWindow::formatBar() const
{
    const FormatBarOverlay* overlay = m_editorView != nullptr
        ? m_editorView->findChild<FormatBarOverlay*>(QString(), Qt::FindDirectChildrenOnly)
        : nullptr;
    return overlay != nullptr ? overlay->bar() : nullptr;
}

void DocumentWindow::followOpening()
{
    static constexpr qint64 quietMilliseconds = 500;
    // Below this many characters Qt lays a paper out in well under the
    // quiet half second.
    static constexpr int shortPaperCharacters = 100'000;
    // The share of the bar a reading in steps fills before the layout.
    static constexpr double readingShare = 0.8;
    MarkdownTextView* editor = m_editorView != nullptr ? m_editorView->editor() : nullptr;
    const QTextDocument* text = editor != nullptr ? editor->textView()->document() : nullptr;
    const std::optional<double> reading = editor != nullptr ? editor->loadProgress() : std::nullopt;
    double progress = 1;
    if (reading) {
        m_openingReadInSteps = true;
        progress = readingShare * *reading;
    } else if (text != nullptr && text->characterCount() >= shortPaperCharacters) {
        progress = layoutProgress(*text);
        if (m_openingReadInSteps)
            progress = readingShare + (1 - readingShare) * progress;
    }
    if (progress >= 1) {
        m_openingWatch->stop();
        m_openingProgress->hide();
        return;
    }
    if (m_openingClock.elapsed() < quietMilliseconds)
        return;
    m_openingProgress->setValue(int(progress * 1000));
    m_openingProgress->show();
}

void DocumentWindow::setFilePath(const std::optional<QString>& filePath)
{
    m_filePath = filePath;
    m_toolbar->setHasFileLocation(filePath.has_value());
    if (m_editorView != nullptr)
        m_editorView->setFilePath(filePath);
    refreshTitle();
}

void DocumentWindow::replaceDocument(std::unique_ptr<PaperDocument> document)
{
    m_packageManager->attach(nullptr, nullptr);
    m_metadataCommands->setView(nullptr);
    delete m_editorView.data();
    m_undoStack->clear();
    m_document = std::move(document);
    installView();
    refreshModifiedState();
    m_editorView->setFocus(Qt::OtherFocusReason);
}

QString DocumentWindow::displayTitle() const
{
    return paperPaths::displayTitle(m_document->settings().titlePage.title, m_filePath);
}

void DocumentWindow::refreshTitle()
{
    // "[*]" is where the window shows that changes are unsaved.
    setWindowTitle(displayTitle() + u"[*]"_s);
}

void DocumentWindow::refreshModifiedState()
{
    setWindowModified(m_document != nullptr && m_document->hasUnsavedChanges());
}

void DocumentWindow::closeEvent(QCloseEvent* event)
{
    if (m_closeApproved) {
        event->accept();
        return;
    }
    event->ignore();
    m_controller.close(this);
}

// A sheet that goes when closed: one run in a loop of its own (a file
// dialog) has a caller waiting below it that a quit would pull the window
// from under.
static bool isClosableSheet(const QWidget& widget)
{
    return qobject_cast<const QDialog*>(&widget) != nullptr && widget.isWindow() && widget.isVisible()
        && widget.testAttribute(Qt::WA_DeleteOnClose);
}

void DocumentWindow::lendQuitTo(QWidget* focused)
{
    if (focused == nullptr || m_quitAction == nullptr)
        return;
    QWidget* sheet = focused->window();
    if (sheet == this || !isClosableSheet(*sheet) || sheet->actions().contains(m_quitAction))
        return;
    for (QWidget* above = sheet->parentWidget(); above != nullptr; above = above->parentWidget()) {
        if (above == this) {
            sheet->addAction(m_quitAction);
            return;
        }
    }
}

void DocumentWindow::closeSheets()
{
    QList<QPointer<QDialog>> sheets;
    for (QDialog* dialog : findChildren<QDialog*>())
        if (isClosableSheet(*dialog))
            sheets.prepend(dialog);
    for (const QPointer<QDialog>& sheet : sheets)
        if (sheet != nullptr)
            sheet->close();
}

void DocumentWindow::buildMenus()
{
    QMenu* file = menuBar()->addMenu(u"&File"_s);
    file->addAction(u"New"_s, QKeySequence::New, this, [this] { m_controller.newDocument(); });
    file->addAction(u"Open…"_s, QKeySequence::Open, this, [this] { m_controller.openWithDialog(this); });
    m_recentMenu = file->addMenu(u"Open Recent"_s);
    connect(m_recentMenu, &QMenu::aboutToShow, this, [this] {
        m_recentMenu->clear();
        const QStringList paths = m_controller.recentPapers().paths();
        for (const QString& path : paths) {
            QAction* item = m_recentMenu->addAction(QFileInfo(path).completeBaseName(), this,
                [this, path] { m_controller.openInBackground({path}, this); });
            item->setToolTip(path);
        }
        if (!paths.isEmpty())
            m_recentMenu->addSeparator();
        QAction* clear
            = m_recentMenu->addAction(u"Clear Menu"_s, this, [this] { m_controller.recentPapers().clear(); });
        clear->setEnabled(!paths.isEmpty());
    });
    file->addSeparator();
    file->addAction(u"Close"_s, QKeySequence::Close, this, [this] { m_controller.close(this); });
    file->addAction(u"Save"_s, QKeySequence::Save, this, [this] { m_controller.save(this); });
    QAction* saveAs = file->addAction(u"Save As…"_s, this, [this] { m_controller.saveAs(this); });
    saveAs->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    QAction* revert = file->addAction(u"Revert"_s, this, [this] { m_controller.revert(this); });
    // Nothing to go back to in a window just made; the menu asks on showing.
    revert->setEnabled(false);
    connect(file, &QMenu::aboutToShow, this, [this, revert] {
        const bool canRevert = m_controller.canRevert(this);
        revert->setEnabled(canRevert);
        revert->setToolTip(canRevert ? QString() : u"Nothing has changed since the paper was opened or saved."_s);
    });
    file->setToolTipsVisible(true);
    addExportCommands(file);
    file->addSeparator();
    QAction* quit = file->addAction(u"Quit"_s, this, [this] { m_controller.quit(); });
    // Ctrl+Q on every desktop: a keyboard scheme without a standard Quit key
    // (the Windows one some platform themes report) would leave it keyless.
    QList<QKeySequence> quitKeys = QKeySequence::keyBindings(QKeySequence::Quit);
    if (const QKeySequence ctrlQ(Qt::CTRL | Qt::Key_Q); !quitKeys.contains(ctrlQ))
        quitKeys.prepend(ctrlQ);
    quit->setShortcuts(quitKeys);
    quit->setMenuRole(QAction::QuitRole);
    m_quitAction = quit;
    // A sheet is seen when it comes to the front and when the keyboard moves
    // into it; either may come first, or alone.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { lendQuitTo(now); });
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this] { lendQuitTo(QApplication::activeWindow()); });

    QMenu* edit = menuBar()->addMenu(u"&Edit"_s);
    QAction* undo = m_undoStack->createUndoAction(this, u"Undo"_s);
    undo->setShortcut(QKeySequence::Undo);
    QAction* redo = m_undoStack->createRedoAction(this, u"Redo"_s);
    QList<QKeySequence> redoKeys = QKeySequence::keyBindings(QKeySequence::Redo);
    for (const QKeySequence& key : {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)})
        if (!redoKeys.contains(key))
            redoKeys.append(key);
    redo->setShortcuts(redoKeys);
    edit->addAction(undo);
    edit->addAction(redo);
    // A code cell's source and an abstract keep histories of their own: from
    // the menu, as with their keys, Undo and Redo walk the one of the field
    // that has the keyboard.
    disconnect(undo, &QAction::triggered, m_undoStack, &QUndoStack::undo);
    disconnect(redo, &QAction::triggered, m_undoStack, &QUndoStack::redo);
    connect(undo, &QAction::triggered, this, [this] { undoOrRedo(true); });
    connect(redo, &QAction::triggered, this, [this] { undoOrRedo(false); });
    connect(edit, &QMenu::aboutToShow, this, [this, undo, redo] {
        if (const std::optional<FieldHistory> field = focusedFieldHistory()) {
            undo->setEnabled(field->canUndo);
            redo->setEnabled(field->canRedo);
        } else {
            undo->setEnabled(m_undoStack->canUndo());
            redo->setEnabled(m_undoStack->canRedo());
        }
    });
    // Disabled, each says why.
    const auto explainUndo = [undo](bool can) { undo->setToolTip(can ? QString() : u"Nothing to undo."_s); };
    const auto explainRedo = [redo](bool can) { redo->setToolTip(can ? QString() : u"Nothing to redo."_s); };
    connect(m_undoStack, &QUndoStack::canUndoChanged, undo, explainUndo);
    connect(m_undoStack, &QUndoStack::canRedoChanged, redo, explainRedo);
    explainUndo(m_undoStack->canUndo());
    explainRedo(m_undoStack->canRedo());
    edit->setToolTipsVisible(true);
    edit->addSeparator();
    edit->addAction(u"Cut"_s, QKeySequence::Cut, this, [this] { sendToEditingWidget("cut"); });
    edit->addAction(u"Copy"_s, QKeySequence::Copy, this, [this] { sendToEditingWidget("copy"); });
    edit->addAction(u"Paste"_s, QKeySequence::Paste, this, [this] { sendToEditingWidget("paste"); });
    edit->addAction(u"Select All"_s, QKeySequence::SelectAll, this, [this] { sendToEditingWidget("selectAll"); });
    addFindCommands(edit);
    edit->addSeparator();
    edit->addAction(makeSettingsAction(edit));

    menuBar()->addMenu(makeInsertMenu(this));
    menuBar()->addMenu(makeFormatMenu(this));
    menuBar()->addMenu(makeHelpMenu(this));
}

std::optional<DocumentWindow::FieldHistory> DocumentWindow::focusedFieldHistory() const
{
    QWidget* target = QApplication::focusWidget();
    if (target == nullptr || isMenuChrome(target))
        target = m_editingFocus;
    for (QWidget* widget = target; widget != nullptr && widget != this; widget = widget->parentWidget()) {
        if (auto* source = qobject_cast<CodeSourceTextView*>(widget)) {
            BoundedTextUndo* history = source->undoHistory();
            return FieldHistory{widget, history->canUndo(), history->canRedo()};
        }
        if (auto* abstract = qobject_cast<AbstractInnerTextView*>(widget)) {
            return FieldHistory{
                widget, abstract->document()->isUndoAvailable(), abstract->document()->isRedoAvailable()};
        }
    }
    return std::nullopt;
}

void DocumentWindow::undoOrRedo(bool undo)
{
    const std::optional<FieldHistory> field = focusedFieldHistory();
    if (!field) {
        if (undo)
            m_undoStack->undo();
        else
            m_undoStack->redo();
        return;
    }
    if (auto* source = qobject_cast<CodeSourceTextView*>(field->widget)) {
        if (source->isReadOnly())
            return;
        if (undo)
            source->undoHistory()->undo();
        else
            source->undoHistory()->redo();
    } else if (auto* abstract = qobject_cast<AbstractInnerTextView*>(field->widget)) {
        if (undo)
            abstract->undo();
        else
            abstract->redo();
    }
}

void DocumentWindow::sendToEditingWidget(const char* method)
{
    // The menu bar takes the keyboard while it is walked with keys (and keeps
    // it after Escape closed its menu); the text it was taken from is still
    // what the edit commands are for.
    QWidget* target = QApplication::focusWidget();
    if (target == nullptr || isMenuChrome(target))
        target = m_editingFocus;
    if (target == nullptr)
        return;
    // The paper's text cuts, copies and pastes through its edit gate, its
    // undo and its fragment clipboard; QTextEdit's slots of the same names,
    // which a call by name reaches, bypass all three.
    if (auto* text = qobject_cast<PaperColumnTextView*>(target)) {
        const QByteArray name(method);
        if (name == "cut")
            text->cut();
        else if (name == "copy")
            text->copy();
        else if (name == "paste")
            text->paste();
        else
            QMetaObject::invokeMethod(text, method);
        return;
    }
    // A focused button or list has no text to cut or select.
    const QByteArray signature = QByteArray(method) + "()";
    if (target->metaObject()->indexOfMethod(signature.constData()) >= 0)
        QMetaObject::invokeMethod(target, method);
}

} // namespace lumivarka
