#pragma once

// WindowCodeSupport — a window's answers to a code cell's file requests: the
// cell menu's Attach Data File…, Link Script File…, Update from File Now,
// Open in External Editor, Reveal in File Manager and Unlink, and the data
// files sheet that Manage Files… opens, each an effect of the cell's request
// on the view's editor. The dialogs and the desktop's file manager are here;
// what happens to the cell and the paper is the code
// cells' (codecells/LinkedScriptHandlers.h, DataFileAttach.h). Before each
// run the editor's run queue installs the paper's packages, stages its data
// files and reads linked scripts again through the preparation the view made
// with its code execution (codecells/CellRunPreparation.h,
// WindowCodeRuns.h); the file requests here use its scripts and staging. Once the view is made, and after every
// load of the paper's text into it (a reload from disk, a revert), linked
// cells are checked against their files and the recorded data file hashes
// against the files; a changed data file marks the values computed from it
// stale.
//
// Made with each editor view, as its child. Main thread.

#include "codecells/LinkedScriptHandlers.h"
#include "editor/ElementRequest.h"
#include "editor/ProviderRegistration.h"
#include "model/ComputeLanguage.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <vector>

namespace lumivarka {

class CellRunPreparation;
class CodeBlockHandlers;
class DataFileStaging;
class DocumentWindow;
class EditorView;
struct WindowRunPreparation;

class WindowCodeSupport final : public QObject {
    Q_OBJECT
public:
    // `code` is the view's code execution and `preparation` what runs
    // before each of its cells; both outlive this object.
    WindowCodeSupport(
        DocumentWindow& window, EditorView& view, CodeBlockHandlers& code, const WindowRunPreparation& preparation);
    ~WindowCodeSupport() override;

    LinkedScriptHandlers* scripts() const { return m_scripts; }
    DataFileStaging* staging() const { return m_staging; }
    CellRunPreparation* preparation() const { return m_preparation; }

Q_SIGNALS:
    // A cell of `language` was linked to the script file at `path` the user chose.
    void scriptLinked(const QString& path, lumivarka::ComputeLanguage language);

private:
    void checkFiles();
    void openDataFiles();
    void attachData(const std::shared_ptr<class TextAttachment>& attachment);
    void linkScript(const std::shared_ptr<class TextAttachment>& attachment);

    DocumentWindow& m_window;
    QPointer<EditorView> m_view;
    QPointer<LinkedScriptHandlers> m_scripts;
    DataFileStaging* m_staging = nullptr;
    CellRunPreparation* m_preparation = nullptr;
    std::vector<std::unique_ptr<ElementRequestEffect>> m_effects;
    std::vector<ProviderRegistration> m_registrations;
};

} // namespace lumivarka
