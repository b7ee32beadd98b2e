/*
 * Drives a form for bibliography entries through opening, typing, saving, renaming, looking up and
 * merging. The form holds the typed text and its error messages, while a fake library is handed to
 * the calls that save, commit a key or merge. The library's write counter and list of renames show
 * whether a call touched it. Each test opens the form first, as a new draft or on a stored entry,
 * and that choice decides whether saving adds an entry or changes the existing one.
 */
#include "bibliography/library/ReferenceForm.h"

#include "FakeLibrary.h"

#include <gtest/gtest.h>

namespace lumivarka {
namespace {

using namespace Qt::StringLiterals;
using librarytest::FakeLibrary;
using librarytest::work;

// GoogleTest builds a new fixture for each test, so the library, the form and the counts start
// afresh every time.
class ReferenceFormTest : public ::testing::Test {
protected:
    // A new draft with the given fields typed in.
    void draft(const QStringList& authors, const QString& year, const QString& title)
    {
        form.openNew();
        form.rows.clear();
        for (const QString& name : authors)
            form.rows.append(AuthorRow{QUuid::createUuid(), name});
        // An open form has at least one author row, so an empty author list becomes one blank row
        // rather than none.
        if (form.rows.isEmpty())
            form.rows.append(AuthorRow{});
        // The year goes through its setter, after the rows are in place, because the setter also
        // refreshes a key that is still being generated.
        form.setYearInput(year);
        form.titleInput = title;
    }

