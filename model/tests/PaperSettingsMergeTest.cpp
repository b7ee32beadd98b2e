/*
 * Covers the merge of two copies of a paper's settings. Plain settings stay local, while
 * collections are united entry by entry, using ids or keys to match and dates or tombstones to
 * decide. The fixed cases take one collection at a time, with ties and deletions in both
 * directions. A randomised test at the end checks the rules that must hold for many mixtures at
 * once: deletions stay deleted, and merging again changes nothing.
 */
#include "model/PaperSettings.h"

#include "SettingsTestData.h"
#include "testing/JsonTesting.h"

#include "platform/Json.h"

#include <gtest/gtest.h>

#include <QJsonArray>

#include <random>

using namespace Qt::StringLiterals;
using namespace lumivarka;
using lumivarka::testing::at;
using lumivarka::testing::richSettings;

namespace {

// 10:00 on some day, in seconds since 2001.
constexpr double ten = 700000000;
// Dates are written as offsets from ten in seconds, so ten - 5 * minute lies five minutes before
// it.
constexpr double minute = 60;

// The title serves as a marker that shows which copy a merged entry came from; the merge itself
// matches by id and decides by updatedAt.
Reference reference(const QUuid& id, double updatedAt, const QString& title = QString())
{
    Reference entry;
    entry.id = id;
    entry.title = title;
    entry.updatedAt = at(updatedAt);
    return entry;
}

Supplement supplementUpdatedAt(const QUuid& id, double updatedAt, const QString& title = QString())
{
    Supplement entry;
    entry.id = id;
    entry.title = title;
    entry.updatedAt = at(updatedAt);
    return entry;
}

// No id is set, because the merge matches sources by language and name. A test that needs
// differing ids sets them itself.
DataSourceRef source(const QString& language, const QString& name, double addedAt)
{
    DataSourceRef entry;
    entry.languageRaw = language;
    entry.name = name;
    entry.addedAt = at(addedAt);
    return entry;
}

ReferenceSource linkedAtTime(const QString& itemKey, double linkedAt)
{
    ReferenceSource entry;
    entry.provider = u"zotero"_s;
    entry.itemKey = itemKey;
    entry.linkedAt = at(linkedAt);
    return entry;
}

// Tombstones and Zotero links are keyed by this text form of an id. Keys in the tests have to come
// from the same function, as another spelling of the same UUID would miss the entry.
QString uuidText(const QUuid& id)
{
    return json::uuidString(id);
}

// Keeps the order of the list, so a comparison checks positions as well as winners.
QStringList titles(const QList<Reference>& references)
{
    QStringList result;
    for (const Reference& entry : references)
        result.append(entry.title);
    return result;
}

} // namespace

TEST(PaperSettingsMergeTest, PlainSettingsStayLocal)
{
    const PaperSettings local;
    PaperSettings other = richSettings();
    other.references.clear();
    other.referenceSources.clear();
    // The second argument names the compute outputs that are still live. It matters only for
    // cached images and figures, so tests about other members pass an empty set.
    const PaperSettings merged = local.merged(other, {});

    // The local copy is all defaults, so a plain setting taken over from the filled copy would
    // differ from the default expected here.
    EXPECT_EQ(merged.id, local.id);
    EXPECT_EQ(merged.citationStyle, CitationStyle::apa);
    EXPECT_EQ(merged.titlePage, TitlePage());
    EXPECT_TRUE(merged.numberSections);
    EXPECT_EQ(merged.htmlTheme, HTMLExportTheme::standard);
    EXPECT_FALSE(merged.accent || merged.customAccentHex || merged.scheme || merged.brand);
    EXPECT_EQ(merged.preprint, PreprintOptions());
    EXPECT_TRUE(merged.pdfExcludedAbstractLanguages.empty());
    EXPECT_FALSE(merged.abstractLengthLimit);
    EXPECT_TRUE(merged.sectionLengthTargets.isEmpty());
    // The collections, by contrast, arrive.
    EXPECT_EQ(merged.supplements, other.supplements);
    EXPECT_EQ(merged.citationKeyRenames, other.citationKeyRenames);
    EXPECT_EQ(merged.dataSources, other.dataSources);
    EXPECT_EQ(merged.environment.pythonVersion, other.environment.pythonVersion);
    EXPECT_FALSE(merged.environment.rLock); // undated on both sides
}

