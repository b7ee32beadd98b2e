/*
 * Exercises the package lists of a paper and the dated pins that record each addition or removal.
 * Adding, removing and recording an installation change a list and its pin map together,
 * separately for Python and R, while LaTeX has neither. The later tests read the lists back as
 * requirements and take the manifest through JSON, where lists are read leniently and pins
 * strictly. The last test covers the difference in name matching: Python names are normalised, R
 * names are exact.
 */
#include "model/PackageManifest.h"

#include "SettingsTestData.h"
#include "testing/JsonTesting.h"

#include "platform/Json.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

using namespace Qt::StringLiterals;
using namespace lumivarka;
using lumivarka::testing::at;
using lumivarka::testing::parse;

namespace {

PinStamp pin(bool pinned, double seconds)
{
    return PinStamp{.pinned = pinned, .at = at(seconds)};
}

// The version is the same for every package because recording an installation lists the bare name:
// scipy at 1.0 is added as "scipy", not as "scipy==1.0". The defaults describe a package that
// qualifies for the list; tests override them to make a dependency or an editable install.
InstalledPackage installed(const QString& name, bool topLevel = true, std::optional<QString> editable = std::nullopt)
{
    return InstalledPackage{
        .name = name, .version = u"1.0"_s, .isTopLevel = topLevel, .editableLocation = std::move(editable)};
}

} // namespace

TEST(PackageManifestTest, LaterStampKeepsTheFirstOnEqualDates)
{
    const PinStamp added = pin(true, 100);
    const PinStamp removedSame = pin(false, 100);
    const PinStamp removedLater = pin(false, 100.001);
    // On equal dates the first argument wins, so swapping the arguments swaps the result. Callers
    // therefore choose who wins a tie by what they pass first. With different dates the order
    // makes no difference: 100.001 beats 100 from either side.
    EXPECT_EQ(PinStamp::later(added, removedSame), added);
    EXPECT_EQ(PinStamp::later(removedSame, added), removedSame);
    EXPECT_EQ(PinStamp::later(added, removedLater), removedLater);
    EXPECT_EQ(PinStamp::later(removedLater, added), removedLater);
}

TEST(PackageManifestTest, AddAndRemoveDecisions)
{
    struct Row {
        const char* name;
        QStringList list;
        enum { add, remove } operation;
        QString text;
        QStringList expectedList;
        // The key of the single pin the operation has to leave behind; it is the name within the
        // text, or the whole text when no name can be read.
        QString pinnedName;
        bool pinned;
        std::optional<QStringList> expectedPythonList = std::nullopt; // where Python differs
    };
    // Adding a name that is already listed leaves its condition alone but still stamps the pin:
    // with "pandas==2.0" listed, adding "pandas>=2.1" changes no entry, yet pandas is pinned at
    // the new date. Removal goes by name too, so "numpy<2" takes out "numpy==1.26", and a name
    // that was not listed still gets its false pin.
    const Row rows[] = {
        {"add appends the text unchanged", {u"numpy"_s}, Row::add, u"pandas>=2"_s, {u"numpy"_s, u"pandas>=2"_s},
            u"pandas"_s, true},
        {"add of a listed name with another condition keeps the list", {u"pandas==2.0"_s, u"numpy"_s}, Row::add,
            u"pandas>=2.1"_s, {u"pandas==2.0"_s, u"numpy"_s}, u"pandas"_s, true},
        {"add of an unreadable text keys by the whole text", {}, Row::add, u">=2"_s, {u">=2"_s}, u">=2"_s, true},
        {"R names compare case-sensitively, Python names by their normalised form", {u"NumPy"_s}, Row::add, u"numpy"_s,
            {u"NumPy"_s, u"numpy"_s}, u"numpy"_s, true, QStringList{u"NumPy"_s}},
        {"remove drops every entry of the name", {u"pandas==2.0"_s, u"numpy"_s, u"pandas>=1"_s, u"scipy"_s},
            Row::remove, u"pandas"_s, {u"numpy"_s, u"scipy"_s}, u"pandas"_s, false},
        {"remove by a requirement text uses its name", {u"numpy==1.26"_s}, Row::remove, u"numpy<2"_s, {}, u"numpy"_s,
            false},
        {"remove of an unlisted name still leaves a false pin", {u"numpy"_s}, Row::remove, u"polars"_s, {u"numpy"_s},
            u"polars"_s, false},
    };
    const Date when = at(5000);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row runs for both languages, as each has its own list and pin map. The results
        // differ where spelling matters: adding "numpy" beside "NumPy" makes a second entry in R
        // and none in Python.
        for (const ComputeLanguage language : {ComputeLanguage::python, ComputeLanguage::r}) {
            SCOPED_TRACE(rawValue(language).toStdString());
            PackageManifest manifest;
            QStringList& list = language == ComputeLanguage::python ? manifest.python : manifest.r;
            QMap<QString, PinStamp>& pins = language == ComputeLanguage::python ? manifest.pythonPins : manifest.rPins;
            list = row.list;
            // The earlier stamp has the opposite direction, so an operation that forgot to write
            // its own stamp could not pass by luck.
            pins.insert(row.pinnedName, pin(!row.pinned, 1)); // an earlier decision the new one replaces
            if (row.operation == Row::add)
                manifest.addPackage(row.text, language, when);
            else
                manifest.removePackage(row.text, language, when);
            EXPECT_EQ(list,
                language == ComputeLanguage::python ? row.expectedPythonList.value_or(row.expectedList)
                                                    : row.expectedList);
            // Comparing the whole map also rules out a second key next to the replaced one. The
            // outer parentheses are needed because the preprocessor would otherwise split the
            // macro's arguments at the commas inside the braces.
            EXPECT_EQ(pins, (QMap<QString, PinStamp>{{row.pinnedName, PinStamp{.pinned = row.pinned, .at = when}}}));
            const PackageManifest untouched;
            // The other language's list and pins have to stay empty, which catches a write to the
            // wrong side.
            EXPECT_EQ(language == ComputeLanguage::python ? manifest.r : manifest.python, untouched.r);
            EXPECT_TRUE((language == ComputeLanguage::python ? manifest.rPins : manifest.pythonPins).isEmpty());
        }
    }
}

