/*
 * Checks how PaperSettings moves between JSON and memory, and how sources are removed from it.
 * Many tests pass an object to read(), which calls PaperSettings::fromJson, and then look at the
 * record or at what toJson writes back. A bad value costs its own key, a bad element in a list of
 * records is stepped over, and one bad entry in a language set or keyed map empties that whole set
 * or map. Older design texts are translated on reading. Members under unknown keys are carried
 * along but kept out of equality.
 */
#include "model/PaperSettings.h"

#include "SettingsTestData.h"
#include "testing/JsonTesting.h"

#include "platform/Json.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

#include <functional>

using namespace Qt::StringLiterals;
using namespace lumivarka;
using lumivarka::testing::at;
using lumivarka::testing::parse;
using lumivarka::testing::richSettings;

namespace {

// ASSERT macros need a function returning void, so a refusal is recorded with EXPECT and the
// caller goes on with a default record.
PaperSettings read(const QJsonObject& object)
{
    std::optional<PaperSettings> settings = PaperSettings::fromJson(object);
    EXPECT_TRUE(settings.has_value());
    return settings.value_or(PaperSettings());
}

// Starts from a written Supplement so that the stored name and the file name alone decide whether
// a row passes; the slug is the same each time.
QJsonObject supplementJson(const QString& storedName, const QString& fileName)
{
    Supplement supplement;
    supplement.slug = u"s"_s;
    supplement.storedName = storedName;
    supplement.fileName = fileName;
    return supplement.toJson();
}

QJsonObject sourceJson(const QString& name, const QString& language = u"python"_s)
{
    DataSourceRef source;
    source.name = name;
    source.languageRaw = language;
    return source.toJson();
}

QStringList sourceNames(const QList<DataSourceRef>& sources)
{
    QStringList names;
    for (const DataSourceRef& source : sources)
        names.append(source.name);
    return names;
}

QStringList sortedKeys(const QJsonObject& object)
{
    QStringList keys = object.keys();
    keys.sort();
    return keys;
}

} // namespace

TEST(PaperSettingsTest, DefaultRecord)
{
    const PaperSettings settings;
    EXPECT_FALSE(settings.id.isNull());
    EXPECT_NE(settings.id, PaperSettings().id);
    EXPECT_EQ(settings.citationStyle, CitationStyle::apa);
    EXPECT_EQ(settings.paperSize, PaperSize::a4);
    EXPECT_EQ(settings.typeface, EditorTypeface::sans);
    EXPECT_EQ(settings.lineSpacing, LineSpacing::onePointTwo);
    EXPECT_EQ(settings.language, DocumentLanguage::english);
    EXPECT_EQ(settings.crossReferenceStyle, CrossReferenceStyle::automatic);
    EXPECT_EQ(settings.titlePage, TitlePage());
    const std::array flags{settings.numberSections, settings.includeTableOfContents, settings.includeFigureTableLists,
        settings.htmlInteractiveFigures, settings.logoOnEveryPage, settings.showsRunningHead, settings.showsPageNumbers,
        settings.appendBibliography};
    EXPECT_EQ(flags, (std::array{true, false, false, true, false, false, true, true}));
    EXPECT_EQ(settings.htmlTheme, HTMLExportTheme::standard);
    EXPECT_EQ(settings.pdfStyle, PDFStyle::manuscript);
    // These optional settings and the two length limits start unset, and toJson then leaves their
    // keys out altogether.
    EXPECT_FALSE(settings.accent || settings.customAccentHex || settings.scheme || settings.brand);
    EXPECT_FALSE(settings.abstractLengthLimit || settings.manuscriptLengthLimit);
    EXPECT_EQ(settings.preprint, PreprintOptions());
    EXPECT_EQ(settings.environment, ComputeEnvironment());
}

