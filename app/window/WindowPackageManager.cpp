/*
 * Builds and runs the package drawer of one document window, from the cell request that opens it
 * to the package listings read after an interpreter changes. A request on the attached editor
 * reaches apply, which calls open; open makes a sheet, a content object and a drawer, then wires
 * the content to the paper, the editor's package answers and the shared runtime installer. The
 * installer's signals repaint each section's status card. A newly chosen interpreter path, whether
 * picked on a card or noticed through the installer, passes through interpreterPathsChanged, which
 * compares it with the last seen path. attach must come before open for listings and installs to
 * work.
 */
#include "app/window/WindowPackageManager.h"

#include "app/DocumentWindow.h"
#include "codecells/EditorPackageStatus.h"
#include "codecells/PackageManagerContent.h"
#include "codecells/PackageManagerHostMachine.h"
#include "codecells/PackageManagerMessages.h"
#include "codecells/packages/PackageManagerDrawer.h"
#include "codecells/packages/PackageManagerSection.h"
#include "compute/ComputeRuntimePreference.h"
#include "document/PaperDocument.h"
#include "editor/EditorController.h"
#include "editor/EditorNotifications.h"
#include "editor/EditorProviderRegistry.h"
#include "platform/PreferencesStore.h"
#include "richtext/CodeBlockTextAttachment.h"
#include "runtime/ManagedRuntimeInstaller.h"
#include "runtime/PythonResolver.h"
#include "runtime/RuntimeStatusRows.h"
#include "settings/InterpreterPicker.h"
#include "settings/StatusRow.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace lumivarka {

using namespace Qt::StringLiterals;

namespace {

// The chosen engine outranks the installer's state for Python: web and off return before uv is
// looked up, so neither status depends on what is installed. Other languages take the R path,
// which gets the engine as an argument instead.
RuntimeStatus statusOf(ComputeLanguage language, const ManagedRuntimeInstaller& installer)
{
    const ComputeRuntimePreference engine = currentComputeRuntimePreference(PreferencesStore::standard());
    if (language != ComputeLanguage::python)
        return rRuntimeStatus(engine, installer.rConnection());
    if (engine == ComputeRuntimePreference::web)
        return {RuntimeStatus::WebFallback{u"The Web runtime is selected above."_s}, std::nullopt};
    if (engine == ComputeRuntimePreference::off)
        return {RuntimeStatus::Off{}, std::nullopt};
    const bool uvMissing = !PythonResolver(installer.resolution()).uv();
    // An empty saved path counts the same as no saved path. Only the setting is read here, not
    // whether the file exists.
    const bool customPython
        = !PreferencesStore::standard().stringValue(customPythonPathKey).value_or(QString()).isEmpty();
    return pythonRuntimeStatus(installer.phase(), installer.pythonConnection(), uvMissing, customPython);
}

// A status that needs no attention from the writer, such as Off, leaves the card hidden.
bool needsCard(const RuntimeStatus& status)
{
    return std::holds_alternative<RuntimeStatus::Working>(status.state)
        || std::holds_alternative<RuntimeStatus::Attention>(status.state)
        || std::holds_alternative<RuntimeStatus::WebFallback>(status.state);
}

} // namespace

WindowPackageManager::WindowPackageManager(DocumentWindow& window)
    : QObject(&window)
    , m_window(window)
    , m_machine(std::make_unique<PackageManagerHostMachine>(ManagedRuntimeInstaller::shared().resolution()))
{
}

WindowPackageManager::~WindowPackageManager()
{
    // The sheet is a child of the window, not of this object, and its content was given a
    // reference to m_machine. Deleting it here, before the members are destroyed, keeps that
    // reference valid for as long as the content exists.
    delete m_sheet.data();
}

void WindowPackageManager::attach(EditorController* editor, EditorPackageStatus* packages)
{
    // Deleted rather than closed, because closing would only schedule the deletion and the content
    // would meanwhile go on with the earlier editor's package answers. Attaching the same answers
    // again leaves an open drawer alone.
    if (packages != m_packages)
        delete m_sheet.data();
    m_packages = packages;
    // The earlier registration goes first, so a null editor leaves this object registered nowhere.
    m_registration.reset();
    if (editor != nullptr)
        m_registration = editor->providers().addEffect(ElementAction::codeManagePackages, *this);
}

void WindowPackageManager::apply(const ElementRequest& request)
{
    // Requests whose attachment is not a code cell, or is missing, are ignored.
    if (const auto* cell = dynamic_cast<const CodeBlockTextAttachment*>(request.attachment.get()))
        open(cell->language);
}

