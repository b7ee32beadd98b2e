#pragma once

// ExportFlow — a document window's export, from File ▸ Export… to the file on
// disk: the editors write their pending text, the paper's code runs first
// when a code runner is registered (with the running-code overlay, and a
// question when cells failed), the export sheet opens, and once it has closed
// with a payload the destination is asked for and the payload written there.
// A failed write says why in "Couldn't Export" and leaves what stood at the
// destination untouched.
//
// Owned by the window's EditorView, which publishes it as the window's
// ExportCommandTarget. The format chosen last in the sheet is kept for the
// window's life. Main thread.

#include "app/ExportCommandTarget.h"
#include "app/ExportDestinationChooser.h"
#include "export/pipeline/ExportPayload.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <memory>
#include <optional>

#include "app/window/RunningCodeOverlay.h"
#include "exportsheet/ExportSheet.h"
#include <QMessageBox>

namespace lumivarka {

class ExportFigureRenderer;

class EditorView;
class ExportSheetModel;

class ExportFlow final : public QObject, public ExportCommandTarget {
    Q_OBJECT
public:
    explicit ExportFlow(EditorView& view);
    ~ExportFlow() override;

    bool canExport() const override;
    void runExport() override;

    // Tests answer the save question themselves.
    void setDestinationChooser(std::shared_ptr<ExportDestinationChooser> chooser);
    // The editor's renderer of code figures in an export's design; the
    // sheet uses the paper's own figures without one. Not owned.
    void setFigureRenderer(ExportFigureRenderer* renderer) { m_figureRenderer = renderer; }

    bool isCodeRunActive() const { return m_runActive; }
    ExportSheet* sheet() const { return m_sheet; }
    RunningCodeOverlay* overlay() const { return m_overlay; }
    QMessageBox* alert() const { return m_alert; }
    const ExportPayload& lastPayload() const { return m_payload; }
    // The last destination written, once the write succeeded.
    const std::optional<QString>& lastDestination() const { return m_lastDestination; }
    QString storedFormat() const { return m_storedFormat; }

    // The code run's callbacks.
    void codeRunProgress(int done, int total);
    void codeRunFinished(const QStringList& failures);
    void cancelCodeRun();

    // "The export may show out-of-date values for:\n" and one failure a line.
    static QString staleValuesMessage(const QStringList& failures);

Q_SIGNALS:
    // A write ended: the path, or the failure text shown.
    void exportWritten(const QString& path);
    void exportFailed(const QString& message);

private:
    void openSheet();
    void sheetClosed();
    void saveTo(const QString& path);
    void showAlert(const QString& title, const QString& message, bool withExportAnyway);

    EditorView& m_view;
    std::shared_ptr<ExportDestinationChooser> m_chooser;
    bool m_runActive = false;
    QPointer<RunningCodeOverlay> m_overlay;
    QPointer<ExportSheet> m_sheet;
    std::unique_ptr<ExportSheetModel> m_model;
    ExportFigureRenderer* m_figureRenderer = nullptr;
    QPointer<QMessageBox> m_alert;
    ExportPayload m_payload;
    bool m_pendingExport = false;
    QString m_storedFormat = QStringLiteral("pdf");
    std::optional<QString> m_lastDestination;
};

} // namespace lumivarka
