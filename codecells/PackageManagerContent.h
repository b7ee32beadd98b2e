#pragma once

// PackageManagerContent — the state of one open package drawer and every
// operation its controls call: which languages it shows, what the paper's
// editor last said is installed and how its installs stand, the rows built
// from that and the paper's saved packages, the add field, the version pins,
// the environment this computer runs the paper in, and the lock. The drawer
// only asks and keeps answers: installs and listings go to the paper's
// editor (its PackageRequests), and the window hands the editor's answers to
// receiveStatus().
//
// The paper's settings are held as a copy: every change is handed out with
// settingsEdited() for the window to write into the paper, and the window
// hands later changes of the paper back with setSettings().
//
// Main thread.

#include "codecells/PackageManagerMachine.h"
#include "codecells/PackageManagerMessages.h"
#include "codecells/PackageRow.h"
#include "model/PaperSettings.h"
#include "platform/Date.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <chrono>
#include <optional>

namespace lumivarka {

class PreferencesStore;

class PackageManagerContent final : public QObject {
    Q_OBJECT
public:
    // The Python versions offered for download, newest first.
    static const QStringList offeredPythonTable;
    static constexpr std::chrono::seconds projectSyncTimeout{600};

    // `editor`: the paper's editor, which outlives this object and hears of
    // every change of the paper's runtime; none when the window has none,
    // and then nothing is asked or told.
    PackageManagerContent(PaperSettings settings, std::optional<ComputeLanguage> focusLanguage,
        QSet<ComputeLanguage> usedLanguages, PackageRequests* editor, PreferencesStore& preferences,
        PackageManagerMachine& machine, QObject* parent = nullptr);
    ~PackageManagerContent() override;

    const PaperSettings& settings() const { return m_settings; }
    // The paper changed elsewhere (an editor wrote a lock, an undo).
    void setSettings(const PaperSettings& settings);

    // Python before R; LaTeX never has a section.
    QList<ComputeLanguage> visibleLanguages() const;
    QString drawerTitle() const;

    // Asks the paper's editor for each shown language's packages.
    void requestStatus(bool force);
    // `lock`: the writer asked to record what is installed as the lock.
    void requestStatus(ComputeLanguage language, bool force, bool lock = false);

    // --- Installed packages and installs
    // The editor's answer to a request of this drawer (or an install before
    // a run).
    void receiveStatus(const PackageStatusPayload& status);
    std::optional<PackageInstallPhase> phase(ComputeLanguage language) const;
    QList<InstalledPackage> installed(ComputeLanguage language) const;
    QList<PackageRow> rows(ComputeLanguage language) const;
    int installedCount(ComputeLanguage language) const;
    // Saved names that are not installed, duplicates counted.
    int missingCount(ComputeLanguage language) const;
    // Whether the paper's editor takes install requests; without it the
    // install buttons are disabled.
    bool installsAvailable() const { return m_installsAvailable; }
    void setInstallsAvailable(bool available);
    // Asks the editor to install the language's missing saved packages. While
    // an install runs, one more is queued and asked for when it ends, so a
    // paper's installs of one language never overlap.
    void requestInstall(ComputeLanguage language);

    bool topLevelOnly() const { return m_topLevelOnly; }
    void setTopLevelOnly(bool on);
    QString draftText(ComputeLanguage language) const;
    void setDraftText(ComputeLanguage language, const QString& text);
    // Saves the add field's text (trimmed of spaces and tabs) and empties it.
    void commitDraft(ComputeLanguage language);
    // Saves the bare name, or removes every saved entry with that name.
    void toggleSaved(const QString& name, ComputeLanguage language);

    // --- Version pins
    std::optional<QString> pin(ComputeLanguage language) const;
    // Writes nothing when the pin does not change.
    void setPin(const std::optional<QString>& version, ComputeLanguage language);
    QStringList offeredPythonVersions() const;
    const QList<PythonVersionChoice>& managedPythonVersions() const { return m_managedPythonVersions; }
    std::optional<QString> defaultPythonVersion() const { return m_defaultPythonVersion; }
    const QList<InstalledRVersion>& installedRVersions() const { return m_installedRVersions; }
    // Versions, the environment choices and the projects near the scripts.
    void loadEnvironmentFacts();

    // --- Environment and lock
    std::optional<QString> externalPath(ComputeLanguage language) const;
    std::optional<QString> externalPickError(ComputeLanguage language) const;
    const QList<PythonProject>& discoveredProjects() const { return m_discoveredProjects; }
    // "Managed", the name of the project whose interpreter the path is, or "External".
    QString environmentLabel(const std::optional<QString>& path) const;
    void useManagedEnvironment(ComputeLanguage language);
    // `picked`: the folder or file the user chose. A Python pick runs once
    // its interpreter answered the probe, and only if no later pick or
    // project choice came first.
    void chooseExternalEnvironment(ComputeLanguage language, const QString& picked);
    // Pins the interpreter's major.minor when the paper pins no Python.
    void useProjectInterpreter(const PythonProject& project);
    void installDeclaredDependencies(const PythonProject& project);
    // Has uv create or update the project's own environment (frozen to its
    // lock file when it has one); nothing without uv. Only the latest sync
    // reports in the status line; every successful one finds the projects
    // again, so a project whose environment was made offers its interpreter.
    void syncProject(const PythonProject& project);
    // "Syncing name…", or why the latest sync failed.
    std::optional<QString> projectActionStatus() const { return m_projectActionStatus; }
    std::optional<QString> lock(ComputeLanguage language) const;
    // "12 packages · 3 hr. ago"
    QString lockSummary(ComputeLanguage language, int count, Date now = Date::now()) const;

Q_SIGNALS:
    // Anything shown changed.
    void changed();
    void settingsEdited(const lumivarka::PaperSettings& settings);

private:
    void postInstall(ComputeLanguage language);
    void editSettings(const PaperSettings& settings);
    void tellRuntimeChanged(ComputeLanguage language);
    void adoptInterpreter(const QString& interpreter);
    QString paperKey() const;
    QList<QString> savedNames(ComputeLanguage language) const;

    PaperSettings m_settings;
    std::optional<ComputeLanguage> m_focusLanguage;
    QSet<ComputeLanguage> m_usedLanguages;
    PackageRequests* m_editor;
    PreferencesStore& m_preferences;
    PackageManagerMachine& m_machine;

    QHash<QString, PackageInstallPhase> m_phases;
    QHash<QString, QList<InstalledPackage>> m_env;
    QSet<QString> m_queuedInstalls;
    bool m_topLevelOnly = false;
    QHash<QString, QString> m_draft;
    QList<PythonVersionChoice> m_managedPythonVersions;
    std::optional<QString> m_defaultPythonVersion;
    QList<InstalledRVersion> m_installedRVersions;
    QHash<QString, QString> m_externalPaths;
    QHash<QString, QString> m_externalPickError;
    QList<PythonProject> m_discoveredProjects;
    // Each interpreter choice takes a new number; a probe that answers for
    // an older one is dropped, so the latest choice wins however slow.
    quint64 m_interpreterGeneration = 0;
    std::optional<QString> m_projectActionStatus;
    QUuid m_projectActionToken = QUuid::createUuid();
    bool m_installsAvailable = true;
};

} // namespace lumivarka