QSet<ComputeLanguage> WindowPackageManager::usedLanguages(const PaperDocument& paper)
{
    QSet<ComputeLanguage> used;
    // Group 2 is the language word after at least three backticks or tildes, with an optional
    // brace: "```{r}" and "~~~ r" both give "r". A word that names no known language adds nothing
    // to the set.
    static const QRegularExpression fence(
        uR"(^\s*(`{3,}|~{3,})\s*\{?\s*([A-Za-z0-9_+-]+))"_s, QRegularExpression::MultilineOption);
    for (auto match = fence.globalMatch(paper.manuscript()); match.hasNext();) {
        if (const auto language = computeLanguageFromFenceInfo(match.next().captured(2)))
            used.insert(*language);
    }
    const PaperSettings& settings = paper.settings();
    if (!settings.packages.python.isEmpty())
        used.insert(ComputeLanguage::python);
    if (!settings.packages.r.isEmpty())
        used.insert(ComputeLanguage::r);
    for (const DataSourceRef& source : settings.dataSources) {
        // An unrecognised language name on a data source counts as Python.
        used.insert(source.languageRaw == u"r"   ? ComputeLanguage::r
                : source.languageRaw == u"latex" ? ComputeLanguage::latex
                                                 : ComputeLanguage::python);
    }
    return used;
}

void WindowPackageManager::open(std::optional<ComputeLanguage> focus)
{
    // Held weakly because the connections below outlive this call, and the paper may be gone when
    // one of them fires.
    QPointer<PaperDocument> paper = m_window.document();
    if (paper == nullptr)
        return;
    // Closing a sheet with WA_DeleteOnClose defers its deletion to the event loop, so the old
    // sheet still exists for a moment while the new one is built. The member pointers are set to
    // the new objects below.
    if (m_sheet != nullptr)
        m_sheet->close();
    m_sheet = new QDialog(&m_window);
    m_sheet->setWindowTitle(u"Packages"_s);
    m_sheet->setWindowModality(Qt::WindowModal);
    m_sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_sheet->resize(600, 560);
    auto* content = new PackageManagerContent(paper->settings(), focus, usedLanguages(*paper), m_packages.data(),
        PreferencesStore::standard(), *m_machine, m_sheet);
    // Restores the choice of the previous drawer before the changed signal is connected, since
    // that handler writes the choice back into the member.
    content->setTopLevelOnly(m_topLevelOnly);
    m_content = content;
    PreferencesStore& preferences = PreferencesStore::standard();
    // The paths in force at opening are the baseline for interpreterPathsChanged. Without them,
    // the first connectionsChanged could take an old choice for a new one.
    m_seenPythonPath = preferences.stringValue(customPythonPathKey).value_or(QString());
    m_seenRscriptPath = preferences.stringValue(customRscriptPathKey).value_or(QString());
    // The Settings window may choose another interpreter while the drawer shows.
    connect(&ManagedRuntimeInstaller::shared(), &ManagedRuntimeInstaller::connectionsChanged, content,
        [this] { interpreterPathsChanged(); });
    connect(
        content, &PackageManagerContent::changed, this, [this, content] { m_topLevelOnly = content->topLevelOnly(); });
    // Edits flow from content to paper here and from paper to content in the next connection. The
    // receiver given to each is the object it updates, so the connection ends with that object.
    connect(content, &PackageManagerContent::settingsEdited, paper, [paper](const PaperSettings& settings) {
        if (paper != nullptr)
            paper->setSettings(settings);
    });
    connect(paper, &PaperContent::settingsChanged, content, [paper, content] {
        if (paper != nullptr)
            content->setSettings(paper->settings());
    });
    // Listings and installs go to the paper's editor; without one the
    // install buttons show disabled.
    content->setInstallsAvailable(m_packages != nullptr);
    if (m_packages != nullptr)
        connect(m_packages, &EditorPackageStatus::statusChanged, content, &PackageManagerContent::receiveStatus);

    auto* layout = new QVBoxLayout(m_sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    m_drawer = new PackageManagerDrawer(*content, m_sheet);
    m_sheet->setWindowTitle(content->drawerTitle());
    layout->addWidget(m_drawer);
    connect(m_drawer, &PackageManagerDrawer::doneRequested, m_sheet, &QDialog::close);
    // The cards must be built before the loop over the push buttons below, because findChildren
    // sees only buttons that exist when it runs.
    for (ComputeLanguage language : content->visibleLanguages())
        addStatusCard(*m_drawer->section(language));
    // Return in a section's add field saves the package; it must not also
    // press the sheet's first push button (a status card's "Get uv").
    for (QPushButton* button : m_sheet->findChildren<QPushButton*>()) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }

    // Shared ownership gives the copy of the lambda stored in the connection and the local copy
    // called below one and the same flag.
    ManagedRuntimeInstaller& installer = ManagedRuntimeInstaller::shared();
    // An install of the managed runtime seen running refreshes the lists once it ends.
    auto wasInstalling = std::make_shared<bool>(false);
    const auto watchPhase = [&installer, content, wasInstalling] {
        const ManagedRuntimePhase phase = installer.phase();
        // Only Installing followed by Installed asks for a new listing. Opening the drawer with
        // the runtime already installed finds the flag false and does nothing, and clearing the
        // flag keeps a repeated Installed from asking twice.
        if (std::holds_alternative<ManagedRuntimePhase::Installing>(phase.value)) {
            *wasInstalling = true;
        } else if (std::holds_alternative<ManagedRuntimePhase::Installed>(phase.value) && *wasInstalling) {
            *wasInstalling = false;
            content->requestStatus(true);
        }
    };
    connect(&installer, &ManagedRuntimeInstaller::phaseChanged, content, watchPhase);
    // Called once by hand to notice an install already running when the drawer opens. refreshPhase
    // follows the connection, so a change it reports reaches the watcher and the cards.
    watchPhase();
    installer.refreshPhase();
    // Returns at once, unlike exec, so the objects above must live on the heap and the handlers
    // must not capture locals by reference.
    m_sheet->open();
}

