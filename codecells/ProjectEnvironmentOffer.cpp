/*
 * Decides what a linked Python project can offer a paper, asks the user, and carries out the
 * answer. offer() filters out papers already settled and finds the paper's Python version,
 * evaluate() picks the kind of offer, and ask() shows it. Accepting leads to adopt() or to an
 * install request to the editor; refusing is stored by decline(), which offer() reads the next
 * time. The version, trust and probe answers may come later, so the steps after them work on
 * copies of the project's data.
 */
#include "codecells/ProjectEnvironmentOffer.h"

#include "codecells/PackageManagerMessages.h"
#include "codecells/ProjectEnvironmentOfferHost.h"
#include "model/PaperNotifications.h"
#include "platform/Json.h"
#include "platform/RawEnum.h"
#include "runtime/PaperRuntimeChoices.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

namespace lumivarka {

using namespace Qt::StringLiterals;

ProjectEnvironmentOffer::ProjectEnvironmentOffer(QUuid paperID, ProjectEnvironmentOfferHost& host,
    PackageRequests& editor, PreferencesStore& preferences, QObject* parent)
    : QObject(parent)
    , m_paperID(paperID)
    , m_host(host)
    , m_editor(editor)
    , m_preferences(preferences)
{
}

ProjectEnvironmentOffer::Kind ProjectEnvironmentOffer::evaluate(
    const std::optional<PythonProject>& project, const std::optional<QString>& documentVersion)
{
    // The order matters: a project with its own interpreter is adopted whatever its manifest says,
    // since the paper's Python version plays no part then. An unknown paper version blocks
    // nothing. With a requirement of ">=3.12", a paper on 3.11.9 is versionBlocked, while one
    // whose version is unknown gets importRequirements.
    if (!project.has_value())
        return Kind::none;
    if (project->hasOwnInterpreter())
        return Kind::adopt;
    if (!project->manifest.has_value() || project->manifest->dependencyCount < 1)
        return Kind::none;
    const std::optional<QString>& required = project->manifest->requiresPython;
    if (required.has_value() && documentVersion.has_value()
        && !PythonProjectManifest::allowsPython(*documentVersion, *required))
        return Kind::versionBlocked;
    return Kind::importRequirements;
}

void ProjectEnvironmentOffer::offer(const std::optional<PythonProject>& project, ComputeLanguage language)
{
    if (language != ComputeLanguage::python || !project.has_value() || !m_host.runsPythonNatively())
        return;
    const PaperRuntimeChoices choices(m_preferences);
    // The root is cleaned in the same way as in decline(), so "/work/app/" and "/work/app" count
    // as one project.
    if (choices.externalEnvironmentPath(ComputeLanguage::python, paperKey()).has_value()
        || choices.isProjectOfferDeclined(QDir::cleanPath(project->root), paperKey()))
        return;
    if (const std::optional<QString> pinned = m_host.pinnedPythonVersion()) {
        ask(*project, pinned);
        return;
    }
    // The project is captured by value, because the caller's reference may be gone when the
    // version arrives.
    m_host.defaultPythonVersion(
        this, [this, project = *project](std::optional<QString> version) { ask(project, version); });
}

void ProjectEnvironmentOffer::ask(const PythonProject& project, const std::optional<QString>& documentVersion)
{
    const QString folderName = QFileInfo(project.root).fileName();
    switch (evaluate(project, documentVersion)) {
    case Kind::adopt:
        if (m_host.confirm(folderName + u" is a project with its own environment"_s,
                u"Run this document on "_s + project.name + u"’s environment ("_s
                    + environmentDisplayPath(*project.interpreter, project.root)
                    + u")?\n\nPackages you install from cells or the package drawer will go into that environment. "
                      "This applies on this computer only — collaborators keep the document’s managed environment."_s,
                u"Use Environment"_s, u"Keep Document Environment"_s))
            adopt(project);
        else
            decline(project);
        return;
    case Kind::importRequirements: {
        // At least 1, since evaluate() returns this kind only for a manifest with dependencies.
        const int count = project.manifest->dependencyCount;
        if (m_host.confirm(project.name + u" has no environment yet"_s,
                u"Install its "_s + QString::number(count) + u" declared "_s
                    + (count == 1 ? u"dependency"_s : u"dependencies"_s)
                    + u" into this document’s environment? The project itself isn’t modified."_s,
                u"Install"_s, u"Not Now"_s)) {
            // The editor asks for the paper's code trust before it installs.
            m_editor.declaredRequirementsRequested(project);
        } else {
            decline(project);
        }
        return;
    }
    // Both optionals read below are set, because evaluate() blocks only when it could compare the
    // two. Declining afterwards keeps the same message from coming back at each link.
    case Kind::versionBlocked:
        m_host.inform(project.name + u" needs a different Python"_s,
            u"It requires Python "_s + *project.manifest->requiresPython + u"; this document runs "_s + *documentVersion
                + u". Pin the document’s Python in the package drawer first, then install "_s + project.name
                + u"’s dependencies from there."_s);
        decline(project);
        return;
    case Kind::none:
        return;
    }
}

// Works in a fixed order: trust, probe, then the changes. A refused trust or a failed probe
// returns before anything is stored, so the paper keeps its runtime and the offer isn't recorded
// as declined.
void ProjectEnvironmentOffer::adopt(const PythonProject& project)
{
    const QString interpreter = *project.interpreter;
    QPointer<ProjectEnvironmentOffer> self(this);
    m_host.requestCodeTrust(this, [self, interpreter](bool trusted) {
        if (self == nullptr || !trusted)
            return;
        self->m_host.probePython(interpreter, self, [self, interpreter](std::optional<QString> version) {
            if (self == nullptr || !version.has_value())
                return;
            // Stored before the editor is told, so that the restarted language can already find
            // the new environment.
            PaperRuntimeChoices(self->m_preferences)
                .setExternalEnvironmentPath(interpreter, ComputeLanguage::python, self->paperKey());
            // An existing pin stays as it is. Otherwise the probed version is pinned without its
            // patch number, so "3.12.8" becomes "3.12".
            if (!self->m_host.pinnedPythonVersion().has_value())
                self->m_host.pinPythonVersion(majorMinor(*version));
            self->m_editor.runtimeConfigurationChanged(ComputeLanguage::python);
            // `force` is set, because a list kept from the former environment would be wrong now.
            self->m_editor.statusRequested(PackageStatusRequest{u"python"_s, true});
        });
    });
}

void ProjectEnvironmentOffer::decline(const PythonProject& project)
{
    PaperRuntimeChoices(m_preferences).recordDeclinedProjectOffer(QDir::cleanPath(project.root), paperKey());
}

QString ProjectEnvironmentOffer::environmentDisplayPath(const QString& interpreter, const QString& root)
{
    // The interpreter lies in the environment's bin folder, so the environment is one level up.
    // For /work/app/.venv/bin/python3 and root /work/app this gives /work/app/.venv, shown as
    // ".venv". Links aren't resolved, since a virtual environment's python is often a link to an
    // interpreter elsewhere.
    const QString environment = QDir::cleanPath(QFileInfo(interpreter).absolutePath() + u"/.."_s);
    // The closing slash keeps /work/app2/.venv from passing as a folder inside /work/app.
    const QString prefix = QDir::cleanPath(root) + u'/';
    if (environment.startsWith(prefix))
        return environment.mid(prefix.size());
    return environment;
}

QString ProjectEnvironmentOffer::paperKey() const
{
    return json::uuidString(m_paperID);
}

} // namespace lumivarka
