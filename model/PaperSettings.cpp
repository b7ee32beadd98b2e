/*
 * Turns a paper's settings into a JSON object and back, and removes data and script sources while
 * recording when that happened. Reading fails only for a value that is no object; within an object
 * each key is read on its own, and an unreadable one falls back to a default, an empty collection
 * or none. The key constants serve both directions and also form the set that tells settings from
 * foreign members, which are put aside on reading and written out again. A new setting therefore
 * has to appear in the key set, the reader and the writer together.
 */
#include "model/PaperSettings.h"

#include "model/SettingsKeys.h"
#include "platform/Json.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

const QString idKey = u"id"_s;
const QString citationStyleKey = u"citationStyle"_s;
// Refers to the constant in settingsKeys instead of spelling the key a second time, as the other
// keys here are spelled only once.
const QString& paperSizeKey = settingsKeys::paperSize;
const QString typefaceKey = u"typeface"_s;
const QString lineSpacingKey = u"lineSpacing"_s;
const QString languageKey = u"language"_s;
const QString crossReferenceStyleKey = u"crossReferenceStyle"_s;
const QString titlePageKey = u"titlePage"_s;
const QString numberSectionsKey = u"numberSections"_s;
const QString includeTableOfContentsKey = u"includeTableOfContents"_s;
const QString includeFigureTableListsKey = u"includeFigureTableLists"_s;
const QString htmlInteractiveFiguresKey = u"htmlInteractiveFigures"_s;
const QString logoOnEveryPageKey = u"logoOnEveryPage"_s;
const QString showsRunningHeadKey = u"showsRunningHead"_s;
const QString showsPageNumbersKey = u"showsPageNumbers"_s;
const QString appendBibliographyKey = u"appendBibliography"_s;
const QString referencesKey = u"references"_s;
const QString deletedReferencesKey = u"deletedReferences"_s;
const QString supplementsKey = u"supplements"_s;
const QString deletedSupplementsKey = u"deletedSupplements"_s;
const QString citationKeyRenamesKey = u"citationKeyRenames"_s;
const QString referenceSourcesKey = u"referenceSources"_s;
const QString computeCacheKey = u"computeCache"_s;
const QString packagesKey = u"packages"_s;
const QString environmentKey = u"environment"_s;
const QString dataSourcesKey = u"dataSources"_s;
const QString deletedDataSourcesKey = u"deletedDataSources"_s;
const QString scriptSourcesKey = u"scriptSources"_s;
const QString deletedScriptSourcesKey = u"deletedScriptSources"_s;
const QString htmlThemeKey = u"htmlTheme"_s;
const QString pdfStyleKey = u"pdfStyle"_s;
const QString accentKey = u"accent"_s;
const QString customAccentHexKey = u"customAccentHex"_s;
const QString schemeKey = u"scheme"_s;
const QString preprintKey = u"preprint"_s;
const QString brandKey = u"brand"_s;
const QString pdfExcludedAbstractLanguagesKey = u"pdfExcludedAbstractLanguages"_s;
const QString htmlExcludedAbstractLanguagesKey = u"htmlExcludedAbstractLanguages"_s;
const QString abstractLengthLimitKey = u"abstractLengthLimit"_s;
const QString manuscriptLengthLimitKey = u"manuscriptLengthLimit"_s;
const QString sectionLengthTargetsKey = u"sectionLengthTargets"_s;

// A map with text keys, read as a whole: one value that `decode` cannot read
// fails the map.
template <typename V, typename Decode>
std::optional<QMap<QString, V>> decodeMap(const QJsonValue& value, Decode decode)
{
    // A missing key arrives as an undefined value and gives nothing, while an empty object gives
    // an empty map; the callers in fromJson() turn both into an empty map.
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    QMap<QString, V> result;
    for (auto it = object.begin(); it != object.end(); ++it) {
        std::optional<V> decoded = decode(it.value());
        if (!decoded)
            return std::nullopt;
        result.insert(it.key(), std::move(*decoded));
    }
    return result;
}

// Counterpart of decodeMap(). The result of `encode` must convert to a QJsonValue; toJson() passes
// a lambda that calls each value's own toJson().
template <typename V, typename Encode>
QJsonObject encodeMap(const QMap<QString, V>& map, Encode encode)
{
    QJsonObject object;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        object.insert(it.key(), encode(it.value()));
    return object;
}

