#pragma once

// A design brand's files: relative path inside the brand folder to bytes.
// `_brand.yml` describes the brand; the other files (fonts, logos) are those
// it names.
//
// A paper keeps its copy of the brand flat, one file per brand file, under a
// key made of the brand's digest, "~", and the path with "%" written "%25"
// and "/" written "%2F", so that every key is a plain file name.

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringView>

#include <optional>

namespace lumivarka {

struct BrandBundle {
    QMap<QString, QByteArray> files;

    bool operator==(const BrandBundle&) const = default;

    // The files of a paper's flat map whose key begins with `digest` and "~",
    // under their paths (the rest of the key with "%2F" turned into "/" and then
    // "%25" into "%"). A key is left out when its path would reach outside a
    // folder it is written into, or be cut short: an empty or absolute path, one
    // with a ".." component, or one holding NUL. Nothing when the result holds
    // no `_brand.yml`.
    static std::optional<BrandBundle> fromDocumentFiles(
        const QMap<QString, QByteArray>& documentFiles, QStringView digest);

    // `_brand.yml` decoded as UTF-8 with invalid bytes replaced; empty when absent.
    QString yamlText() const;
};

} // namespace lumivarka
