/*
 * Carries out the requests that come in through the SupplementDesktop interface. The question and
 * the alert run a nested event loop and return once their box is closed, so other events are
 * handled meanwhile. Opening and revealing pass the path straight on, and a preview comes back to
 * one of these two when its callback runs.
 */
#include "panels/SystemSupplementDesktop.h"

#include "model/Supplement.h"
#include "platform/FileManagerReveal.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace lumivarka {

// The window becomes the QObject parent: it deletes this object, and window() reads it back from
// there.
SystemSupplementDesktop::SystemSupplementDesktop(QWidget* window)
    : QObject(window)
{
}

bool SystemSupplementDesktop::confirmAttachingLargeFile(const QString& fileName, qint64 bytes)
{
    QMessageBox box(window());
    box.setWindowModality(Qt::WindowModal);
    box.setText(u"Attach “"_s + fileName + u"”?"_s);
    box.setInformativeText(u"It is "_s + Supplement::sizeText(bytes, QLocale()) + u". Supplements are "_s
        + u"stored inside the document, so it grows by that much and every save and share carries it."_s);
    QPushButton* attach = box.addButton(u"Attach"_s, QMessageBox::AcceptRole);
    box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(attach);
    box.exec();
    // Cancel and Escape leave a different button as the clicked one, so they both answer false.
    return box.clickedButton() == attach;
}

void SystemSupplementDesktop::showAlert(const QString& message, const QString& informativeText)
{
    QMessageBox box(window());
    box.setWindowModality(Qt::WindowModal);
    box.setText(message);
    box.setInformativeText(informativeText);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

void SystemSupplementDesktop::openFile(const QString& path)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void SystemSupplementDesktop::revealFile(const QString& path)
{
    desktop::revealInFileManager(path);
}

void SystemSupplementDesktop::previewFile(const QString& path, bool opensDirectly)
{
    // The callback may run after the window has taken this object with it; the guarded pointer is
    // null by then and nothing is opened.
    QPointer<SystemSupplementDesktop> self(this);
    desktop::previewFile(path, [self, path, opensDirectly] {
        if (self == nullptr)
            return;
        if (opensDirectly)
            self->openFile(path);
        else
            self->revealFile(path);
    });
}

} // namespace lumivarka