TEST(PackageManifestTest, LatexHasNoPackageList)
{
    PackageManifest manifest;
    // Both lists are filled, and numpy is the very name removed below, so a LaTeX call that fell
    // through to another language's list would change something.
    manifest.python = {u"numpy"_s};
    manifest.r = {u"ggplot2"_s};
    const PackageManifest before = manifest;
    manifest.addPackage(u"amsmath"_s, ComputeLanguage::latex, at(1));
    manifest.removePackage(u"numpy"_s, ComputeLanguage::latex, at(1));
    EXPECT_FALSE(manifest.recordInstalled({installed(u"amsmath"_s)}, ComputeLanguage::latex, at(1)));
    EXPECT_EQ(manifest, before);
    EXPECT_TRUE(manifest.requirements(ComputeLanguage::latex).isEmpty());
}

TEST(PackageManifestTest, RecordInstalledAddsOnlyNewTopLevelPackages)
{
    struct Row {
        const char* name;
        QStringList list;
        QList<InstalledPackage> report;
        bool changed;
        QStringList expectedList;
        QStringList pinnedNames;
    };
    // New names are appended in report order after the existing entries: numpy, then scipy and
    // attrs. A package counts as listed whatever condition its entry carries, so "pandas>=2"
    // covers an installed pandas, and such a package gets no pin either.
    const Row rows[] = {
        {"new top-level packages in report order", {u"numpy"_s},
            {installed(u"scipy"_s), installed(u"numpy"_s), installed(u"attrs"_s)}, true,
            {u"numpy"_s, u"scipy"_s, u"attrs"_s}, {u"attrs"_s, u"scipy"_s}},
        {"dependencies and editable installs are not added", {},
            {installed(u"six"_s, false), installed(u"mylib"_s, true, u"/home/me/mylib"_s)}, false, {}, {}},
        {"only listed packages changes nothing", {u"pandas>=2"_s, u"numpy==1.26"_s},
            {installed(u"pandas"_s), installed(u"numpy"_s)}, false, {u"pandas>=2"_s, u"numpy==1.26"_s}, {}},
        // An entry that reads as no requirement lists no name, so a package
        // of that exact text is still added.
        {"unreadable entries list no name", {u">=2"_s}, {installed(u">=2"_s)}, true, {u">=2"_s, u">=2"_s}, {u">=2"_s}},
        {"empty report", {u"numpy"_s}, {}, false, {u"numpy"_s}, {}},
    };
    const Date now = at(9000);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PackageManifest manifest;
        manifest.r = row.list;
        // The return value reports whether anything was added, so a report of listed packages,
        // dependencies or editable installs gives false and leaves list and pins as they were.
        EXPECT_EQ(manifest.recordInstalled(row.report, ComputeLanguage::r, now), row.changed);
        EXPECT_EQ(manifest.r, row.expectedList);
        QMap<QString, PinStamp> expectedPins;
        for (const QString& name : row.pinnedNames)
            expectedPins.insert(name, PinStamp{.pinned = true, .at = now});
        EXPECT_EQ(manifest.rPins, expectedPins);
        EXPECT_TRUE(manifest.python.isEmpty());
        EXPECT_TRUE(manifest.pythonPins.isEmpty());
    }
}

