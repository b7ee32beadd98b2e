/*
 * Builds the three buttons and keeps the share button's look and enabled state in step with what
 * the window reports. Panel buttons call straight into the panels, while a press of Share is only
 * passed on as a signal. A new file location and a changed set of receivers both end in
 * refreshShareEnabled, which works the state out again from both conditions, so their order does
 * not matter.
 */
#include "app/window/WindowToolbar.h"

#include "app/window/WindowPanels.h"

#include <QAction>
#include <QIcon>
#include <QMetaMethod>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

// Icon theme names standing in for the symbols of the buttons.
QIcon shareIcon(bool shared)
{
    return shared ? QIcon::fromTheme(u"system-users"_s) : QIcon::fromTheme(u"document-send"_s);
}

} // namespace

WindowToolbar::WindowToolbar(WindowPanels* panels, QWidget* parent)
    : QToolBar(parent)
    , m_panels(panels)
{
    setObjectName(u"windowToolbar"_s);
    setMovable(false);
    setFloatable(false);
    // Titles stay readable where the icon theme lacks a symbol.
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);

    m_share = addAction(shareIcon(false), u"Share"_s);
    m_share->setEnabled(false);
    connect(m_share, &QAction::triggered, this, &WindowToolbar::shareRequested);

    m_library = addAction(QIcon::fromTheme(u"accessories-dictionary"_s), u"Bibliography Library"_s);
    m_library->setToolTip(u"Manage the reference library"_s);
    connect(m_library, &QAction::triggered, this, [this] {
        // The weak pointer turns null once the panels are destroyed, and a press then does
        // nothing.
        if (m_panels != nullptr)
            m_panels->toggleLibraryDrawer();
    });

    m_sidebar = addAction(QIcon::fromTheme(u"view-right-pane"_s), u"Sidebar"_s);
    m_sidebar->setToolTip(u"Inspector — outline, format, metadata, comments & history"_s);
    connect(m_sidebar, &QAction::triggered, this, [this] {
        if (m_panels != nullptr)
            m_panels->toggleInspector();
    });
}

WindowToolbar::~WindowToolbar() = default;

// Touches only the label and icon; the tooltip comes separately through setShareHelpText.
void WindowToolbar::setShared(bool shared)
{
    m_shared = shared;
    m_share->setText(shared ? u"Shared"_s : u"Share"_s);
    m_share->setIcon(shareIcon(shared));
}

void WindowToolbar::setShareHelpText(const QString& text)
{
    m_share->setToolTip(text);
}

void WindowToolbar::setHasFileLocation(bool hasLocation)
{
    m_hasFileLocation = hasLocation;
    // With a location but no receiver the button stays disabled; connecting one later enables it
    // through connectNotify.
    refreshShareEnabled();
}

void WindowToolbar::connectNotify(const QMetaMethod& signal)
{
    // Qt calls this after the connection is made, so isSignalConnected already counts the new
    // receiver.
    QToolBar::connectNotify(signal);
    if (signal == QMetaMethod::fromSignal(&WindowToolbar::shareRequested))
        refreshShareEnabled();
}

void WindowToolbar::disconnectNotify(const QMetaMethod& signal)
{
    QToolBar::disconnectNotify(signal);
    // An invalid method: everything was disconnected at once.
    if (!signal.isValid() || signal == QMetaMethod::fromSignal(&WindowToolbar::shareRequested))
        refreshShareEnabled();
}

// A press nobody receives would do nothing: the button waits for a receiver.
void WindowToolbar::refreshShareEnabled()
{
    if (m_share != nullptr)
        m_share->setEnabled(
            m_hasFileLocation && isSignalConnected(QMetaMethod::fromSignal(&WindowToolbar::shareRequested)));
}

} // namespace lumivarka