TEST(PaperSettingsMergeTest, LocalEditAgainstARemoteDeletion)
{
    struct Case {
        const char* name;
        double localEdit;
        bool survives;
    };
    // An entry has to be strictly later than its tombstone to survive; at equal dates the deletion
    // wins.
    const QList<Case> cases{
        {"edited after the deletion", ten + 5 * minute, true},
        {"edited before the deletion", ten - 5 * minute, false},
        {"edited at the moment of deletion", ten, false},
    };
    const QUuid id = QUuid::createUuid();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PaperSettings local;
        local.references = {reference(id, c.localEdit, u"local"_s)};
        // The link is older than the deletion in all three cases, yet it stays when the reference
        // does. Links follow their reference and are not measured against the tombstone's date.
        local.referenceSources = {{uuidText(id), linkedAtTime(u"ITEM"_s, ten - minute)}};
        local.supplements = {supplementUpdatedAt(id, c.localEdit)};
        PaperSettings other;
        other.deletedReferences = {{uuidText(id), at(ten)}};
        other.deletedSupplements = {{uuidText(id), at(ten)}};

        const PaperSettings merged = local.merged(other, {});
        EXPECT_EQ(merged.references.size(), c.survives ? 1 : 0);
        EXPECT_EQ(merged.referenceSources.contains(uuidText(id)), c.survives);
        EXPECT_EQ(merged.supplements.size(), c.survives ? 1 : 0);
        // The tombstone is kept even when the entry outlives it. A third copy that still holds an
        // older state could otherwise bring that state back.
        EXPECT_EQ(merged.deletedReferences.value(uuidText(id)), at(ten));
        EXPECT_EQ(merged.deletedSupplements.value(uuidText(id)), at(ten));
    }
}

// The deleting copy may be either one; the other still holds the entry as it
// was before the deletion.
TEST(PaperSettingsMergeTest, ADeletionOnEitherSideStaysDeleted)
{
    const QUuid id = QUuid::createUuid();
    PaperSettings deleting;
    deleting.deletedReferences = {{uuidText(id), at(ten)}};
    deleting.deletedSupplements = {{uuidText(id), at(ten)}};
    // Source tombstones are keyed by language, a line feed and the name, the same form
    // identityKey() gives.
    deleting.deletedDataSources = {{u"python\ndata.csv"_s, at(ten)}};
    deleting.deletedScriptSources = {{u"r\nplot.R"_s, at(ten)}};
    PaperSettings keeping;
    keeping.references = {reference(id, ten - minute)};
    keeping.supplements = {supplementUpdatedAt(id, ten - minute)};
    keeping.dataSources = {source(u"python"_s, u"data.csv"_s, ten - minute)};
    // This source has exactly the date of its tombstone, so the loop below also covers the tie for
    // script sources.
    keeping.scriptSources = {source(u"r"_s, u"plot.R"_s, ten)};
    keeping.referenceSources = {{uuidText(id), linkedAtTime(u"ITEM"_s, ten - minute)}};

    // Both directions are merged, since the tombstone may come from either side and the entry has
    // to go in both.
    for (const PaperSettings& merged : {deleting.merged(keeping, {}), keeping.merged(deleting, {})}) {
        EXPECT_TRUE(merged.references.isEmpty());
        EXPECT_TRUE(merged.supplements.isEmpty());
        EXPECT_TRUE(merged.dataSources.isEmpty());
        EXPECT_TRUE(merged.scriptSources.isEmpty());
        EXPECT_TRUE(merged.referenceSources.isEmpty());
        EXPECT_EQ(merged.deletedReferences, deleting.deletedReferences);
        EXPECT_EQ(merged.deletedDataSources, deleting.deletedDataSources);
    }
}