TEST(PackageManifestTest, RecordInstalledDatesItsPinsNowByDefault)
{
    PackageManifest manifest;
    // Without a date argument the call reads the clock itself, so its stamp can only be bracketed
    // between two readings taken around it.
    const Date before = Date::now();
    ASSERT_TRUE(manifest.recordInstalled({installed(u"numpy"_s), installed(u"scipy"_s)}, ComputeLanguage::python));
    const Date after = Date::now();
    ASSERT_EQ(manifest.pythonPins.size(), 2);
    const PinStamp first = manifest.pythonPins.value(u"numpy"_s);
    EXPECT_TRUE(first.pinned);
    EXPECT_GE(first.at, before);
    EXPECT_LE(first.at, after);
    EXPECT_EQ(manifest.pythonPins.value(u"scipy"_s), first); // one date for the whole report
}

TEST(PackageManifestTest, RequirementsParseEachEntryAndSkipTheUnreadable)
{
    PackageManifest manifest;
    // Only == carries a version into the spec: "scipy>=1.11" becomes scipy without one, while the
    // blanks around "pandas  ==  2.2" are dropped. An entry without a name, such as ">=2", is
    // stepped over and does not stop the entries after it.
    manifest.python = {u"numpy"_s, u">=2"_s, u"  pandas  ==  2.2  "_s, u""_s, u"scipy>=1.11"_s};
    manifest.r = {u"ggplot2"_s};
    EXPECT_EQ(manifest.requirements(ComputeLanguage::python),
        (QList<PackageSpec>{{.name = u"numpy"_s}, {.name = u"pandas"_s, .version = u"2.2"_s}, {.name = u"scipy"_s}}));
    EXPECT_EQ(manifest.requirements(ComputeLanguage::r), (QList<PackageSpec>{{.name = u"ggplot2"_s}}));
    EXPECT_TRUE(manifest.requirements(ComputeLanguage::latex).isEmpty());
}

TEST(PackageManifestTest, ReadingPinsIsStrictAndListsTolerant)
{
    struct Row {
        const char* name;
        const char* json;
        PackageManifest expected;
    };
    // One bad stamp empties its own pin map but touches neither the other map nor the lists. With
    // scipy lacking its date, the valid numpy pin beside it is lost as well, while dplyr in rPins
    // survives. A list that is no array, such as "r": "ggplot2", reads as empty.
    const Row rows[] = {
        {"empty object", "{}", {}},
        {"lists step over non-texts", R"({"python": ["numpy", 3, null, "scipy"], "r": "ggplot2"})",
            {.python = {u"numpy"_s, u"scipy"_s}}},
        {"good stamps", R"({"rPins": {"dplyr": {"pinned": false, "at": 12.25}}})",
            {.rPins = {{u"dplyr"_s, pin(false, 12.25)}}}},
        {"a stamp lacking at fails its whole map",
            R"({"pythonPins": {"numpy": {"pinned": true, "at": 1}, "scipy": {"pinned": true}},
                "rPins": {"dplyr": {"pinned": true, "at": 2}}})",
            {.rPins = {{u"dplyr"_s, pin(true, 2)}}}},
        {"a stamp lacking pinned fails its whole map", R"({"rPins": {"a": {"at": 1}}, "python": ["x"]})",
            {.python = {u"x"_s}}},
        {"a mistyped stamp fails its whole map", R"({"rPins": {"a": {"pinned": "yes", "at": 1}}})", {}},
        {"a pin map that is no object", R"({"pythonPins": []})", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(PackageManifest::fromJson(parse(row.json)), row.expected);
    }
    // Bad members still yield a manifest, but a root that is no object yields none.
    EXPECT_EQ(PackageManifest::fromJson(QJsonArray()), std::nullopt);
    EXPECT_EQ(PinStamp::fromJson(parse(R"({"pinned": true})")), std::nullopt);
    EXPECT_EQ(PinStamp::fromJson(parse(R"({"at": 1})")), std::nullopt);
    EXPECT_EQ(PinStamp::fromJson(QJsonValue(true)), std::nullopt);
}