// Read as a whole: one entry that is not a date empties the map.
Tombstones readDates(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    // Also covers a missing key, so a file without tombstones reads as one with nothing removed.
    if (!value.isObject())
        return {};
    const QJsonObject dates = value.toObject();
    Tombstones result;
    result.reserve(dates.size());
    for (auto it = dates.begin(); it != dates.end(); ++it) {
        const std::optional<Date> date = json::toDate(it.value());
        // The partial `result` is dropped here: two good dates followed by a bad one give no
        // dates, not two.
        if (!date)
            return {};
        result.insert(it.key(), *date);
    }
    return result;
}

// An empty map still gives an empty object, so toJson() writes the tombstone keys even when
// nothing has been removed.
QJsonObject writeDates(const Tombstones& dates)
{
    QJsonObject object;
    for (auto it = dates.cbegin(); it != dates.cend(); ++it)
        object.insert(it.key(), json::fromDate(it.value()));
    return object;
}

// A set of languages, read as a whole: one element that is no language code
// empties the set.
std::set<DocumentLanguage> readLanguages(const QJsonValue& value)
{
    const std::optional<QList<DocumentLanguage>> list
        = json::decodeStrictList<DocumentLanguage>(value, &enumFromJson<DocumentLanguage>);
    if (!list)
        return {};
    // Repeated languages collapse into one, and the order they had in the file is not kept.
    return std::set<DocumentLanguage>(list->cbegin(), list->cend());
}

// The array follows the order of the set, so equal sets write equal arrays however the languages
// were added.
QJsonArray writeLanguages(const std::set<DocumentLanguage>& languages)
{
    QJsonArray array;
    for (const DocumentLanguage language : languages)
        array.append(enumToJson(language));
    return array;
}

// A stored name that safeFileName() would alter is refused, not replaced by the altered form, so
// an entry never ends up pointing at a different file name than the one it was saved with. An
// empty `fileName` is refused as well.
bool isReadableSupplement(const Supplement& supplement)
{
    const std::optional<QString> safe = Supplement::safeFileName(supplement.storedName);
    return safe && *safe == supplement.storedName && !supplement.fileName.isEmpty();
}

// Names that could climb out of or address the folder the file is looked up in.
bool isReadableSource(const DataSourceRef& source)
{
    // Refuses "a/b", "." and "..", and also "..data", because two leading dots are enough to fail.
    // A single leading dot, as in ".data", passes.
    const QString& name = source.name;
    return !name.isEmpty() && !name.contains(u'/') && !name.contains(QChar(u'\0')) && name != u"."_s
        && !name.startsWith(u".."_s);
}

QList<DataSourceRef> readSources(const QJsonObject& object, const QString& key)
{
    QList<DataSourceRef> sources = json::decodeLossyList<DataSourceRef>(object, key, &DataSourceRef::fromJson);
    // The name check runs on decoded entries and drops them singly, so a bad name costs that entry
    // and leaves the rest of the list in place.
    sources.removeIf([](const DataSourceRef& source) { return !isReadableSource(source); });
    return sources;
}

// Two texts are mapped by hand before the enum is asked: "thesis" becomes the book style and
// "preprint" the manuscript style. A missing, non-text or unknown value gives the manuscript style
// too.
PDFStyle readPDFStyle(const QJsonValue& value)
{
    const std::optional<QString> text = json::toString(value);
    if (!text)
        return PDFStyle::manuscript;
    if (*text == u"thesis"_s)
        return PDFStyle::book;
    if (*text == u"preprint"_s)
        return PDFStyle::manuscript;
    return enumFromRawValue<PDFStyle>(*text).value_or(PDFStyle::manuscript);
}

// Older versions named a few combinations of theme, accent and scheme as
// themes of their own; they become the theme that draws them, and fill in the
// accent and scheme only where the file chose none.
void readHTMLTheme(const QJsonValue& value, PaperSettings& settings)
{
    // Needs `settings.accent` and `settings.scheme` to be filled in already, since it reads them
    // to see whether the file chose any. A missing or non-text theme gives the standard one and
    // leaves both untouched.
    const std::optional<QString> text = json::toString(value);
    if (!text) {
        settings.htmlTheme = HTMLExportTheme::standard;
        return;
    }
    if (*text == u"clean"_s) {
        settings.htmlTheme = HTMLExportTheme::paper;
    } else if (*text == u"preprint"_s) {
        settings.htmlTheme = HTMLExportTheme::paper;
        // An accent that was present but unreadable is none at this point, so it counts as not
        // chosen and is filled in.
        if (!settings.accent)
            settings.accent = DesignAccent::graphite;
    } else if (*text == u"slate"_s) {
        settings.htmlTheme = HTMLExportTheme::paper;
        // Accent and scheme are decided separately: a "slate" file with its own accent and no
        // scheme keeps that accent and becomes dark.
        if (!settings.accent)
            settings.accent = DesignAccent::amber;
        if (!settings.scheme)
            settings.scheme = DesignScheme::dark;
    } else {
        settings.htmlTheme = enumFromRawValue<HTMLExportTheme>(*text).value_or(HTMLExportTheme::standard);
    }
}

