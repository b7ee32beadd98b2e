#pragma once

// CellRunPreparation — one editor's work before each Python or R run, in
// this order: the packages the paper declares in the language are installed
// into a web engine (PackageInstall.h; never into an environment on this
// computer, which only the package drawer's Install changes, R from the
// lock's dated snapshot), then the
// language's data files are staged into the runtime (DataFileStaging.h),
// then a linked cell's source is read again from its script file. A runtime
// that could not start ends the run before staging.
//
// A change of a language's runtime configuration, for every paper or for this
// one (the editor's computeRuntimeChanged()), sends that language's data
// files again at its next run.
//
// Made by the window's code support with each editor. Main thread.

#include "codecells/PackageInstall.h"
#include "codecells/RunPreparation.h"
#include "editor/Binding.h"
#include "model/ComputeEnvironment.h"
#include "model/DataSourceRef.h"
#include "model/PackageManifest.h"
#include "platform/NotificationCenter.h"

#include <QObject>
#include <QPointer>
#include <QUuid>

#include <optional>

namespace lumivarka {

class DataFileStaging;
class LinkedScriptHandlers;
class MarkdownTextViewCoordinator;
class PreferencesStore;

class CellRunPreparation final : public QObject, public RunPreparation {
    Q_OBJECT
public:
    // What of the paper the preparation reads.
    struct Paper {
        QUuid documentID;
        Binding<PackageManifest> packages;
        Binding<ComputeEnvironment> environment;
        Binding<QList<DataSourceRef>> dataSources;
        Binding<QList<DataSourceRef>> scriptSources;
    };

    // `preferences` hold this computer's choice of an external environment
    // per paper (PaperRuntimeChoices.h).
    CellRunPreparation(MarkdownTextViewCoordinator& coordinator, Paper paper, DataFileStaging& staging,
        LinkedScriptHandlers* scripts, PreferencesStore& preferences, QObject* parent = nullptr);
    ~CellRunPreparation() override;

    void prepareRun(ComputeLanguage language, ComputeRuntime& runtime,
        const std::shared_ptr<CodeBlockTextAttachment>& cell, Prepared done) override;

    // The packages the paper declares for `language`.
    QList<PackageSpec> requiredSpecs(ComputeLanguage language) const;

    PackageInstall& installs() { return m_installs; }

private:
    bool usesExternalEnvironment(ComputeLanguage language) const;
    // The language's runtime changed; with none, the whole runtime's.
    void runtimeChanged(std::optional<ComputeLanguage> language);

    QPointer<MarkdownTextViewCoordinator> m_coordinator;
    Paper m_paper;
    QPointer<DataFileStaging> m_staging;
    QPointer<LinkedScriptHandlers> m_scripts;
    PreferencesStore& m_preferences;
    PackageInstall m_installs;
    NotificationCenter::Observation m_configurationObservation;
};

} // namespace lumivarka
