#pragma once

// The one app-wide managed runtime: a standalone Python and uv that the app
// downloads, checks and installs into its data folder, and the health of the
// Python and R connections. Main thread; the long steps run on the thread
// pool and report back here. The Settings window and the package drawer
// show its values and call its operations.

#include "runtime/ManagedRuntimeRelease.h"
#include "runtime/RuntimeConnectionStatus.h"
#include "runtime/RuntimeResolution.h"
#include "runtime/RuntimeStatus.h"

#include <QObject>

#include <chrono>
#include <variant>

namespace lumivarka {

struct ManagedRuntimePhase {
    struct Installing {
        double fraction = 0;
        QString label;
        bool operator==(const Installing&) const = default;
    };
    struct Installed {
        QString version;
        qint64 bytes = 0;
        bool operator==(const Installed&) const = default;
    };
    struct Failed {
        QString message;
        bool operator==(const Failed&) const = default;
    };
    struct Unknown {
        bool operator==(const Unknown&) const = default;
    };
    struct NotInstalled {
        bool operator==(const NotInstalled&) const = default;
    };
    struct Removing {
        bool operator==(const Removing&) const = default;
    };
    std::variant<Unknown, Installing, Installed, Failed, NotInstalled, Removing> value = Unknown{};

    bool operator==(const ManagedRuntimePhase&) const = default;
    bool isBusy() const { return std::holds_alternative<Installing>(value) || std::holds_alternative<Removing>(value); }
};

class ManagedRuntimeInstaller : public QObject {
    Q_OBJECT
public:
    ManagedRuntimeInstaller(RuntimeResolution resolution, ManagedRuntimeEndpoints endpoints, QObject* parent = nullptr);
    ~ManagedRuntimeInstaller() override;

    // The app's installer, on the running machine and the real release servers.
    static ManagedRuntimeInstaller& shared();

    ManagedRuntimePhase phase() const { return m_phase; }
    RuntimeConnectionStatus pythonConnection() const { return m_pythonConnection; }
    RuntimeConnectionStatus rConnection() const { return m_rConnection; }
    const RuntimeResolution& resolution() const { return m_resolution; }

    // What is on disk now, then a new probe of both connections.
    void refreshPhase();
    // Download, check and install Python and uv; ignored while busy.
    void install();
    void installUV();
    void removeManagedRuntime();
    // Carries out a status row's action when it is the installer's own
    // (install, retry, remove, get uv); false for the others.
    bool performAction(RuntimeAction action);
    void refreshConnections();
    // Points later lookups at another interpreter the user picked.
    void setResolution(RuntimeResolution resolution) { m_resolution = std::move(resolution); }

    // A probe of each language, blocking; run off the main thread. The second
    // value is what the compatibility cache records: a Python that works
    // without uv still runs code, on its own packages. Each program run may
    // take `timeout`; one that overruns fails its probe.
    static std::pair<RuntimeConnectionStatus, RuntimeConnectionStatus> probePython(
        const RuntimeResolution& resolution, std::chrono::milliseconds timeout = std::chrono::seconds(30));
    static RuntimeConnectionStatus probeR(
        const RuntimeResolution& resolution, std::chrono::milliseconds timeout = std::chrono::seconds(30));

Q_SIGNALS:
    void phaseChanged();
    void connectionsChanged();
    // The managed runtime changed, or a language's availability flipped:
    // open papers drop that language's worker. `language` is "python" or "r".
    void runtimeConfigurationChanged(const QString& language);

private:
    void setPhase(ManagedRuntimePhase phase);
    // Runs the whole install, or only uv's, off the UI thread, reporting
    // progress into the phase.
    void startInstall(double firstFraction, const QString& firstLabel, bool uvOnly);
    void finishInstall(const std::expected<ManagedRuntimePhase::Installed, QString>& outcome, bool uvOnly);

    RuntimeResolution m_resolution;
    ManagedRuntimeEndpoints m_endpoints;
    ManagedRuntimePhase m_phase;
    RuntimeConnectionStatus m_pythonConnection;
    RuntimeConnectionStatus m_rConnection;
    // Only the newest probe publishes.
    quint64 m_probeGeneration = 0;
};

} // namespace lumivarka
