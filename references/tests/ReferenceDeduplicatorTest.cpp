/*
 * Checks when two references count as the same work and how a list of imports is merged into an
 * existing list by that rule. Titles are compared in folded form, and a Signature weighs key, DOI,
 * title, year, first author and container against another one. Merging looks for a match among the
 * existing entries and those added earlier in the same call, then fills in the match or appends
 * the import, under a new key if its own is taken. The counts, the renames and the update time in
 * the outcome tell which of these happened.
 */
#include "references/ReferenceDeduplicator.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace lumivarka;
namespace dedup = lumivarka::ReferenceDeduplicator;

namespace {

// Entries start with the earlier time and merges run at the later one, so an updatedAt equal to
// now shows that the merge stamped the entry.
const Date earlier = Date::fromSecondsSinceReferenceDate(1000);
const Date now = Date::fromSecondsSinceReferenceDate(5000);

// Author and year have defaults, so two works made from only a key and a title agree on both, and
// the title decides whether they match.
Reference work(const QString& key, const QString& title, const QString& author = u"Smith, J."_s, qint64 year = 2020,
    const QMap<QString, QString>& fields = {})
{
    Reference reference;
    reference.key = key;
    reference.title = title;
    reference.author = author;
    reference.year = year;
    reference.fields = fields;
    reference.updatedAt = earlier;
    return reference;
}

QMap<QString, QString> doiFields(const QString& value)
{
    return {{u"doi"_s, value}};
}

} // namespace

TEST(ReferenceDeduplicatorTest, MatchText)
{
    // Case, accents, spaces and punctuation all disappear, so titles that differ only in typing
    // compare equal.
    EXPECT_EQ(dedup::normalized(u"The Économie—of Things!"), u"theeconomieofthings"_s);
    EXPECT_EQ(dedup::normalized(u"COVID-19"), u"covid19"_s);
    // Full-width letters and digits fold to their plain forms.
    EXPECT_EQ(dedup::normalized(u"ＣＯＶＩＤ－１９"), u"covid19"_s);
    // A title of punctuation alone folds to nothing. Empty titles must not match each other, or
    // unrelated untitled works would be merged.
    EXPECT_EQ(dedup::normalized(u"?!—"), u""_s);
    EXPECT_EQ(dedup::normalized(u"COVID-19: A Review."), dedup::normalized(u"Covid 19 — a review"));
}

TEST(ReferenceDeduplicatorTest, SameWorkRule)
{
    const struct {
        const char* name;
        Reference known;
        Reference other;
        bool same;
    } cases[] = {
        {"same key, nothing contradicts", work(u"k"_s, u"A"_s), work(u"k"_s, u"A revised title"_s), true},
        {"same key, different DOIs", work(u"k"_s, u"A"_s, u"Smith"_s, 2020, doiFields(u"10.1/a"_s)),
            work(u"k"_s, u"A"_s, u"Smith"_s, 2020, doiFields(u"10.1/b"_s)), false},
        {"same key, title, year and author all differ", work(u"Smith2020"_s, u"Cells"_s, u"Smith, J."_s, 2020),
            work(u"Smith2020"_s, u"Stars"_s, u"Jones, K."_s, 2019), false},
        {"same key, only the year agrees", work(u"k"_s, u"Cells"_s, u"Smith"_s, 2020),
            work(u"k"_s, u"Stars"_s, u"Jones"_s, 2020), true},
        {"same key, other side lacks a title", work(u"k"_s, u"Cells"_s, u"Smith"_s, 2020),
            work(u"k"_s, u""_s, u"Jones"_s, 2019), true},
        {"empty keys never match by key", work(u""_s, u"A"_s), work(u""_s, u"B"_s), false},
        {"equal DOIs in any form", work(u"a"_s, u"X"_s, u"A"_s, 2020, doiFields(u"https://doi.org/10.1/ABC."_s)),
            work(u"b"_s, u"Y"_s, u"B"_s, 2021, doiFields(u"doi:10.1/abc"_s)), true},
        {"different DOIs, same everything else", work(u"a"_s, u"T"_s, u"A"_s, 2020, doiFields(u"10.1/a"_s)),
            work(u"b"_s, u"T"_s, u"A"_s, 2020, doiFields(u"10.1/b"_s)), false},
        {"folded titles", work(u"a"_s, u"COVID-19: A Review."_s), work(u"b"_s, u"Covid 19 — a review"_s), true},
        {"one DOI falls back to titles", work(u"a"_s, u"T"_s, u"A"_s, 2020, doiFields(u"10.1/a"_s)),
            work(u"b"_s, u"T"_s, u"A"_s, 2020), true},
        {"titles but other years", work(u"a"_s, u"T"_s, u"A"_s, 2020), work(u"b"_s, u"T"_s, u"A"_s, 2021), false},
        {"titles but other first authors", work(u"a"_s, u"T"_s, u"A"_s), work(u"b"_s, u"T"_s, u"B"_s), false},
        {"no titles never match", work(u"a"_s, u""_s), work(u"b"_s, u""_s), false},
        {"containers differ", work(u"a"_s, u"T"_s, u"A"_s, 2020, {{u"journal"_s, u"J1"_s}}),
            work(u"b"_s, u"T"_s, u"A"_s, 2020, {{u"journal"_s, u"J2"_s}}), false},
        {"one container empty", work(u"a"_s, u"T"_s, u"A"_s, 2020, {{u"journal"_s, u"J1"_s}}),
            work(u"b"_s, u"T"_s, u"A"_s, 2020), true},
    };
    for (const auto& test : cases) {
        // Where a DOI is missing on either side and the keys differ, the folded titles must be
        // equal and not empty, and year and first author must agree as well. Containers count only
        // when both are given, so J1 against J2 separates two works but J1 against none does not.
        EXPECT_EQ(dedup::Signature(test.known).matches(dedup::Signature(test.other)), test.same) << test.name;
    }
}