// A value that names no member of E gives `fallback`. The text the file held is then lost at the
// next write, because toJson() writes the fallback under the same key.
template <RawEnum E>
E readEnum(const QJsonObject& object, const QString& key, E fallback)
{
    return enumFromJson<E>(object.value(key)).value_or(fallback);
}

// Only an unreadable or missing value takes `fallback`; a stored false stays false even where the
// fallback is true.
bool readBool(const QJsonObject& object, const QString& key, bool fallback)
{
    return json::toBool(object.value(key)).value_or(fallback);
}

void removeSource(QList<DataSourceRef>& sources, Tombstones& tombstones, const DataSourceRef& source, Date at)
{
    // Copied before the removal, because `source` may refer to an element of `sources` that
    // removeIf() destroys; the tombstone below still needs the key.
    const QString key = source.identityKey();
    // Drops every entry with the same identity key, not just the one passed in.
    sources.removeIf([&](const DataSourceRef& entry) { return entry.identityKey() == key; });
    // Recorded even when no entry matched. A second removal of the same key replaces the earlier
    // date, whichever of the two is later.
    tombstones.insert(key, at);
}

} // namespace

// Has to list every key that fromJson() reads. One left out would also be collected as an unknown
// member, and an optional setting such as the accent, once cleared, would come back from there at
// the next write.
const QSet<QString>& PaperSettings::knownKeys()
{
    static const QSet<QString> keys{idKey, citationStyleKey, paperSizeKey, typefaceKey, lineSpacingKey, languageKey,
        crossReferenceStyleKey, titlePageKey, numberSectionsKey, includeTableOfContentsKey, includeFigureTableListsKey,
        htmlInteractiveFiguresKey, logoOnEveryPageKey, showsRunningHeadKey, showsPageNumbersKey, appendBibliographyKey,
        referencesKey, deletedReferencesKey, supplementsKey, deletedSupplementsKey, citationKeyRenamesKey,
        referenceSourcesKey, computeCacheKey, packagesKey, environmentKey, dataSourcesKey, deletedDataSourcesKey,
        scriptSourcesKey, deletedScriptSourcesKey, htmlThemeKey, pdfStyleKey, accentKey, customAccentHexKey, schemeKey,
        preprintKey, brandKey, pdfExcludedAbstractLanguagesKey, htmlExcludedAbstractLanguagesKey,
        abstractLengthLimitKey, manuscriptLengthLimitKey, sectionLengthTargetsKey};
    return keys;
}

// The comparison is case-sensitive: "Accent" is no setting and travels as an unknown member.
bool PaperSettings::isSettingsKey(const QString& key)
{
    return knownKeys().contains(key);
}

