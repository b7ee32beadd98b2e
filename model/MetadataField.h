#pragma once

// One free metadata field of the title page or of an author: a label and a
// value as the user typed them. The field's meaning is not stored; it comes
// from the label through metadataKindFromLabel() whenever it is needed.

#include "platform/Json.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUuid>

#include <optional>

namespace lumivarka {

struct MetadataField {
    QUuid id = QUuid::createUuid();
    QString label;
    QString value;

    bool operator==(const MetadataField&) const = default;

    // Each key on its own: a missing or unreadable id gets a new one, label and
    // value fall back to the empty text. Only a value that is not an object fails.
    static std::optional<MetadataField> fromJson(const QJsonValue& source)
    {
        if (!source.isObject())
            return std::nullopt;
        using namespace Qt::StringLiterals;
        const QJsonObject object = source.toObject();
        MetadataField field;
        if (const auto uuid = json::toUuid(object.value(u"id"_s)))
            field.id = *uuid;
        field.label = json::toString(object.value(u"label"_s)).value_or(QString());
        field.value = json::toString(object.value(u"value"_s)).value_or(QString());
        return field;
    }

    QJsonObject toJson() const
    {
        using namespace Qt::StringLiterals;
        return QJsonObject{
            {u"id"_s, json::fromUuid(id)},
            {u"label"_s, label},
            {u"value"_s, value},
        };
    }
};

} // namespace lumivarka
