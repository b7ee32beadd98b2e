/*
 * Keeps one Settings window at a time, with a list of areas on the left and one live pane on the
 * right. List clicks and outside calls both go through showArea(), which asks the current pane
 * whether it may leave, builds the new pane and deletes the old one. Closing asks the same
 * question, and a closed window is destroyed, so the next open() starts afresh. The list's current
 * row and m_area must agree; showArea() restores that whenever they differ.
 */
#include "settings/SettingsWindow.h"

#include "brands/BrandLibraryStore.h"
#include "formkit/FormGroupStyle.h"
#include "people/AuthorLibraryStore.h"
#include "platform/NotificationCenter.h"
#include "platform/PreferencesStore.h"
#include "settings/AboutSettingsView.h"
#include "settings/BrandsSettingsPage.h"
#include "settings/SettingsComputePanes.h"
#include "settings/SettingsPane.h"
#include "settings/WritingSettingsView.h"
#include "settings/ZoteroSettingsView.h"
#include "theme/PlatformColors.h"
#include "theme/SystemFonts.h"

#include <QAbstractButton>
#include <QAction>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

// The guarded pointer turns null by itself when the window is deleted on close, which is how
// open() knows to build another and why openWindow() can return null.
QPointer<SettingsWindow>& theWindow()
{
    static QPointer<SettingsWindow> window;
    return window;
}

constexpr int listWidth = 190;

QColor sidebarColour()
{
    return PlatformColors::isDarkAppearance() ? QColor::fromRgbF(0.11f, 0.16f, 0.27f)
                                              : QColor::fromRgbF(0.14f, 0.18f, 0.25f);
}

QColor selectedRowColour()
{
    return PlatformColors::isDarkAppearance() ? QColor::fromRgbF(0.14f, 0.40f, 0.86f)
                                              : QColor::fromRgbF(0.04f, 0.40f, 0.94f);
}

QColor detailColour()
{
    return PlatformColors::isDarkAppearance() ? QColor::fromRgbF(0.12f, 0.13f, 0.15f)
                                              : QColor::fromRgbF(0.965f, 0.972f, 0.985f);
}

QString listStyle()
{
    // The text alpha of 209 out of 255 is about 82 percent white; %1 takes the selection colour as
    // a #rrggbb name.
    return u"QListWidget { background: transparent; border: none; outline: none; }"
           u"QListWidget::item { color: rgba(255,255,255,209); padding: 5px 8px; margin: 0 10px;"
           u" border-radius: 7px; }"
           u"QListWidget::item:selected { color: white; background: %1; }"_s.arg(selectedRowColour().name());
}

} // namespace

QString title(SettingsArea area)
{
    switch (area) {
    case SettingsArea::writing:
        return u"Writing"_s;
    case SettingsArea::people:
        return u"People"_s;
    case SettingsArea::brands:
        return u"Brands"_s;
    case SettingsArea::references:
        return u"References"_s;
    case SettingsArea::compute:
        return u"Compute"_s;
    case SettingsArea::about:
        return u"About"_s;
    }
    return {};
}