std::optional<PaperSettings> PaperSettings::fromJson(const QJsonValue& source)
{
    // An array or a text fails here, whereas an empty object succeeds and yields the defaults
    // below.
    if (!source.isObject())
        return std::nullopt;
    const QJsonObject object = source.toObject();
    PaperSettings settings;

    // Without a readable id the settings keep the one they were constructed with.
    if (const std::optional<QUuid> id = json::toUuid(object.value(idKey)))
        settings.id = *id;
    settings.computeCache = ComputeCache::fromJson(object.value(computeCacheKey)).value_or(ComputeCache());
    // These fallbacks decide what a missing key means: an empty object reads as apa, a4 and sans,
    // with numbered sections. Changing one changes how files without that key are read.
    settings.citationStyle = readEnum(object, citationStyleKey, CitationStyle::apa);
    settings.paperSize = readEnum(object, paperSizeKey, PaperSize::a4);
    settings.typeface = readEnum(object, typefaceKey, EditorTypeface::sans);
    settings.lineSpacing = readEnum(object, lineSpacingKey, LineSpacing::onePointTwo);
    settings.language = readEnum(object, languageKey, DocumentLanguage::english);
    settings.crossReferenceStyle = readEnum(object, crossReferenceStyleKey, CrossReferenceStyle::automatic);
    settings.titlePage = TitlePage::fromJson(object.value(titlePageKey)).value_or(TitlePage());
    settings.numberSections = readBool(object, numberSectionsKey, true);
    settings.includeTableOfContents = readBool(object, includeTableOfContentsKey, false);
    settings.includeFigureTableLists = readBool(object, includeFigureTableListsKey, false);
    settings.htmlInteractiveFigures = readBool(object, htmlInteractiveFiguresKey, true);
    settings.logoOnEveryPage = readBool(object, logoOnEveryPageKey, false);
    settings.showsRunningHead = readBool(object, showsRunningHeadKey, false);
    settings.showsPageNumbers = readBool(object, showsPageNumbersKey, true);
    settings.appendBibliography = readBool(object, appendBibliographyKey, true);

    settings.references = json::decodeLossyList<Reference>(object, referencesKey, &Reference::fromJson);
    settings.deletedReferences = readDates(object, deletedReferencesKey);
    settings.supplements = json::decodeLossyList<Supplement>(object, supplementsKey, &Supplement::fromJson);
    // Runs after decoding, so an entry that Supplement::fromJson() accepts can still be dropped
    // for its names. No tombstone is recorded for it, as this is not a removal by the user.
    settings.supplements.removeIf([](const Supplement& supplement) { return !isReadableSupplement(supplement); });
    settings.deletedSupplements = readDates(object, deletedSupplementsKey);
    // Unlike the supplements above, the renames stand or fall together: with three of them, one
    // unreadable, none is kept.
    settings.citationKeyRenames
        = decodeMap<CitationKeyRename>(object.value(citationKeyRenamesKey), &CitationKeyRename::fromJson)
              .value_or(QMap<QString, CitationKeyRename>());
    settings.referenceSources
        = decodeMap<ReferenceSource>(object.value(referenceSourcesKey), &ReferenceSource::fromJson)
              .value_or(QMap<QString, ReferenceSource>());
    // The manifest falls back key by key itself, so value_or() acts only when the whole value is
    // no object.
    settings.packages = PackageManifest::fromJson(object.value(packagesKey)).value_or(PackageManifest());
    settings.dataSources = readSources(object, dataSourcesKey);
    settings.deletedDataSources = readDates(object, deletedDataSourcesKey);
    settings.scriptSources = readSources(object, scriptSourcesKey);
    settings.deletedScriptSources = readDates(object, deletedScriptSourcesKey);

    // Accent and scheme first: the legacy themes fill them in only when absent.
    settings.accent = enumFromJson<DesignAccent>(object.value(accentKey));
    settings.customAccentHex = json::toString(object.value(customAccentHexKey));
    settings.scheme = enumFromJson<DesignScheme>(object.value(schemeKey));
    settings.preprint = PreprintOptions::fromJson(object.value(preprintKey)).value_or(PreprintOptions());
    // Stays none when unreadable, with no default put in its place; toJson() then leaves the key
    // out.
    settings.brand = DocumentBrand::fromJson(object.value(brandKey));
    settings.pdfStyle = readPDFStyle(object.value(pdfStyleKey));
    readHTMLTheme(object.value(htmlThemeKey), settings);

    settings.environment = ComputeEnvironment::fromJson(object.value(environmentKey)).value_or(ComputeEnvironment());
    settings.pdfExcludedAbstractLanguages = readLanguages(object.value(pdfExcludedAbstractLanguagesKey));
    settings.htmlExcludedAbstractLanguages = readLanguages(object.value(htmlExcludedAbstractLanguagesKey));
    // A missing limit remains none, which is distinct from a limit with default values, and is
    // written back as a missing key.
    settings.abstractLengthLimit = LengthLimit::fromJson(object.value(abstractLengthLimitKey));
    settings.manuscriptLengthLimit = LengthLimit::fromJson(object.value(manuscriptLengthLimitKey));
    settings.sectionLengthTargets
        = decodeMap<LengthLimit>(object.value(sectionLengthTargetsKey), &LengthLimit::fromJson)
              .value_or(QMap<QString, LengthLimit>());

    // Members under other keys are carried along unread, so that reading a file and writing it
    // again does not lose them.
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!isSettingsKey(it.key()))
            settings.unknownMembers.members.insert(it.key(), it.value());
    }
    return settings;
}

