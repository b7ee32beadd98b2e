#pragma once

// BibTeXImportSheet — brings BibTeX into the paper's library: the user pastes
// or types entries, or loads a .bib file (read in the background, with
// progress), and presses "Import". The entries are read and merged off the
// main thread; an import that changes the library writes it once, reports
// its summary (importedSummary) and closes; one that changes nothing says so
// and stays open.

#include "bibliography/library/BibTeXImport.h"

#include <QDialog>

#include <optional>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace lumivarka {

class BibTeXFileLoader;
class BibTeXImportRun;
class LibraryDocument;
class LibraryErrorBanner;

class BibTeXImportSheet final : public QDialog {
    Q_OBJECT
public:
    // A loaded file larger than this is not put into the editor, whose layout
    // of megabytes of text would stop the window for seconds: the sheet keeps
    // it, the editor shows its beginning read-only, and Import reads it whole.
    static constexpr qsizetype editorTextLimit = 512 * 1024;

    BibTeXImportSheet(LibraryDocument& document, QWidget* parent = nullptr);
    ~BibTeXImportSheet() override;

    QPlainTextEdit* editor() const { return m_editor; }
    QPushButton* importButton() const { return m_import; }
    QPushButton* chooseFileButton() const { return m_choose; }
    QProgressBar* progressBar() const { return m_progress; }
    LibraryErrorBanner* fileErrorBanner() const { return m_fileError; }
    // Whether a file too large for the editor is waiting to be imported.
    bool holdsLargeFile() const { return m_largeText.has_value(); }
    // The note under the editor; empty when there is none.
    QString message() const;
    bool isBusy() const;

    // Reads the file into the editor (the file panel's choice).
    void loadFile(const QString& path);
    void performImport();

Q_SIGNALS:
    void importedSummary(const QString& summary);

private:
    void chooseFile();
    void refreshImportButton();
    void setMessage(const QString& text);
    void finishImport(const BibTeXImport::Result& result, const QList<Reference>& mergedInto);
    void showLoadedText(const QString& text);

    LibraryDocument& m_document;
    QString m_loadingName;
    std::optional<QString> m_largeText;
    QString m_importText;
    QPlainTextEdit* m_editor = nullptr;
    LibraryErrorBanner* m_fileError = nullptr;
    QLabel* m_message = nullptr;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_choose = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_import = nullptr;
    BibTeXFileLoader* m_loader = nullptr; // child
    BibTeXImportRun* m_run = nullptr; // child
};

} // namespace lumivarka
