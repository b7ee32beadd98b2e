#pragma once

// Brand folders on disk: reading one into a BrandBundle, importing a single
// `_brand.yml` with the files beside it that it names, and writing a bundle
// out.
//
// A folder's files are keyed by their path relative to the folder ("/"
// between components). Symbolic links are never followed and files whose
// real path lies outside the folder are left out, so a brand cannot pull in
// files from elsewhere. Writing and importing take only safe relative paths
// (BrandBundle::isSafeRelativePath), since bundles also come from received
// papers.
//
// Blocking file I/O: call off the main thread for large brands.

#include "brands/BrandDefinition.h"
#include "model/BrandBundle.h"

#include <QString>

#include <expected>
#include <variant>

namespace lumivarka {

struct BrandFileError {
    enum class Code { noSuchFile, tooLarge, notUtf8, unreadable, writeFailed };

    Code code = Code::unreadable;
    QString path;
    QString reason; // the system's words, may be empty

    bool operator==(const BrandFileError&) const = default;

    // A sentence naming the file by its last path component.
    QString description() const;
};

// A failed import: a file problem or a `_brand.yml` that does not read.
using BrandImportError = std::variant<BrandFileError, BrandParseError>;
QString describe(const BrandImportError& error);

namespace brandlimits {
inline constexpr qint64 definitionBytes = 1'048'576;
inline constexpr qint64 fileBytes = 33'554'432; // 32 MiB per referenced file
inline constexpr qint64 bundleBytes = 134'217'728; // 128 MiB for a whole import
} // namespace brandlimits

// Every regular file below `folder`, hidden ones included. Fails with
// noSuchFile naming `folder` when it holds no top-level `_brand.yml` (also
// when it does not exist), or with the error of a file that cannot be read.
std::expected<BrandBundle, BrandFileError> readBrandFolder(const QString& folder);

// `_brand.yml` as its text re-encoded, plus each referenced file that is a
// safe path, inside the file's folder, readable, at most 32 MiB, and keeps the
// total within 128 MiB (taken in sorted order); other files are left out
// without a report. Fails when the text is over 1 MiB (before reading it),
// unreadable or not UTF-8, or when it does not read as a brand.
std::expected<BrandBundle, BrandImportError> importBrandFile(const QString& brandFile);

// Writes each file with a safe path atomically below `folder`, creating
// folders as needed, and gives the path of `_brand.yml` there (also when the
// bundle lacks it). The first failure stops the write; files already written
// stay, and files in the folder that the bundle lacks are left alone.
std::expected<QString, BrandFileError> writeBrandBundle(const BrandBundle& bundle, const QString& folder);

} // namespace lumivarka
