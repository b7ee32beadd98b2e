#include "app/window/WindowSupplements.h"

#include "app/DocumentWindow.h"
#include "document/PaperDocument.h"
#include "model/PaperNotificationPayloads.h"
#include "model/PaperNotifications.h"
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
    m_observation = NotificationCenter::defaultCenter().addObserver(
        notifications::paperShowSupplement, [this](const Notification& notification) { show(notification); });
}

void WindowSupplements::show(const Notification& notification)
{
    PaperDocument* document = m_window.document();
    const std::optional<notifications::ShowSupplement> request = notifications::ShowSupplement::decode(notification);
    if (document == nullptr || !request || request->documentID != document->settings().id)
        return;
    for (const Supplement& supplement : document->settings().supplements) {
        if (supplement.anchor() != request->referenceID)
            continue;
        const std::expected<QString, FileError> copy = document->temporaryCopy(supplement);
        if (!copy) {
            auto* alert = new QMessageBox(QMessageBox::Warning, u"Couldn’t attach the file"_s,
                u"Couldn’t attach the file"_s, QMessageBox::Ok, &m_window);
            alert->setInformativeText(copy.error().description());
            alert->setAttribute(Qt::WA_DeleteOnClose);
            alert->setWindowModality(Qt::WindowModal);
            alert->open();
            return;
        }
        m_desktop->previewFile(*copy, supplements::canOpenDirectly(supplement));
        return;
    }
}

} // namespace lumivarka