    FakeLibrary library;
    ReferenceForm form;
    // Without a value until a test fills it. Committing a new key changes it in place.
    std::optional<CitationCounts> counts;
};

TEST_F(ReferenceFormTest, KeyFollowsFirstAuthorAndYearUntilTakenOver)
{
    form.openNew();
    EXPECT_EQ(form.keyInput, u"ref"_s);
    const QUuid first = form.rows[0].id;
    // The key is built from the surname before the comma with its diacritics removed: "Åström,
    // Karl" gives "Astrom", and the year 1970 then makes it "Astrom1970".
    form.setAuthorName(first, u"Åström, Karl"_s);
    EXPECT_EQ(form.keyInput, u"Astrom"_s);
    form.setYearInput(u"1970"_s);
    EXPECT_EQ(form.keyInput, u"Astrom1970"_s);
    // Surrounding spaces make no year while typing.
    form.setYearInput(u" 1970"_s);
    EXPECT_EQ(form.keyInput, u"Astrom"_s);
    // From here on the key belongs to the user, so the later changes of year and author must leave
    // it alone.
    form.setKeyByUser(u"mine"_s);
    form.setYearInput(u"1971"_s);
    form.setAuthorName(first, u"Other, A"_s);
    EXPECT_EQ(form.keyInput, u"mine"_s);
}

TEST_F(ReferenceFormTest, CommittingTheShownKeyStopsGeneration)
{
    form.openNew();
    form.setAuthorName(form.rows[0].id, u"Lovelace, Ada"_s);
    // Nothing was typed into the key field. Committing the generated "Lovelace" is enough to fix
    // it, so the year set next is not appended. The commit succeeds although the draft has no
    // entry in the library yet.
    ASSERT_TRUE(form.commitKey(library, counts));
    form.setYearInput(u"1843"_s);
    EXPECT_EQ(form.keyInput, u"Lovelace"_s);
}

TEST_F(ReferenceFormTest, PrefilledKeyStaysAsTyped)
{
    // A key handed over on opening counts as chosen by the user from the start, so naming an
    // author does not replace it with "Smith".
    form.openNew(u"wanted"_s);
    form.setAuthorName(form.rows[0].id, u"Smith, J"_s);
    EXPECT_EQ(form.keyInput, u"wanted"_s);
}

TEST_F(ReferenceFormTest, SaveChecksInOrderAndLeavesTheLibraryAlone)
{
    library.library = {work(u"taken"_s, u"T, T"_s, 2000, u"T"_s)};
    struct Case {
        const char* name;
        QStringList authors;
        QString year;
        QString title;
        QString key;
        QString message;
    };
    // One message is reported at a time: the second case lacks a title as well, yet the missing
    // author is what the user sees. The whole year text has to be a number, so "19a3" is not read
    // as 19. Outer spaces of a key are trimmed before the comparison, which is why " taken "
    // collides, while a space inside a key makes it invalid.
    const Case cases[] = {
        {"only spaces", {u"   "_s}, u"2000"_s, u"T"_s, u"k"_s, u"Add at least one author."_s},
        {"authors first", {}, u""_s, u""_s, u"k"_s, u"Add at least one author."_s},
        {"negative year", {u"A"_s}, u"-3"_s, u"T"_s, u"k"_s, u"Enter a valid publication year."_s},
        {"letters in year", {u"A"_s}, u"19a3"_s, u"T"_s, u"k"_s, u"Enter a valid publication year."_s},
        {"year and word", {u"A"_s}, u"1999 AD"_s, u"T"_s, u"k"_s, u"Enter a valid publication year."_s},
        {"blank title", {u"A"_s}, u"1999"_s, u" \n"_s, u"k"_s, u"Title cannot be empty."_s},
        {"space in key", {u"A"_s}, u"1999"_s, u"T"_s, u"a b"_s, ReferenceForm::invalidKeyMessage},
        {"taken key", {u"A"_s}, u"1999"_s, u"T"_s, u" taken "_s,
            u"Another reference already uses \u201Ctaken\u201D."_s},
    };
    for (const Case& c : cases) {
        draft(c.authors, c.year, c.title);
        form.setKeyByUser(c.key);
        EXPECT_FALSE(form.save(library)) << c.name;
        EXPECT_EQ(form.formError, c.message) << c.name;
        // The counter is not reset between cases, so a write in an earlier one would show up here
        // too.
        EXPECT_EQ(library.writes, 0) << c.name;
    }
}

TEST_F(ReferenceFormTest, UndatedWorksSave)
{
    // Empty, zero and a signed year are all accepted; the first two mean no date.
    for (const auto& [year, stored] : {std::pair{u""_s, 0}, {u" 0 "_s, 0}, {u"+1999"_s, 1999}}) {
        draft({u"Anon, A"_s}, year, u"Leaflet"_s);
        // Each save adds one entry, so the keys come out as key0, key1 and key2 and do not
        // collide.
        form.setKeyByUser(u"key"_s + QString::number(library.library.size()));
        ASSERT_TRUE(form.save(library)) << year.toStdString() << " " << form.formError.value_or(u""_s).toStdString();
        EXPECT_EQ(library.library.last().year, stored);
    }
    // And an undated entry keeps saving after edits.
    form.openExisting(library.library.first());
    // A stored year of zero is shown as "0" rather than as an empty field, so saving has to accept
    // that text again.
    EXPECT_EQ(form.yearInput, u"0"_s);
    form.titleInput = u"Leaflet, revised"_s;
    ASSERT_TRUE(form.save(library));
    EXPECT_EQ(library.library.first().title, u"Leaflet, revised"_s);
    EXPECT_EQ(library.library.first().year, 0);
}

TEST_F(ReferenceFormTest, EmptyKeyIsGeneratedFreeOfEveryLibraryKey)
{
    library.library = {work(u"Smith2020"_s, u"S"_s, 2020, u"A"_s)};
    draft({u"Smith, Jane"_s}, u"2020"_s, u"Another"_s);
    // Spaces alone count as no key, so saving generates one instead of refusing. Surname and year
    // give "Smith2020", which the library already holds, and a letter is appended to make
    // "Smith2020a".
    form.setKeyByUser(u"  "_s);
    ASSERT_TRUE(form.save(library));
    EXPECT_EQ(library.library.last().key, u"Smith2020a"_s);
    EXPECT_EQ(library.library.last().author, u"Smith, Jane"_s);
}

TEST_F(ReferenceFormTest, SavingAnEditKeepsIdKeyAndUnshownFieldsDropsClearedOnes)
{
    // The author text is split at "and" into two rows. The braces stay in the row's name, so
    // joining the rows on save gives back the same text.
    Reference stored = work(u"k"_s, u"{World Health Organization} and Doe, J"_s, 2001, u"Old"_s);
    stored.fields = {{u"journal"_s, u"J"_s}, {u"x-custom"_s, u"kept"_s}, {u"volume"_s, u"3"_s}};
    // A time far in the past, so the one set by saving is certain to be later.
    stored.updatedAt = Date::fromUnixSeconds(1000);
    library.library = {stored};
    form.openExisting(stored);
    ASSERT_EQ(form.rows.size(), 2);
    EXPECT_EQ(form.rows[0].name, u"{World Health Organization}"_s);
    // A field left with only spaces is removed from the entry on save, not stored as blank text.
    form.fieldInputs[u"volume"_s] = u"  "_s;
    form.titleInput = u" New "_s;
    // Saving an existing entry does not take over the key input. Its key changes only by
    // committing, which also renames the entry and moves its count.
    form.keyInput = u"ignored"_s;
    ASSERT_TRUE(form.save(library));
    const Reference& saved = library.library.first();
    EXPECT_EQ(saved.id, stored.id);
    EXPECT_EQ(saved.key, u"k"_s);
    EXPECT_EQ(saved.title, u"New"_s);
    EXPECT_EQ(saved.author, u"{World Health Organization} and Doe, J"_s);
    EXPECT_EQ(saved.fields, (QMap<QString, QString>{{u"journal"_s, u"J"_s}, {u"x-custom"_s, u"kept"_s}}));
    EXPECT_GT(saved.updatedAt, stored.updatedAt);
}

TEST_F(ReferenceFormTest, CommittedKeyRenamesTheEntryAndMovesItsCount)
{
    const Reference stored = work(u"old"_s, u"A"_s, 2000, u"T"_s);
    const Reference other = work(u"other"_s, u"B"_s, 2000, u"U"_s);
    library.library = {stored, other};
    counts = CitationCounts{{u"old"_s, 4}};
    form.openExisting(stored);

    // Both refusals, a key used by another entry and a malformed one, are reported in keyError
    // rather than formError, and neither reaches the library's renames.
    form.setKeyByUser(u"other"_s);
    EXPECT_FALSE(form.commitKey(library, counts));
    EXPECT_EQ(form.keyError, u"Another reference already uses \u201Cother\u201D."_s);
    form.setKeyByUser(u"bad key"_s);
    EXPECT_FALSE(form.commitKey(library, counts));
    EXPECT_EQ(form.keyError, ReferenceForm::invalidKeyMessage);
    EXPECT_TRUE(library.renames.isEmpty());
    EXPECT_EQ(library.library.first().key, u"old"_s);

    // Its own key, spaces aside, renames nothing and clears the message.
    form.setKeyByUser(u" old "_s);
    EXPECT_TRUE(form.commitKey(library, counts));
    EXPECT_FALSE(form.keyError.has_value());
    EXPECT_TRUE(library.renames.isEmpty());

    // The trailing space is trimmed in the input as well as in the stored key. The entry keeps its
    // id, and its count of 4 moves from "old" to "renamed" without leaving the old key behind.
    form.setKeyByUser(u"renamed "_s);
    EXPECT_TRUE(form.commitKey(library, counts));
    EXPECT_EQ(form.keyInput, u"renamed"_s);
    EXPECT_EQ(library.renames, (QList<QPair<QString, QString>>{{u"old"_s, u"renamed"_s}}));
    EXPECT_EQ(library.library.first().key, u"renamed"_s);
    EXPECT_EQ(library.library.first().id, stored.id);
    EXPECT_EQ(counts, (CitationCounts{{u"renamed"_s, 4}}));
}

TEST_F(ReferenceFormTest, RowOperations)
{
    form.openNew();
    const QUuid first = form.rows[0].id;
    form.submitAuthorRow(first);
    EXPECT_EQ(form.rows.size(), 1) << "an empty row adds nothing";
    form.setAuthorName(first, u"  "_s);
    form.submitAuthorRow(first);
    EXPECT_EQ(form.rows.size(), 1) << "spaces alone add nothing";
    form.setAuthorName(first, u"Doe, J"_s);
    form.addAuthorRow();
    // A row with a name does add one: with the row added just before, there are now three, and the
    // focus moves to the row right below the first.
    form.submitAuthorRow(first);
    ASSERT_EQ(form.rows.size(), 3);
    EXPECT_EQ(form.focusedAuthorRow, form.rows[1].id);
    // Removing a row that does not have the focus leaves the focus where it was.
    form.removeAuthorRow(form.rows[2].id);
    EXPECT_EQ(form.focusedAuthorRow, form.rows[1].id);
    form.removeAuthorRow(form.rows[1].id);
    // Only this row is left, so the request is refused and its name is kept as well. The unknown
    // id below is ignored in the same way.
    form.removeAuthorRow(first);
    ASSERT_EQ(form.rows.size(), 1) << "the last row stays";
    form.removeAuthorRow(QUuid::createUuid());
    EXPECT_EQ(form.joinedAuthors(), u"Doe, J"_s);
}

TEST_F(ReferenceFormTest, LookupFillsGapsAndLeavesTheKey)
{
    draft({u"Typed, T"_s}, u"1990"_s, u"Typed title"_s);
    form.setKeyByUser(u"mykey"_s);
    // Neither field is in the fetched entry, yet they fare differently: the note stays, while the
    // subtype goes, so the book is not left marked as a magazine.
    form.fieldInputs = {{u"note"_s, u"mine"_s}, {u"entrysubtype"_s, u"magazine"_s}};
    // Authors and title replace what was typed. The year of zero means none was found, and the
    // empty key must not overwrite the typed one.
    Reference fetched = work({}, u"Fetched, F and Second, S"_s, 0, u"Fetched title"_s);
    fetched.entryType = u"book"_s;
    fetched.fields = {{u"publisher"_s, u"P"_s}};
    form.formError = u"old"_s;
    form.applyFetchedReference(fetched);
    EXPECT_FALSE(form.formError.has_value());
    EXPECT_EQ(form.keyInput, u"mykey"_s);
    EXPECT_EQ(form.yearInput, u"1990"_s) << "no year fetched: the typed one stays";
    EXPECT_EQ(form.titleInput, u"Fetched title"_s);
    ASSERT_EQ(form.rows.size(), 2);
    EXPECT_EQ(form.typeChoice, ReferenceTypeChoice::known(ReferenceType::book));
    EXPECT_EQ(form.fieldInputs, (QMap<QString, QString>{{u"note"_s, u"mine"_s}, {u"publisher"_s, u"P"_s}}));
}

TEST_F(ReferenceFormTest, DuplicateNoticeMergeAndKeepBoth)
{
    Reference stored = work(u"ab2020"_s, u"Group, AB"_s, 2020, u"Shared Work"_s);
    stored.fields = {{u"doi"_s, u"10.1/x"_s}};
    library.library = {stored};
    draft({u"Other, O"_s}, u"2021"_s, u""_s);
    form.fieldInputs = {{u"doi"_s, u"https://doi.org/10.1/X"_s}, {u"pages"_s, u"1-2"_s}};
    const std::optional<Reference> candidate = form.duplicateCandidate(library.library);
    ASSERT_TRUE(candidate.has_value());
    // Choosing to keep both silences the notice even though the DOI still matches.
    form.duplicateOverridden = true;
    EXPECT_FALSE(form.duplicateCandidate(library.library).has_value());

    // Typed values win, so the year becomes 2021 and the pages are added, while the entry keeps
    // its own id and key.
    ASSERT_TRUE(form.mergeIntoExisting(library, *candidate));
    const Reference& merged = library.library.first();
    EXPECT_EQ(library.library.size(), 1);
    EXPECT_EQ(merged.id, stored.id);
    EXPECT_EQ(merged.key, u"ab2020"_s);
    EXPECT_EQ(merged.title, u"Shared Work"_s) << "an empty title keeps the entry's";
    EXPECT_EQ(merged.year, 2021);
    EXPECT_EQ(merged.fields.value(u"pages"_s), u"1-2"_s);

    // The candidate is a copy and outlives the entry, but merging looks the entry up in the
    // library again and fails. The reference taken above points into the cleared list and must not
    // be read after this.
    library.library.clear();
    EXPECT_FALSE(form.mergeIntoExisting(library, *candidate));
    EXPECT_TRUE(library.library.isEmpty()) << "a vanished entry is not recreated";
}

} // namespace
} // namespace lumivarka
