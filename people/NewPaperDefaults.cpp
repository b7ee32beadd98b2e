/*
 * Builds a paper's starting settings and files in layers: the model's defaults, then the user's
 * entry and logo from the People library, then the default brand. A failure in the brand layer
 * returns what the earlier layers made. The settings refer to media files by path, so the names
 * written there must match the keys of the media map.
 */
#include "people/NewPaperDefaults.h"

#include "brands/BrandApplication.h"
#include "brands/BrandFolder.h"
#include "platform/Json.h"
#include "platform/Logging.h"

#include <QUuid>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

// "png" for an extension that is empty once its dots are gone.
QString logoExtension(const QString& fileExtension)
{
    // Dots are trimmed at the ends only: ".JPG" gives "jpg", while "a.b" keeps its dot. For "..."
    // `begin` reaches `end` at 3, and the empty rest becomes "png".
    qsizetype begin = 0;
    qsizetype end = fileExtension.size();
    while (begin < end && fileExtension.at(begin) == u'.')
        ++begin;
    while (end > begin && fileExtension.at(end - 1) == u'.')
        --end;
    const QString extension = fileExtension.sliced(begin, end - begin).toLower();
    return extension.isEmpty() ? u"png"_s : extension;
}

} // namespace

NewPaperDefaults newPaperDefaults(
    const AuthorLibrary& library, const BrandLibrary& brandLibrary, const QString& brandsRoot)
{
    NewPaperDefaults defaults;
    TitlePage& titlePage = defaults.settings.titlePage;

    if (const std::optional<AuthorEntry> me = library.freshCopyOfMe()) {
        titlePage.structuredAuthors = {*me};
        titlePage.authors = me->name;
        titlePage.affiliation = me->affiliationLine();
    }

    if (library.logo && !library.logo->data.isEmpty()) {
        // The map's key is the bare name, eight characters of a new UUID plus the extension; the
        // field below adds the "media/" prefix.
        const QString name
            = json::uuidString(QUuid::createUuid()).first(8) + u'.' + logoExtension(library.logo->fileExtension);
        defaults.media.insert(name, library.logo->data);
        MetadataField field;
        field.label = u"Logo"_s;
        field.value = u"media/"_s + name;
        titlePage.customFields.append(field);
    }

    const std::optional<BrandLibraryEntry> brand = brandLibrary.defaultBrand();
    if (!brand)
        return defaults;
    auto skipBrand = [&brand](const QString& reason) {
        qCCritical(lcPreferences, "%s",
            qUtf8Printable(u"New paper without its default brand '%1': %2"_s.arg(brand->name, reason)));
    };
    const std::expected<BrandBundle, BrandFileError> bundle
        = readBrandFolder(BrandLibrary::brandFolder(brandsRoot, brand->id));
    if (!bundle) {
        skipBrand(bundle.error().description());
        return defaults;
    }
    // The brand is applied to the settings as filled so far, and the result replaces them whole.
    // `defaults` stays untouched until success is known, so the failure path can return it as it
    // is.
    std::expected<BrandApplicationResult, BrandParseError> applied
        = applyBrand(BrandEntryRef{brand->id, brand->name}, *bundle, defaults.settings);
    if (!applied) {
        skipBrand(applied.error().errorDescription());
        return defaults;
    }
    defaults.settings = std::move(applied->settings);
    for (auto it = applied->media.cbegin(); it != applied->media.cend(); ++it)
        defaults.media.insert(it.key(), it.value());
    defaults.brandFiles = std::move(applied->brandFiles);
    return defaults;
}

} // namespace lumivarka