// The section's card host must already have a layout. The row is the receiver of the installer's
// signals, so refreshing stops when the sheet is destroyed.
void WindowPackageManager::addStatusCard(PackageManagerSection& section)
{
    ManagedRuntimeInstaller& installer = ManagedRuntimeInstaller::shared();
    const ComputeLanguage language = section.language();
    QWidget* card = section.statusCardHost();
    auto* row = new StatusRow(true, card);
    row->textLabel()->setWordWrap(true);
    card->layout()->addWidget(row);
    // Python's card offers the writer's own interpreter while the app has none.
    QPushButton* ownPython = nullptr;
    if (language == ComputeLanguage::python) {
        ownPython = new QPushButton(u"Use Your Python…"_s, card);
        ownPython->setObjectName(u"useYourPython"_s);
        QFont buttonFont = ownPython->font();
        buttonFont.setPointSizeF(12);
        buttonFont.setWeight(QFont::Medium);
        ownPython->setFont(buttonFont);
        ownPython->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
        card->layout()->addWidget(ownPython);
        connect(ownPython, &QPushButton::clicked, this, [this, card] {
            if (const auto picked
                = interpreterPicker::chooseExecutable(card->window(), interpreterPicker::pythonMessage))
                setCustomInterpreter(ComputeLanguage::python, *picked);
        });
    }
    // Shared by both installer signals and the first call below, so the row, the card's visibility
    // and the Python button are derived from one status reading.
    const auto refresh = [&installer, language, row, card, ownPython] {
        const RuntimeStatus status = statusOf(language, installer);
        row->setStatus(status);
        card->setVisible(needsCard(status));
        if (ownPython != nullptr)
            ownPython->setVisible(status.action == RuntimeAction::installManaged);
    };
    connect(&installer, &ManagedRuntimeInstaller::phaseChanged, row, refresh);
    connect(&installer, &ManagedRuntimeInstaller::connectionsChanged, row, refresh);
    connect(row, &StatusRow::actionTriggered, row, [this, &installer, card](RuntimeAction action) {
        // The installer gets the first try at an action. Of those it does not handle, only
        // choosing Rscript is dealt with here, since it needs a file dialog over the sheet.
        if (installer.performAction(action) || action != RuntimeAction::chooseRscript)
            return;
        if (const auto picked = interpreterPicker::chooseExecutable(card->window(), interpreterPicker::rscriptMessage))
            setCustomInterpreter(ComputeLanguage::r, *picked);
    });
    refresh();
}

void WindowPackageManager::setCustomInterpreter(ComputeLanguage language, const QString& path)
{
    // Every language but Python maps to the Rscript setting, so callers must pass Python or R, as
    // the two cards do.
    const QString& key = language == ComputeLanguage::python ? customPythonPathKey : customRscriptPathKey;
    PreferencesStore& preferences = PreferencesStore::standard();
    // Picking the interpreter already in use must not restart anything.
    if (preferences.stringValue(key).value_or(QString()) == path)
        return;
    preferences.setString(key, path);
    interpreterPathsChanged();
}

void WindowPackageManager::interpreterPathsChanged()
{
    PreferencesStore& preferences = PreferencesStore::standard();
    const QString python = preferences.stringValue(customPythonPathKey).value_or(QString());
    const QString rscript = preferences.stringValue(customRscriptPathKey).value_or(QString());
    QList<ComputeLanguage> changed;
    if (python != m_seenPythonPath)
        changed.append(ComputeLanguage::python);
    if (rscript != m_seenRscriptPath)
        changed.append(ComputeLanguage::r);
    // The new paths are stored before refreshConnections, whose connectionsChanged signal may lead
    // back into this method. If Python goes from an empty path to "/opt/bin/python3", the outer
    // call lists Python as changed, while a nested call finds both paths equal and returns.
    m_seenPythonPath = python;
    m_seenRscriptPath = rscript;
    if (changed.isEmpty())
        return;
    // Every editor forgets what the language had installed and restarts it
    // on the new interpreter; the drawer then reads the packages again.
    ManagedRuntimeInstaller::shared().refreshConnections();
    NotificationCenter& center = NotificationCenter::defaultCenter();
    for (ComputeLanguage language : changed) {
        // Posted before the drawer asks again, as WindowPackageStatus observes this notification
        // and forgets the language's listing. A closed drawer, or one that does not show the
        // language, is skipped.
        center.post(notifications::paperComputeRuntimeConfigurationChanged, rawValue(language));
        if (m_content != nullptr && m_content->visibleLanguages().contains(language))
            m_content->requestStatus(language, true);
    }
}

} // namespace lumivarka
