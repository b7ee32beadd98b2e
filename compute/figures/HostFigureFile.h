#pragma once

// One figure rendered for one output and read into memory: what exports put
// in place of a code cell's plain image.

#include <QByteArray>
#include <QString>

#include <optional>

namespace lumivarka {

struct HostFigureFile {
    QString format; // the file's extension: "png", "svg", "pdf", ...
    QByteArray data;
    std::optional<double> widthMM;
    std::optional<double> heightMM;
    QString alt;
    std::optional<QString> interactiveFragment; // HTML of an interactive rendering

    friend bool operator==(const HostFigureFile&, const HostFigureFile&) = default;
};

} // namespace lumivarka
