/*
 * Connects one editor view's package answers to everything that can change them: the paper's
 * settings, cell runs, runtime changes, linked scripts and installs made before a run. The
 * constructor does nearly all the wiring, building the runtime first, then the answers on top of
 * it, then the project offer on top of both. Afterwards signals drive the work, either forgetting
 * a language's listing, reading it again or reporting which packages the paper uses. The remaining
 * methods serve questions about Python versions, code trust and confirmation. The object is a
 * child of the view, and requestCodeTrust relies on that.
 */
#include "app/window/WindowPackageStatus.h"

#include "app/DocumentWindow.h"
#include "app/EditorView.h"
#include "app/window/WindowCodeSupport.h"
#include "codecells/CellRunPreparation.h"
#include "codecells/CodeBlockHandlers.h"
#include "codecells/EditorComputeEngines.h"
#include "codecells/EditorComputeRuntime.h"
#include "codecells/EditorPackageStatus.h"
#include "codecells/EditorPackageStatusRuntime.h"
#include "codecells/InstallCommandDetection.h"
#include "codecells/PackageDetection.h"
#include "codecells/PackageInstall.h"
#include "codecells/ProjectEnvironmentOffer.h"
#include "codecells/RunQueue.h"
#include "document/PaperDocument.h"
#include "editor/EditorNotificationPayloads.h"
#include "editor/EditorNotifications.h"
#include "editor/MarkdownTextView.h"
#include "editor/MarkdownTextViewCoordinator.h"
#include "platform/PreferencesStore.h"
#include "richtext/CodeBlockTextAttachment.h"
#include "runtime/ManagedRuntimeInstaller.h"
#include "runtime/PythonProject.h"

#include <QMessageBox>
#include <QPushButton>