QJsonObject PaperSettings::toJson() const
{
    // Unknown members first, so that no stray member can shadow a setting.
    QJsonObject object = unknownMembers.members;
    // Inserting alone would overwrite the keys that are always written, but the optional ones,
    // such as the accent, are skipped when unset, and a stray member under such a key would then
    // survive.
    for (const QString& key : knownKeys())
        object.remove(key);

    const auto write = [](const auto& value) { return value.toJson(); };
    object.insert(idKey, json::fromUuid(id));
    object.insert(citationStyleKey, enumToJson(citationStyle));
    object.insert(paperSizeKey, enumToJson(paperSize));
    object.insert(typefaceKey, enumToJson(typeface));
    object.insert(lineSpacingKey, enumToJson(lineSpacing));
    object.insert(languageKey, enumToJson(language));
    object.insert(crossReferenceStyleKey, enumToJson(crossReferenceStyle));
    object.insert(titlePageKey, titlePage.toJson());
    object.insert(numberSectionsKey, numberSections);
    object.insert(includeTableOfContentsKey, includeTableOfContents);
    object.insert(includeFigureTableListsKey, includeFigureTableLists);
    object.insert(htmlInteractiveFiguresKey, htmlInteractiveFigures);
    object.insert(logoOnEveryPageKey, logoOnEveryPage);
    object.insert(showsRunningHeadKey, showsRunningHead);
    object.insert(showsPageNumbersKey, showsPageNumbers);
    object.insert(appendBibliographyKey, appendBibliography);
    object.insert(referencesKey, json::encodeList(references, write));
    object.insert(deletedReferencesKey, writeDates(deletedReferences));
    object.insert(supplementsKey, json::encodeList(supplements, write));
    object.insert(deletedSupplementsKey, writeDates(deletedSupplements));
    object.insert(citationKeyRenamesKey, encodeMap(citationKeyRenames, write));
    object.insert(referenceSourcesKey, encodeMap(referenceSources, write));
    object.insert(computeCacheKey, computeCache.toJson());
    object.insert(packagesKey, packages.toJson());
    object.insert(environmentKey, environment.toJson());
    object.insert(dataSourcesKey, json::encodeList(dataSources, write));
    object.insert(deletedDataSourcesKey, writeDates(deletedDataSources));
    object.insert(scriptSourcesKey, json::encodeList(scriptSources, write));
    object.insert(deletedScriptSourcesKey, writeDates(deletedScriptSources));
    // Writes the theme the file was turned into, not the old name: a "slate" file that chose
    // nothing else comes out with the paper theme, the amber accent and the dark scheme, and reads
    // back the same.
    object.insert(htmlThemeKey, enumToJson(htmlTheme));
    object.insert(pdfStyleKey, enumToJson(pdfStyle));
    // Left out when unset, because readHTMLTheme() treats a missing accent as not chosen; the
    // scheme below follows the same rule.
    if (accent)
        object.insert(accentKey, enumToJson(*accent));
    if (customAccentHex)
        object.insert(customAccentHexKey, *customAccentHex);
    if (scheme)
        object.insert(schemeKey, enumToJson(*scheme));
    object.insert(preprintKey, preprint.toJson());
    if (brand)
        object.insert(brandKey, brand->toJson());
    // Written even when empty; an empty array and a missing key both read back as no excluded
    // languages.
    object.insert(pdfExcludedAbstractLanguagesKey, writeLanguages(pdfExcludedAbstractLanguages));
    object.insert(htmlExcludedAbstractLanguagesKey, writeLanguages(htmlExcludedAbstractLanguages));
    if (abstractLengthLimit)
        object.insert(abstractLengthLimitKey, abstractLengthLimit->toJson());
    if (manuscriptLengthLimit)
        object.insert(manuscriptLengthLimitKey, manuscriptLengthLimit->toJson());
    object.insert(sectionLengthTargetsKey, encodeMap(sectionLengthTargets, write));
    return object;
}

// Touches the data list and its tombstones only, so a source with the same identity key among the
// scripts stays listed.
void PaperSettings::removeDataSource(const DataSourceRef& source, Date at)
{
    removeSource(dataSources, deletedDataSources, source, at);
}

// Works as removeDataSource() does, on the script list and its own tombstones.
void PaperSettings::removeScriptSource(const DataSourceRef& source, Date at)
{
    removeSource(scriptSources, deletedScriptSources, source, at);
}

} // namespace lumivarka
