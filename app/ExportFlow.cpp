/*
 * Carries an export from stage to stage by callbacks, none of which blocks. runExport opens the
 * sheet at once or waits for the code runner; codeRunFinished goes on to openSheet directly or by
 * way of an alert; sheetClosed hands the payload to the chooser, whose answer ends in saveTo. The
 * model's exported signal must come before the sheet's finished signal, because sheetClosed looks
 * at m_pendingExport only at that moment. While m_runActive is set or m_sheet exists, a new export
 * is refused.
 */
#include "app/ExportFlow.h"

#include "app/EditorView.h"
#include "app/window/BrandFontPreparation.h"
#include "app/window/RunningCodeOverlay.h"
#include "brands/BrandFontLibrary.h"
#include "document/PaperDocument.h"
#include "editor/CodeRunProvider.h"
#include "editor/EditorController.h"
#include "exportsheet/ExportDestinationWriter.h"
#include "exportsheet/ExportSheet.h"
#include "exportsheet/ExportSheetModel.h"
#include "exportsheet/ExportSheetTexts.h"
#include "platform/PreferencesStore.h"

#include <QMessageBox>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace lumivarka {

ExportFlow::ExportFlow(EditorView& view)
    : QObject(&view)
    , m_view(view)
    , m_chooser(std::make_shared<DialogExportDestinationChooser>())
{
}

ExportFlow::~ExportFlow()
{
    if (m_model)
        m_model->close();
    // The sheet was built on a reference to the model, so it has to go here, before the members
    // and m_model with them are destroyed. Deleting a null pointer does nothing.
    delete m_sheet;
}

bool ExportFlow::canExport() const
{
    return !m_runActive && m_sheet == nullptr && m_view.document() != nullptr;
}

void ExportFlow::setDestinationChooser(std::shared_ptr<ExportDestinationChooser> chooser)
{
    // A null chooser is ignored, since sheetClosed calls m_chooser without testing it.
    if (chooser)
        m_chooser = std::move(chooser);
}

void ExportFlow::runExport()
{
    // Repeats canExport's conditions for callers that did not ask first.
    if (m_runActive || m_sheet != nullptr || m_view.document() == nullptr)
        return;
    // openSheet copies the manuscript out of the paper, so text still pending in the editors has
    // to be written there before.
    m_view.document()->requestEditorFlush();
    CodeRunProvider* runner = m_view.controller()->providers().get<CodeRunProvider>();
    if (runner == nullptr) {
        openSheet();
        return;
    }
    // The runner may call back after the window has closed; the guarded pointer is null by then
    // and the call does nothing.
    QPointer<ExportFlow> self(this);
    runner->runCodeForExport(
        [self](int done, int total) {
            if (self)
                self->codeRunProgress(done, total);
        },
        [self](const QStringList& failures) {
            if (self)
                self->codeRunFinished(failures);
        });
}

void ExportFlow::codeRunProgress(int done, int total)
{
    // A total of 0 means there is nothing to run: no overlay is made, and one already showing is
    // removed. With a total of 3, the first call makes the overlay and later ones only update it;
    // even at 3 of 3 it stays until codeRunFinished or a cancel.
    m_runActive = total > 0;
    if (m_runActive && m_overlay == nullptr) {
        m_overlay = new RunningCodeOverlay(m_view.window());
        connect(m_overlay, &RunningCodeOverlay::cancelRequested, this, &ExportFlow::cancelCodeRun);
        m_overlay->show();
    }
    if (m_overlay)
        m_overlay->setProgress(done, total);
    if (!m_runActive)
        delete m_overlay;
}

void ExportFlow::codeRunFinished(const QStringList& failures)
{
    m_runActive = false;
    delete m_overlay;
    if (failures.isEmpty()) {
        openSheet();
        return;
    }
    // "Export Anyway" leads on to openSheet; any other way out of the alert ends this export.
    showAlert(u"Some code didn't run"_s, staleValuesMessage(failures), true);
}

void ExportFlow::cancelCodeRun()
{
    // Looked up again because the provider may have been unregistered since the run began. The
    // flow's own state is reset either way, and no sheet opens from here.
    if (CodeRunProvider* runner = m_view.controller()->providers().get<CodeRunProvider>())
        runner->cancelExportRun();
    m_runActive = false;
    delete m_overlay;
}

QString ExportFlow::staleValuesMessage(const QStringList& failures)
{
    return u"The export may show out-of-date values for:\n"_s + failures.join(u'\n');
}