TEST(PaperSettingsMergeTest, TombstoneMapsUniteWithTheLaterDate)
{
    PaperSettings local;
    // A is later in the other copy and B in the local one, so taking either side wholesale would
    // fail. L and O each exist on one side and have to arrive unchanged, which makes four keys in
    // the result.
    local.deletedReferences = {{u"A"_s, at(ten)}, {u"B"_s, at(ten + 60 * minute)}, {u"L"_s, at(1)}};
    local.deletedScriptSources = {{u"python\na.py"_s, at(ten)}};
    PaperSettings other;
    other.deletedReferences = {{u"A"_s, at(ten + 60 * minute)}, {u"B"_s, at(ten)}, {u"O"_s, at(2)}};
    other.deletedScriptSources = {{u"python\na.py"_s, at(ten - minute)}};

    const PaperSettings merged = local.merged(other, {});
    EXPECT_EQ(merged.deletedReferences,
        (Tombstones{
            {u"A"_s, at(ten + 60 * minute)}, {u"B"_s, at(ten + 60 * minute)}, {u"L"_s, at(1)}, {u"O"_s, at(2)}}));
    EXPECT_EQ(merged.deletedScriptSources, local.deletedScriptSources);
}

TEST(PaperSettingsMergeTest, ReferencesAndSupplementsTakeTheStrictlyLaterEdit)
{
    const QUuid newer = QUuid::createUuid();
    const QUuid tie = QUuid::createUuid();
    const QUuid older = QUuid::createUuid();
    const QUuid onlyLocal = QUuid::createUuid();
    const QUuid onlyOther = QUuid::createUuid();
    PaperSettings local;
    // The two copies list the shared ids in different orders, so the expected order below can come
    // only from the local list.
    local.references = {reference(onlyLocal, ten, u"mine only"_s), reference(newer, ten, u"mine old"_s),
        reference(tie, ten, u"mine tie"_s), reference(older, ten, u"mine new"_s)};
    local.supplements = {supplementUpdatedAt(tie, ten, u"mine tie"_s), supplementUpdatedAt(newer, ten, u"mine old"_s)};
    PaperSettings other;
    // A lead of 0.001 seconds is enough to win, while an equal date keeps the local entry.
    other.references = {reference(onlyOther, ten, u"theirs only"_s), reference(older, ten - 1, u"theirs old"_s),
        reference(tie, ten, u"theirs tie"_s), reference(newer, ten + 0.001, u"theirs new"_s)};
    other.supplements
        = {supplementUpdatedAt(newer, ten + 1, u"theirs new"_s), supplementUpdatedAt(tie, ten, u"theirs tie"_s)};

    const PaperSettings merged = local.merged(other, {});
    // A winning entry from the other copy takes the place of the local one: "theirs new" stands
    // second, where "mine old" was. Entries known only to the other copy follow at the end.
    EXPECT_EQ(titles(merged.references),
        (QStringList{u"mine only"_s, u"theirs new"_s, u"mine tie"_s, u"mine new"_s, u"theirs only"_s}));
    ASSERT_EQ(merged.supplements.size(), 2);
    EXPECT_EQ(merged.supplements[0].title, u"mine tie"_s);
    EXPECT_EQ(merged.supplements[1].title, u"theirs new"_s);
}

TEST(PaperSettingsMergeTest, RenamesAndLinksByDate)
{
    const QUuid kept = QUuid::createUuid();
    const QUuid tied = QUuid::createUuid();
    PaperSettings local;
    // Both references exist only in this copy. A link from the other copy can still arrive,
    // because it is checked against the merged references and not against those of the copy it
    // came from.
    local.references = {reference(kept, ten), reference(tied, ten)};
    local.citationKeyRenames
        = {{u"Later"_s, CitationKeyRename{u"mine"_s, at(ten)}}, {u"Tie"_s, CitationKeyRename{u"mine"_s, at(ten)}},
            {u"Older"_s, CitationKeyRename{u"mine"_s, at(ten)}}, {u"OnlyMine"_s, CitationKeyRename{u"mine"_s, at(1)}}};
    local.referenceSources
        = {{uuidText(kept), linkedAtTime(u"MINE"_s, ten)}, {uuidText(tied), linkedAtTime(u"MINE"_s, ten)}};
    PaperSettings other;
    // Later and Older differ from the local date by one second in opposite directions, and Tie is
    // equal. The expected result is theirs, mine, mine, with each one-sided rename kept.
    other.citationKeyRenames = {{u"Later"_s, CitationKeyRename{u"theirs"_s, at(ten + 1)}},
        {u"Tie"_s, CitationKeyRename{u"theirs"_s, at(ten)}}, {u"Older"_s, CitationKeyRename{u"theirs"_s, at(ten - 1)}},
        {u"OnlyTheirs"_s, CitationKeyRename{u"theirs"_s, at(1)}}};
    const QString stranger = uuidText(QUuid::createUuid());
    other.referenceSources = {{uuidText(kept), linkedAtTime(u"THEIRS"_s, ten + 1)},
        {uuidText(tied), linkedAtTime(u"THEIRS"_s, ten)}, {stranger, linkedAtTime(u"NOWHERE"_s, ten + 1)}};

    const PaperSettings merged = local.merged(other, {});
    EXPECT_EQ(merged.citationKeyRenames.value(u"Later"_s).newKey, u"theirs"_s);
    EXPECT_EQ(merged.citationKeyRenames.value(u"Tie"_s).newKey, u"mine"_s);
    EXPECT_EQ(merged.citationKeyRenames.value(u"Older"_s).newKey, u"mine"_s);
    EXPECT_EQ(merged.citationKeyRenames.value(u"OnlyMine"_s).newKey, u"mine"_s);
    EXPECT_EQ(merged.citationKeyRenames.value(u"OnlyTheirs"_s).newKey, u"theirs"_s);
    EXPECT_EQ(merged.citationKeyRenames.size(), 5);
    EXPECT_EQ(merged.referenceSources.value(uuidText(kept)).itemKey, u"THEIRS"_s);
    EXPECT_EQ(merged.referenceSources.value(uuidText(tied)).itemKey, u"MINE"_s);
    // A link whose reference neither copy has does not arrive.
    EXPECT_FALSE(merged.referenceSources.contains(stranger));
}

