#pragma once

// The export sheet's preview of a Word document. Nothing in Qt shows a DOCX,
// so the preview writes it to a temporary file (see WordPreviewFile.h), has
// LibreOffice turn that into a PDF in the background and shows the PDF in a
// PreviewPDF. Without LibreOffice, or when the conversion fails or takes too
// long, a line says there is no preview and why; the export itself does not
// depend on any of this.
//
// Conversions run one at a time, in a LibreOffice profile of the preview's
// own so that a LibreOffice the user has open is neither used nor disturbed.
// A DOCX that arrives while one converts waits for it, and only the newest
// waiting one is converted.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <memory>
#include <optional>

class QLabel;
class QStackedWidget;

namespace lumivarka {

class PreviewPDF;

class PreviewWord : public QWidget {
    Q_OBJECT
public:
    enum class State {
        // Nothing to show: no document yet, or its file could not be written.
        empty,
        converting,
        showing,
        noPreview,
    };

    // Converts with the LibreOffice on the PATH, if there is one.
    explicit PreviewWord(QWidget* parent = nullptr);
    // Converts with `converter` (a LibreOffice command line; empty for none),
    // giving up on a conversion after `timeout`.
    PreviewWord(const QString& converter, std::chrono::milliseconds timeout, QWidget* parent = nullptr);
    ~PreviewWord() override;

    void setDocument(const QByteArray& docx, const QString& fileName);

    // The LibreOffice command line found on the PATH, or empty.
    static QString findConverter();

    State state() const { return m_state; }
    // What the "no preview" line says.
    QString message() const;
    // The temporary DOCX shown now, or empty.
    QString filePath() const { return m_filePath; }
    PreviewPDF* pdf() const { return m_pdf; }

Q_SIGNALS:
    void stateChanged(lumivarka::PreviewWord::State state);

private:
    void startConversion();
    void conversionFinished();
    void conversionTimedOut();
    void setState(State state, const QString& message = {});
    void killConversion();
    void stopConversion();

    QString m_converter;
    std::chrono::milliseconds m_timeout;
    std::optional<QByteArray> m_data;
    QString m_filePath;
    // The file the running conversion reads; when it is not m_filePath, a
    // newer DOCX waits for it to end.
    QString m_convertingPath;
    bool m_timedOut = false;
    QProcess* m_process = nullptr;
    QTimer m_timer;
    std::unique_ptr<QTemporaryDir> m_profile;
    State m_state = State::empty;
    QStackedWidget* m_stack = nullptr;
    PreviewPDF* m_pdf = nullptr;
    QLabel* m_message = nullptr;
};

} // namespace lumivarka