namespace lumivarka {

using namespace Qt::StringLiterals;

WindowPackageStatus::WindowPackageStatus(DocumentWindow& window, EditorView& view, WindowCodeSupport& codeSupport)
    : QObject(&view)
    , m_window(window)
    , m_paper(window.document())
    , m_machine(ManagedRuntimeInstaller::shared().resolution())
{
    MarkdownTextViewCoordinator* coordinator = view.editor()->coordinator();
    PreferencesStore& defaults = PreferencesStore::standard();
    // Must exist before the answers are made, because they are given a reference to it.
    m_runtime = std::make_unique<EditorPackageStatusRuntime>(
        *coordinator, editorComputeEngineFactory(), ManagedRuntimeInstaller::shared().resolution(), defaults);
    // The bindings and the run handler capture this weak pointer by value, so each can check for
    // itself whether the paper still exists.
    QPointer<PaperDocument> paper = m_paper;
    const auto alive = [paper] { return paper != nullptr; };
    // Nothing is cached: each read goes to the paper's current settings, and a missing paper reads
    // as an empty manifest.
    Binding<PackageManifest> packages(
        [paper] { return paper != nullptr ? paper->settings().packages : PackageManifest{}; },
        [paper](const PackageManifest& manifest) {
            if (paper == nullptr)
                return;
            // Settings are replaced as a whole, so a fresh copy is taken at the moment of writing
            // and only one field changed. A copy taken earlier would undo edits made to other
            // settings in between.
            PaperSettings settings = paper->settings();
            settings.packages = manifest;
            paper->setSettings(settings);
        },
        alive);
    // Works as the packages binding does, on the environment field, so writing a Python version
    // leaves the package list as it stands.
    Binding<ComputeEnvironment> environment(
        [paper] { return paper != nullptr ? paper->settings().environment : ComputeEnvironment{}; },
        [paper](const ComputeEnvironment& value) {
            if (paper == nullptr)
                return;
            PaperSettings settings = paper->settings();
            settings.environment = value;
            paper->setSettings(settings);
        },
        alive);
    m_answers = new EditorPackageStatus(std::move(packages), std::move(environment), *m_runtime, this);
    m_offer = new ProjectEnvironmentOffer(coordinator->documentID(), *this, *m_answers, defaults, this);
    // A change of the paper's runtime that the drawer, the project offer or
    // a project install made is the paper's editor's to hear.
    connect(m_answers, &EditorPackageStatus::runtimeChanged, coordinator,
        &MarkdownTextViewCoordinator::runtimeConfigurationChanged);

    // A cell that ran an install or removal command changed what is
    // installed: the status is read again at once, not from the last listing.
    // The first clean run of a language locks what the paper uses of it.
    if (CodeBlockHandlers* handlers = view.codeRuns()) {
        RunQueue* runs = &handlers->runs();
        const MarkdownTextViewInputs& inputs = view.editor()->inputs();
        // The paper's data and script sources are captured as accessors, and get() is called only
        // when a run ends, so the handler does not work from lists read at construction.
        connect(runs, &RunQueue::runEnded, this,
            [this, runs, paper, data = inputs.dataSources, scripts = inputs.scriptSources](
                const std::shared_ptr<CodeBlockTextAttachment>& cell, bool succeeded) {
                // A run that failed, has no cell or left an error text says nothing reliable about
                // the packages, so it neither refreshes nor locks.
                if (!succeeded || cell == nullptr || cell->errorText.has_value())
                    return;
                // A cell with a package command stops here: its run refreshes the listing but is
                // not reported through cellRan.
                if (containsPackageCommand(cell->source, cell->language)) {
                    m_answers->refreshPackageStatus(cell->language, true);
                    return;
                }
                if (paper == nullptr)
                    return;
                QStringList sources;
                // All runnable cells of the language count, not just the one that ran. If a paper
                // has three Python cells and one R cell, a clean run of any Python cell gathers
                // three sources.
                for (const std::shared_ptr<CodeBlockTextAttachment>& each : runs->runnableCells()) {
                    if (each->language == cell->language)
                        sources.append(each->source);
                }
                QStringList used;
                // Combines the saved packages, data sources, scripts and cell sources into the
                // required specs. Only their names are passed on, without any version.
                for (const PackageSpec& spec : requiredPackageSpecs(
                         paper->settings().packages, data.get(), scripts.get(), sources, cell->language))
                    used.append(spec.name);
                m_answers->cellRan(cell->language, used);
            });
    }

    // A language's runtime changed (a pin, another interpreter), for every
    // paper or for this one: what it has installed has to be read again.
    m_runtimeChanges = NotificationCenter::defaultCenter().addObserver(
        notifications::paperComputeRuntimeConfigurationChanged, [this](const Notification& notification) {
            // The decoded language may be absent, in which case runtimeChanged treats the notice
            // as meant for all languages.
            runtimeChanged(notifications::RuntimeConfigurationChanged::decode(notification).language);
        });
    connect(coordinator, &MarkdownTextViewCoordinator::computeRuntimeChanged, this,
        [this](ComputeLanguage language) { runtimeChanged(language); });

    connect(&codeSupport, &WindowCodeSupport::scriptLinked, this, &WindowPackageStatus::scriptLinked);

    // The drawer's installs and those before a run fill one environment: the
    // saved packages the drawer installed are not installed again before the
    // next run, and what a run installed is listed again, so that the drawer
    // shows it and the saved packages take note of it. The steps of a run's
    // install show in the drawer as those of its own do.
    if (CellRunPreparation* preparation = codeSupport.preparation()) {
        // Two-way wiring: what the drawer installed is handed to the run's installer, and the
        // run's installer reports its progress and results back to the answers.
        PackageInstall* runInstalls = &preparation->installs();
        connect(m_answers, &EditorPackageStatus::packagesInstalled, runInstalls, &PackageInstall::setInstalledSpecs);
        connect(runInstalls, &PackageInstall::statusChanged, m_answers, &EditorPackageStatus::statusChanged);
        connect(runInstalls, &PackageInstall::installed, this, [this](ComputeLanguage language) {
            // Only a language that runs natively is listed again after a run's install. For any
            // other runtime the signal is ignored here.
            if (m_runtime->runsNatively(language))
                m_answers->refreshPackageStatus(language, true);
        });
    }
}

WindowPackageStatus::~WindowPackageStatus() = default;

// Forgets without reading again; a new listing has to be asked for separately. With no language
// given, the three named below are all dropped, so a language added to the program later must join
// that list.
void WindowPackageStatus::runtimeChanged(std::optional<ComputeLanguage> language)
{
    if (language.has_value()) {
        m_answers->forget(*language);
        return;
    }
    for (ComputeLanguage each : {ComputeLanguage::python, ComputeLanguage::r, ComputeLanguage::latex})
        m_answers->forget(each);
}

// Only Python scripts lead to a project offer. The search for the project starts from the script's
// path and uses the home folder and environment of the shared runtime resolution.
void WindowPackageStatus::scriptLinked(const QString& path, ComputeLanguage language)
{
    if (language != ComputeLanguage::python)
        return;
    const RuntimeResolution& resolution = ManagedRuntimeInstaller::shared().resolution();
    m_offer->offer(PythonProject::find(path, resolution.homeFolder, resolution.environment), language);
}

bool WindowPackageStatus::runsPythonNatively() const
{
    return m_runtime->runsNatively(ComputeLanguage::python);
}

// An empty result means either that no version is pinned or that the paper is gone; callers cannot
// tell the two apart.
std::optional<QString> WindowPackageStatus::pinnedPythonVersion() const
{
    return m_paper != nullptr ? m_paper->settings().environment.pythonVersion : std::nullopt;
}

void WindowPackageStatus::pinPythonVersion(const QString& majorMinor)
{
    // An existing pin wins: with "3.11" already set, a call with "3.12" changes nothing, not even
    // the recorded time.
    if (m_paper == nullptr || m_paper->settings().environment.pythonVersion.has_value())
        return;
    PaperSettings settings = m_paper->settings();
    settings.environment.pythonVersion = majorMinor;
    // The time is saved in the same update as the version, so the paper never holds a new pin with
    // the time of an older one.
    settings.environment.pythonVersionAt = Date::now();
    m_paper->setSettings(settings);
}

// The answer arrives through the callback, not as a return value. Unlike pinnedPythonVersion, this
// asks the machine and does not look at the paper.
void WindowPackageStatus::defaultPythonVersion(QObject* context, std::function<void(std::optional<QString>)> done)
{
    m_machine.defaultPythonVersion(context, std::move(done));
}

void WindowPackageStatus::probePython(
    const QString& interpreter, QObject* context, std::function<void(std::optional<QString>)> done)
{
    m_machine.probePython(interpreter, context, std::move(done));
}

// Without a view or a compute runtime the answer is false and comes before this call returns;
// otherwise it comes from the trust request. Callers must therefore be ready for the callback to
// run at once.
void WindowPackageStatus::requestCodeTrust(QObject* context, std::function<void(bool)> answer)
{
    EditorView* view = qobject_cast<EditorView*>(parent());
    EditorComputeRuntime* compute
        = view != nullptr ? EditorComputeRuntime::of(*view->editor()->coordinator()) : nullptr;
    if (compute == nullptr) {
        answer(false);
        return;
    }
    // The context guards the callback: if it is destroyed before the writer decides, neither
    // answer is delivered. It must not be null here, since a null context looks the same as a
    // destroyed one.
    QPointer<QObject> guard(context);
    compute->trust().requestCodeTrust(
        [guard, answer] {
            if (guard != nullptr)
                answer(true);
        },
        [guard, answer] {
            if (guard != nullptr)
                answer(false);
        });
}

// Blocks until the writer chooses, but exec runs its own event loop, so signals and timers still
// arrive meanwhile. A caller should check again afterwards anything that could have changed.
bool WindowPackageStatus::confirm(
    const QString& message, const QString& informativeText, const QString& action, const QString& alternative)
{
    QMessageBox box(QMessageBox::NoIcon, message, message, QMessageBox::NoButton, &m_window);
    box.setInformativeText(informativeText);
    QPushButton* accept = box.addButton(action, QMessageBox::AcceptRole);
    box.addButton(alternative, QMessageBox::RejectRole);
    box.setDefaultButton(accept);
    box.exec();
    // True only for the action button, which Return also presses. Escape or closing the box counts
    // as the alternative, it being the only button with the reject role.
    return box.clickedButton() == accept;
}

// Also blocks until dismissed, with a single OK button and so no result to return.
void WindowPackageStatus::inform(const QString& message, const QString& informativeText)
{
    QMessageBox box(QMessageBox::Information, message, message, QMessageBox::Ok, &m_window);
    box.setInformativeText(informativeText);
    box.exec();
}

} // namespace lumivarka
