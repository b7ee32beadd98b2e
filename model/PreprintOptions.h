#pragma once

// What a preprint export adds to the paper. A new paper has none of it.

#include <QJsonObject>
#include <QJsonValue>

#include <optional>

namespace lumivarka {

struct PreprintOptions {
    bool showsLineNumbers = false; // the PDF numbers its lines
    bool showsNotice = false; // the preprint notice of the document language is printed
    bool showsStamp = false; // the date-and-DOI stamp is printed

    // Strict: an object with all three keys as booleans, else nothing (the
    // settings reader then takes the default). Other keys are ignored.
    static std::optional<PreprintOptions> fromJson(const QJsonValue& value);
    QJsonObject toJson() const;

    friend bool operator==(const PreprintOptions&, const PreprintOptions&) = default;
};

} // namespace lumivarka
