/*
 * Holds the state behind the package drawer for one paper: the settings being edited, what is
 * installed per language, the phase of each install, the chosen environments and the Python
 * projects found. User actions either change a copy of the settings, which editSettings() stores
 * and announces, or go as requests to the editor, whose answers return through receiveStatus().
 * Questions about this computer go to the machine object, partly answered by callbacks. Listeners
 * re-read the state on changed(). External environments are kept in the preferences under the
 * paper's id, not in its settings.
 */
#include "codecells/PackageManagerContent.h"

#include "model/PaperNotifications.h"
#include "platform/Json.h"
#include "platform/RawEnum.h"
#include "review/ReviewLabels.h"
#include "runtime/PaperRuntimeChoices.h"
#include "runtime/PythonProjectManifest.h"

#include <QPointer>

namespace lumivarka {

using namespace Qt::StringLiterals;

namespace {

// The pointer leads into the manifest passed in and is good only while that lives. Null means that
// the language has no saved list.
QStringList* savedList(PackageManifest& manifest, ComputeLanguage language)
{
    switch (language) {
    case ComputeLanguage::python:
        return &manifest.python;
    case ComputeLanguage::r:
        return &manifest.r;
    case ComputeLanguage::latex:
        break;
    }
    return nullptr;
}

// Takes off spaces and tabs only; line breaks at the ends stay. Text made of blanks alone gives an
// empty string, as both indexes meet.
QString trimmedBlanks(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (start < end && blank(text[start]))
        ++start;
    while (end > start && blank(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

} // namespace

// Newest first; offeredPythonVersions() keeps this order.
const QStringList PackageManagerContent::offeredPythonTable{u"3.13"_s, u"3.12"_s, u"3.11"_s, u"3.10"_s};

PackageManagerContent::PackageManagerContent(PaperSettings settings, std::optional<ComputeLanguage> focusLanguage,
    QSet<ComputeLanguage> usedLanguages, PackageRequests* editor, PreferencesStore& preferences,
    PackageManagerMachine& machine, QObject* parent)
    : QObject(parent)
    , m_settings(std::move(settings))
    , m_focusLanguage(focusLanguage)
    , m_usedLanguages(std::move(usedLanguages))
    , m_editor(editor)
    , m_preferences(preferences)
    , m_machine(machine)
{
}

PackageManagerContent::~PackageManagerContent() = default;

// Takes in settings that come from outside, so it sends changed() but not settingsEdited(), which
// would hand the same settings back as if the user had edited them.
void PackageManagerContent::setSettings(const PaperSettings& settings)
{
    if (settings == m_settings)
        return;
    m_settings = settings;
    Q_EMIT changed();
}

QList<ComputeLanguage> PackageManagerContent::visibleLanguages() const
{
    QList<ComputeLanguage> shown;
    for (ComputeLanguage language : {ComputeLanguage::python, ComputeLanguage::r}) {
        // A focus language decides alone, even if the paper does not use it. With LaTeX in focus
        // neither language matches and the list is empty.
        if (m_focusLanguage.has_value() ? *m_focusLanguage == language : m_usedLanguages.contains(language))
            shown.append(language);
    }
    return shown;
}

QString PackageManagerContent::drawerTitle() const
{
    const QList<ComputeLanguage> shown = visibleLanguages();
    // With no language or both shown the title names none.
    if (shown.size() == 1)
        return languageDisplayName(shown.first()) + u" packages"_s;
    return u"Packages"_s;
}

void PackageManagerContent::requestStatus(bool force)
{
    for (ComputeLanguage language : visibleLanguages())
        requestStatus(language, force);
}

void PackageManagerContent::requestStatus(ComputeLanguage language, bool force, bool lock)
{
    if (m_editor != nullptr)
        m_editor->statusRequested(PackageStatusRequest{rawValue(language), force, lock});
}

// Takes in both kinds of answer, listings of an environment and results of installs, and updates
// the phase, then the packages, then any waiting install. The phase known before this status is
// read first, because both the filter and the queue depend on it.
void PackageManagerContent::receiveStatus(const PackageStatusPayload& status)
{
    const QString& key = status.languageRaw;
    // A listing that crosses a running install says nothing about how the
    // install ends: only the install's own result leaves "installing".
    const bool installing = m_phases.contains(key) && m_phases.value(key).isInstalling();
    // While an install runs, an ordinary listing cannot change the phase, though the packages it
    // carries are still taken below.
    if (!installing || status.isInstallResult() || status.phase.isInstalling())
        m_phases.insert(key, status.phase);
    // A full listing replaces what was known. A finished install that brings names only is merged
    // in: with numpy known and numpy and pandas reported, pandas alone is added, without a version
    // until a listing supplies it.
    if (status.packages.has_value()) {
        m_env.insert(key, *status.packages);
    } else if (status.phase.kind == PackageInstallPhase::Kind::done && !status.installed.isEmpty()) {
        QList<InstalledPackage> list = m_env.value(key);
        QSet<QString> listed;
        for (const InstalledPackage& package : list)
            listed.insert(package.name);
        for (const QString& name : status.installed) {
            if (listed.contains(name))
                continue;
            // Marked at once, so a name reported twice is added once.
            listed.insert(name);
            list.append(InstalledPackage{name, {}, true, std::nullopt});
        }
        m_env.insert(key, list);
    }
    Q_EMIT changed();
    // remove() both tests and clears the mark, so a queued request is sent once. It waits for the
    // running install's own result, failed or not, and goes out after changed(), so listeners see
    // that result before the phase returns to installing.
    if (installing && status.isInstallResult() && m_queuedInstalls.remove(key)) {
        if (const auto language = enumFromRawValue<ComputeLanguage>(key))
            postInstall(*language);
    }
}

std::optional<PackageInstallPhase> PackageManagerContent::phase(ComputeLanguage language) const
{
    const auto found = m_phases.constFind(rawValue(language));
    if (found == m_phases.cend())
        return std::nullopt;
    return *found;
}

QList<InstalledPackage> PackageManagerContent::installed(ComputeLanguage language) const
{
    return m_env.value(rawValue(language));
}

// Gives the bare names from the saved requirement lines; a line that cannot be read as a
// requirement is left out. The manifest is copied because savedList() needs one it could change.
QList<QString> PackageManagerContent::savedNames(ComputeLanguage language) const
{
    QList<QString> names;
    PackageManifest manifest = m_settings.packages;
    if (const QStringList* list = savedList(manifest, language)) {
        for (const QString& entry : *list) {
            if (const auto spec = packageSpecFromRequirement(entry))
                names.append(spec->name);
        }
    }
    return names;
}

// Joins what is installed with what the paper saves. Installed packages come first in listing
// order, then saved ones that are not installed. With numpy and its helper six installed, and
// numpy and pandas saved, the rows are numpy, six, pandas; pandas is marked as not installed.
QList<PackageRow> PackageManagerContent::rows(ComputeLanguage language) const
{
    const QList<InstalledPackage> list = installed(language);
    const QList<QString> saved = savedNames(language);
    const QSet<QString> savedSet(saved.cbegin(), saved.cend());
    QSet<QString> installedNames;
    QList<PackageRow> rows;
    for (const InstalledPackage& package : list) {
        installedNames.insert(package.name);
        rows.append(PackageRow{package.name, package.version, package.isTopLevel, true, savedSet.contains(package.name),
            package.editableLocation.has_value()});
    }
    for (const QString& name : saved) {
        if (!installedNames.contains(name))
            rows.append(PackageRow{name, {}, true, false, true, false});
    }
    // Saved rows without an install count as top level above, so this filter hides installed
    // dependencies but no missing package.
    if (m_topLevelOnly)
        rows.removeIf([](const PackageRow& row) { return !row.isTopLevel; });
    return rows;
}

// Counts the whole listing, whatever the top-level filter hides from rows().
int PackageManagerContent::installedCount(ComputeLanguage language) const
{
    return int(installed(language).size());
}

int PackageManagerContent::missingCount(ComputeLanguage language) const
{
    QSet<QString> installedNames;
    for (const InstalledPackage& package : installed(language))
        installedNames.insert(package.name);
    int missing = 0;
    // With numpy and pandas saved and numpy alone installed the answer is 1. Before a first
    // listing arrives, all saved names count as missing.
    for (const QString& name : savedNames(language))
        missing += installedNames.contains(name) ? 0 : 1;
    return missing;
}

void PackageManagerContent::setInstallsAvailable(bool available)
{
    if (available == m_installsAvailable)
        return;
    m_installsAvailable = available;
    Q_EMIT changed();
}

void PackageManagerContent::requestInstall(ComputeLanguage language)
{
    if (!m_installsAvailable)
        return;
    const QString key = rawValue(language);
    // Requests made during an install collapse into one mark per language, so three clicks lead to
    // one further install, which receiveStatus() starts.
    if (m_phases.contains(key) && m_phases.value(key).isInstalling()) {
        m_queuedInstalls.insert(key);
        return;
    }
    postInstall(language);
}

void PackageManagerContent::postInstall(ComputeLanguage language)
{
    // The phase is set before the editor is asked, so that an answer or a second request arriving
    // during that call already finds the install running.
    m_phases.insert(rawValue(language), PackageInstallPhase::installing());
    Q_EMIT changed();
    if (m_editor != nullptr)
        m_editor->installRequested(rawValue(language));
}

void PackageManagerContent::setTopLevelOnly(bool on)
{
    if (on == m_topLevelOnly)
        return;
    m_topLevelOnly = on;
    Q_EMIT changed();
}

QString PackageManagerContent::draftText(ComputeLanguage language) const
{
    return m_draft.value(rawValue(language));
}

// Sends no changed(), unlike the other setters; the draft is read again when something else causes
// a refresh.
void PackageManagerContent::setDraftText(ComputeLanguage language, const QString& text)
{
    m_draft.insert(rawValue(language), text);
}

void PackageManagerContent::commitDraft(ComputeLanguage language)
{
    // Only the check and the added text are trimmed; a draft of blanks stays as typed.
    const QString text = trimmedBlanks(draftText(language));
    if (text.isEmpty())
        return;
    PaperSettings edited = m_settings;
    edited.packages.addPackage(text, language, Date::now());
    // Cleared before editSettings() sends its signals, so a listener that re-reads the draft finds
    // it empty. This holds even if the settings come out equal, since changed() is sent in that
    // case too.
    m_draft.insert(rawValue(language), QString());
    editSettings(edited);
}

void PackageManagerContent::toggleSaved(const QString& name, ComputeLanguage language)
{
    PaperSettings edited = m_settings;
    // Whether to add or remove is decided by the bare name, so a saved line that also carries a
    // version still counts as saved.
    if (savedNames(language).contains(name))
        edited.packages.removePackage(name, language, Date::now());
    else
        edited.packages.addPackage(name, language, Date::now());
    editSettings(edited);
}

// The common way out for edits made here. Callers change a copy and pass it in; changing
// m_settings directly would make the comparison find no difference, and settingsEdited() would not
// be sent.
void PackageManagerContent::editSettings(const PaperSettings& settings)
{
    if (settings == m_settings) {
        Q_EMIT changed();
        return;
    }
    // Stored before the signal, so a listener that hands the same settings back through
    // setSettings() meets its equality check and the exchange ends there.
    m_settings = settings;
    Q_EMIT settingsEdited(m_settings);
    Q_EMIT changed();
}

std::optional<QString> PackageManagerContent::pin(ComputeLanguage language) const
{
    switch (language) {
    case ComputeLanguage::python:
        return m_settings.environment.pythonVersion;
    case ComputeLanguage::r:
        return m_settings.environment.rVersion;
    case ComputeLanguage::latex:
        break;
    }
    return std::nullopt;
}

void PackageManagerContent::setPin(const std::optional<QString>& version, ComputeLanguage language)
{
    // Choosing the version already pinned changes nothing, so its time stamp stays as it was and
    // the runtime is not disturbed.
    if (language == ComputeLanguage::latex || pin(language) == version)
        return;
    PaperSettings edited = m_settings;
    if (language == ComputeLanguage::python) {
        edited.environment.pythonVersion = version;
        edited.environment.pythonVersionAt = Date::now();
    } else {
        edited.environment.rVersion = version;
        edited.environment.rVersionAt = Date::now();
    }
    // The edited settings go out before the runtime change is told, so whoever reacts to the
    // second can already have the new pin.
    editSettings(edited);
    tellRuntimeChanged(language);
}

QStringList PackageManagerContent::offeredPythonVersions() const
{
    QSet<QString> managed;
    // Managed versions are reduced to the table's form, so a managed 3.12.4 takes "3.12" off the
    // offer.
    for (const PythonVersionChoice& choice : m_managedPythonVersions)
        managed.insert(majorMinor(choice.version));
    QStringList offered;
    for (const QString& version : offeredPythonTable) {
        if (!managed.contains(version))
            offered.append(version);
    }
    return offered;
}

// Gathers what the drawer needs to know about this computer. The two version questions answer
// through callbacks, each with its own changed(), so the first display may lack them; the rest is
// filled in directly and announced once at the end.
void PackageManagerContent::loadEnvironmentFacts()
{
    m_machine.managedPythonVersions(this, [this](QList<PythonVersionChoice> versions) {
        m_managedPythonVersions = std::move(versions);
        Q_EMIT changed();
    });
    m_machine.defaultPythonVersion(this, [this](std::optional<QString> version) {
        m_defaultPythonVersion = std::move(version);
        Q_EMIT changed();
    });
    m_installedRVersions = m_machine.installedRVersions();
    const PaperRuntimeChoices choices(m_preferences);
    for (ComputeLanguage language : {ComputeLanguage::python, ComputeLanguage::r}) {
        // The else branch matters on a second call: a path no longer in the preferences must leave
        // the map as well.
        if (const auto path = choices.externalEnvironmentPath(language, paperKey()))
            m_externalPaths.insert(rawValue(language), *path);
        else
            m_externalPaths.remove(rawValue(language));
    }
    m_discoveredProjects = m_machine.discoverProjects(m_settings.scriptSources);
    Q_EMIT changed();
}

std::optional<QString> PackageManagerContent::externalPath(ComputeLanguage language) const
{
    const auto found = m_externalPaths.constFind(rawValue(language));
    if (found == m_externalPaths.cend())
        return std::nullopt;
    return *found;
}

std::optional<QString> PackageManagerContent::externalPickError(ComputeLanguage language) const
{
    const auto found = m_externalPickError.constFind(rawValue(language));
    if (found == m_externalPickError.cend())
        return std::nullopt;
    return *found;
}

QString PackageManagerContent::environmentLabel(const std::optional<QString>& path) const
{
    if (!path.has_value())
        return u"Managed"_s;
    for (const PythonProject& project : m_discoveredProjects) {
        // The path has a value by this point, so a project without an interpreter cannot match.
        if (project.interpreter == path)
            return project.name;
    }
    return u"External"_s;
}

void PackageManagerContent::useManagedEnvironment(ComputeLanguage language)
{
    const QString key = rawValue(language);
    if (!m_externalPaths.contains(key))
        return;
    // A probe still out for an earlier pick must not bring it back.
    if (language == ComputeLanguage::python)
        ++m_interpreterGeneration;
    // The stored choice is cleared first, then the map, and only then are others told. The status
    // request comes last and is forced, so that it asks about the environment now in use rather
    // than the one just left.
    PaperRuntimeChoices(m_preferences).setExternalEnvironmentPath(std::nullopt, language, paperKey());
    m_externalPaths.remove(key);
    m_externalPickError.remove(key);
    Q_EMIT changed();
    tellRuntimeChanged(language);
    requestStatus(language, true);
}

// An R environment is taken as picked, while Python goes through two checks: an interpreter must
// be found at the place, and it must then answer a probe. Until the probe succeeds nothing is
// stored, so the earlier environment stays in force and a failed pick leaves only its error text.
void PackageManagerContent::chooseExternalEnvironment(ComputeLanguage language, const QString& picked)
{
    const QString key = rawValue(language);
    m_externalPickError.remove(key);
    if (language == ComputeLanguage::r) {
        PaperRuntimeChoices(m_preferences).setExternalEnvironmentPath(picked, language, paperKey());
        m_externalPaths.insert(key, picked);
        Q_EMIT changed();
        tellRuntimeChanged(language);
        requestStatus(language, true);
        return;
    }
    if (language != ComputeLanguage::python)
        return;
    const std::optional<QString> interpreter = m_machine.interpreterIn(picked);
    if (!interpreter.has_value()) {
        // A failed pick also outdates a probe still running for an earlier one, which would
        // otherwise switch the interpreter after this error is shown.
        ++m_interpreterGeneration;
        m_externalPickError.insert(key, u"No runnable python3 there — pick a venv folder or the interpreter itself."_s);
        Q_EMIT changed();
        return;
    }
    Q_EMIT changed();
    // Each pick takes a new number and its probe carries it along. If pick 4 is still being probed
    // when pick 5 is made, the answer to 4 no longer matches and is dropped, in whatever order the
    // two arrive.
    const quint64 generation = ++m_interpreterGeneration;
    m_machine.probePython(*interpreter, this, [this, generation, path = *interpreter](std::optional<QString> version) {
        if (generation != m_interpreterGeneration)
            return;
        if (!version.has_value()) {
            m_externalPickError.insert(u"python"_s, path + u" isn't a runnable Python 3.9 or newer."_s);
            Q_EMIT changed();
            return;
        }
        adoptInterpreter(path);
    });
}

// Like a Python pick, but the interpreter is already known from the project, and a paper without a
// Python pin also takes on that interpreter's version. It shares the generation counter with
// chooseExternalEnvironment(), so the later of the two actions wins.
void PackageManagerContent::useProjectInterpreter(const PythonProject& project)
{
    if (!project.interpreter.has_value())
        return;
    const quint64 generation = ++m_interpreterGeneration;
    m_machine.probePython(
        *project.interpreter, this, [this, generation, path = *project.interpreter](std::optional<QString> version) {
            if (generation != m_interpreterGeneration)
                return;
            if (!version.has_value()) {
                m_externalPickError.insert(u"python"_s, path + u" isn't a runnable Python 3.9 or newer."_s);
                Q_EMIT changed();
                return;
            }
            // Looked up when the probe answers, not when it starts, so a pin set in the meantime
            // is kept. editSettings() is used rather than setPin(), because adoptInterpreter()
            // tells of the runtime change and it would otherwise be told twice.
            if (!m_settings.environment.pythonVersion.has_value()) {
                PaperSettings edited = m_settings;
                edited.environment.pythonVersion = majorMinor(*version);
                edited.environment.pythonVersionAt = Date::now();
                editSettings(edited);
            }
            adoptInterpreter(path);
        });
}

// The last step of both ways to a Python interpreter, to be called only after a probe has
// succeeded, as it checks nothing itself. Preferences and map are written before anyone is told.
void PackageManagerContent::adoptInterpreter(const QString& interpreter)
{
    PaperRuntimeChoices(m_preferences).setExternalEnvironmentPath(interpreter, ComputeLanguage::python, paperKey());
    m_externalPaths.insert(u"python"_s, interpreter);
    Q_EMIT changed();
    tellRuntimeChanged(ComputeLanguage::python);
    requestStatus(ComputeLanguage::python, true);
}

void PackageManagerContent::installDeclaredDependencies(const PythonProject& project)
{
    // Marking the phase here gives this install the same protection as an ordinary one: listings
    // do not end it, and an install requested meanwhile is queued.
    m_phases.insert(u"python"_s, PackageInstallPhase::installing());
    Q_EMIT changed();
    if (m_editor != nullptr)
        m_editor->declaredRequirementsRequested(project);
}

void PackageManagerContent::syncProject(const PythonProject& project)
{
    const std::optional<QString> uv = m_machine.uv();
    if (!uv.has_value())
        return;
    // Names this sync as the latest. A sync started later replaces the token, and the earlier one
    // may then no longer write the status line.
    const QUuid token = QUuid::createUuid();
    m_projectActionToken = token;
    m_projectActionStatus = u"Syncing "_s + project.name + u"…"_s;
    Q_EMIT changed();
    QStringList arguments{u"sync"_s, u"--project"_s, project.root};
    // With --frozen uv installs from the lock file as it stands and does not update it; without a
    // lock file the option would have nothing to work from.
    if (project.hasLockFile)
        arguments.append(u"--frozen"_s);
    m_machine.runUv(*uv, arguments, projectSyncTimeout, this, [this, token](RuntimeToolOutput output) {
        if (output.timedOut || output.status != 0) {
            if (token == m_projectActionToken) {
                // Output that uv gave before the time ran out is shown in place of the general
                // message, as it may tell what it was waiting for.
                const QString text = output.timedOut && output.text.trimmed().isEmpty()
                    ? u"uv did not respond within "_s + QString::number(projectSyncTimeout.count()) + u" seconds."_s
                    : output.text.trimmed();
                m_projectActionStatus = u"Sync failed: "_s + text;
                Q_EMIT changed();
            }
            return;
        }
        // An overtaken sync that succeeded leaves the newer one's status alone but still renews
        // the project list, since its environment may have changed on disk.
        if (token == m_projectActionToken)
            m_projectActionStatus.reset();
        m_discoveredProjects = m_machine.discoverProjects(m_settings.scriptSources);
        Q_EMIT changed();
    });
}

std::optional<QString> PackageManagerContent::lock(ComputeLanguage language) const
{
    switch (language) {
    case ComputeLanguage::python:
        return m_settings.environment.pythonLock;
    case ComputeLanguage::r:
        return m_settings.environment.rLock;
    case ComputeLanguage::latex:
        break;
    }
    return std::nullopt;
}

QString PackageManagerContent::lockSummary(ComputeLanguage language, int count, Date now) const
{
    QString summary = count == 1 ? u"1 package"_s : QString::number(count) + u" packages"_s;
    // The mixed branches make this expression a temporary copy, which the const reference keeps
    // alive to the end of the function. LaTeX gets an empty time, and so the count alone.
    const std::optional<Date>& at = language == ComputeLanguage::python ? m_settings.environment.pythonLockAt
        : language == ComputeLanguage::r                                ? m_settings.environment.rLockAt
                                                                        : std::optional<Date>();
    if (at.has_value())
        summary += u" · "_s + reviewLabels::relativeTimeLabel(*at, now);
    return summary;
}

void PackageManagerContent::tellRuntimeChanged(ComputeLanguage language)
{
    if (m_editor != nullptr)
        m_editor->runtimeConfigurationChanged(language);
}

// The key under which the preferences keep this paper's environments; reading and writing must
// both use it, or a stored choice would not be found again.
QString PackageManagerContent::paperKey() const
{
    return json::uuidString(m_settings.id);
}

} // namespace lumivarka
