/*
 * Readies a code cell's run as a chain of callbacks: required packages are installed, data files
 * staged, the linked script read, and then the caller's done is called. Each step starts from the
 * completion of the one before, so the order holds even when a step takes time. An install error
 * ends the chain and goes to done; the other paths end with done and no error. Apart from runs, it
 * listens for runtime changes and resets the staging for the language concerned.
 */
#include "codecells/CellRunPreparation.h"

#include "codecells/CranSnapshot.h"
#include "codecells/DataFileStaging.h"
#include "codecells/ExportRun.h"
#include "codecells/LinkedScriptHandlers.h"
#include "codecells/PackageDetection.h"
#include "compute/ComputeRuntime.h"
#include "compute/WorkerKernel.h"
#include "editor/EditorNotificationPayloads.h"
#include "editor/EditorNotifications.h"
#include "editor/MarkdownTextCore.h"
#include "editor/MarkdownTextViewCoordinator.h"
#include "platform/Json.h"
#include "platform/NotificationCenter.h"
#include "richtext/CodeBlockTextAttachment.h"
#include "runtime/PaperRuntimeChoices.h"

#include <QLocale>

using namespace Qt::StringLiterals;

namespace lumivarka {

CellRunPreparation::CellRunPreparation(MarkdownTextViewCoordinator& coordinator, Paper paper, DataFileStaging& staging,
    LinkedScriptHandlers* scripts, PreferencesStore& preferences, QObject* parent)
    : QObject(parent)
    , m_coordinator(&coordinator)
    , m_paper(std::move(paper))
    , m_staging(&staging)
    , m_scripts(scripts)
    , m_preferences(preferences)
{
    connect(
        &m_installs, &PackageInstall::cellOutputChanged, &coordinator, &MarkdownTextViewCoordinator::cellOutputChanged);
    // The observation is kept in a member because its callback uses this object and must not
    // outlive it.
    m_configurationObservation = NotificationCenter::defaultCenter().addObserver(
        notifications::paperComputeRuntimeConfigurationChanged, [this](const Notification& notification) {
            runtimeChanged(notifications::RuntimeConfigurationChanged::decode(notification).language);
        });
    connect(&coordinator, &MarkdownTextViewCoordinator::computeRuntimeChanged, this,
        [this](ComputeLanguage language) { runtimeChanged(language); });
}

// No language means the change concerns all of them, so all staging is reset.
void CellRunPreparation::runtimeChanged(std::optional<ComputeLanguage> language)
{
    if (m_staging == nullptr)
        return;
    if (language.has_value())
        m_staging->resetLanguage(*language);
    else
        m_staging->resetAll();
}

CellRunPreparation::~CellRunPreparation() = default;

// The choice is looked up at each call and not cached, so a changed preference takes effect with
// the next run.
bool CellRunPreparation::usesExternalEnvironment(ComputeLanguage language) const
{
    return PaperRuntimeChoices(m_preferences)
        .externalEnvironmentPath(language, json::uuidString(m_paper.documentID))
        .has_value();
}

QList<PackageSpec> CellRunPreparation::requiredSpecs(ComputeLanguage language) const
{
    // What the cells import but the paper does not declare is never
    // installed unasked: the writer adds it to the paper first.
    return requiredPackageSpecs(
        m_paper.packages.get(), m_paper.dataSources.get(), m_paper.scriptSources.get(), {}, language);
}

void CellRunPreparation::prepareRun(ComputeLanguage language, ComputeRuntime& runtime,
    const std::shared_ptr<CodeBlockTextAttachment>& cell, Prepared done)
{
    // The callbacks below can run after this object, the runtime or the cell is gone. They hold
    // guarded or weak references and check them before use, so a pending run keeps no deleted cell
    // alive.
    QPointer<CellRunPreparation> self(this);
    QPointer<ComputeRuntime> target(&runtime);
    std::weak_ptr<CodeBlockTextAttachment> weakCell = cell;
    // Last step: the linked script, then the run.
    auto readScript = [self, weakCell, done] {
        const std::shared_ptr<CodeBlockTextAttachment> current = weakCell.lock();
        if (self != nullptr && self->m_scripts != nullptr && current != nullptr)
            self->m_scripts->readBeforeRun(current);
        done(std::nullopt);
    };
    // When an object needed for staging has gone, the chain skips to its last step instead of
    // stopping, so the caller still gets its answer through done.
    auto stage = [self, target, language, readScript, weakCell] {
        if (self == nullptr || self->m_staging == nullptr || target == nullptr) {
            readScript();
            return;
        }
        // A file of more than a piece says in the cell how far it has gone,
        // until the run begins.
        auto shown = std::make_shared<bool>(false);
        const QPointer<MarkdownTextViewCoordinator> editor = self->m_coordinator;
        const auto showStagingOutput = [editor](const std::shared_ptr<CodeBlockTextAttachment>& changed) {
            if (editor != nullptr)
                editor->cellOutputChanged(changed);
        };
        self->m_staging->stage(
            language, *target,
            [readScript, weakCell, shown, showStagingOutput] {
                // The output is cleared just when progress was shown there; otherwise the cell's
                // earlier output stays as it is.
                if (*shown)
                    if (const auto current = weakCell.lock()) {
                        current->outputText.clear();
                        showStagingOutput(current);
                    }
                readScript();
            },
            [weakCell, shown, showStagingOutput](const QString& name, qint64 written, qint64 total) {
                const std::shared_ptr<CodeBlockTextAttachment> current = weakCell.lock();
                // Files that fit into one piece load without a message. This also keeps an empty
                // file, with a total of 0, away from the division below.
                if (current == nullptr || total <= WorkerKernel::defaultFilePieceBytes)
                    return;
                // The percentage is a whole number rounded down: 3 of 8 bytes gives 300 / 8 = 37.
                // Multiplying first matters, since 3 / 8 alone would be 0.
                current->outputText = u"Loading "_s + name + u" ("_s + QLocale().formattedDataSize(total) + u")… "_s
                    + QString::number(written * 100 / total) + u'%';
                *shown = true;
                showStagingOutput(current);
            });
    };
    const std::optional<QString> repos = cranSnapshotRepository(m_paper.environment.get(), language);
    // A native runtime installs into this computer's files, which only the
    // writer's own Install in the package drawer does; a web engine's
    // packages live in its page.
    runtime.kernel(language);
    // Either reason is enough to leave the packages alone: an environment chosen by the writer, or
    // a runtime with native transport. The flag goes to the installer, which is called in both
    // cases, so the chain goes on from its callback.
    const bool untouchable = usesExternalEnvironment(language) || runtime.usesNativeTransport(language);
    m_installs.installRequired(language, requiredSpecs(language), repos, untouchable, runtime, cell,
        [stage, done](std::optional<ComputeError> error) {
            // A runtime that could not start ends the run here.
            if (error.has_value())
                done(error);
            else
                stage();
        });
}

} // namespace lumivarka