TEST(PaperSettingsMergeTest, ComputeCacheKeepsLocalEntriesAndTakesOnlyLiveOutputs)
{
    // The cache carries no dates, so the local value wins wherever both copies have the key, and
    // the other copy only fills gaps.
    const QString key = ComputeCache::valueKey(ComputeLanguage::python, u"x");
    const QByteArray mine("mine");
    const QByteArray theirs("theirs");
    // Files are left empty because the merge is judged here by keys alone.
    const HostFigure figure{.id = u"f"_s, .files = {}, .widthMM = 1, .heightMM = 1, .alt = QString()};
    PaperSettings local;
    local.computeCache.values = {{key, u"1"_s}};
    local.computeCache.sourceHashes = {{u"shared"_s, u"mine"_s}};
    // The keys name their case: localDead is not in the live set, both exists on both sides, and
    // imagesHere has images locally but figures only in the other copy.
    local.computeCache.outputImages = {{u"localDead"_s, {mine}}, {u"both"_s, {mine}}, {u"imagesHere"_s, {mine}}};
    PaperSettings other;
    other.computeCache.values = {{key, u"2"_s}, {u"r\ny"_s, u"3"_s}};
    other.computeCache.sourceHashes = {{u"shared"_s, u"theirs"_s}, {u"new"_s, u"theirs"_s}};
    other.computeCache.dependencyHashes = {{u"dep"_s, u"theirs"_s}};
    other.computeCache.fields = {{key, {ComputeValueField{u"a"_s, u"b"_s}}}};
    other.computeCache.outputImages
        = {{u"both"_s, {theirs}}, {u"liveNew"_s, {theirs}}, {u"deadNew"_s, {theirs}}, {u"z"_s, {theirs}}};
    other.computeCache.outputFigures
        = {{u"imagesHere"_s, {figure}}, {u"liveNew"_s, {figure}}, {u"figuresOnly"_s, {figure}}, {u"dead"_s, {figure}}};
    // localDead, deadNew and dead are left out, which separates keeping a dead local output from
    // importing a dead one.
    const QSet<QString> live{u"both"_s, u"liveNew"_s, u"imagesHere"_s, u"figuresOnly"_s, u"z"_s};

    const ComputeCache merged = local.merged(other, live).computeCache;
    EXPECT_EQ(merged.values, (QMap<QString, QString>{{key, u"1"_s}, {u"r\ny"_s, u"3"_s}}));
    EXPECT_EQ(merged.sourceHashes, (QMap<QString, QString>{{u"new"_s, u"theirs"_s}, {u"shared"_s, u"mine"_s}}));
    EXPECT_EQ(merged.dependencyHashes, other.computeCache.dependencyHashes);
    EXPECT_EQ(merged.fields, other.computeCache.fields);
    // Liveness filters only what comes in: localDead stays although no live cell uses it, while
    // deadNew does not arrive.
    EXPECT_EQ(merged.outputImages,
        (QMap<QString, QList<QByteArray>>{{u"both"_s, {mine}}, {u"imagesHere"_s, {mine}}, {u"liveNew"_s, {theirs}},
            {u"localDead"_s, {mine}}, {u"z"_s, {theirs}}}));
    // imagesHere is live, but the local copy already has images under that key, so the other
    // copy's figures for it are not added. Otherwise one cell would show outputs of two different
    // runs. liveNew has no local output and brings both its images and its figures.
    EXPECT_EQ(merged.outputFigures.keys(), (QStringList{u"figuresOnly"_s, u"liveNew"_s}));

    // Without live cells nothing of the other copy's outputs comes over.
    const ComputeCache noLive = local.merged(other, {}).computeCache;
    // Values and hashes are not subject to the live set; only images and figures are.
    EXPECT_EQ(noLive.outputImages, local.computeCache.outputImages);
    EXPECT_TRUE(noLive.outputFigures.isEmpty());
}

