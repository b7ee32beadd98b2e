/*
 * Connects a code cell's menu requests to the handlers that carry them out. The constructor
 * registers one effect per action with the editor's providers; a request then passes through
 * CellEffect, which narrows its attachment to a code cell, and on to the linked scripts, the data
 * file staging or a dialog. Files are checked once at construction and again after each load of
 * the text, and newly recorded hashes lead to a refresh of the stale marks on computed values.
 */
#include "app/window/WindowCodeSupport.h"

#include "app/DocumentWindow.h"
#include "app/EditorView.h"
#include "app/window/WindowCodeRuns.h"
#include "codecells/CellRunPreparation.h"
#include "codecells/CodeBlockHandlers.h"
#include "codecells/DataFileAttach.h"
#include "codecells/DataFileStaging.h"
#include "codecells/DataFilesSheet.h"
#include "codecells/EditorComputeRuntime.h"
#include "codecells/LinkedScriptHandlers.h"
#include "codecells/RunQueue.h"
#include "codecells/ValuePillRefresh.h"
#include "document/PaperDocument.h"
#include "editor/EditorController.h"
#include "editor/MarkdownLoads.h"
#include "editor/MarkdownTextView.h"
#include "editor/MarkdownTextViewCoordinator.h"
#include "platform/FileManagerReveal.h"
#include "platform/PreferencesStore.h"
#include "richtext/CodeBlockTextAttachment.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

std::shared_ptr<CodeBlockTextAttachment> codeCell(const std::shared_ptr<TextAttachment>& attachment)
{
    // Gives null both for a null attachment and for one that is not a code cell, so callers test
    // the result once.
    return std::dynamic_pointer_cast<CodeBlockTextAttachment>(attachment);
}

// One cell request's answer.
class CellEffect final : public ElementRequestEffect {
public:
    explicit CellEffect(std::function<void(const std::shared_ptr<CodeBlockTextAttachment>&)> act)
        : m_act(std::move(act))
    {
    }
    void apply(const ElementRequest& request) override
    {
        // A request whose attachment is not a code cell is dropped here, so the actions registered
        // below get a non-null cell.
        if (const auto cell = codeCell(request.attachment))
            m_act(cell);
    }

private:
    std::function<void(const std::shared_ptr<CodeBlockTextAttachment>&)> m_act;
};

// Picks one file; empty when the writer cancelled.
QString chooseFile(QWidget* parent, const QString& message, const QString& accept, const QStringList& filters)
{
    QFileDialog dialog(parent, message);
    // Set before the other properties, because Qt wants this option chosen before the dialog is
    // configured.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setLabelText(QFileDialog::Accept, accept);
    if (!filters.isEmpty())
        dialog.setNameFilters(filters);
    // exec() runs a nested event loop, so the window's state may change while the dialog is open.
    // Callers look up the view and the runtime after this returns, not before.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

} // namespace

WindowCodeSupport::WindowCodeSupport(
    DocumentWindow& window, EditorView& view, CodeBlockHandlers& code, const WindowRunPreparation& preparation)
    : QObject(&view)
    , m_window(window)
    , m_view(&view)
    , m_scripts(preparation.scripts)
    , m_staging(preparation.staging)
    , m_preparation(preparation.preparation)
{
    MarkdownTextView* editor = view.editor();
    MarkdownTextViewCoordinator* coordinator = editor->coordinator();
    // The staging can signal after the code handlers are gone, so the slot holds them by QPointer
    // and then does nothing.
    QPointer<CodeBlockHandlers> guarded(&code);
    connect(m_staging, &DataFileStaging::hashesRecorded, this, [guarded] {
        if (guarded != nullptr)
            guarded->pills().refreshStaleness();
    });

    EditorProviderRegistry& providers = view.controller()->providers();
    const auto add
        = [&](ElementAction action, std::function<void(const std::shared_ptr<CodeBlockTextAttachment>&)> act) {
              // The registry gets a reference to the effect, so the effect must stay at one
              // address. Each is allocated on its own, and growth of the vector moves only the
              // pointers.
              m_effects.push_back(std::make_unique<CellEffect>(std::move(act)));
              m_registrations.push_back(providers.addEffect(action, *m_effects.back()));
          };
    add(ElementAction::codeAttachData, [this](const auto& cell) { attachData(cell); });
    add(ElementAction::codeLinkScript, [this](const auto& cell) { linkScript(cell); });
    add(ElementAction::codeUnlinkScript, [this](const auto& cell) {
        // The linked scripts belong to the editor's coordinator and can go before this object
        // does, hence the test in each script action.
        if (m_scripts)
            m_scripts->unlink(cell);
    });
    add(ElementAction::codeUpdateFromScript, [this](const auto& cell) {
        if (m_scripts)
            m_scripts->updateFromFile(cell);
    });
    add(ElementAction::codeRevealScript, [this](const auto& cell) {
        if (!m_scripts)
            return;
        // Without a path to reveal the request ends quietly. Opening the script below works the
        // same way, with its own test for a usable path.
        if (const std::optional<QString> path = m_scripts->revealablePath(cell))
            desktop::revealInFileManager(*path);
    });
    add(ElementAction::codeOpenScript, [this](const auto& cell) {
        if (!m_scripts)
            return;
        if (const std::optional<QString> path = m_scripts->openablePath(cell))
            QDesktopServices::openUrl(QUrl::fromLocalFile(*path));
    });
    // The sheet covers the whole paper, so the cell is ignored, though CellEffect still requires
    // the request to come from one.
    add(ElementAction::codeManageDataFiles, [this](const auto&) { openDataFiles(); });

    checkFiles();
    // A reload of a change from disk, a revert or a whole-text undo may bring
    // other links and other recorded hashes.
    connect(&MarkdownLoads::of(*coordinator), &MarkdownLoads::loaded, this, &WindowCodeSupport::checkFiles);
}

