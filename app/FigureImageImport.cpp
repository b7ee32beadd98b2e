/*
 * Turns the editor's request for a picture into a file dialog, and the chosen file into an
 * insertImage command. The controller's signal leads to presentImagePickerOnRequest, the dialog's
 * to insertImage, which has readImageForInsertion read the file and then sends the command or
 * shows the error text. Dialog and alert are opened without blocking, so the controller or paper
 * may have gone by the time a file is chosen; the guarded pointers are tested for that.
 */
#include "app/FigureImageImport.h"

#include "document/FileError.h"
#include "document/PaperDocument.h"
#include "editor/EditorController.h"
#include "editor/ImageDrop.h"
#include "editor/ImageFileDialog.h"
#include "editor/MarkdownTextViewCoordinator.h"
#include "elements/FigureElementText.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace lumivarka {

using namespace Qt::StringLiterals;

std::expected<EditorCommand::InsertImage, QString> readImageForInsertion(
    const QString& filePath, const QMap<QString, QByteArray>& media)
{
    const QFileInfo info(filePath);
    const auto failure = [&](const QString& reason) {
        return std::unexpected(u"Couldn't read "_s + info.fileName() + u" — "_s + reason);
    };
    // The same bound as drops and pastes: a picture this large is no figure,
    // and reading it whole would hold the window.
    if (info.size() > maximumDroppedImageBytes)
        return failure(FileError{FileError::Code::readTooLarge, filePath, {}}.description());
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return failure(file.errorString());
    // Asks for one byte more than the bound, so that a file that grew since the size test, or
    // reports too small a size, is still caught. A file of exactly the bound passes; one byte more
    // is refused.
    QByteArray bytes = file.read(maximumDroppedImageBytes + 1);
    // A failed read can return empty or shortened bytes that look like a small file, so the error
    // state has to be asked for.
    if (file.error() != QFileDevice::NoError)
        return failure(file.errorString());
    if (bytes.size() > maximumDroppedImageBytes)
        return failure(FileError{FileError::Code::readTooLarge, filePath, {}}.description());
    // suffix() is the part after the last dot: "scan.final.JPG" passes "JPG" on.
    const QString name = freshMediaName(info.suffix(), media);
    return EditorCommand::InsertImage{u"media/"_s + name, QString(), std::move(bytes)};
}

FigureImageImport::FigureImageImport(EditorController* controller, PaperDocument* document, QWidget* window)
    : QObject(window)
    , m_controller(controller)
    , m_document(document)
    , m_window(window)
{
    connect(
        controller, &EditorController::wantsImagePickerChanged, this, &FigureImageImport::presentImagePickerOnRequest);
}

void FigureImageImport::presentImagePickerOnRequest()
{
    // The signal may also report a change to false, such as the one made below; this test ends
    // that call.
    if (m_controller == nullptr || !m_controller->wantsImagePicker())
        return;
    // Consumed at once, so that the next request is a change again.
    m_controller->setWantsImagePicker(false);
    QFileDialog* dialog = makeFigureImageDialog(m_window, u"Insert"_s);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QFileDialog::fileSelected, this, &FigureImageImport::insertImage);
    dialog->open();
}

void FigureImageImport::insertImage(const QString& filePath)
{
    // Read when the file is chosen, not when the dialog opened, so that the new name also avoids
    // pictures added in between. Without a paper there are no names to avoid.
    const QMap<QString, QByteArray> media = m_document != nullptr ? m_document->media() : QMap<QString, QByteArray>();
    std::expected<EditorCommand::InsertImage, QString> image = readImageForInsertion(filePath, media);
    if (!image.has_value()) {
        showAlert(image.error());
        return;
    }
    if (m_controller != nullptr)
        m_controller->send(EditorCommand::insertImage(image->path, image->alt, std::move(image->data)));
}

void FigureImageImport::showAlert(const QString& message)
{
    m_imageImportError = message;
    auto* alert = new QMessageBox(QMessageBox::Warning, alertTitle, message, QMessageBox::Ok, m_window);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    // Clears the message however the alert is closed.
    connect(alert, &QMessageBox::finished, this, [this] { m_imageImportError.reset(); });
    alert->open();
}

} // namespace lumivarka