SettingsWindow* SettingsWindow::open()
{
    QPointer<SettingsWindow>& window = theWindow();
    if (window == nullptr)
        window = new SettingsWindow();
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

SettingsWindow* SettingsWindow::openWindow()
{
    return theWindow();
}

SettingsWindow::SettingsWindow()
{
    // Closing deletes the window, so nobody may keep a plain pointer to it past a close.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(u"Settings"_s);
    setObjectName(u"settingsWindow"_s);

    auto* sidebar = new QWidget(this);
    sidebar->setObjectName(u"settingsSidebar"_s);
    sidebar->setFixedWidth(listWidth);
    // Without this the plain widget would not paint the Window colour set in its palette below.
    sidebar->setAutoFillBackground(true);
    QPalette sidebarPalette = sidebar->palette();
    sidebarPalette.setColor(QPalette::Window, sidebarColour());
    sidebar->setPalette(sidebarPalette);
    auto* sidebarLayout = new QVBoxLayout(sidebar);
    sidebarLayout->setContentsMargins(0, 0, 0, 0);
    sidebarLayout->setSpacing(0);
    auto* heading = new QLabel(tr("Settings"), sidebar);
    heading->setFont(SystemFonts::systemFont(15, QFont::DemiBold));
    heading->setContentsMargins(0, 0, 0, 0);
    QPalette headingPalette = heading->palette();
    headingPalette.setColor(QPalette::WindowText, Qt::white);
    heading->setPalette(headingPalette);
    auto* headingRow = new QVBoxLayout;
    headingRow->setContentsMargins(18, 40, 18, 14);
    headingRow->addWidget(heading);
    sidebarLayout->addLayout(headingRow);

    m_list = new QListWidget(sidebar);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setFont(SystemFonts::systemFont(13, QFont::Medium));
    m_list->setStyleSheet(listStyle());
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Rows are appended in the order of allCases(), and other code casts an area straight to its
    // row number. The enum values must therefore count up from 0 in that same order.
    for (const SettingsArea area : allCases<SettingsArea>()) {
        auto* item = new QListWidgetItem(title(area), m_list);
        item->setData(Qt::UserRole, rawValue(area));
    }
    sidebarLayout->addWidget(m_list, 1);

    auto* detail = new QWidget(this);
    detail->setObjectName(u"settingsDetail"_s);
    detail->setAutoFillBackground(true);
    QPalette detailPalette = detail->palette();
    detailPalette.setColor(QPalette::Window, detailColour());
    detail->setPalette(detailPalette);
    m_detail = new QVBoxLayout(detail);
    m_detail->setContentsMargins(0, 0, 0, 0);
    // The panes draw their groups without boxes.
    setFormGroupStyle(detail, FormGroupStyle::flat);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(sidebar);
    layout->addWidget(detail, 1);

    m_pane = makePane(m_area);
    m_detail->addWidget(m_pane);
    // The first row is selected before the signal is connected, so this does not run showArea().
    // The pane built above comes from m_area, which has to be the first area to match row 0.
    m_list->setCurrentRow(0);
    connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) {
        // A click on no row keeps the area on screen.
        if (row < 0 || row >= int(allCases<SettingsArea>().size())) {
            m_list->setCurrentRow(static_cast<int>(m_area));
            return;
        }
        showArea(allCases<SettingsArea>()[std::size_t(row)]);
    });
    // A window without a menu bar of its own: its close keys live here.
    auto* closeAction = new QAction(u"Close"_s, this);
    closeAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    closeAction->setShortcutContext(Qt::WindowShortcut);
    connect(closeAction, &QAction::triggered, this, &QWidget::close);
    // A shortcut only fires once its action belongs to a widget, so creating the action with a
    // parent is not enough.
    addAction(closeAction);
    auto* escapeAction = new QAction(u"Back"_s, this);
    escapeAction->setShortcut(QKeySequence(Qt::Key_Escape));
    escapeAction->setShortcutContext(Qt::WindowShortcut);
    connect(escapeAction, &QAction::triggered, this, &SettingsWindow::escape);
    addAction(escapeAction);
    // With the list at 190, the detail side gets 760 - 190 = 570 points of width.
    setFixedSize(760, 540);
}

SettingsWindow::~SettingsWindow() = default;

