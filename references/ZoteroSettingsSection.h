#pragma once

// ZoteroSettingsSection — the state behind the Zotero block of the Settings
// window: whether citations can come from the Zotero library on this
// machine, the one action that helps (open Zotero, or get it), and the last
// failure to open Zotero. It stores nothing; a new section starts unknown and
// probes again. Main thread.

#include "references/ZoteroClient.h"
#include "references/ZoteroDesktop.h"
#include "runtime/RuntimeStatus.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

namespace lumivarka {

class ZoteroSettingsSection final : public QObject {
    Q_OBJECT
public:
    // After Zotero was started it gets this many chances to answer.
    static constexpr int probesAfterOpening = 10;

    // The desktop must outlive the section.
    ZoteroSettingsSection(ZoteroClient client, ZoteroDesktop& desktop, QObject* parent = nullptr,
        std::chrono::milliseconds probeInterval = std::chrono::seconds(2));

    static QUrl downloadPage();
    // The row for a probe's answer (none: no probe has finished yet) and
    // whether Zotero is installed.
    static RuntimeStatus status(std::optional<ZoteroAvailability> availability, bool installed);

    // Asks the desktop afresh on every call: an application removed since the
    // last drawing shows as not installed.
    bool isInstalled() const;
    RuntimeStatus status() const;
    // The last finished probe; never goes back to none.
    std::optional<ZoteroAvailability> availability() const { return m_availability; }
    // The last failure to open Zotero, until an open succeeds.
    const std::optional<QString>& problem() const { return m_problem; }

    // One probe. Its answer is dropped when `binding` is gone; without a
    // binding it lives as long as the section.
    void refresh(QObject* binding = nullptr);
    // The status row's button.
    void perform(RuntimeAction action);
    // Continues after the desktop tried to start Zotero: on failure keeps the
    // message; on success probes until Zotero answers, at most
    // `probesAfterOpening` times, one interval apart.
    void finishOpening(const std::optional<QString>& error);

Q_SIGNALS:
    // The availability or the problem was set.
    void changed();

private:
    void probeAfterOpening(int remaining);

    ZoteroClient m_client;
    ZoteroDesktop* m_desktop;
    std::chrono::milliseconds m_probeInterval;
    std::optional<ZoteroAvailability> m_availability;
    std::optional<QString> m_problem;
};

} // namespace lumivarka
