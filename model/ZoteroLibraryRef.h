#pragma once

// A library of the reference manager: the user's own or a group's. Stored in
// settings.json inside every reference link, so its JSON form is part of the
// package format.

#include "platform/RawEnum.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace lumivarka {

struct ZoteroLibraryRef {
    enum class Kind { user, group };

    Kind kind = Kind::user;
    // The user or group id; 0 is the local user's own library.
    qint64 id = 0;
    // Display name, "My Library".
    QString name;

    bool operator==(const ZoteroLibraryRef&) const = default;

    // Strict: "kind" ("user" or "group"), "id" (an integer) and "name" (a
    // text) must all be present.
    static std::optional<ZoteroLibraryRef> fromJson(const QJsonValue& source);
    QJsonObject toJson() const;
};

template <>
struct EnumInfo<ZoteroLibraryRef::Kind> {
    static constexpr std::array table{
        EnumCase{ZoteroLibraryRef::Kind::user, u"user"},
        EnumCase{ZoteroLibraryRef::Kind::group, u"group"},
    };
};

size_t qHash(const ZoteroLibraryRef& library, size_t seed = 0);

} // namespace lumivarka