TEST(PackageManifestTest, WritesAllFourKeysAndReadsBackEqual)
{
    const QJsonObject empty = PackageManifest().toJson();
    EXPECT_EQ(empty,
        (QJsonObject{{u"python"_s, QJsonArray()}, {u"r"_s, QJsonArray()}, {u"pythonPins"_s, QJsonObject()},
            {u"rPins"_s, QJsonObject()}}));

    // The dates include a fraction, a negative number and 1e9 / 7, which has no short decimal
    // form, so the JSON text has to keep enough digits for the stamps to compare equal again. Two
    // entries for numpy check that reading does not merge duplicates.
    const PackageManifest manifest{.python = {u"numpy==1.26"_s, u"pandas>=2"_s, u"numpy"_s},
        .r = {u"ggplot2"_s},
        .pythonPins = {{u"numpy"_s, pin(true, 757'382'400.5)}, {u"polars"_s, pin(false, -3.75)}},
        .rPins = {{u"ggplot2"_s, pin(true, 1e9 / 7)}}};
    // Going through bytes rather than handing the object straight back brings the number
    // formatting and the parser into the test.
    const auto parsed = json::parseObject(json::toIndentedBytes(manifest.toJson()));
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->value(u"pythonPins"_s).toObject().value(u"polars"_s).toObject(),
        (QJsonObject{{u"pinned"_s, false}, {u"at"_s, -3.75}}));
    EXPECT_EQ(PackageManifest::fromJson(*parsed), manifest);
}

TEST(PackageManifestTest, PythonNamesMatchInAnySpellingAndRNamesExactly)
{
    PackageManifest manifest;
    // Each add stamps the pin under the spelling it was given, so these two calls make one list
    // entry but two pin keys.
    manifest.addPackage(u"Scikit_Learn>=1.4"_s, ComputeLanguage::python, at(1));
    manifest.addPackage(u"scikit-learn"_s, ComputeLanguage::python, at(2));
    EXPECT_EQ(manifest.python, QStringList{u"Scikit_Learn>=1.4"_s}) << "one package, two spellings";
    // The comparison also sees names added earlier in the same report: zope.interface goes in,
    // after which Zope_Interface is the same package and is passed over. scikit-learn is already
    // covered by "Scikit_Learn>=1.4". The result is still true because one entry was added.
    EXPECT_TRUE(manifest.recordInstalled(
        {installed(u"scikit-learn"_s), installed(u"zope.interface"_s), installed(u"Zope_Interface"_s)},
        ComputeLanguage::python, at(3)));
    EXPECT_EQ(manifest.python, (QStringList{u"Scikit_Learn>=1.4"_s, u"zope.interface"_s}));

    // This third spelling equals neither pin key literally. Removal has to compare normalised
    // names and turn both stamps false, or one package would keep two contradicting decisions.
    manifest.removePackage(u"SCIKIT.learn"_s, ComputeLanguage::python, at(4));
    EXPECT_EQ(manifest.python, QStringList{u"zope.interface"_s});
    EXPECT_EQ(manifest.pythonPins.value(u"Scikit_Learn"_s), pin(false, 4)) << "every spelling pinned is removed";
    EXPECT_EQ(manifest.pythonPins.value(u"scikit-learn"_s), pin(false, 4));

    manifest.addPackage(u"Matrix"_s, ComputeLanguage::r, at(5));
    manifest.addPackage(u"matrix"_s, ComputeLanguage::r, at(5));
    EXPECT_EQ(manifest.r, (QStringList{u"Matrix"_s, u"matrix"_s}));
}
