#pragma once

// ProjectEnvironmentOffer — what a paper is offered when one of its Python
// cells is linked to a script inside a Python project: to run in the
// project's own environment on this computer, to install the project's
// declared dependencies into the paper's environment, or why neither fits.
// Offered once per project and paper: any answer but the offered action is
// remembered as declined.
//
// Nothing of the project runs before the user accepted and the paper's code
// is trusted: the project's interpreter is probed only then, and adopted
// only when it answers as a Python 3.9 or newer.
//
// Main thread.

#include "model/ComputeLanguage.h"
#include "runtime/PythonProject.h"

#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

namespace lumivarka {

class PackageRequests;
class PreferencesStore;
class ProjectEnvironmentOfferHost;

class ProjectEnvironmentOffer final : public QObject {
    Q_OBJECT
public:
    enum class Kind { adopt, importRequirements, versionBlocked, none };

    // `editor`: the paper's editor, which installs and lists and hears of
    // the paper's changed Python runtime; it outlives this object.
    ProjectEnvironmentOffer(QUuid paperID, ProjectEnvironmentOfferHost& host, PackageRequests& editor,
        PreferencesStore& preferences, QObject* parent = nullptr);

    // What is offered for a project (none when the script lies in none),
    // given the paper's Python version when known. Runs nothing.
    static Kind evaluate(const std::optional<PythonProject>& project, const std::optional<QString>& documentVersion);

    // The link was made: evaluates and, once the version is known, asks.
    void offer(const std::optional<PythonProject>& project, ComputeLanguage language);

    // The environment folder of the interpreter, relative to the project
    // when inside it.
    static QString environmentDisplayPath(const QString& interpreter, const QString& root);

private:
    void ask(const PythonProject& project, const std::optional<QString>& documentVersion);
    void adopt(const PythonProject& project);
    void decline(const PythonProject& project);
    QString paperKey() const;

    QUuid m_paperID;
    ProjectEnvironmentOfferHost& m_host;
    PackageRequests& m_editor;
    PreferencesStore& m_preferences;
};

} // namespace lumivarka