// Builds a fresh pane without a parent; the caller must put it into m_detail, whose widget then
// owns it. Nothing is cached, so a pane's unsaved view state ends when its area is left.
QWidget* SettingsWindow::makePane(SettingsArea area)
{
    QWidget* pane = nullptr;
    switch (area) {
    case SettingsArea::writing:
        pane = new WritingSettingsView(
            WritingSettingsView::Part::newPapers, AuthorLibraryStore::shared(), BrandLibraryStore::shared());
        break;
    case SettingsArea::people:
        pane = new WritingSettingsView(
            WritingSettingsView::Part::people, AuthorLibraryStore::shared(), BrandLibraryStore::shared());
        break;
    case SettingsArea::brands:
        pane = new BrandsSettingsPage(BrandLibraryStore::shared());
        break;
    case SettingsArea::references: {
        auto* references = new SettingsPane(title(area));
        references->addContent(new ZoteroSettingsView);
        pane = references;
        break;
    }
    case SettingsArea::compute:
        pane = new ComputeSettingsView(
            ManagedRuntimeInstaller::shared(), PreferencesStore::standard(), NotificationCenter::defaultCenter());
        break;
    case SettingsArea::about:
        pane = new AboutSettingsView;
        break;
    }
    // A name the pane gave itself wins over the area's raw value; the settingsArea property
    // carries the area in both cases. A new area needs its own case above, because pane is used
    // here unconditionally.
    pane->setObjectName(pane->objectName().isEmpty() ? rawValue(area) : pane->objectName());
    pane->setProperty("settingsArea", rawValue(area));
    return pane;
}

// The brands page is the one pane that can refuse, by returning false from leave(); the others are
// left at once.
bool SettingsWindow::paneMayLeave()
{
    if (auto* brands = qobject_cast<BrandsSettingsPage*>(m_pane))
        return brands->leave();
    return true;
}

// Returns true when the area is on screen afterwards, false when the current pane refused to
// leave.
bool SettingsWindow::showArea(SettingsArea area)
{
    const int row = static_cast<int>(area);
    // This also ends the re-entry from the list: setCurrentRow() further down signals back into
    // showArea() with the same area, and m_area already matches by then.
    if (m_area == area) {
        if (m_list->currentRow() != row)
            m_list->setCurrentRow(row);
        return true;
    }
    if (!paneMayLeave()) {
        // The clicked row is already current, so it is moved back to the area still on screen,
        // with the list's signals held to avoid another round through showArea().
        const QSignalBlocker blocker(m_list);
        m_list->setCurrentRow(static_cast<int>(m_area));
        return false;
    }
    // Must be set before the row changes; otherwise the list's signal would start a second switch
    // to the same area.
    m_area = area;
    if (m_list->currentRow() != row)
        m_list->setCurrentRow(row);
    QWidget* old = m_pane;
    m_pane = makePane(area);
    // replaceWidget() hands back the layout item of the old pane, not the pane, so the two are
    // deleted separately. The old pane dies immediately, so showArea() must not be called from a
    // handler running inside it.
    delete m_detail->replaceWidget(old, m_pane);
    delete old;
    // Sent once the new pane is in place; a refused switch or a request for the current area sends
    // nothing.
    Q_EMIT areaChanged(area);
    return true;
}

// Ctrl+W and Escape end in close() and so pass through here too; ignoring the event keeps the
// window open and alive.
void SettingsWindow::closeEvent(QCloseEvent* event)
{
    if (!paneMayLeave()) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void SettingsWindow::escape()
{
    // The back button of a page inside the area on screen, else the window.
    for (SettingsPane* page : m_pane->findChildren<SettingsPane*>()) {
        // The visibility test skips pages that exist but are not showing. The search covers
        // descendants of m_pane, not m_pane itself.
        if (page->backButton() != nullptr && page->isVisible()) {
            page->backButton()->click();
            return;
        }
    }
    close();
}

// The parent owns the action. The preferences role lets macOS move it to the application menu,
// where Qt's CTRL is the Command key.
QAction* makeSettingsAction(QObject* parent)
{
    auto* action = new QAction(u"Settings…"_s, parent);
    action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    action->setMenuRole(QAction::PreferencesRole);
    QObject::connect(action, &QAction::triggered, action, [] { SettingsWindow::open(); });
    return action;
}

} // namespace lumivarka