TEST(ReferenceDeduplicatorTest, FillingGaps)
{
    Reference base = work(u"k"_s, u"Old"_s, u"Smith, J."_s, 2020, {{u"journal"_s, u"J"_s}, {u"volume"_s, u"1"_s}});
    const Reference other = work(
        u"other"_s, u""_s, u"Smith, John"_s, 0, {{u"volume"_s, u"2"_s}, {u"pages"_s, u""_s}, {u"doi"_s, u"x"_s}});
    // Despite the name, values of other also replace those of base: volume 1 becomes 2 and the
    // author gets the longer form. Empty values never overwrite, so the empty title and year 0
    // leave "Old" and 2020 in place and the empty pages add no field. Key and id stay those of
    // base.
    const Reference merged = fillingGaps(base, other);
    EXPECT_EQ(merged.id, base.id);
    EXPECT_EQ(merged.key, u"k"_s);
    EXPECT_EQ(merged.title, u"Old"_s);
    EXPECT_EQ(merged.author, u"Smith, John"_s);
    EXPECT_EQ(merged.year, 2020);
    EXPECT_EQ(
        merged.fields, (QMap<QString, QString>{{u"journal"_s, u"J"_s}, {u"volume"_s, u"2"_s}, {u"doi"_s, u"x"_s}}));
}

TEST(ReferenceDeduplicatorTest, MergingLists)
{
    const Reference a = work(u"a"_s, u"Alpha"_s, u"Smith"_s, 2020, doiFields(u"10.1/a"_s));
    const Reference b = work(u"b"_s, u"Beta"_s, u"Jones"_s, 2019);
    const QList<Reference> existing{a, b};

    // Same key with a different DOI but nothing new: unchanged, not stamped.
    Reference sameKey = work(u"a"_s, u""_s, u""_s, 0);
    dedup::Outcome outcome = dedup::merge({sameKey}, existing, now);
    EXPECT_EQ(outcome.references, existing);
    EXPECT_EQ((std::array{outcome.added, outcome.updated, outcome.unchanged, outcome.duplicatesMerged}),
        (std::array<qsizetype, 4>{0, 0, 1, 0}));

    // Same key bringing a new value: updated and stamped.
    outcome = dedup::merge({work(u"b"_s, u"Beta"_s, u"Jones"_s, 2019, {{u"volume"_s, u"3"_s}})}, existing, now);
    EXPECT_EQ(outcome.updated, 1);
    // The updated entry keeps its place in the list, so b is still at index 1.
    EXPECT_EQ(outcome.references[1].fields.value(u"volume"_s), u"3"_s);
    EXPECT_EQ(outcome.references[1].updatedAt, now);
    EXPECT_EQ(outcome.references[1].id, b.id);

    // Found by DOI under another key: keeps its key and id, counts as a
    // duplicate even when nothing changed.
    outcome = dedup::merge({work(u"other"_s, u"Alpha"_s, u"Smith"_s, 2020, doiFields(u"10.1/a"_s))}, existing, now);
    EXPECT_EQ(outcome.duplicatesMerged, 1);
    EXPECT_EQ(outcome.references, existing);
    // A DOI written another way is a new value for the field.
    outcome = dedup::merge(
        {work(u"other"_s, u"Alpha"_s, u"Smith"_s, 2020, doiFields(u"HTTPS://DOI.ORG/10.1/A"_s))}, existing, now);
    EXPECT_EQ(outcome.duplicatesMerged, 1);
    EXPECT_EQ(outcome.references[0].key, u"a"_s);
    EXPECT_EQ(outcome.references[0].id, a.id);
    EXPECT_EQ(outcome.references[0].updatedAt, now);

    // Two incoming copies of one new work: one added, one merged into it.
    const Reference c1 = work(u"c1"_s, u"Gamma"_s, u"Lee"_s, 2021);
    const Reference c2 = work(u"c2"_s, u"GAMMA"_s, u"Lee"_s, 2021, {{u"pages"_s, u"1-2"_s}});
    // c2 is compared with c1, which this same call has just added, and the titles match once
    // folded. The entry keeps the key c1 and gains the pages of c2.
    outcome = dedup::merge({c1, c2}, existing, now);
    EXPECT_EQ(outcome.added, 1);
    EXPECT_EQ(outcome.duplicatesMerged, 1);
    ASSERT_EQ(outcome.references.size(), 3);
    EXPECT_EQ(outcome.references[2].key, u"c1"_s);
    EXPECT_EQ(outcome.references[2].fields.value(u"pages"_s), u"1-2"_s);

    outcome = dedup::merge({}, existing, now);
    // With nothing to import the list comes back as it was, and the counts and renames keep their
    // defaults.
    EXPECT_EQ(outcome, (dedup::Outcome{.references = existing}));
    // The list starts empty, so c1 and a are added while c2 merges into c1, giving two added and
    // one duplicate.
    outcome = dedup::merge({c1, c2, a}, {}, now);
    EXPECT_EQ(outcome.added, 2);
    EXPECT_EQ(outcome.duplicatesMerged, 1);
}

