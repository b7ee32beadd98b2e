#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace lumivarka::docx {

// A picture ready for the package: PNG, JPEG or GIF bytes and the size at
// which it is placed.
struct WordPicture {
    QByteArray data;
    QString fileExtension; // "png", "jpeg" or "gif", matching data
    double widthPoints = 0;
    double heightPoints = 0;
    double descentPoints = 0; // below the baseline when placed inline

    friend bool operator==(const WordPicture&, const WordPicture&) = default;
};

// "png", "jpeg" or "gif" for bytes that begin with that format's signature.
std::optional<QString> pictureFileExtension(const QByteArray& data);

} // namespace lumivarka::docx
