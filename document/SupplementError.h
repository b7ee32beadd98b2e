#pragma once

// The error the supplements list raises when a file the user picked cannot be
// read: "Couldn’t read “name” — " and the underlying error's description.

#include <QString>

namespace lumivarka {

struct SupplementError {
    enum class Kind { unreadable };

    Kind kind = Kind::unreadable;
    QString fileName;
    QString underlyingDescription;

    static SupplementError unreadable(QString fileName, QString underlyingDescription)
    {
        return {Kind::unreadable, std::move(fileName), std::move(underlyingDescription)};
    }

    QString description() const
    {
        using namespace Qt::StringLiterals;
        return u"Couldn’t read “"_s + fileName + u"” — "_s + underlyingDescription;
    }
};

} // namespace lumivarka
