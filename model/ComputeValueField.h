#pragma once

// One named part of a captured value (a column of a data frame row, a key of a
// dictionary …), kept so that a live value can show a single field.

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace lumivarka {

struct ComputeValueField {
    QString name;
    QString value;

    bool operator==(const ComputeValueField&) const = default;

    // Strict: "name" and "value" must both be texts, else nothing, and the
    // list or map holding the field fails with it.
    static std::optional<ComputeValueField> fromJson(const QJsonValue& source);
    QJsonObject toJson() const;
};

} // namespace lumivarka
