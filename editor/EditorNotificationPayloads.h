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

// paperEditableChanged: the editor's editable state changed; the object is
// the text view.
struct EditableChanged {
    QObject* textView = nullptr;

    QVariant object() const { return QVariant::fromValue(textView); }
    // None when the object is no QObject.
    static std::optional<EditableChanged> decode(const Notification& notification);
};

// paperElementExitRequested: an element's container view hands the keyboard
// back to the text; the object is the container view.
struct ElementExitRequest {
    QObject* container = nullptr;

    QVariant object() const { return QVariant::fromValue(container); }
    static std::optional<ElementExitRequest> decode(const Notification& notification);
};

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

// The element notifications that carry the element only (captions, tables,
// figures, abstracts, code cells, moves): the object is the element's text
// attachment.
struct ElementNotice {
    std::shared_ptr<TextAttachment> attachment;

    QVariant object() const { return elementNotificationObject(attachment); }
    // None when the object is no attachment.
    static std::optional<ElementNotice> decode(const Notification& notification);
};

// paperAbstractSetLanguage and paperAbstractAdd: the abstract and a language
// code.
struct AbstractLanguageRequest {
    std::shared_ptr<TextAttachment> attachment;
    QString language;

    QVariant object() const { return elementNotificationObject(attachment); }
    QVariantMap userInfo() const;
    static std::optional<AbstractLanguageRequest> decode(const Notification& notification);
};

// paperTableInsertRow, paperTableInsertColumn, paperTableDeleteRow and
// paperTableDeleteColumn: the table and the row or column index.
struct TableIndexRequest {
    std::shared_ptr<TextAttachment> attachment;
    int index = 0;

    QVariant object() const { return elementNotificationObject(attachment); }
    QVariantMap userInfo() const;
    // None without an attachment or without an integer index.
    static std::optional<TableIndexRequest> decode(const Notification& notification);
};

// paperInstallPackages and paperInstallDeclaredRequirements: package requests
// of one paper.
struct PackageRequest {
    QUuid documentID;

    QVariantMap userInfo() const;
    // None without a paper id.
    static std::optional<PackageRequest> decode(const Notification& notification);
};

// paperUpdateRenamedCitation: rewrite the citations of a key the
// bibliography renamed. Without a paper id it concerns every paper.
struct RenamedCitationUpdate {
    std::optional<QUuid> documentID;
    QString oldKey;
    QString newKey;

    bool concerns(const QUuid& paperID) const { return !documentID.has_value() || *documentID == paperID; }
    QVariantMap userInfo() const;
    // None when either key is missing or not text.
    static std::optional<RenamedCitationUpdate> decode(const Notification& notification);
};

// paperRequestPackageStatus: the object is a PackageStatusRequest; any other
// object asks for Python and R without force, for every paper.
struct PackageStatusNotice {
    std::optional<PackageStatusRequest> request;

    bool concerns(const QUuid& paperID) const
    {
        return !request.has_value() || !request->documentID.has_value() || *request->documentID == paperID;
    }
    QVariant object() const { return request.has_value() ? QVariant::fromValue(*request) : QVariant(); }
    static PackageStatusNotice decode(const Notification& notification);
};

} // namespace lumivarka::notifications