void WindowCodeSupport::checkFiles()
{
    if (m_view == nullptr || !m_scripts)
        return;
    // Scripts are synced whether or not a compute runtime exists. Data file hashes are checked
    // only with one, since its trust state is passed along to the check.
    m_scripts->syncLinkedScripts();
    if (EditorComputeRuntime* compute = EditorComputeRuntime::of(*m_view->editor()->coordinator()))
        m_staging->verifyDataHashes(compute->trust().isCodeTrusted());
}

// Members are destroyed in reverse order of declaration, so the registrations go before the
// effects they refer to. Keep m_registrations declared after m_effects.
WindowCodeSupport::~WindowCodeSupport() = default;

void WindowCodeSupport::attachData(const std::shared_ptr<TextAttachment>& attachment)
{
    const auto cell = codeCell(attachment);
    // LaTeX cells take no data files, so the request ends before a dialog appears. linkScript
    // refuses them in the same way.
    if (cell == nullptr || cell->language == ComputeLanguage::latex)
        return;
    const QString path = chooseFile(&m_window,
        u"The file is read from disk and made available to your code — it isn't copied into the document."_s,
        u"Attach"_s, {});
    if (path.isEmpty())
        return;
    // Until the editor has a runtime the file goes with the language's next
    // run.
    ComputeRuntime* runtime = nullptr;
    // Looked up after the dialog has closed, because the view may have gone meanwhile. Both the
    // editor and the runtime may then be passed on as null.
    MarkdownTextViewCoordinator* editor = m_view != nullptr ? m_view->editor()->coordinator() : nullptr;
    if (editor != nullptr) {
        EditorComputeRuntime* compute = EditorComputeRuntime::of(*editor);
        if (compute != nullptr && compute->hasRuntime())
            runtime = &compute->runtime();
    }
    attachDataFile(cell, path, *m_staging, runtime, editor);
}

void WindowCodeSupport::linkScript(const std::shared_ptr<TextAttachment>& attachment)
{
    const auto cell = codeCell(attachment);
    if (cell == nullptr || cell->language == ComputeLanguage::latex || !m_scripts)
        return;
    // Only R has its own filter; any other language that gets this far is offered Python files.
    const QStringList filters = cell->language == ComputeLanguage::r ? QStringList{u"R scripts (*.R *.r)"_s}
                                                                     : QStringList{u"Python scripts (*.py)"_s};
    const QString path = chooseFile(&m_window,
        u"The file's text becomes this cell's source. If the file isn't available (a different computer), Run "
        "still uses the last-known snapshot."_s,
        u"Link"_s, filters);
    if (path.isEmpty())
        return;
    // The outcome is read from the cell's errorText afterwards, and scriptLinked is emitted only
    // when that is empty.
    m_scripts->link(cell, path);
    // A file that could not be read leaves the cell unlinked.
    if (!cell->errorText.has_value())
        Q_EMIT scriptLinked(path, cell->language);
}

void WindowCodeSupport::openDataFiles()
{
    PaperDocument* document = m_window.document();
    if (document == nullptr)
        return;
    // Edits in the sheet go straight to the paper through setSettings. The cast names PaperContent
    // because both member functions are given as that class's.
    auto settings = bindingTo<PaperSettings>(
        static_cast<PaperContent*>(document), &PaperContent::settings, &PaperContent::setSettings);
    auto* sheet = new DataFilesSheet(settings, &m_window);
    // open() returns at once and no pointer to the sheet is kept, so the sheet deletes itself when
    // closed. Window modality blocks only this window meanwhile.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->open();
}

} // namespace lumivarka