// Importing a different paper under a key the list already uses must not
// overwrite the existing entry: the import is added under a fresh key.
TEST(ReferenceDeduplicatorTest, CollidingKeyOfAnotherWork)
{
    // Shares its key with the import, but the two DOIs differ, so they are different works.
    const Reference mine = work(u"Smith2020"_s, u"Cells in motion"_s, u"Smith, J."_s, 2020, doiFields(u"10.1/cells"_s));
    // Already holds the first key a rename would try, which pushes the import on to the suffix b.
    const Reference taken = work(u"Smith2020a"_s, u"Something else"_s, u"Other, O."_s, 2001);
    const Reference incoming
        = work(u"Smith2020"_s, u"Stars at night"_s, u"Smith, K."_s, 2020, doiFields(u"10.1/stars"_s));

    const dedup::Outcome outcome = dedup::merge({incoming}, {mine, taken}, now);
    ASSERT_EQ(outcome.references.size(), 3);
    // The entry that had the key first is left untouched; it is the import that has to change.
    EXPECT_EQ(outcome.references[0], mine);
    EXPECT_EQ(outcome.references[2].title, u"Stars at night"_s);
    EXPECT_EQ(outcome.references[2].key, u"Smith2020b"_s);
    EXPECT_EQ(outcome.references[2].id, incoming.id);
    EXPECT_EQ(outcome.added, 1);
    EXPECT_EQ(outcome.updated, 0);
    // Each rename pairs the key as imported with the key now in the list, so a caller can follow
    // the change.
    EXPECT_EQ(outcome.renamed, (QList<dedup::KeyRename>{{u"Smith2020"_s, u"Smith2020b"_s}}));

    // Without DOIs, a key whose title, year and first author all differ is
    // another work too; a second import of the same work then finds the
    // renamed entry by its title.
    const Reference noDoi = work(u"k"_s, u"Stars"_s, u"Jones"_s, 2019);
    // The first copy differs from Cells in title, year and author, so it is added as ka. The
    // second still arrives with the key k, fails against Cells in the same way and then matches ka
    // by title, year and author. It is merged there, so only one rename is recorded.
    const dedup::Outcome second = dedup::merge({noDoi, noDoi}, {work(u"k"_s, u"Cells"_s, u"Smith"_s, 2020)}, now);
    EXPECT_EQ(second.added, 1);
    EXPECT_EQ(second.duplicatesMerged, 1);
    EXPECT_EQ(second.renamed, (QList<dedup::KeyRename>{{u"k"_s, u"ka"_s}}));
    EXPECT_EQ(second.references.size(), 2);
}

TEST(ReferenceDeduplicatorTest, DuplicateOfOneReference)
{
    const Reference a = work(u"a"_s, u"Alpha"_s);
    // The copy keeps the id of a, as an entry does while it is being edited. Its new title still
    // folds to "alpha", so it would match the stored a if entries with the same id were not left
    // out.
    Reference edited = a;
    edited.title = u"ALPHA!"_s;
    EXPECT_EQ(dedup::duplicate(edited, {a}), std::nullopt) << "never the entry itself";

    const Reference copy = work(u"b"_s, u"alpha"_s);
    // The search passes over a and returns the other entry, which has the same folded title and
    // the default author and year.
    EXPECT_EQ(dedup::duplicate(edited, {a, copy}), copy);
    EXPECT_EQ(dedup::duplicate(work(u"z"_s, u"Unrelated"_s), {a, copy}), std::nullopt);
}
