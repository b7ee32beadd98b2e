/*
 * Builds one fully populated PaperSettings for tests and gives GoogleTest a readable form of
 * settings and data sources. The helpers at and uuid turn literals into dates and identifiers, so
 * the record depends on neither the clock nor random ids. Some parts refer to others, such as
 * reference sources to a reference's id and cached fields to the key of a cached value, so these
 * have to change together.
 */
#pragma once

// A settings record in which every one of the 41 fields differs from its
// default and every entry passes the reader's filters, so that it survives a
// write and a read unchanged and any field that is lost shows.

#include "model/PaperSettings.h"

#include "platform/Json.h"

#include <ostream>

namespace lumivarka::testing {

inline Date at(double secondsSince2001)
{
    return Date::fromSecondsSinceReferenceDate(secondsSince2001);
}

// QUuid::fromString returns a null id for malformed text instead of failing, so a typing error in
// a literal would go unnoticed here.
inline QUuid uuid(const char* text)
{
    return QUuid::fromString(QString::fromLatin1(text));
}

// A field added to PaperSettings needs a value here as well. When a default changes to the value
// used here, pick another one, or losing that field would no longer show.
inline PaperSettings richSettings()
{
    using namespace Qt::StringLiterals;
    PaperSettings settings;
    settings.id = uuid("11111111-2222-4333-8444-555555555555");
    settings.citationStyle = CitationStyle::mla;
    settings.paperSize = PaperSize::usLetter;
    settings.typeface = EditorTypeface::serif;
    settings.lineSpacing = LineSpacing::doubled;
    settings.language = DocumentLanguage::german;
    settings.crossReferenceStyle = CrossReferenceStyle::shortForm;

    AuthorEntry author;
    author.id = uuid("A0000000-0000-4000-8000-000000000001");
    author.name = u"Ada Lovelace"_s;
    author.affiliation = u"Analytical Society"_s;
    author.orcid = u"0000-0002-1825-0097"_s;
    author.isCorresponding = true;
    MetadataField subtitle;
    subtitle.id = uuid("A0000000-0000-4000-8000-000000000002");
    subtitle.label = u"Subtitle"_s;
    subtitle.value = u"On engines"_s;
    settings.titlePage = TitlePage{.title = u"Notes"_s,
        .authors = u"A. Lovelace"_s,
        .affiliation = u"London"_s,
        .structuredAuthors = {author},
        .customFields = {subtitle}};

    settings.numberSections = false;
    settings.includeTableOfContents = true;
    settings.includeFigureTableLists = true;
    settings.htmlInteractiveFigures = false;
    settings.logoOnEveryPage = true;
    settings.showsRunningHead = true;
    settings.showsPageNumbers = false;
    settings.appendBibliography = false;

    Reference first;
    first.id = uuid("B0000000-0000-4000-8000-000000000001");
    first.key = u"Lovelace1843"_s;
    first.author = u"Lovelace, Ada"_s;
    first.year = 1843;
    first.title = u"Sketch of the Analytical Engine"_s;
    first.fields = {{u"journal"_s, u"Scientific Memoirs"_s}};
    // The fractions used for dates here (.125, .5, .25, .75) are exact in binary, so they can be
    // compared for equality after a round trip.
    first.updatedAt = at(700000000.125);
    // Leaves author, year, title and fields unset but sets entryType, the reverse of the first
    // reference, so both a full and a sparse record are covered.
    Reference second;
    second.id = uuid("B0000000-0000-4000-8000-000000000002");
    second.key = u"Babbage1864"_s;
    second.entryType = u"book"_s;
    second.updatedAt = at(700000001.5);
    settings.references = {first, second};
    // The key is an id in text form that belongs to neither of the references above, so nothing is
    // both present and deleted.
    settings.deletedReferences = {{u"B0000000-0000-4000-8000-00000000000F"_s, at(700000002.25)}};

    Supplement supplement;
    supplement.id = uuid("C0000000-0000-4000-8000-000000000001");
    supplement.slug = u"raw-data"_s;
    supplement.title = u"Raw data"_s;
    supplement.caption = u"All measurements."_s;
    supplement.fileName = u"data.csv"_s;
    supplement.storedName = u"0a1b2c3d.csv"_s;
    supplement.byteCount = 1500;
    supplement.updatedAt = at(700000003.75);
    settings.supplements = {supplement};
    settings.deletedSupplements = {{u"C0000000-0000-4000-8000-00000000000F"_s, at(700000004)}};

    // Maps the former key Lovelace1842 to Lovelace1843, the key that the first reference carries
    // now.
    settings.citationKeyRenames = {{u"Lovelace1842"_s, CitationKeyRename{u"Lovelace1843"_s, at(700000005)}}};
    // The map key is derived from first.id, so the source stays attached to an existing reference
    // even if that id is edited.
    settings.referenceSources = {{json::uuidString(first.id),
        ReferenceSource{.provider = u"zotero"_s,
            .library = ZoteroLibraryRef{.kind = ZoteroLibraryRef::Kind::group, .id = 42, .name = u"Lab"_s},
            .libraryURI = u"http://zotero.org/groups/42"_s,
            .itemKey = u"ABCD2345"_s,
            .itemVersion = 7,
            .linkedAt = at(700000006)}}};

    // The key is computed from language and source text, and the same one indexes values and
    // fields, so both describe the result of "x + 1".
    const QString valueKey = ComputeCache::valueKey(ComputeLanguage::python, u"x + 1");
    settings.computeCache.values = {{valueKey, u"2"_s}};
    settings.computeCache.fields = {{valueKey, {ComputeValueField{u"mean"_s, u"2.0"_s}}}};
    settings.computeCache.sourceHashes = {{u"cell"_s, u"abc"_s}};
    settings.computeCache.dependencyHashes = {{u"cell"_s, u"def"_s}};
    // The length 6 counts 0x89, P, N, G, CR and LF. A lone 0x89 is not valid UTF-8, so the bytes
    // survive only if they are stored as binary data and not as text.
    settings.computeCache.outputImages = {{u"fp1"_s, {QByteArray("\x89PNG\r\n", 6)}}};
    // The second slot is deliberately empty: a list with a gap has to come back with the gap in
    // place.
    settings.computeCache.outputFigures = {{u"fp1"_s,
        {HostFigure{.id = u"f1"_s, .files = {}, .widthMM = 80, .heightMM = 60, .alt = u"Plot"_s}, std::nullopt}}};

    settings.packages.python = {u"numpy"_s, u"pandas>=2"_s};
    settings.packages.r = {u"ggplot2"_s};
    // The two stamps cover both states: numpy is also listed as a package and has true, while
    // dplyr is not in the R list and has false.
    settings.packages.pythonPins = {{u"numpy"_s, PinStamp{true, at(700000007)}}};
    settings.packages.rPins = {{u"dplyr"_s, PinStamp{false, at(700000008)}}};
    settings.environment.pythonVersion = u"3.12"_s;
    settings.environment.pythonVersionAt = at(700000009);
    settings.environment.rLock = u"renv"_s;

    DataSourceRef data;
    data.id = uuid("D0000000-0000-4000-8000-000000000001");
    data.name = u"survey.csv"_s;
    // The explicit length keeps the embedded NUL: 8 bytes, the NUL and 5 more make 14. Without it
    // the array would end after "bookmark".
    data.bookmark = QByteArray("bookmark\0bytes", 14);
    data.languageRaw = u"r"_s;
    data.addedAt = at(700000010);
    data.contentHash = u"0123abcd"_s;
    settings.dataSources = {data};
    // The key joins a language and a file name with a line feed, so it also checks that control
    // characters in keys survive JSON escaping.
    settings.deletedDataSources = {{u"python\nold.csv"_s, at(700000011)}};
    // Sets no language, bookmark or content hash, unlike the data source above, so those members
    // are also covered at their defaults.
    DataSourceRef script;
    script.id = uuid("D0000000-0000-4000-8000-000000000002");
    script.name = u"clean.py"_s;
    script.addedAt = at(700000012);
    settings.scriptSources = {script};
    settings.deletedScriptSources = {{u"r\nold.R"_s, at(700000013)}};

    settings.htmlTheme = HTMLExportTheme::journal;
    settings.pdfStyle = PDFStyle::report;
    settings.accent = DesignAccent::teal;
    settings.customAccentHex = u"#123456"_s;
    settings.scheme = DesignScheme::automatic;
    settings.preprint = PreprintOptions{.showsLineNumbers = true, .showsNotice = true, .showsStamp = false};
    settings.brand = DocumentBrand{
        .id = uuid("E0000000-0000-4000-8000-000000000001"), .name = u"Institute"_s, .digest = u"9f86d081"_s};
    settings.pdfExcludedAbstractLanguages = {DocumentLanguage::french, DocumentLanguage::english};
    settings.htmlExcludedAbstractLanguages = {DocumentLanguage::spanish};
    settings.abstractLengthLimit = LengthLimit{.value = 250, .unit = LengthUnit::words};
    // This is 2^53 + 1, the first whole number a double cannot hold. A reader that goes through
    // double would return 9007199254740992 and fail the comparison.
    settings.manuscriptLengthLimit = LengthLimit{.value = 9007199254740993, .unit = LengthUnit::characters};
    settings.sectionLengthTargets = {{u"Introduction"_s, LengthLimit{.value = 800, .unit = LengthUnit::words}}};
    return settings;
}

} // namespace lumivarka::testing

namespace lumivarka {

// Failing comparisons show the records as their JSON.
inline void PrintTo(const PaperSettings& settings, std::ostream* out)
{
    *out << json::toCompactBytes(settings.toJson()).toStdString();
}

// GoogleTest finds PrintTo through the namespace of its argument, so this overload has to stay in
// lumivarka and not in the testing namespace above.
inline void PrintTo(const DataSourceRef& source, std::ostream* out)
{
    *out << json::toCompactBytes(source.toJson()).toStdString();
}

} // namespace lumivarka
