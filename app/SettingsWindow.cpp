/*
 * Builds the one settings window: a list of areas beside a stack with a page for each. open()
 * makes the window or brings the existing one forward; closing deletes it. List rows, stack pages
 * and the numeric values of SettingsArea must keep the same order, because showArea() uses one
 * number for all three. A click in the list and a call from code both end in showArea(), which
 * emits areaChanged() only when the area differs from the last one.
 */
#include "app/SettingsWindow.h"

#include "app/ZoteroSettingsView.h"
#include "inspector/formkit/FormGroupStyle.h"

#include <QAction>
#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

// The pointer turns null when the closed window is deleted, so the next open() makes a new one.
QPointer<SettingsWindow>& theWindow()
{
    static QPointer<SettingsWindow> window;
    return window;
}

constexpr int listWidth = 170;
constexpr int titlePointSize = 22;

// An area's page. Until the area's pane exists the page holds its title only.
QWidget* makePage(SettingsArea area)
{
    // Made without a parent; the stack takes ownership when the page is added.
    auto* page = new QWidget;
    page->setObjectName(rawValue(area));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(20, 16, 20, 16);
    auto* heading = new QLabel(title(area), page);
    QFont font = heading->font();
    font.setPointSize(titlePointSize);
    font.setWeight(QFont::DemiBold);
    heading->setFont(font);
    layout->addWidget(heading);
    // Keeps the heading at the top. An area's content goes in at index 1, between the heading and
    // this stretch.
    layout->addStretch(1);
    return page;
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
    // A reference, so that a new window is stored in the shared pointer and not in a copy.
    QPointer<SettingsWindow>& window = theWindow();
    if (window == nullptr)
        window = new SettingsWindow();
    window->show();
    // Showing a window that is already open would leave it behind the others.
    window->raise();
    window->activateWindow();
    return window;
}

// Null when there is no window; unlike open(), this makes none.
SettingsWindow* SettingsWindow::openWindow()
{
    return theWindow();
}

SettingsWindow::SettingsWindow()
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(u"Settings"_s);
    setObjectName(u"settingsWindow"_s);

    m_list = new QListWidget(this);
    m_list->setFixedWidth(listWidth);
    m_list->setFrameShape(QFrame::NoFrame);
    m_pages = new QStackedWidget(this);
    // Item and page are added in the same step, which keeps row and page index equal.
    for (const SettingsArea area : allCases<SettingsArea>()) {
        auto* item = new QListWidgetItem(title(area), m_list);
        item->setData(Qt::UserRole, rawValue(area));
        m_pages->addWidget(makePage(area));
    }

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_list);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::VLine);
    divider->setFrameShadow(QFrame::Sunken);
    layout->addWidget(divider);
    layout->addWidget(m_pages, 1);
    // The panes draw their groups without boxes.
    setFormGroupStyle(m_pages, FormGroupStyle::flat);

    // The references area holds the Zotero section below its title.
    if (auto* references = qobject_cast<QVBoxLayout*>(page(SettingsArea::references)->layout()))
        references->insertWidget(1, new ZoteroSettingsView);

    // Selected before the signal is connected, so building the window does not run showArea() or
    // emit areaChanged().
    m_list->setCurrentRow(0);
    connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) {
        // The row is -1 when the list has no current item.
        if (row >= 0 && row < int(allCases<SettingsArea>().size()))
            showArea(allCases<SettingsArea>()[std::size_t(row)]);
    });
    // A window without a menu bar of its own: its close keys live here.
    auto* closeAction = new QAction(u"Close"_s, this);
    closeAction->setShortcuts({QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)});
    closeAction->setShortcutContext(Qt::WindowShortcut);
    connect(closeAction, &QAction::triggered, this, &QWidget::close);
    addAction(closeAction);
    resize(720, 520);
}

SettingsWindow::~SettingsWindow() = default;

void SettingsWindow::showArea(SettingsArea area)
{
    const int row = static_cast<int>(area);
    // Changing the row calls showArea() again through the list's signal. That inner call finds the
    // row already right, sets the page and m_area and emits; back here m_area equals the area, so
    // areaChanged() is not emitted twice.
    if (m_list->currentRow() != row)
        m_list->setCurrentRow(row);
    m_pages->setCurrentIndex(row);
    if (m_area == area)
        return;
    m_area = area;
    Q_EMIT areaChanged(area);
}

QWidget* SettingsWindow::page(SettingsArea area) const
{
    // Null when the stack has no page at that index, so the pages must be added before this is
    // used.
    return m_pages->widget(static_cast<int>(area));
}

QAction* makeSettingsAction(QObject* parent)
{
    auto* action = new QAction(u"Settings…"_s, parent);
    action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    // On macOS this role moves the item into the application menu.
    action->setMenuRole(QAction::PreferencesRole);
    QObject::connect(action, &QAction::triggered, action, [] { SettingsWindow::open(); });
    return action;
}

} // namespace lumivarka
