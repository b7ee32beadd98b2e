#pragma once

// The payloads of the paper notifications (PaperNotifications.h), one struct
// per notification: what it carries, how it is written into a notification's
// object and user info, and how an observer reads it back. Posters and
// observers go through these, so the keys and value types are decided here
// only.
//
// A paper's id travels as a QUuid; reading also takes its string form, since
// older posters wrote that. Where a notification may leave the paper open,
// `documentID` is none when the key is missing or holds no UUID, and the
// notification concerns every paper (concerns()).

#include "model/PaperSettings.h"
#include "platform/NotificationCenter.h"

#include <QString>
#include <QUuid>

#include <optional>

namespace lumivarka::notifications {

// The paper id in `value` (a QUuid or its string form); none otherwise.
std::optional<QUuid> paperIDValue(const QVariant& value);

// paperExplicitSaveSignal: a save the user asked for, or that closing or
// quitting implies.
struct ExplicitSaveSignal {
    bool isSpeculative = false;
    bool isClosing = false;

    QVariantMap userInfo() const;
    // A missing or non-boolean entry reads as false.
    static ExplicitSaveSignal decode(const Notification& notification);
};

} // namespace lumivarka::notifications
