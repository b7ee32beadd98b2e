#pragma once

// ZoteroSettingsView — the Zotero block of the Settings window's references
// area: the heading, the row that says whether citations can come from the
// Zotero library on this machine with the action that helps, a note on
// working without Zotero, and the last failure to open Zotero. It probes
// Zotero when it comes on screen and whenever the application becomes active
// while it shows. Main thread.

#include <QUrl>
#include <QWidget>

#include <chrono>
#include <memory>

class QLabel;
class QNetworkAccessManager;

namespace lumivarka {

class StatusRow;
class ZoteroDesktop;
class ZoteroSettingsSection;

class ZoteroSettingsView final : public QWidget {
    Q_OBJECT
public:
    // The app's section: the local API at its default address and the
    // session's desktop.
    explicit ZoteroSettingsView(QWidget* parent = nullptr);
    // A section on another loopback address and desktop (the desktop must
    // outlive the view).
    ZoteroSettingsView(
        const QUrl& base, ZoteroDesktop& desktop, std::chrono::milliseconds probeInterval, QWidget* parent = nullptr);
    ~ZoteroSettingsView() override;

    ZoteroSettingsSection& section() const { return *m_section; }
    StatusRow* statusRow() const { return m_row; }
    QLabel* problemLabel() const { return m_problem; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void build();
    void render();

    std::unique_ptr<ZoteroDesktop> m_ownDesktop;
    QNetworkAccessManager* m_network = nullptr;
    ZoteroSettingsSection* m_section = nullptr;
    // Lives while the view is on screen; the probe started on showing dies
    // with it.
    QObject* m_onScreen = nullptr;
    StatusRow* m_row = nullptr;
    QLabel* m_problem = nullptr;
};

} // namespace lumivarka
