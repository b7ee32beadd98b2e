/*
 * Pins down how a list of references is filtered, labelled and counted, and how entries are
 * deleted from it. Each test builds its input in memory, passes it to the listing functions and
 * compares the returned keys, texts or changed containers with literal values. No state is shared
 * between the tests, so they can run in any order. Sentences meant for the user are compared
 * character for character, so a change of wording has to be made here too.
 */
#include "bibliography/library/LibraryListing.h"

#include "platform/Json.h"

#include <gtest/gtest.h>

namespace lumivarka {
namespace {

using namespace Qt::StringLiterals;

// The id is left to Reference's own default, so two entries share an id only when one is copied
// from the other.
Reference entry(
    const QString& key, const QString& author, qint64 year, const QString& title, QMap<QString, QString> fields = {})
{
    Reference reference;
    reference.key = key;
    reference.author = author;
    reference.year = year;
    reference.title = title;
    reference.fields = std::move(fields);
    return reference;
}

// Turns the returned indices back into keys in the order they arrive, so an expected list checks
// the order as well as the selection.
QStringList visibleKeys(const QList<Reference>& library, CitationScope scope,
    const std::optional<CitationCounts>& counts, const QString& search)
{
    QStringList keys;
    for (const qsizetype index : LibraryListing::visibleIndices(library, scope, counts, search))
        keys.append(library[index].key);
    return keys;
}

TEST(LibraryListing, FiltersByScopeThenSearchInLibraryOrder)
{
    // The entries are sorted neither by key nor by year, so a listing that sorted by either would
    // fail the first case.
    const QList<Reference> library{
        entry(u"zeta"_s, u"Zed, Zoe"_s, 2001, u"Le café du monde"_s, {{u"journal"_s, u"Journal of Cafés"_s}}),
        entry(u"alpha"_s, u"Alpha, Ann"_s, 2020, u"On Beginnings"_s, {{u"doi"_s, u"10.1000/XYZ"_s}}),
        entry(u"beta"_s, u"{AB} Group"_s, 2019, u"Second"_s),
    };
    const CitationCounts counts{{u"alpha"_s, 2}, {u"zeta"_s, 0}};
    struct Case {
        const char* name;
        CitationScope scope;
        std::optional<CitationCounts> counts;
        QString search;
        QStringList expected;
    };
    // The search is matched as one run of characters: "journal of" is found in the journal field,
    // while "Ann Alpha" misses the stored "Alpha, Ann". An entry has to pass both scope and
    // search: unused leaves zeta and beta, and "group" then keeps beta alone.
    const Case cases[] = {
        {"everything, unsorted", CitationScope::all, counts, {}, {u"zeta"_s, u"alpha"_s, u"beta"_s}},
        {"case does not count", CitationScope::all, counts, u"CAFÉ"_s, {u"zeta"_s}},
        {"diacritics count", CitationScope::all, counts, u"cafe"_s, {}},
        {"container title", CitationScope::all, counts, u"journal of"_s, {u"zeta"_s}},
        {"doi field", CitationScope::all, counts, u"10.1000/xyz"_s, {u"alpha"_s}},
        {"a single space is a search", CitationScope::all, counts, u" "_s, {u"zeta"_s, u"alpha"_s, u"beta"_s}},
        {"words are not split", CitationScope::all, counts, u"Ann Alpha"_s, {}},
        {"cited", CitationScope::cited, counts, {}, {u"alpha"_s}},
        // A key absent from the counts is unused, like a zero.
        {"unused", CitationScope::unused, counts, {}, {u"zeta"_s, u"beta"_s}},
        {"no counts: scope ignored", CitationScope::cited, std::nullopt, {}, {u"zeta"_s, u"alpha"_s, u"beta"_s}},
        {"scope and search together", CitationScope::unused, counts, u"group"_s, {u"beta"_s}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(visibleKeys(library, c.scope, c.counts, c.search), c.expected) << c.name;
}

TEST(LibraryListing, SpaceSearchHidesEntriesWithoutSpaces)
{
    // Neither the key, the author nor the title holds a space. The entry would show up if the
    // search were trimmed to nothing, or if the fields were joined with spaces before matching.
    const QList<Reference> library{entry(u"k"_s, u"Solo"_s, 0, u"One"_s)};
    EXPECT_TRUE(visibleKeys(library, CitationScope::all, std::nullopt, u" "_s).isEmpty());
}

TEST(LibraryListing, RowLines)
{
    struct Case {
        Reference reference;
        QString authorYear;
        QString title;
    };
    // Braces are dropped from the author, and a year of zero or below adds no parentheses. An
    // author with nothing but a space inside braces counts as unknown. A blank title gets the
    // placeholder, but one with visible text keeps its outer spaces.
    const Case cases[] = {
        {entry(u"a"_s, u"{AB} Group"_s, 2020, u"T"_s), u"AB Group (2020)"_s, u"T"_s},
        {entry(u"a"_s, u"{AB} Group"_s, 0, u"T"_s), u"AB Group"_s, u"T"_s},
        {entry(u"a"_s, u"{ }"_s, 1999, u"   "_s), u"Unknown author (1999)"_s, u"Untitled work"_s},
        {entry(u"a"_s, u""_s, -5, u" Kept as stored "_s), u"Unknown author"_s, u" Kept as stored "_s},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LibraryListing::authorYearLine(c.reference), c.authorYear);
        EXPECT_EQ(LibraryListing::rowTitle(c.reference), c.title);
    }
}

TEST(LibraryListing, EmptyStateInOrderOfPrecedence)
{
    using LibraryListing::emptyState;
    // A search outranks the scope, and a single space is already a search. Without a search, an
    // empty library outranks the unused scope: 0 entries give "No references", not "Every
    // reference is cited".
    EXPECT_EQ(emptyState(u" "_s, CitationScope::unused, 3).title, u"No matches"_s);
    EXPECT_EQ(emptyState({}, CitationScope::unused, 1),
        (LibraryListing::EmptyState{
            u"Every reference is cited"_s, u"The text cites all 1 library entries."_s, u"checkmark.circle"_s}));
    EXPECT_EQ(emptyState({}, CitationScope::cited, 2).title, u"No references cited yet"_s);
    EXPECT_EQ(emptyState({}, CitationScope::unused, 0),
        (LibraryListing::EmptyState{
            u"No references"_s, u"Add a reference or import a BibTeX file."_s, u"books.vertical"_s}));
}

TEST(LibraryListing, DeletionWords)
{
    EXPECT_EQ(LibraryListing::deletionTitle(u"ab2020"_s), u"Delete \u201C@ab2020\u201D?"_s);
    // A count of one changes more than the number: "once" replaces "times", and "that citation"
    // replaces "those citations".
    EXPECT_EQ(
        LibraryListing::deletionMessage(1), u"The text cites it once \u2014 that citation will become unresolved."_s);
    EXPECT_EQ(LibraryListing::deletionMessage(3),
        u"The text cites it 3 times \u2014 those citations will become unresolved."_s);
    EXPECT_EQ(LibraryListing::countHelp(1), u"Cited once \u2014 click to show in the text"_s);
    EXPECT_EQ(LibraryListing::countHelp(12), u"Cited 12 times \u2014 click to show in the text"_s);
}

TEST(LibraryListing, CountsOnlyPlainCitationsOfValidKeys)
{
    // Only a bracket holding a single key and nothing else counts, which gives a twice and b:1
    // once. The group, the prefixed "see @c", the empty key, the bare @f and the unclosed @g add
    // nothing. The bracket opened before @d is not a plain citation, but the complete [@e] inside
    // it still counts.
    const CitationCounts counts
        = LibraryListing::citationCounts(u"[@a] and [@a], [@b:1]. [@a; @b] [see @c] [@] [@d [@e]] @f [@g"_s);
    EXPECT_EQ(counts, (CitationCounts{{u"a"_s, 2}, {u"b:1"_s, 1}, {u"e"_s, 1}}));
}

TEST(LibraryListing, DeletingRemovesEveryEntryWithTheIdAndRecordsItsTombstone)
{
    Reference twin = entry(u"a"_s, u"A"_s, 1, u"T"_s);
    // The copy keeps the id and changes only the key, so deletion has to go by id and remove both
    // entries around the one between them.
    Reference copy = twin;
    copy.key = u"a2"_s;
    const Reference other = entry(u"b"_s, u"B"_s, 2, u"U"_s);
    QList<Reference> library{twin, other, copy};
    Tombstones tombstones;
    const Date now = Date::now();
    LibraryListing::deleteReference(library, tombstones, twin.id, now);
    EXPECT_EQ(library, QList<Reference>{other});
    // Tombstones are filed under the uppercase text of the id. The two deleted entries share one
    // tombstone, which carries the time passed in.
    const QString idText = json::uuidString(twin.id);
    EXPECT_EQ(idText, idText.toUpper());
    EXPECT_EQ(tombstones, (Tombstones{{idText, now}}));
}

} // namespace
} // namespace lumivarka