void ExportFlow::openSheet()
{
    PaperDocument* document = m_view.document();
    // Tested again because a finished run or "Export Anyway" can arrive long after runExport's
    // test, when the paper has gone or a sheet is already up.
    if (document == nullptr || m_sheet != nullptr)
        return;
    // The brand's faces must be known before the first render lays out text.
    OriginFileTrust trust;
    prepareBrandFonts(*document, m_view.filePath(), trust, BrandFontLibrary::shared());

    ExportSheetModel::Inputs inputs;
    inputs.settings = document->settings();
    inputs.manuscript = document->manuscript();
    inputs.media = document->media();
    inputs.supplementFiles = document->supplementFiles();
    inputs.documentTitle = m_view.documentTitle();
    inputs.brandColors = document->brandColors();
    inputs.brandFontNotice = embeddingNotice(inputs.settings);
    inputs.storedFormat = m_storedFormat;
    inputs.showsLengthCounts = PreferencesStore::standard().boolValue(u"lumivarka.showsLengthCounts"_s).value_or(true);
    m_model = std::make_unique<ExportSheetModel>(std::move(inputs), m_figureRenderer);
    // Settings travel both ways while the sheet is open: its edits go into the paper here, and the
    // connection below brings the paper's changes to the model.
    connect(m_model.get(), &ExportSheetModel::settingsEdited, this, [this](const PaperSettings& settings) {
        if (PaperDocument* paper = m_view.document())
            paper->setSettings(settings);
    });
    // The model is the context object, so this connection ends with it although the paper lives
    // on. Between sheetClosed and the model's deletion m_model is already null, and the change is
    // ignored.
    connect(document, &PaperContent::settingsChanged, m_model.get(), [this] {
        if (m_model && m_view.document() != nullptr)
            m_model->setSettings(m_view.document()->settings());
    });
    connect(m_model.get(), &ExportSheetModel::formatStored, this, [this](const QString& raw) { m_storedFormat = raw; });
    // The payload is only kept here, as the sheet is still open; sheetClosed acts on it. A sheet
    // closed without exporting leaves the flag false.
    connect(m_model.get(), &ExportSheetModel::exported, this, [this](const ExportPayload& payload) {
        m_payload = payload;
        m_pendingExport = true;
    });

    m_sheet = new ExportSheet(*m_model, m_view.window());
    // Deletion on close turns the QPointer null, which is what lets canExport answer true again.
    m_sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_sheet, &QDialog::finished, this, &ExportFlow::sheetClosed);
    m_sheet->open();
    // Started last, with the signals connected, so that nothing the model emits from here on is
    // missed.
    m_model->start();
}

void ExportFlow::sheetClosed()
{
    if (m_model) {
        m_model->close();
        // The model goes once the sheet that shows it has gone.
        m_model.release()->deleteLater();
    }
    if (!m_pendingExport)
        return;
    // Cleared before asking, or a later sheet that is merely cancelled would save this payload
    // again.
    m_pendingExport = false;
    // The stored format is plain text; a value that names no format falls back to PDF.
    const ExportFormat format = exportFormats::fromRawValue(m_storedFormat).value_or(ExportFormat::pdf);
    ExportDestinationChooser::Question question;
    question.suggestedName = exportSheetTexts::defaultFileName(m_view.documentTitle());
    question.extension = exportFormats::fileExtension(format, !m_payload.folderFiles.isEmpty());
    question.formatLabel = exportFormats::label(format);
    QPointer<ExportFlow> self(this);
    // No path means the user cancelled: nothing is written and no signal is emitted.
    m_chooser->choose(m_view.window(), question, [self](std::optional<QString> path) {
        if (self && path)
            self->saveTo(*path);
    });
}

void ExportFlow::saveTo(const QString& path)
{
    const auto written = exportDestination::write(m_payload, path);
    if (!written) {
        showAlert(u"Couldn't Export"_s, written.error().text, false);
        Q_EMIT exportFailed(written.error().text);
        return;
    }
    // Set only after a successful write, so a failure keeps the path of the export before it.
    m_lastDestination = path;
    Q_EMIT exportWritten(path);
}

void ExportFlow::showAlert(const QString& title, const QString& message, bool withExportAnyway)
{
    auto* box = new QMessageBox(m_view.window());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Warning);
    box->setWindowModality(Qt::WindowModal);
    box->setText(title);
    box->setInformativeText(message);
    if (withExportAnyway) {
        QPushButton* anyway = box->addButton(u"Export Anyway"_s, QMessageBox::AcceptRole);
        box->addButton(QMessageBox::Cancel);
        box->setDefaultButton(anyway);
        // finished comes however the box is closed, so the clicked button decides. Escape counts
        // as Cancel and opens nothing.
        connect(box, &QMessageBox::finished, this, [this, box, anyway] {
            if (box->clickedButton() == anyway)
                openSheet();
        });
    } else {
        box->addButton(QMessageBox::Ok);
    }
    m_alert = box;
    box->open();
}

} // namespace lumivarka
