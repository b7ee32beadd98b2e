#pragma once

// FigureImageImport — the window's answer to the chrome's request for a
// picture (EditorController::wantsImagePicker): a file dialog for one image,
// whose file is read and sent to the editor as an insertImage command under a
// new media name ("media/" + eight hexadecimal digits + "." + the extension in
// lower case, "png" without one; never a name the paper's media already has).
// A file that cannot be read, or that is larger than the other import paths
// take (64 MiB), is explained in the window's "Couldn't Insert Image" alert.
//
// Made once per window by its EditorView, as its child. Main thread.

#include "editor/EditorCommand.h"

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>

#include <expected>
#include <optional>

class QWidget;

namespace lumivarka {

class EditorController;
class PaperDocument;

// The insertImage command for the picture file at `filePath`, named freshly
// against `media`; or the alert's message when the file is too large or
// cannot be read.
std::expected<EditorCommand::InsertImage, QString> readImageForInsertion(
    const QString& filePath, const QMap<QString, QByteArray>& media);

class FigureImageImport final : public QObject {
    Q_OBJECT
public:
    static inline const QString alertTitle = QStringLiteral("Couldn't Insert Image");

    FigureImageImport(EditorController* controller, PaperDocument* document, QWidget* window);

    // Reads the chosen file and sends it to the editor, or shows the alert.
    void insertImage(const QString& filePath);

    // The message of the alert being shown; none while no alert is up.
    const std::optional<QString>& imageImportError() const { return m_imageImportError; }

private:
    void presentImagePickerOnRequest();
    void showAlert(const QString& message);

    QPointer<EditorController> m_controller;
    QPointer<PaperDocument> m_document;
    QPointer<QWidget> m_window;
    std::optional<QString> m_imageImportError;
};

} // namespace lumivarka
