/*
 * Packs both gesture flags into one notification on the default center, so observers tell a
 * speculative flush from a closing one by key.
 */
#include "document/SaveSignals.h"

#include "model/PaperNotifications.h"
#include "platform/NotificationCenter.h"

#include <QVariantMap>

namespace lumivarka {

void SaveFlushMonitor::postExplicitSave(bool isSpeculative, bool isClosing)
{
    NotificationCenter::defaultCenter().post(notifications::paperExplicitSaveSignal, {},
        QVariantMap{
            {notifications::keys::isSpeculative, isSpeculative},
            {notifications::keys::isClosing, isClosing},
        });
}

} // namespace lumivarka