TEST(PaperSettingsTest, EnumerationsListTheirCasesInOrder)
{
    EXPECT_EQ(rawValue(CitationStyle::ama), u"ama"_s);
    EXPECT_EQ(allCases<CitationStyle>().size(), 6u);
    EXPECT_EQ(rawValue(allCases<CitationStyle>().back()), u"vancouver"_s);
    EXPECT_EQ(rawValue(PaperSize::usLetter), u"usLetter"_s);
    // The stored text is double, a C++ keyword, so the enumerator has to be called something else.
    // Files hold the text, not the enumerator's name.
    EXPECT_EQ(rawValue(LineSpacing::doubled), u"double"_s);
    EXPECT_EQ(caseIndex(LineSpacing::doubled), 3u);
    EXPECT_EQ(rawValue(LengthUnit::characters), u"characters"_s);
    // Equal limits must hash alike, or a QHash or QSet keyed by them could fail to find an entry.
    EXPECT_EQ(qHash(LengthLimit{250, LengthUnit::words}), qHash(LengthLimit{250, LengthUnit::words}));
}

TEST(PaperSettingsTest, ReaderFallsBackKeyByKey)
{
    // Each row carries its own check, as the rows look at different fields. The checks run in the
    // loop below, while the locals they capture by reference are still alive.
    struct Case {
        const char* name;
        QJsonObject object;
        std::function<void(const PaperSettings&)> check;
    };
    // Upper case is the form json::uuidString gives back, so an id read from lower case must come
    // out as exactly this text. The same text in braces is refused, although QUuid itself would
    // accept it, and the record gets another id.
    const QString idText = u"E621E1F8-C36C-495A-93FC-0C247A3E6E5F"_s;
    const QJsonObject reference = Reference().toJson();
    Reference other;
    other.title = u"Second"_s;
    const QJsonObject secondReference = other.toJson();

    // The wrong flags are chosen against their defaults: numberSections starts as true, so the
    // text "false" would show if it were converted, and includeTableOfContents starts as false, so
    // a 1 taken as true would show.
    const QList<Case> cases{
        {"empty object gives the defaults with a fresh id", QJsonObject(),
            [](const PaperSettings& s) {
                PaperSettings expected;
                // The id is drawn afresh for each record, so it is copied before the whole records
                // are compared.
                expected.id = s.id;
                EXPECT_EQ(s, expected);
                EXPECT_FALSE(s.id.isNull());
            }},
        {"readable id is kept, lower case too", QJsonObject{{u"id"_s, idText.toLower()}},
            [&](const PaperSettings& s) { EXPECT_EQ(json::uuidString(s.id), idText); }},
        {"id in braces is not an id", QJsonObject{{u"id"_s, u'{' + idText + u'}'}},
            [&](const PaperSettings& s) { EXPECT_NE(json::uuidString(s.id), idText); }},
        {"unknown citation style gives apa", QJsonObject{{u"citationStyle"_s, u"Harvard"_s}},
            [](const PaperSettings& s) { EXPECT_EQ(s.citationStyle, CitationStyle::apa); }},
        {"known citation style is read", QJsonObject{{u"citationStyle"_s, u"vancouver"_s}},
            [](const PaperSettings& s) { EXPECT_EQ(s.citationStyle, CitationStyle::vancouver); }},
        {"null line spacing gives onePointTwo", QJsonObject{{u"lineSpacing"_s, QJsonValue::Null}},
            [](const PaperSettings& s) { EXPECT_EQ(s.lineSpacing, LineSpacing::onePointTwo); }},
        {"line spacing double", QJsonObject{{u"lineSpacing"_s, u"double"_s}},
            [](const PaperSettings& s) { EXPECT_EQ(s.lineSpacing, LineSpacing::doubled); }},
        {"language is read by its code", QJsonObject{{u"language"_s, u"fr"_s}, {u"paperSize"_s, u"usLetter"_s}},
            [](const PaperSettings& s) {
                EXPECT_EQ(s.language, DocumentLanguage::french);
                EXPECT_EQ(s.paperSize, PaperSize::usLetter);
            }},
        {"an unknown member that looks like a size key is no size and is kept as it was",
            QJsonObject{{u"vederAize"_s, u"usLetter"_s}},
            [](const PaperSettings& s) {
                // Keys are matched whole, so vederAize does not touch paperSize. Writing gives
                // both keys: paperSize with its default a4, and vederAize as it came in.
                EXPECT_EQ(s.paperSize, PaperSize::a4);
                const QJsonObject written = s.toJson();
                EXPECT_EQ(written.value(u"paperSize"_s).toString(), u"a4"_s);
                EXPECT_EQ(written.value(u"vederAize"_s).toString(), u"usLetter"_s);
            }},
        {"language by its case name is no language", QJsonObject{{u"language"_s, u"french"_s}},
            [](const PaperSettings& s) { EXPECT_EQ(s.language, DocumentLanguage::english); }},
        {"a flag given as text keeps its default", QJsonObject{{u"numberSections"_s, u"false"_s}},
            [](const PaperSettings& s) { EXPECT_TRUE(s.numberSections); }},
        {"a number is not a boolean", QJsonObject{{u"includeTableOfContents"_s, 1}},
            [](const PaperSettings& s) { EXPECT_FALSE(s.includeTableOfContents); }},
        {"a wrong key costs only that key",
            QJsonObject{{u"showsPageNumbers"_s, u"no"_s}, {u"appendBibliography"_s, false},
                {u"crossReferenceStyle"_s, u"short"_s}},
            [](const PaperSettings& s) {
                EXPECT_TRUE(s.showsPageNumbers);
                EXPECT_FALSE(s.appendBibliography);
                EXPECT_EQ(s.crossReferenceStyle, CrossReferenceStyle::shortForm);
            }},
        {"a title page that is no object gives the empty page",
            QJsonObject{{u"titlePage"_s, u"Notes"_s}, {u"typeface"_s, u"serif"_s}},
            [](const PaperSettings& s) {
                EXPECT_EQ(s.titlePage, TitlePage());
                EXPECT_EQ(s.typeface, EditorTypeface::serif);
            }},
        {"references step over an unreadable element",
            QJsonObject{{u"references"_s, QJsonArray{reference, 42, secondReference}}},
            [&](const PaperSettings& s) {
                // A failed ASSERT leaves this lambda and not the whole test, so the indexing below
                // is guarded and the remaining rows still run.
                ASSERT_EQ(s.references.size(), 2);
                EXPECT_EQ(s.references[0], Reference::fromJson(reference));
                // The 42 in the middle leaves no gap: the third element moves up to index 1 and
                // the order is kept.
                EXPECT_EQ(s.references[1].title, u"Second"_s);
            }},
        {"references given as an object give no list", QJsonObject{{u"references"_s, reference}},
            [](const PaperSettings& s) { EXPECT_TRUE(s.references.isEmpty()); }},
        {"a language set with one unknown code falls back whole",
            QJsonObject{{u"pdfExcludedAbstractLanguages"_s, QJsonArray{u"de"_s, u"nl"_s}},
                {u"htmlExcludedAbstractLanguages"_s, QJsonArray{u"de"_s, u"es"_s, u"de"_s}}},
            [](const PaperSettings& s) {
                // The code nl is not a known one, so the readable de beside it is dropped as well
                // and the set is empty.
                EXPECT_TRUE(s.pdfExcludedAbstractLanguages.empty());
                EXPECT_EQ(
                    s.htmlExcludedAbstractLanguages, (std::set{DocumentLanguage::german, DocumentLanguage::spanish}));
            }},
        {"a tombstone map with one text date falls back whole",
            QJsonObject{{u"deletedReferences"_s, QJsonObject{{idText, 1.5}, {u"X"_s, u"yesterday"_s}}},
                {u"deletedSupplements"_s, QJsonObject{{idText, 700000000.25}}}},
            [&](const PaperSettings& s) {
                // The readable 1.5 is lost together with the entry whose date is the text
                // "yesterday".
                EXPECT_TRUE(s.deletedReferences.isEmpty());
                EXPECT_EQ(s.deletedSupplements, (Tombstones{{idText, at(700000000.25)}}));
            }},
        {"one strict rename failing empties the renames",
            QJsonObject{{u"citationKeyRenames"_s,
                QJsonObject{{u"A"_s, CitationKeyRename{u"B"_s, at(1)}.toJson()}, {u"C"_s, QJsonObject()}}}},
            [](const PaperSettings& s) { EXPECT_TRUE(s.citationKeyRenames.isEmpty()); }},
        {"supplements pass only with a safe stored name and a file name",
            QJsonObject{{u"supplements"_s,
                QJsonArray{supplementJson(u"a/b.csv"_s, u"b.csv"_s), supplementJson(u" lead.csv"_s, u"x"_s),
                    supplementJson(u".."_s, u"x"_s), supplementJson(u"kept.csv"_s, u""_s),
                    supplementJson(u"c:d"_s, u"x"_s), supplementJson(u"plain.csv"_s, u"data.csv"_s)}}},
            [](const PaperSettings& s) {
                // Five of the six are dropped, in this order: for a slash, a leading space, the
                // name "..", an empty file name and a colon.
                ASSERT_EQ(s.supplements.size(), 1);
                EXPECT_EQ(s.supplements[0].storedName, u"plain.csv"_s);
            }},
        {"sources pass only with a name that stays in its folder",
            QJsonObject{{u"dataSources"_s,
                            QJsonArray{sourceJson(u""_s), sourceJson(u"."_s), sourceJson(u".."_s),
                                sourceJson(u"..hidden"_s), sourceJson(u"a/b.csv"_s), sourceJson(u"nul\u0000.csv"_s),
                                sourceJson(u".profile"_s), sourceJson(u"a..b.csv"_s), u"no object"_s}},
                {u"scriptSources"_s, QJsonArray{sourceJson(u"../up.py"_s), sourceJson(u"run.py"_s)}}},
            [](const PaperSettings& s) {
                // A leading pair of dots is refused, as in ..hidden, but a single leading dot and
                // dots inside the name pass. The name with a NUL reaches the reader whole, since
                // the _s literal knows its length, and is refused too.
                EXPECT_EQ(sourceNames(s.dataSources), (QStringList{u".profile"_s, u"a..b.csv"_s}));
                EXPECT_EQ(sourceNames(s.scriptSources), QStringList{u"run.py"_s});
            }},
        {"a brand without digest leaves none",
            QJsonObject{{u"brand"_s, QJsonObject{{u"id"_s, idText}, {u"name"_s, u"Lab"_s}}}},
            [](const PaperSettings& s) { EXPECT_FALSE(s.brand); }},
        {"length limits need both keys; the target map falls back whole",
            QJsonObject{{u"abstractLengthLimit"_s, QJsonObject{{u"value"_s, 250}}},
                {u"manuscriptLengthLimit"_s, QJsonObject{{u"value"_s, 8000}, {u"unit"_s, u"words"_s}}},
                {u"sectionLengthTargets"_s,
                    QJsonObject{{u"Intro"_s, QJsonObject{{u"value"_s, 1}, {u"unit"_s, u"words"_s}}},
                        {u"Methods"_s, QJsonObject{{u"value"_s, 1.5}, {u"unit"_s, u"words"_s}}}}}},
            [](const PaperSettings& s) {
                // A value of 250 without a unit is no limit; no unit is assumed.
                EXPECT_FALSE(s.abstractLengthLimit);
                EXPECT_EQ(s.manuscriptLengthLimit, (LengthLimit{8000, LengthUnit::words}));
                // The 1.5 for Methods is not a whole number, which also loses the readable target
                // for Intro.
                EXPECT_TRUE(s.sectionLengthTargets.isEmpty());
            }},
        {"preprint options missing a flag give all flags off",
            QJsonObject{{u"preprint"_s, QJsonObject{{u"showsLineNumbers"_s, true}}}},
            [](const PaperSettings& s) { EXPECT_EQ(s.preprint, PreprintOptions()); }},
        {"accent, custom colour and scheme",
            QJsonObject{{u"accent"_s, u"Teal"_s}, {u"customAccentHex"_s, u"0f6e74"_s}, {u"scheme"_s, u"auto"_s}},
            [](const PaperSettings& s) {
                // Texts are matched with their case, so Teal is not the accent teal and the accent
                // stays unset.
                EXPECT_FALSE(s.accent);
                EXPECT_EQ(s.customAccentHex, u"0f6e74"_s);
                EXPECT_EQ(s.scheme, DesignScheme::automatic);
            }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.check(read(c.object));
    }
}

TEST(PaperSettingsTest, OnlyAnObjectReads)
{
    // An array around an object, a number, the text {} and a null are refused with nullopt. An
    // empty object is different: it reads as a record of defaults.
    EXPECT_FALSE(PaperSettings::fromJson(QJsonArray{QJsonObject()}));
    EXPECT_FALSE(PaperSettings::fromJson(QJsonValue(42)));
    EXPECT_FALSE(PaperSettings::fromJson(QJsonValue(u"{}"_s)));
    EXPECT_FALSE(PaperSettings::fromJson(QJsonValue::Null));
}

TEST(PaperSettingsTest, LegacyDesignTexts)
{
    // An empty {} in the last two columns means nullopt: the accent or the scheme stays unset.
    struct Case {
        const char* name;
        QJsonObject object;
        PDFStyle pdfStyle;
        HTMLExportTheme htmlTheme;
        std::optional<DesignAccent> accent;
        std::optional<DesignScheme> scheme;
    };
    using A = DesignAccent;
    using S = DesignScheme;
    using T = HTMLExportTheme;
    // Three theme texts become paper. Of these, slate also fills in amber and dark, and preprint
    // fills in graphite, but just where the file has no readable value: teal and light are kept,
    // while cyan counts as absent and gives amber. The two keys are translated separately, so
    // preprint as a PDF style gives manuscript and sets no accent.
    const QList<Case> cases{
        {"thesis is book", {{u"pdfStyle"_s, u"thesis"_s}}, PDFStyle::book, T::standard, {}, {}},
        {"preprint style is manuscript", {{u"pdfStyle"_s, u"preprint"_s}}, PDFStyle::manuscript, T::standard, {}, {}},
        {"journal stays journal", {{u"pdfStyle"_s, u"journal"_s}}, PDFStyle::journal, T::standard, {}, {}},
        {"unknown style is manuscript", {{u"pdfStyle"_s, u"Journal"_s}}, PDFStyle::manuscript, T::standard, {}, {}},
        {"style that is no text", {{u"pdfStyle"_s, 3}}, PDFStyle::manuscript, T::standard, {}, {}},
        {"slate alone", {{u"htmlTheme"_s, u"slate"_s}}, PDFStyle::manuscript, T::paper, A::amber, S::dark},
        {"slate keeps a chosen accent and scheme",
            {{u"htmlTheme"_s, u"slate"_s}, {u"accent"_s, u"teal"_s}, {u"scheme"_s, u"light"_s}}, PDFStyle::manuscript,
            T::paper, A::teal, S::light},
        {"slate with an unreadable accent fills it in", {{u"htmlTheme"_s, u"slate"_s}, {u"accent"_s, u"cyan"_s}},
            PDFStyle::manuscript, T::paper, A::amber, S::dark},
        {"preprint theme", {{u"htmlTheme"_s, u"preprint"_s}}, PDFStyle::manuscript, T::paper, A::graphite, {}},
        {"preprint theme keeps its accent", {{u"htmlTheme"_s, u"preprint"_s}, {u"accent"_s, u"plum"_s}},
            PDFStyle::manuscript, T::paper, A::plum, {}},
        {"clean", {{u"htmlTheme"_s, u"clean"_s}}, PDFStyle::manuscript, T::paper, {}, {}},
        {"margin stays margin", {{u"htmlTheme"_s, u"margin"_s}}, PDFStyle::manuscript, T::margin, {}, {}},
        {"unknown theme is standard", {{u"htmlTheme"_s, u"Slate"_s}}, PDFStyle::manuscript, T::standard, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PaperSettings settings = read(c.object);
        EXPECT_EQ(settings.pdfStyle, c.pdfStyle);
        EXPECT_EQ(settings.htmlTheme, c.htmlTheme);
        EXPECT_EQ(settings.accent, c.accent);
        EXPECT_EQ(settings.scheme, c.scheme);
        // Only present texts are ever written back.
        const QJsonObject written = settings.toJson();
        // A file read with thesis is written with book, so the old text is gone after one read and
        // write.
        EXPECT_EQ(written.value(u"pdfStyle"_s).toString(), rawValue(c.pdfStyle));
        EXPECT_EQ(written.value(u"htmlTheme"_s).toString(), rawValue(c.htmlTheme));
    }
}

TEST(PaperSettingsTest, DefaultRecordWritesThirtyFiveKeys)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(u"settings.json"_s);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(json::toIndentedBytes(PaperSettings().toJson()));
    // Closing flushes QFile's buffer; without it Python could open an empty or cut-off file.
    file.close();

    QProcess python;
    // Python's json module serves as a second, independent parser. With -c, sys.argv[0] is -c
    // itself, so the path arrives as sys.argv[1].
    python.start(QString::fromUtf8(LUMIVARKA_PYTHON3),
        {u"-c"_s, u"import json, sys\nfor key in sorted(json.load(open(sys.argv[1]))): print(key)"_s, path});
    ASSERT_TRUE(python.waitForFinished(30000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    const QStringList keys = QString::fromUtf8(python.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);

    QStringList expected(PaperSettings::knownKeys().cbegin(), PaperSettings::knownKeys().cend());
    // The six optional settings are not written while unset, so the 41 known keys less 6 give 35.
    for (const QString& absent : {u"accent"_s, u"customAccentHex"_s, u"scheme"_s, u"brand"_s, u"abstractLengthLimit"_s,
             u"manuscriptLengthLimit"_s})
        expected.removeOne(absent);
    expected.sort();
    EXPECT_EQ(keys.size(), 35);
    EXPECT_EQ(keys, expected);
}

TEST(PaperSettingsTest, RichRecordRoundTripsThroughTheFile)
{
    const PaperSettings settings = richSettings();
    const QJsonObject written = settings.toJson();
    // Every setting is written when present, under exactly the known keys.
    const QStringList keys = sortedKeys(written);
    QStringList known(PaperSettings::knownKeys().cbegin(), PaperSettings::knownKeys().cend());
    known.sort();
    EXPECT_EQ(known.size(), 41);
    EXPECT_EQ(keys, known);

    // The trip goes through indented bytes in memory, so writer and parser are both exercised
    // without a file on disk.
    const std::expected<QJsonObject, json::ParseError> parsed = json::parseObject(json::toIndentedBytes(written));
    ASSERT_TRUE(parsed.has_value());
    const PaperSettings back = read(*parsed);
    EXPECT_EQ(back, settings);
    // Equality leaves unknown members out, so the second write is compared with the first as well.
    EXPECT_EQ(back.toJson(), written);
    EXPECT_EQ(written.value(u"language"_s).toString(), u"de"_s);
    EXPECT_EQ(written.value(u"scheme"_s).toString(), u"auto"_s);
    // QJsonArray compares in order, so the codes of the set have to come out as en, then fr.
    EXPECT_EQ(written.value(u"pdfExcludedAbstractLanguages"_s).toArray(), (QJsonArray{u"en"_s, u"fr"_s}));
}

// Taking any one key away from the rich file must change the record read: every
// key is read, and equality sees every field.
TEST(PaperSettingsTest, EveryKeyIsReadAndCompared)
{
    // The rich record has to hold something other than the default under each key. A setting left
    // at its default would read the same after its key is removed, and the loop would fail for it.
    const QJsonObject written = richSettings().toJson();
    const PaperSettings full = read(written);
    for (const QString& key : PaperSettings::knownKeys()) {
        SCOPED_TRACE(key.toStdString());
        QJsonObject without = written;
        without.remove(key);
        // For id the difference comes from the fresh id a record gets when the key is absent.
        EXPECT_NE(read(without), full);
    }
}

TEST(PaperSettingsTest, UnknownTopLevelMembersSurviveAReadAndAWrite)
{
    // The accent key is known but neon is no accent. It must not end up among the unknown members,
    // or it would come back on the next write.
    const QJsonObject file = parse(R"({
        "citationStyle": "ama",
        "futureOption": {"nested": [1, 2, {"deep": true}]},
        "zLastWord": "kept",
        "accent": "neon"
    })");
    const PaperSettings settings = read(file);
    EXPECT_EQ(settings.unknownMembers.members,
        (QJsonObject{{u"futureOption"_s, file.value(u"futureOption"_s)}, {u"zLastWord"_s, u"kept"_s}}));

    const QJsonObject written = settings.toJson();
    EXPECT_EQ(written.value(u"futureOption"_s), file.value(u"futureOption"_s));
    EXPECT_EQ(written.value(u"zLastWord"_s), QJsonValue(u"kept"_s));
    // A known key is the record's even when its text could not be read.
    EXPECT_FALSE(written.contains(u"accent"_s));
    // A record without optional settings writes 35 keys, as the accent could not be read, and the
    // two unknown members are added to them.
    EXPECT_EQ(written.size(), 35 + 2);

    // They are not settings: a record without them is still equal.
    PaperSettings plain = settings;
    plain.unknownMembers = {};
    EXPECT_EQ(plain, settings);

    // A member under a settings key never shadows the setting.
    plain.unknownMembers.members = {{u"citationStyle"_s, u"mla"_s}, {u"brand"_s, u"x"_s}};
    // The setting ama wins over the mla placed among the unknown members, and brand is held back
    // although the record has no brand to write in its place.
    EXPECT_EQ(plain.toJson().value(u"citationStyle"_s), QJsonValue(u"ama"_s));
    EXPECT_FALSE(plain.toJson().contains(u"brand"_s));
}

TEST(PaperSettingsTest, RemovingASourceMatchesLanguageAndName)
{
    PaperSettings settings;
    // No language is set here: a new DataSourceRef has python, as the tombstone key below shows.
    DataSourceRef python;
    python.name = u"data.csv"_s;
    DataSourceRef secondLink = python; // same file linked twice under another id
    secondLink.id = QUuid::createUuid();
    DataSourceRef r = python;
    r.id = QUuid::createUuid();
    r.languageRaw = u"r"_s;
    DataSourceRef otherFile;
    otherFile.name = u"other.csv"_s;
    settings.dataSources = {python, r, secondLink, otherFile};
    // The key is the language, a newline and the name. An older tombstone is already there, so the
    // removal has to move its date from 1 to 100 and not leave it as it was.
    settings.deletedDataSources = {{u"python\ndata.csv"_s, at(1)}};
    settings.scriptSources = {python};

    settings.removeDataSource(python, at(100));
    // Both python links, at positions 0 and 2, go whatever their ids; the two that are left keep
    // their order.
    ASSERT_EQ(settings.dataSources.size(), 2);
    EXPECT_EQ(settings.dataSources[0], r);
    EXPECT_EQ(settings.dataSources[1], otherFile);
    EXPECT_EQ(settings.deletedDataSources, (Tombstones{{u"python\ndata.csv"_s, at(100)}}));
    // Data and script sources have separate lists and tombstones, so the same source is still
    // linked as a script.
    EXPECT_EQ(settings.scriptSources, QList<DataSourceRef>{python});
    EXPECT_TRUE(settings.deletedScriptSources.isEmpty());

    settings.removeScriptSource(python, at(200));
    EXPECT_TRUE(settings.scriptSources.isEmpty());
    EXPECT_EQ(settings.deletedScriptSources, (Tombstones{{u"python\ndata.csv"_s, at(200)}}));
}

TEST(PaperSettingsTest, DocumentBrandReadsStrictly)
{
    const DocumentBrand brand{.id = QUuid::createUuid(), .name = u"Lab"_s, .digest = u"abc"_s};
    EXPECT_EQ(DocumentBrand::fromJson(brand.toJson()), brand);
    for (const QString& key : {u"id"_s, u"name"_s, u"digest"_s}) {
        QJsonObject object = brand.toJson();
        // Inserting replaces the value already there, so one field at a time turns from text into
        // the number 1, and that single field costs the whole brand.
        object.insert(key, 1);
        EXPECT_FALSE(DocumentBrand::fromJson(object)) << key.toStdString();
    }
    EXPECT_FALSE(DocumentBrand::fromJson(QJsonValue(u"Lab"_s)));
}
