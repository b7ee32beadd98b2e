#pragma once

// ExportSheet — the window-modal sheet in which a paper is exported: the
// document title on top, the options column and the preview pane in the
// middle, and the footer with the status text, the warning chip, the figure
// progress, "Close" and the export button. It shows an ExportSheetModel and
// closes when the model hands its payload over or asks to be dismissed;
// closing it in any way closes the model, so nothing is handed over later.
// Main thread only.

#include "exportsheet/ExportRendering.h"

#include <QDialog>
#include <QPointer>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace lumivarka {

class ExportOptionsColumn;
class PreviewPDF;
class PreviewWeb;
class PreviewWord;
class ExportSheetModel;
class ExportWarningChip;

class ExportSheet final : public QDialog {
    Q_OBJECT
public:
    // The sheet does not own `model`; the model must outlive it.
    ExportSheet(ExportSheetModel& model, QWidget* parent = nullptr);
    ~ExportSheet() override;

    ExportSheetModel& model() const { return m_model; }
    ExportOptionsColumn* options() const { return m_options; }
    QPushButton* exportButton() const { return m_exportButton; }
    QPushButton* closeButton() const { return m_closeButton; }
    QLabel* statusLabel() const { return m_status; }
    QLabel* figureProgressLabel() const { return m_figureProgress; }
    ExportWarningChip* warningChip() const { return m_chip; }
    QProgressBar* renderingIndicator() const { return m_indicator; }
    // The preview shown now: the source text, a failure text, or none.
    QWidget* currentPreview() const;
    QPlainTextEdit* sourcePreview() const { return m_sourceText; }
    QLabel* failureText() const { return m_failure; }
    // The previews made so far (each is made when first needed), or null.
    PreviewPDF* pdfPreview() const { return m_pdf; }
    PreviewWeb* webPreview() const { return m_web; }
    PreviewWord* wordPreview() const { return m_word; }

protected:
    void done(int result) override;

private:
    void refresh();
    void showRendered();
    void showDocumentPreview(const Rendered& rendered);

    ExportSheetModel& m_model;
    ExportOptionsColumn* m_options = nullptr;
    QStackedWidget* m_previews = nullptr;
    QWidget* m_emptyPreview = nullptr;
    QWidget* m_sourceCard = nullptr;
    QVBoxLayout* m_sourceLayout = nullptr;
    QPointer<QWidget> m_folderSummary;
    QPlainTextEdit* m_sourceText = nullptr;
    QLabel* m_failure = nullptr;
    PreviewPDF* m_pdf = nullptr;
    QWidget* m_webCard = nullptr;
    PreviewWeb* m_web = nullptr;
    PreviewWord* m_word = nullptr;
    QProgressBar* m_indicator = nullptr;
    QLabel* m_status = nullptr;
    ExportWarningChip* m_chip = nullptr;
    QLabel* m_figureProgress = nullptr;
    QPushButton* m_closeButton = nullptr;
    QPushButton* m_exportButton = nullptr;
    QByteArray m_shownData;
};

} // namespace lumivarka
