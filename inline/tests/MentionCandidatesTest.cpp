/*
 * Checks how a query and a paper's material become the sections and rows offered after an "@".
 * Small builders make references, elements and Zotero items in memory, so no editor, event loop or
 * server takes part. One test ranks references alone through filterMentionReferences; the others
 * pass a MentionMaterial to buildMentionSections and compare section titles, row ids and row
 * texts. Section order and the row limit are part of what is checked, so a change to either shows
 * up here as a list mismatch.
 */
#include "inline/MentionCandidates.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace lumivarka;

namespace {

Reference candidateReference(const QString& key, const QString& author, qint64 year, const QString& title = {},
    const QMap<QString, QString>& fields = {})
{
    Reference r;
    r.key = key;
    r.author = author;
    r.year = year;
    r.title = title;
    r.fields = fields;
    return r;
}

// Gathers the row ids of the sections with this title, in row order. A section that is absent
// gives an empty list, just as one without rows would, so tests that care about presence compare
// titles() as well.
QStringList ids(const QList<MentionSection>& sections, const QString& title)
{
    QStringList result;
    for (const MentionSection& section : sections) {
        if (section.title != title)
            continue;
        for (const MentionCandidate& candidate : section.candidates)
            result.append(candidate.id);
    }
    return result;
}

QStringList titles(const QList<MentionSection>& sections)
{
    QStringList result;
    for (const MentionSection& section : sections)
        result.append(section.title);
    return result;
}

// The element id stays unset, as for a figure nothing refers to yet; the row id is then expected
// to come from kind and number, as in "el:fig:3".
MentionElementCandidate figure(int number, const QString& caption)
{
    return {ReferenceKind::figure, number, u"Figure "_s + QString::number(number), caption, std::nullopt};
}

ZoteroItem zoteroItem(const QString& key, const QString& title)
{
    ZoteroItem item;
    item.key = key;
    item.library.name = u"My Library"_s;
    // The title goes into the JSON unescaped, so it must hold no quote or backslash. An empty
    // title leaves "title":"", which the Zotero test needs for its "Untitled work" row.
    item.csl = QStringLiteral(R"({"type":"book","title":"%1","author":[{"family":"Alpha","given":"A."}],)"
                              R"("issued":{"date-parts":[[2019]]}})")
                   .arg(title)
                   .toUtf8();
    return item;
}

} // namespace

// Matching ignores case. For "smi" the key Smith2020 starts with the query and moves ahead of
// jones2019, which matches by its author alone although it stands first in the library. Within a
// rank the library order holds, and a blank query keeps the whole library unsorted.
TEST(MentionReferenceRanking, KeysStartingWithTheQueryComeFirstInLibraryOrder)
{
    const QList<Reference> library{
        candidateReference(u"jones2019"_s, u"Smith, Ann"_s, 2019),
        candidateReference(u"Smith2020"_s, u"Smith, Bob"_s, 2020),
        candidateReference(u"other"_s, u"Roe, R."_s, 2001, u"Nothing"_s, {{u"journal"_s, u"Smithsonian Letters"_s}}),
        candidateReference(u"none"_s, u"Doe, J."_s, 2000),
    };
    const struct {
        QString query;
        QStringList keys;
    } cases[] = {
        {u""_s, {u"jones2019"_s, u"Smith2020"_s, u"other"_s, u"none"_s}},
        {u"smi"_s, {u"Smith2020"_s, u"jones2019"_s, u"other"_s}}, // the journal alone matches "other"
        {u"DOE"_s, {u"none"_s}},
        {u"zzz"_s, {}},
    };
    for (const auto& testCase : cases) {
        QStringList keys;
        for (const Reference& r : filterMentionReferences(library, testCase.query))
            keys.append(r.key);
        EXPECT_EQ(keys, testCase.keys) << testCase.query.toStdString();
    }
}

// The second reference has neither title nor year: its label falls back to the key, and year 0
// counts as no year, so the separator dot is dropped along with it.
TEST(MentionSections, CitationRowsShowTitleOrKeyAuthorAndYear)
{
    MentionMaterial material;
    material.references = {candidateReference(u"doe2020"_s, u"Doe, Jane"_s, 2020, u"A Title"_s),
        candidateReference(u"untitled"_s, u"{Big Org}"_s, 0)};
    const QList<MentionSection> sections = buildMentionSections(u""_s, material);
    // Material without elements, supplements, values or Zotero items adds no empty sections. The
    // assertion also guards the indexing below.
    ASSERT_EQ(sections.size(), 1);
    EXPECT_EQ(sections[0].title, u"Citations"_s);
    const MentionCandidate& first = sections[0].candidates[0];
    EXPECT_EQ(first.id, u"cite:doe2020"_s);
    EXPECT_EQ(first.label, u"A Title"_s);
    EXPECT_EQ(first.detail, u"Doe, Jane \u00B7 2020"_s);
    EXPECT_EQ(first.trailing, u"@doe2020"_s);
    EXPECT_EQ(first.citationKey, u"doe2020"_s);
    const MentionCandidate& second = sections[0].candidates[1];
    EXPECT_EQ(second.label, u"untitled"_s);
    EXPECT_EQ(second.detail, u"{Big Org}"_s); // as stored, no year
}

