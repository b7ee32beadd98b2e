#pragma once

// The design brand a paper follows. The brand's files travel inside the
// package under `digest`; this record only names them.

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUuid>

#include <optional>

namespace lumivarka {

struct DocumentBrand {
    QUuid id;
    QString name;
    QString digest; // identifies the brand files stored in the package

    bool operator==(const DocumentBrand&) const = default;

    // Strict: "id", "name" and "digest" are all required with their types,
    // else nothing, and the paper has no brand.
    static std::optional<DocumentBrand> fromJson(const QJsonValue& source);
    QJsonObject toJson() const;
};

} // namespace lumivarka
