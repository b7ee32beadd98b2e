/*
 * Answers a followed reference by searching the window's current document for the supplement,
 * copying it out and handing the copy to the desktop. attach decides which editor can reach
 * showSupplement; the document is looked up afresh on each call, so attaching stores nothing about
 * the paper.
 */
#include "app/window/WindowSupplements.h"

#include "app/DocumentWindow.h"
#include "document/PaperDocument.h"
#include "editor/EditorController.h"
#include "panels/SupplementAttaching.h"
#include "panels/SystemSupplementDesktop.h"

#include <QMessageBox>

using namespace Qt::StringLiterals;

namespace lumivarka {

WindowSupplements::WindowSupplements(DocumentWindow& window)
    : QObject(&window)
    , m_window(window)
    , m_desktop(new SystemSupplementDesktop(&window))
{
}

void WindowSupplements::attach(EditorController* editor)
{
    // The old registration is dropped before the null check, so passing null simply ends the
    // service.
    m_registration.reset();
    if (editor != nullptr)
        m_registration = editor->providers().add<SupplementViewer>(*this);
}

void WindowSupplements::showSupplement(const QString& referenceID)
{
    PaperDocument* document = m_window.document();
    if (document == nullptr)
        return;
    for (const Supplement& supplement : document->settings().supplements) {
        if (supplement.anchor() != referenceID)
            continue;
        const std::expected<QString, FileError> copy = document->temporaryCopy(supplement);
        if (!copy) {
            auto* alert = new QMessageBox(QMessageBox::Warning, u"Couldn’t attach the file"_s,
                u"Couldn’t attach the file"_s, QMessageBox::Ok, &m_window);
            alert->setInformativeText(copy.error().description());
            alert->setAttribute(Qt::WA_DeleteOnClose);
            alert->setWindowModality(Qt::WindowModal);
            // open() returns at once, so the alert lives on the heap and outlasts this call;
            // WA_DeleteOnClose frees it.
            alert->open();
            return;
        }
        m_desktop->previewFile(*copy, supplements::canOpenDirectly(supplement));
        return;
    }
}

} // namespace lumivarka