TEST(MentionSections, BlankQueryCutsEverySectionToFiveAndAQueryShowsAll)
{
    // Seven figures exceed the limit of five, while one table and one equation stay below it, so
    // the cut is seen to work per section and not on the total.
    MentionMaterial material;
    for (int i = 1; i <= 7; ++i)
        material.elements.append(figure(i, u"growth curve"_s));
    // The table carries a stored id, yet its row id is still "el:tbl:1", made from the number. The
    // stored "tbl1" travels separately in elementID.
    material.elements.append({ReferenceKind::table, 1, u"Table 1"_s, u"doses"_s, u"tbl1"_s});
    material.elements.append({ReferenceKind::equation, 1, u"Equation 1"_s, u"E = mc^2"_s, std::nullopt});

    // Spaces and a tab count as blank, so the limit applies here too.
    const QList<MentionSection> blank = buildMentionSections(u"  \t "_s, material);
    EXPECT_EQ(titles(blank), (QStringList{u"Figures"_s, u"Tables"_s, u"Equations"_s}));
    EXPECT_EQ(ids(blank, u"Figures"_s),
        (QStringList{u"el:fig:1"_s, u"el:fig:2"_s, u"el:fig:3"_s, u"el:fig:4"_s, u"el:fig:5"_s}));
    EXPECT_EQ(ids(blank, u"Tables"_s), QStringList{u"el:tbl:1"_s});

    // "g" occurs in "Figure" and "growth" but in none of the table's or equation's texts, so those
    // two sections vanish and the seven figures are listed uncut.
    const QList<MentionSection> typed = buildMentionSections(u"g"_s, material);
    EXPECT_EQ(titles(typed), QStringList{u"Figures"_s});
    EXPECT_EQ(ids(typed, u"Figures"_s).size(), 7);
    // Taken by value, because the sections are a temporary that is gone at the end of the
    // statement; a reference would dangle.
    const MentionCandidate table = buildMentionSections(u"dose"_s, material)[0].candidates[0];
    EXPECT_EQ(table.kind, MentionKind::table);
    EXPECT_EQ(table.elementID, u"tbl1"_s);
    EXPECT_EQ(table.elementNumber, 1);
}

// With a blank query the items come first and the hint takes a place that is left: four items and
// the hint make five rows, while a fifth item pushes the hint out. A typed query lifts the limit,
// giving five items plus the hint, six rows.
TEST(MentionSections, ZoteroRowsAndTheHintShareTheLimit)
{
    MentionMaterial material;
    for (int i = 1; i <= 4; ++i)
        material.zoteroItems.append(zoteroItem(u"ITEM000"_s + QString::number(i), u"Work "_s + QString::number(i)));
    material.zoteroHint = u"hint"_s;
    QStringList shown = ids(buildMentionSections(u""_s, material), u"Zotero"_s);
    EXPECT_EQ(shown.size(), 5);
    EXPECT_EQ(shown.last(), u"zotero:hint"_s);

    material.zoteroItems.append(zoteroItem(u"ITEM0005"_s, u""_s));
    shown = ids(buildMentionSections(u""_s, material), u"Zotero"_s);
    EXPECT_EQ(shown.size(), 5);
    EXPECT_FALSE(shown.contains(u"zotero:hint"_s));

    // Items are what Zotero answered for the query: never filtered again.
    EXPECT_EQ(ids(buildMentionSections(u"zzz"_s, material), u"Zotero"_s).size(), 6);

    // zoteroItem() sets just the library's name, so "users/0" in the id comes from the defaults.
    // Author and year are read out of the CSL JSON.
    const MentionCandidate row = mentionCandidate(material.zoteroItems[0]);
    EXPECT_EQ(row.id, u"zotero:users/0:ITEM0001"_s);
    EXPECT_EQ(row.label, u"Work 1"_s);
    EXPECT_EQ(row.detail, u"Alpha, A. \u00B7 2019"_s);
    EXPECT_EQ(row.trailing, u"My Library"_s);
    EXPECT_EQ(mentionCandidate(material.zoteroItems[4]).label, u"Untitled work"_s);
}

TEST(MentionSections, SupplementsAndValuesInTheirOrder)
{
    // The fields are filled in another order than the sections appear in, so the expected titles
    // show that the builder fixes the order, not the caller.
    MentionMaterial material;
    material.supplements = {{u"Supplement S1"_s, u"Raw data"_s, u"supp-raw-data"_s, 1}};
    // Three states of a value: a result, an empty result and none at all. An empty string still
    // reads as "= ", whereas nullopt shows a dash, so the two must not be merged.
    material.values = {{u"n"_s, u"python"_s, u"42"_s}, {u"empty"_s, u"r"_s, u""_s}, {u"later"_s, u"r"_s, std::nullopt}};
    material.references = {candidateReference(u"k"_s, u"A"_s, 1)};
    const QList<MentionSection> sections = buildMentionSections(u""_s, material);
    EXPECT_EQ(titles(sections), (QStringList{u"Citations"_s, u"Supplements"_s, u"Values"_s}));
    const QList<MentionCandidate>& values = sections[2].candidates;
    EXPECT_EQ(values[0].id, u"val:python:n"_s);
    EXPECT_EQ(values[0].detail, u"= 42"_s);
    EXPECT_EQ(values[1].detail, u"= "_s);
    EXPECT_EQ(values[2].detail, u"\u2014"_s);
    EXPECT_EQ(sections[1].candidates[0].elementID, u"supp-raw-data"_s);
    EXPECT_EQ(ids(buildMentionSections(u"raw"_s, material), u"Supplements"_s), QStringList{u"supp:supp-raw-data"_s});
    EXPECT_TRUE(buildMentionSections(u""_s, MentionMaterial{}).isEmpty());
}
