#pragma once

// WindowToolbar — the document window's toolbar group: "Share", "Bibliography
// Library" and "Sidebar", in that order.
//
// The two panel buttons act on the window's WindowPanels directly (each
// toggles its panel and closes the others). Sharing is the window's: the
// toolbar shows the sharing state and help text that the window gives it and
// reports a press of "Share" through shareRequested. "Share" is enabled only
// while the window's paper has a file location and something receives
// shareRequested.
//
// The window owns the toolbar (as its QToolBar or through a layout) and the
// WindowPanels; the toolbar holds the panels weakly. Main thread only.

#include <QPointer>
#include <QToolBar>

class QAction;

namespace lumivarka {

class WindowPanels;

class WindowToolbar final : public QToolBar {
    Q_OBJECT
public:
    explicit WindowToolbar(WindowPanels* panels, QWidget* parent = nullptr);
    ~WindowToolbar() override;

    // "Shared" with the people symbol while the paper is shared, else "Share".
    void setShared(bool shared);
    bool isShared() const { return m_shared; }
    // The share button's tooltip, which the window derives from its sharing
    // state.
    void setShareHelpText(const QString& text);
    // Whether the paper has a file location, without which it cannot be
    // shared.
    void setHasFileLocation(bool hasLocation);

    QAction* shareAction() const { return m_share; }
    QAction* libraryAction() const { return m_library; }
    QAction* sidebarAction() const { return m_sidebar; }

Q_SIGNALS:
    void shareRequested();

protected:
    void connectNotify(const QMetaMethod& signal) override;
    void disconnectNotify(const QMetaMethod& signal) override;

private:
    void refreshShareEnabled();

    QPointer<WindowPanels> m_panels;
    QAction* m_share = nullptr;
    QAction* m_library = nullptr;
    QAction* m_sidebar = nullptr;
    bool m_shared = false;
    bool m_hasFileLocation = false;
};

} // namespace lumivarka
