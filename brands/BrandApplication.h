#pragma once

// Applying a brand from the brand library to a paper's settings.
//
// The brand decides the accent colour, the typeface (when its body family
// suggests one), the logos of the title page, the PDF and HTML designs and
// the colour scheme; what it does not say stays as it was. The result also
// carries the logo images to add to the paper's media and every brand file
// under its flat key, and the settings record which library entry and which
// exact content (the bundle's digest) the paper now follows.
//
// Callers: a new paper's defaults and the inspector's brand group; both read
// the bundle from the library folder just before (readBrandFolder()).
// Pure except for new random media names and the typeface guess
// (BrandDefinition.h).

#include "brands/BrandDefinition.h"
#include "model/BrandBundle.h"
#include "model/MetadataKind.h"
#include "model/PaperSettings.h"
#include "model/TitlePage.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QUuid>

#include <expected>
#include <optional>
#include <utility>

namespace lumivarka {

// The library entry a brand is applied from.
struct BrandEntryRef {
    QUuid id; // also the name of the entry's folder in the library
    QString name; // the library's name for it, not the one inside `_brand.yml`
};

struct BrandApplicationResult {
    PaperSettings settings;
    QMap<QString, QByteArray> media; // new media file name → logo bytes
    QMap<QString, QByteArray> brandFiles; // flat key → bytes

    bool operator==(const BrandApplicationResult&) const = default;
};

// Logo extensions a brand may use, compared lower-cased.
bool isBrandLogoExtension(QStringView extension);

std::expected<BrandApplicationResult, BrandParseError> applyBrand(
    const BrandEntryRef& entry, const BrandBundle& bundle, const PaperSettings& settings);

// The light and dark logo into the result's media and title page; without a
// usable light logo nothing at all changes. A missing or unusable dark logo
// removes every dark-logo field, so none of an earlier brand survives.
void applyBrandLogos(const BrandDefinition& definition, const BrandBundle& bundle, BrandApplicationResult& result);
// The designs the brand gives; the others stay.
void applyBrandDesigns(const BrandDefinition& definition, BrandApplicationResult& result);

// A new media name (8 upper-case hexadecimal digits of a new UUID, ".", the
// lower-cased extension) and the bytes, when `path` has a logo extension and
// the bundle holds a non-empty file under exactly that path.
std::optional<std::pair<QString, QByteArray>> brandLogoMedia(
    const QString& path, const QMap<QString, QByteArray>& files);

// The first custom field of `kind` takes `value` (its label and id stay), or
// a field with the kind's English label is appended.
void setMetadataField(MetadataKind kind, const QString& value, TitlePage& titlePage);

} // namespace lumivarka
