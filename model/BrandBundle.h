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
#include <utility>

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

    // Names the content: the first 6 bytes, as 12 lower-case hexadecimal
    // digits, of one SHA-256 over every path (UTF-8) followed by its bytes, in
    // code-point order of the composed paths. Nothing separates the pieces.
    QString digest() const;
    // 12 characters, each 0-9 or a-f. Callers check it before a digest from a
    // paper becomes a folder name.
    static bool isDigest(QStringView text);

    // The flat key of one file under `prefix`, with its bytes unchanged.
    static std::pair<QString, QByteArray> flatKey(const QString& path, const QByteArray& bytes, QStringView prefix);
    // Every file under its flat key with `digest` as prefix: the paper's copy.
    QMap<QString, QByteArray> documentFiles(QStringView digest) const;

    // A path that may be written below a folder: not empty, not starting with
    // "/" or "~", without "://", NUL or a ".." component.
    static bool isSafeRelativePath(QStringView path);
};

} // namespace lumivarka
