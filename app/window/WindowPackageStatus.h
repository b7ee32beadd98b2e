#pragma once

// WindowPackageStatus — a window's editor answering the package drawer:
// the editor's package answers (codecells/EditorPackageStatus.h) take the
// window drawer's status requests and installs (WindowPackageManager.h), and
// pass on the steps of the installs before a run; a runtime change of a
// language (for every paper, or for this paper through its editor) makes them
// read that language's packages again, and a change they or the project
// offer made of this paper's runtime goes to the editor
// (MarkdownTextViewCoordinator::runtimeConfigurationChanged()). When the writer
// links a Python cell to a script inside a Python project, the paper is
// offered that project's environment (codecells/ProjectEnvironmentOffer.h);
// the questions are asked here.
//
// Made with each editor view, as its child. Main thread.

#include "codecells/PackageManagerHostMachine.h"
#include "codecells/ProjectEnvironmentOfferHost.h"
#include "platform/NotificationCenter.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

namespace lumivarka {

class DocumentWindow;
class EditorPackageStatus;
class EditorPackageStatusRuntime;
class EditorView;
class PaperDocument;
class ProjectEnvironmentOffer;
class WindowCodeSupport;

class WindowPackageStatus final : public QObject, private ProjectEnvironmentOfferHost {
    Q_OBJECT
public:
    WindowPackageStatus(DocumentWindow& window, EditorView& view, WindowCodeSupport& codeSupport);
    ~WindowPackageStatus() override;

    EditorPackageStatus* answers() const { return m_answers; }
    ProjectEnvironmentOffer* offer() const { return m_offer; }

private:
    // ProjectEnvironmentOfferHost
    bool runsPythonNatively() const override;
    std::optional<QString> pinnedPythonVersion() const override;
    void pinPythonVersion(const QString& majorMinor) override;
    void defaultPythonVersion(QObject* context, std::function<void(std::optional<QString>)> done) override;
    void probePython(
        const QString& interpreter, QObject* context, std::function<void(std::optional<QString>)> done) override;
    void requestCodeTrust(QObject* context, std::function<void(bool)> answer) override;
    bool confirm(const QString& message, const QString& informativeText, const QString& action,
        const QString& alternative) override;
    void inform(const QString& message, const QString& informativeText) override;

    void scriptLinked(const QString& path, ComputeLanguage language);
    // The language's runtime changed; with none, every language's.
    void runtimeChanged(std::optional<ComputeLanguage> language);

    DocumentWindow& m_window;
    QPointer<PaperDocument> m_paper;
    PackageManagerHostMachine m_machine;
    std::unique_ptr<EditorPackageStatusRuntime> m_runtime;
    EditorPackageStatus* m_answers = nullptr;
    ProjectEnvironmentOffer* m_offer = nullptr;
    NotificationCenter::Observation m_runtimeChanges;
};

} // namespace lumivarka
