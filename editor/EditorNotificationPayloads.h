#pragma once

// The payloads of the editor's notifications (EditorNotifications.h), one
// struct per notification or per family of notifications that carry the same
// thing: what it carries, how it is written into a notification's object and
// user info, and how an observer reads it back. Posters and observers go
// through these, so the keys and value types are decided here only.

#include "editor/EditorNotifications.h"
#include "model/ComputeLanguage.h"
#include "platform/NotificationCenter.h"

#include <QObject>
#include <QPointer>
#include <QUuid>

#include <memory>
#include <optional>

namespace lumivarka::notifications {

// paperComputeRuntimeConfigurationChanged: the object is a language's raw
// value to restart that language only (anything else restarts the whole
// runtime); the user info may name the paper (without a UUID there, every
// editor acts).
struct RuntimeConfigurationChanged {
    std::optional<ComputeLanguage> language;
    std::optional<QUuid> documentID;

    bool concerns(const QUuid& paperID) const { return !documentID.has_value() || *documentID == paperID; }
    QVariant object() const;
    QVariantMap userInfo() const;
    static RuntimeConfigurationChanged decode(const Notification& notification);
};

// The notifications that carry an element only (the code cells' output,
// staleness and source changes): the object is the element's text
// attachment.
struct ElementNotice {
    std::shared_ptr<TextAttachment> attachment;

    QVariant object() const { return elementNotificationObject(attachment); }
    // None when the object is no attachment.
    static std::optional<ElementNotice> decode(const Notification& notification);
};

} // namespace lumivarka::notifications
