#pragma once

// A figure that a code engine drew in the paper's own design, as the engine
// reports it beside the plain image: the files it wrote per format, the drawn
// size and an alternative text.

#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QString>

#include <optional>

namespace lumivarka {

struct HostFigure {
    QString id; // the engine's identifier of the figure
    // Format name ("pdf", "svg", "png", "html" …) to the path of the file the
    // engine wrote. Figures kept in a paper's compute cache carry none.
    QMap<QString, QString> files;
    double widthMM = 0;
    double heightMM = 0;
    QString alt; // empty when the engine gave none

    bool operator==(const HostFigure&) const = default;

    // Strict: "id" (text), "files" (object of texts), "width_mm" and
    // "height_mm" (numbers) are required; "alt" may be missing or null and then
    // reads as the empty text, but any other non-text value fails the figure.
    static std::optional<HostFigure> fromJson(const QJsonValue& source);
    // All five members: "id", "files", "alt", "width_mm", "height_mm".
    QJsonObject toJson() const;
};

} // namespace lumivarka