TEST(PaperSettingsMergeTest, PackageListsUniteByNameAndPinsDecideRemovals)
{
    struct Case {
        const char* name;
        QMap<QString, PinStamp> localPins;
        QMap<QString, PinStamp> otherPins;
        QStringList expected;
        QMap<QString, PinStamp> expectedPins;
    };
    const PinStamp removedAtTen{false, at(ten)};
    const PinStamp addedBefore{true, at(ten - 1)};
    const PinStamp addedAtTen{true, at(ten)};
    const PinStamp addedAfter{true, at(ten + 1)};
    // The lists are united by name first: the local "pandas==2.0" beats "pandas==2.1", and scipy
    // is appended. Then the later stamp of each name decides, and a name whose stamp says removed
    // is dropped, whichever copy listed it. Names without a stamp stay.
    const QList<Case> cases{
        {"no stamps", {}, {}, {u"numpy"_s, u"pandas==2.0"_s, u"scipy"_s}, {}},
        {"a later local removal keeps scipy out", {{u"scipy"_s, removedAtTen}}, {{u"scipy"_s, addedBefore}},
            {u"numpy"_s, u"pandas==2.0"_s}, {{u"scipy"_s, removedAtTen}}},
        {"a later remote addition brings scipy", {{u"scipy"_s, removedAtTen}}, {{u"scipy"_s, addedAfter}},
            {u"numpy"_s, u"pandas==2.0"_s, u"scipy"_s}, {{u"scipy"_s, addedAfter}}},
        {"equal dates keep the local stamp", {{u"scipy"_s, removedAtTen}}, {{u"scipy"_s, addedAtTen}},
            {u"numpy"_s, u"pandas==2.0"_s}, {{u"scipy"_s, removedAtTen}}},
        {"a remote removal drops a local requirement", {{u"pandas"_s, addedBefore}}, {{u"numpy"_s, removedAtTen}},
            {u"pandas==2.0"_s, u"scipy"_s}, {{u"numpy"_s, removedAtTen}, {u"pandas"_s, addedBefore}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PaperSettings local;
        local.packages.python = {u"numpy"_s, u"pandas==2.0"_s};
        local.packages.pythonPins = c.localPins;
        local.packages.rPins = c.otherPins; // the R side merges on its own
        PaperSettings other;
        other.packages.python = {u"pandas==2.1"_s, u"scipy"_s};
        other.packages.pythonPins = c.otherPins;
        // Both copies list pandas with different versions in every case, so the local condition
        // has to survive each time, even where the pins change other names.
        const PackageManifest merged = local.merged(other, {}).packages;
        EXPECT_EQ(merged.python, c.expected);
        EXPECT_EQ(merged.pythonPins, c.expectedPins);
        EXPECT_TRUE(merged.r.isEmpty());
        EXPECT_EQ(merged.rPins, c.otherPins);
    }
}

TEST(PaperSettingsMergeTest, PackageKeysAreExactAndUnreadableRequirementsKeyByText)
{
    PaperSettings local;
    // Neither "==1" nor " ==1" contains a name, so the whole text is the key. "==1" is already
    // here and is not doubled, while the leading blank makes " ==1" an entry of its own.
    local.packages.r = {u"ggplot2"_s, u"==1"_s};
    PaperSettings other;
    // Two requirements of one new name both arrive; case differs, so "GGPLOT2"
    // is a name of its own.
    other.packages.r = {u"dplyr"_s, u"dplyr>=1.1"_s, u"GGPLOT2"_s, u"==1"_s, u" ==1"_s};
    const PackageManifest merged = local.merged(other, {}).packages;
    EXPECT_EQ(merged.r, (QStringList{u"ggplot2"_s, u"==1"_s, u"dplyr"_s, u"dplyr>=1.1"_s, u"GGPLOT2"_s, u" ==1"_s}));
}

TEST(PaperSettingsMergeTest, EnvironmentTakesTheLaterDatedValue)
{
    PaperSettings local;
    // Each value has its own date and is decided separately: here Python comes from the other copy
    // and R stays local in one merge.
    local.environment.pythonVersion = u"3.11"_s;
    local.environment.pythonVersionAt = at(ten - 60 * minute);
    local.environment.rVersion = u"4.3"_s;
    local.environment.rVersionAt = at(ten);
    PaperSettings other;
    other.environment.pythonVersion = u"3.12"_s;
    other.environment.pythonVersionAt = at(ten);
    other.environment.rVersion = u"4.4"_s; // undated: never beats a dated value
    other.environment.pythonLock = u"lock"_s; // undated against undated: local (absent) stays
    const ComputeEnvironment merged = local.merged(other, {}).environment;
    EXPECT_EQ(merged.pythonVersion, u"3.12"_s);
    // The date travels with its value. Keeping the old date would let an outdated version win a
    // later merge.
    EXPECT_EQ(merged.pythonVersionAt, at(ten));
    EXPECT_EQ(merged.rVersion, u"4.3"_s);
    EXPECT_FALSE(merged.pythonLock);
}

TEST(PaperSettingsMergeTest, SourcesUniteByIdentityKey)
{
    DataSourceRef mine = source(u"python"_s, u"data.csv"_s, ten);
    mine.bookmark = "mine";
    // A copy of the local record with another id, bookmark and later date. It still loses: for
    // sources a shared identity key keeps the local record, with no comparison of dates as there
    // is for references.
    DataSourceRef theirs = mine;
    theirs.id = QUuid::createUuid();
    theirs.bookmark = "theirs";
    theirs.addedAt = at(ten + 1);
    // Linked one second after the tombstone set below, so it outlives the removal.
    const DataSourceRef relinkedHere = source(u"python"_s, u"old.csv"_s, ten + 2);
    PaperSettings local;
    local.dataSources = {mine, relinkedHere};
    local.deletedDataSources = {{u"python\nold.csv"_s, at(ten + 1)}};
    PaperSettings other;
    const DataSourceRef sameNameOtherLanguage = source(u"r"_s, u"data.csv"_s, 1);
    const DataSourceRef addedAfterRemoval = source(u"python"_s, u"gone.csv"_s, ten + 1);
    // Two records share the name gone.csv: the one at ten ties with its tombstone and is dropped,
    // the one at ten + 1 stays. The old.csv at ten is covered by the local tombstone at ten + 1,
    // so tombstones apply to records of the other copy too.
    other.dataSources = {theirs, sameNameOtherLanguage, source(u"python"_s, u"gone.csv"_s, ten), addedAfterRemoval,
        source(u"python"_s, u"old.csv"_s, ten)};
    other.deletedDataSources = {{u"python\ngone.csv"_s, at(ten)}};

    const PaperSettings merged = local.merged(other, {});
    // The local record of a shared file whatever its id or bookmark, a file
    // linked again after its removal, and the other copy's records that no
    // tombstone covers.
    EXPECT_EQ(merged.dataSources, (QList<DataSourceRef>{mine, relinkedHere, sameNameOtherLanguage, addedAfterRemoval}));
}

// The local copy still holds the record from before the removal that the
// other copy made; the other copy linked the file again since. The link made
// after the removal must not be lost behind the local stale record.
TEST(PaperSettingsMergeTest, ASourceLinkedAgainAfterItsRemovalSurvives)
{
    const DataSourceRef stale = source(u"r"_s, u"plot.R"_s, ten - 60 * minute);
    const DataSourceRef relinked = source(u"r"_s, u"plot.R"_s, ten + minute);
    PaperSettings local;
    local.scriptSources = {stale};
    PaperSettings other;
    other.scriptSources = {relinked};
    other.deletedScriptSources = {{u"r\nplot.R"_s, at(ten)}};

    // Tombstones have to be applied before the records are united by key. The stale record, an
    // hour older than the removal, goes first, which leaves room for the one linked a minute after
    // it. In the reverse order the stale record would win the key and then be removed, and the
    // file would be lost entirely.
    const PaperSettings merged = local.merged(other, {});
    EXPECT_EQ(merged.scriptSources, QList<DataSourceRef>{relinked});
    // Merging once more must not disturb the result: the kept record is later than the kept
    // tombstone.
    EXPECT_EQ(merged.merged(other, {}), merged);
}

TEST(PaperSettingsMergeTest, MergingACopyWithItselfChangesNothing)
{
    const PaperSettings settings = richSettings();
    const QSet<QString> live{u"fp1"_s};
    EXPECT_EQ(settings.merged(settings, live), settings);
    // The second copy is built anew, so its entries have to carry the same ids on each call or
    // they would double. The live set is empty here, which also checks that local outputs remain.
    EXPECT_EQ(settings.merged(richSettings(), {}), settings);

    // References without an id in the file get the same identity on every
    // read, so two reads of one file do not double them.
    const QJsonObject file = lumivarka::testing::parse(R"({
        "references": [
            {"key": "Doe2020", "author": "Doe, Jane", "year": 2020, "title": "On things"},
            {"key": "Roe2021", "title": "On other things", "updatedAt": 1.5}
        ]
    })");
    // The first reference has neither id nor date in the file, so its identity has to be derived
    // from the content; a random id per read would give three or four references after the merge.
    const PaperSettings first = PaperSettings::fromJson(file).value();
    const PaperSettings second = PaperSettings::fromJson(file).value();
    const PaperSettings merged = first.merged(second, {});
    EXPECT_EQ(merged.references, first.references);
    EXPECT_EQ(merged.references.size(), 2);
}

TEST(PaperSettingsMergeTest, UnknownMembersAreTheLocalCopys)
{
    PaperSettings local;
    local.unknownMembers.members = {{u"mine"_s, 1}};
    PaperSettings other;
    other.unknownMembers.members = {{u"theirs"_s, 2}};
    // Unknown members are not united: "theirs" does not arrive, although the local copy has no
    // such key.
    EXPECT_EQ(local.merged(other, {}).unknownMembers.members, local.unknownMembers.members);
}

// Random copies drawn from small pools of ids, names and dates so that
// matches, ties and tombstones are frequent.
class SettingsMergeProperties : public ::testing::Test {
protected:
    // The fixed seed repeats the same sequence of draws in each run, so a failing round can be
    // found again. The UUIDs are still new each time.
    std::mt19937 random{20240611};

    // Gives 0 to count - 1, so count has to be at least 1.
    int pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(random); }
    // Only six dates are possible, ten to ten plus five minutes, which makes equal dates between
    // entries and tombstones common.
    double when() { return ten + pick(6) * minute; }

    // Needs a non-empty id list, since tombstones and links pick an index from it. Both copies of
    // a round have to get the same list, or their entries would never match.
    PaperSettings randomCopy(const QList<QUuid>& ids)
    {
        PaperSettings settings;
        // Ids are unique within a copy; identity keys of sources and package
        // names need not be.
        for (const QUuid& id : ids) {
            // Each id is present about half the time, so some references exist on both sides, some
            // on one and some on neither.
            if (pick(2))
                settings.references.append(reference(id, when(), QString::number(pick(100))));
        }
        // Draws up to three tombstones. A repeated id replaces the earlier date, so fewer may
        // remain, and an id may be deleted in the same copy that still holds its entry.
        for (int i = pick(4); i > 0; --i)
            settings.deletedReferences.insert(uuidText(ids[pick(ids.size())]), at(when()));
        for (const QUuid& id : ids) {
            if (pick(3) == 0)
                settings.supplements.append(supplementUpdatedAt(id, when(), QString::number(pick(100))));
        }
        for (int i = pick(3); i > 0; --i)
            settings.deletedSupplements.insert(uuidText(ids[pick(ids.size())]), at(when()));
        const QStringList names{u"a.csv"_s, u"b.csv"_s, u"c.csv"_s};
        for (int i = pick(4); i > 0; --i)
            settings.dataSources.append(source(pick(2) ? u"python"_s : u"r"_s, names[pick(3)], when()));
        // The prefix has to build the same key as identityKey(), or the tombstone would cover no
        // source.
        for (int i = pick(3); i > 0; --i)
            settings.deletedDataSources.insert((pick(2) ? u"python\n"_s : u"r\n"_s) + names[pick(3)], at(when()));
        // A link may point to a reference this copy does not hold, so the merge meets dangling
        // links as well.
        for (int i = pick(3); i > 0; --i)
            settings.referenceSources.insert(
                uuidText(ids[pick(ids.size())]), linkedAtTime(QString::number(pick(9)), when()));
        // Two of the four texts share the name numpy, so one list may hold the same package under
        // two conditions or even the same text twice.
        const QStringList packages{u"numpy"_s, u"scipy"_s, u"numpy>=2"_s, u"pandas"_s};
        for (int i = pick(4); i > 0; --i)
            settings.packages.python.append(packages[pick(4)]);
        // Keys go through packageName(), so "numpy>=2" and "numpy" stamp the same pin. Removals
        // and additions are equally likely.
        for (int i = pick(3); i > 0; --i)
            settings.packages.pythonPins.insert(
                PackageManifest::packageName(packages[pick(4)]), PinStamp{pick(2) == 0, at(when())});
        return settings;
    }
};

