#pragma once

// ComputeSettingsView — the Settings window's Compute pane: where code cells
// run (native, web or off), the Python and R status rows with the repair
// each state offers and the interpreter each comes from, and, while code
// runs natively, the disk the per-paper environments and downloaded
// interpreters take, with their deletion. It keeps no data but three
// preferences; what it shows of the runtimes is the installer's. Main thread.

#include "runtime/ManagedRuntimeInstaller.h"
#include "runtime/RuntimeStatus.h"
#include "runtime/StoredEnvironment.h"

#include <QWidget>

#include <optional>

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace lumivarka {

class CapsuleSegmentedControl;
class InsetGroup;
class NotificationCenter;
class PreferencesStore;
class SettingsPane;
class StatusRow;

// Posts the installer's runtime changes to the open papers, once per installer.
void announceRuntimeChanges(ManagedRuntimeInstaller& installer, NotificationCenter& center);

class ComputeSettingsView : public QWidget {
    Q_OBJECT
public:
    ComputeSettingsView(ManagedRuntimeInstaller& installer, PreferencesStore& preferences, NotificationCenter& center,
        QWidget* parent = nullptr);
    ~ComputeSettingsView() override;

    CapsuleSegmentedControl* engineControl() const { return m_engine; }
    StatusRow* pythonRow() const { return m_pythonRow; }
    StatusRow* rRow() const { return m_rRow; }
    QToolButton* pythonMenuButton() const { return m_pythonMenu; }
    QToolButton* rMenuButton() const { return m_rMenu; }
    QWidget* storageSection() const { return m_storage; }
    // Nothing until the first listing came in.
    const std::optional<QList<StoredEnvironment>>& storedEnvironments() const { return m_stored; }
    std::optional<QString> reclaimError() const { return m_reclaimError; }

    // Lists the stored environments off the main thread; the newest listing wins.
    void reloadStorage();
    // Shuts every paper's engines down first, so no worker holds a folder
    // while it goes; then deletes in order and stops at the first failure.
    void deleteEnvironments(const QList<StoredEnvironment>& environments);
    void setStorageExpanded(bool expanded);
    // The user chose an interpreter: empty means the managed Python (or the
    // R the app finds).
    void setCustomPython(const QString& path);
    void setCustomRscript(const QString& path);

Q_SIGNALS:
    void storageChanged();

protected:
    void showEvent(QShowEvent* event) override;
    // The file the user picked; nothing when cancelled or not executable.
    virtual std::optional<QString> chooseExecutable(const QString& message);

private:
    void setEngine(int index);
    void refreshRows();
    void rebuildPythonMenu();
    void rebuildRMenu();
    void rebuildStorage();
    void perform(RuntimeAction action);
    QString preference(const QString& key) const;

    ManagedRuntimeInstaller& m_installer;
    PreferencesStore& m_preferences;
    NotificationCenter& m_center;
    SettingsPane* m_pane = nullptr;
    CapsuleSegmentedControl* m_engine = nullptr;
    InsetGroup* m_runGroup = nullptr;
    QWidget* m_pythonLine = nullptr;
    QWidget* m_rLine = nullptr;
    StatusRow* m_pythonRow = nullptr;
    StatusRow* m_rRow = nullptr;
    QToolButton* m_pythonMenu = nullptr;
    QToolButton* m_rMenu = nullptr;
    QWidget* m_storage = nullptr;
    QVBoxLayout* m_storageLayout = nullptr;
    std::optional<QList<StoredEnvironment>> m_stored;
    std::optional<QString> m_reclaimError;
    bool m_storageExpanded = false;
    quint64 m_listingGeneration = 0;
};

} // namespace lumivarka