TEST_F(SettingsMergeProperties, DeletionsHoldAndMergesSettle)
{
    QList<QUuid> ids;
    // Five ids for two copies keep the overlap high.
    for (int i = 0; i < 5; ++i)
        ids.append(QUuid::createUuid());
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE(round);
        const PaperSettings local = randomCopy(ids);
        const PaperSettings other = randomCopy(ids);
        const PaperSettings merged = local.merged(other, {});

        // Every tombstone of either copy is kept, at its latest date, and no
        // entry it covers is left.
        for (const PaperSettings* copy : {&local, &other}) {
            // Dereferencing a QMap iterator gives the value, here the tombstone's date. The merged
            // date may be later than this one when the other copy deleted the same entry
            // afterwards, hence GE and not EQ.
            for (auto it = copy->deletedReferences.cbegin(); it != copy->deletedReferences.cend(); ++it) {
                ASSERT_TRUE(merged.deletedReferences.contains(it.key()));
                EXPECT_GE(merged.deletedReferences.value(it.key()), *it);
            }
        }
        for (const Reference& entry : merged.references) {
            const auto removed = merged.deletedReferences.constFind(uuidText(entry.id));
            // The strict comparison repeats the tie rule: an entry with exactly its tombstone's
            // date has to be gone.
            EXPECT_TRUE(removed == merged.deletedReferences.cend() || entry.updatedAt > *removed);
        }
        for (const Supplement& entry : merged.supplements) {
            const auto removed = merged.deletedSupplements.constFind(uuidText(entry.id));
            EXPECT_TRUE(removed == merged.deletedSupplements.cend() || entry.updatedAt > *removed);
        }
        for (const DataSourceRef& entry : merged.dataSources) {
            const auto removed = merged.deletedDataSources.constFind(entry.identityKey());
            EXPECT_TRUE(removed == merged.deletedDataSources.cend() || entry.addedAt > *removed);
        }
        for (const QString& requirement : merged.packages.python) {
            const QString name = PackageManifest::packageName(requirement);
            // The fallback stamp counts as pinned, so a requirement without a pin passes; only a
            // name whose merged stamp says removed may not be listed.
            EXPECT_TRUE(merged.packages.pythonPins.value(name, PinStamp{true, {}}).pinned);
        }
        // Links are checked against the merged references, so a link whose reference was deleted
        // in this very merge must be gone as well.
        for (const QString& key : merged.referenceSources.keys()) {
            EXPECT_TRUE(std::ranges::any_of(
                merged.references, [&](const Reference& entry) { return uuidText(entry.id) == key; }));
        }

        // The merge settles: merging its result with itself, or with the same
        // other copy again, changes nothing.
        EXPECT_EQ(merged.merged(merged, {}), merged);
        // This holds only because tombstones and later dates are part of the result. Without them,
        // the other copy's removed entries would return on the second merge.
        EXPECT_EQ(merged.merged(other, {}), merged);
    }
}
