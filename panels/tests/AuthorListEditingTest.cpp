/*
 * Checks the functions that edit a plain list of authors, with no widgets involved. Most tests
 * build people with authorEntry(), change a list in place and compare it through shape(), which
 * turns order and roles into short strings. People are found by id and not by name: a copy keeps
 * its id, and separately built entries have different ones. Many of the editing functions also
 * return whether anything changed, so a refused edit is checked by its result and by the untouched
 * list.
 */
#include "panels/AuthorListEditing.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace lumivarka;

namespace {

// The id is left as AuthorEntry creates it. The tests need it to differ between entries: "remove a
// gone id" uses the id of b on a list that holds only a.
AuthorEntry authorEntry(
    const QString& name, ContributorRole role = ContributorRole::author, const QString& affiliation = {})
{
    AuthorEntry entry;
    entry.name = name;
    entry.role = role;
    entry.affiliation = affiliation;
    return entry;
}

// The names in list order, each with a marker for a role other than author.
QStringList shape(const QList<AuthorEntry>& list)
{
    QStringList names;
    for (const AuthorEntry& entry : list)
        names.append(entry.name
            + (entry.role == ContributorRole::author              ? u""_s
                    : entry.role == ContributorRole::investigator ? u"(i)"_s
                                                                  : u"(c)"_s));
    return names;
}

} // namespace

// The collaborator stands first in the list, yet author comes first among the roles, and the
// unused investigator role is left out. For affiliations, " U " and "U" amount to one entry, the
// empty one to none, and "u" stays separate because case counts.
TEST(AuthorListEditingTest, DerivedValuesFollowRoleOrderAndFirstAppearance)
{
    const QList<AuthorEntry> list{authorEntry(u"C"_s, ContributorRole::collaborator, u" U "_s),
        authorEntry(u"A"_s, ContributorRole::author, u"U"_s), authorEntry(u"B"_s, ContributorRole::author, QString()),
        authorEntry(u"D"_s, ContributorRole::author, u"V"_s), authorEntry(u"E"_s, ContributorRole::author, u"u"_s)};
    EXPECT_EQ(authorList::presentRoles(list), (QList{ContributorRole::author, ContributorRole::collaborator}));
    EXPECT_FALSE(authorList::isAuthorsOnly(list));
    // An empty list counts as authors only.
    EXPECT_TRUE(authorList::isAuthorsOnly({}));
    EXPECT_TRUE(authorList::isAuthorsOnly({authorEntry(u"A"_s)}));
    EXPECT_EQ(authorList::distinctAffiliations(list), (QStringList{u"U"_s, u"V"_s, u"u"_s}));
    EXPECT_EQ(
        shape(authorList::authorsOf(list, ContributorRole::author)), (QStringList{u"A"_s, u"B"_s, u"D"_s, u"E"_s}));
}

TEST(AuthorListEditingTest, ListOperationsByIdentity)
{
    // These four are built once and copied into the start lists with their ids, so the operations
    // below can name them from outside.
    const AuthorEntry a = authorEntry(u"A"_s);
    const AuthorEntry b = authorEntry(u"B"_s);
    const AuthorEntry c = authorEntry(u"C"_s, ContributorRole::collaborator);
    const AuthorEntry a2 = authorEntry(u"A2"_s);
    struct Case {
        const char* name;
        QList<AuthorEntry> start;
        std::function<bool(QList<AuthorEntry>&)> operation;
        bool changed;
        QStringList expected;
    };
    const Case cases[] = {
        {"change role moves to the end", {a, b, c},
            [&](auto& l) { return authorList::changeRole(l, a.id, ContributorRole::collaborator); }, true,
            {u"B"_s, u"C(c)"_s, u"A(c)"_s}},
        {"change to own role", {a, b, c},
            [&](auto& l) { return authorList::changeRole(l, a.id, ContributorRole::author); }, false,
            {u"A"_s, u"B"_s, u"C(c)"_s}},
        {"move swaps across another role", {a, c, a2}, [&](auto& l) { return authorList::moveAuthor(l, a2.id, a.id); },
            true, {u"A2"_s, u"C(c)"_s, u"A"_s}},
        {"move with a gone id", {a, b}, [&](auto& l) { return authorList::moveAuthor(l, a.id, QUuid::createUuid()); },
            false, {u"A"_s, u"B"_s}},
        {"remove", {a, b, c}, [&](auto& l) { return authorList::removeAuthor(l, b.id); }, true, {u"A"_s, u"C(c)"_s}},
        {"remove a gone id", {a}, [&](auto& l) { return authorList::removeAuthor(l, b.id); }, false, {u"A"_s}},
        {"A dropped after C", {a, b, authorEntry(u"C"_s)},
            [&](auto& l) {
                // This C was built inside the start list, so its id can only be read from there. A
                // leaves the front and lands behind it: A, B, C becomes B, C, A.
                return authorList::reorderAuthor(
                    l, authorList::canonicalIDText(a.id), {l[2].id, AuthorDropPlacement::after});
            },
            true, {u"B"_s, u"C"_s, u"A"_s}},
        {"C dropped before A", {a, b, authorEntry(u"C"_s)},
            [&](auto& l) {
                // The same move in the other direction: C goes from the end to the front and A and
                // B shift back by one.
                return authorList::reorderAuthor(
                    l, authorList::canonicalIDText(l[2].id), {a.id, AuthorDropPlacement::before});
            },
            true, {u"C"_s, u"A"_s, u"B"_s}},
        {"A dropped before B stays", {a, b},
            [&](auto& l) {
                // A already stands directly before B, so the drop changes nothing and reports
                // false.
                return authorList::reorderAuthor(
                    l, authorList::canonicalIDText(a.id), {b.id, AuthorDropPlacement::before});
            },
            false, {u"A"_s, u"B"_s}},
        {"A dropped after itself stays", {a, b},
            [&](auto& l) {
                // The target is the dragged person, so there is no other place to go to.
                return authorList::reorderAuthor(
                    l, authorList::canonicalIDText(a.id), {a.id, AuthorDropPlacement::after});
            },
            false, {u"A"_s, u"B"_s}},
        {"in place next to another role changes only the role", {a, c},
            [&](auto& l) {
                // A is already in front of C, but a drop also takes over the role of the person it
                // lands on. The order stays and A turns into a collaborator, which counts as a
                // change.
                return authorList::reorderAuthor(
                    l, authorList::canonicalIDText(a.id), {c.id, AuthorDropPlacement::before});
            },
            true, {u"A(c)"_s, u"C(c)"_s}},
        {"lower-case id names nobody", {a, b},
            [&](auto& l) {
                // QUuid writes its digits in lower case, and the drag text must match the form
                // canonicalIDText() gives. The right id in the wrong case is therefore refused.
                return authorList::reorderAuthor(
                    l, a.id.toString(QUuid::WithoutBraces).toLower(), {b.id, AuthorDropPlacement::after});
            },
            false, {u"A"_s, u"B"_s}},
        {"unknown id", {a, b},
            [&](auto& l) {
                return authorList::reorderAuthor(l, u"not an id"_s, {b.id, AuthorDropPlacement::after});
            },
            false, {u"A"_s, u"B"_s}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // The operation works on a copy, so the start list of the case stays as written.
        QList<AuthorEntry> list = test.start;
        EXPECT_EQ(test.operation(list), test.changed);
        EXPECT_EQ(shape(list), test.expected);
    }
}

TEST(AuthorListEditingTest, AddingFocusesTheNewEntryAndLibraryCopiesAreFresh)
{
    QList<AuthorEntry> list{authorEntry(u"A"_s), authorEntry(u"C"_s, ContributorRole::collaborator)};
    // The new person goes to the end with an empty name, and the returned id tells the caller
    // which entry to focus.
    const QUuid added = authorList::addAuthor(list, ContributorRole::investigator);
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[2].id, added);
    EXPECT_EQ(list[2].role, ContributorRole::investigator);
    EXPECT_TRUE(list[2].name.isEmpty());

    AuthorEntry libraryPerson = authorEntry(u"Lena"_s, ContributorRole::investigator);
    libraryPerson.fields.append(MetadataField{.label = u"Email"_s, .value = u"l@x.org"_s});
    // The library's person arrives with new ids for the entry and its fields, so edits by id
    // cannot confuse the two. The role is reset from investigator to author, while the field
    // values are kept.
    authorList::addFromLibrary(list, libraryPerson);
    EXPECT_NE(list[3].id, libraryPerson.id);
    EXPECT_EQ(list[3].role, ContributorRole::author);
    EXPECT_NE(list[3].fields[0].id, libraryPerson.fields[0].id);
    EXPECT_EQ(list[3].fields[0].value, u"l@x.org"_s);
}

// Return moves on within one role: from I1 it skips the author in between and goes to the second
// investigator. At the end of the role a new person is added only if the last one has a name, so
// repeated Return does not pile up blank entries.
TEST(AuthorListEditingTest, ReturnAdvancesWithinTheRoleOrAddsAfterANamedLast)
{
    const AuthorEntry i1 = authorEntry(u"I1"_s, ContributorRole::investigator);
    const AuthorEntry between = authorEntry(u"A"_s);
    const AuthorEntry i2 = authorEntry(u"  "_s, ContributorRole::investigator);
    QList<AuthorEntry> list{i1, between, i2};
    const QList<AuthorEntry> investigators = authorList::authorsOf(list, ContributorRole::investigator);

    auto next = authorList::submitAuthor(list, i1.id, investigators, ContributorRole::investigator);
    EXPECT_EQ(next.focus, i2.id);
    EXPECT_FALSE(next.added);

    auto blankLast = authorList::submitAuthor(list, i2.id, investigators, ContributorRole::investigator);
    EXPECT_FALSE(blankLast.focus);
    EXPECT_EQ(list.size(), 3);

    // The investigators list was taken before this change and still holds the blank name. The
    // person added below shows that the name is read from the list itself.
    list[2].name = u"Ines"_s;
    auto namedLast = authorList::submitAuthor(list, i2.id, investigators, ContributorRole::investigator);
    ASSERT_EQ(list.size(), 4);
    EXPECT_TRUE(namedLast.added);
    EXPECT_EQ(namedLast.focus, list[3].id);
    EXPECT_EQ(list[3].role, ContributorRole::investigator);
}

TEST(AuthorListEditingTest, GoneIdsReadBlankAndDropWrites)
{
    QList<AuthorEntry> list{authorEntry(u"A"_s)};
    const QUuid gone = QUuid::createUuid();
    // A gone id yields a blank entry whose own id differs from the one asked for. An edit made to
    // that entry and written back matches nobody and is dropped, as with the stray person below.
    const AuthorEntry read = authorList::author(list, gone);
    EXPECT_TRUE(read.name.isEmpty());
    EXPECT_NE(read.id, gone);
    AuthorEntry stray = authorEntry(u"Stray"_s);
    EXPECT_FALSE(authorList::writeAuthor(list, stray));
    EXPECT_EQ(shape(list), QStringList{u"A"_s});
    AuthorEntry renamed = list[0];
    renamed.name = u"Ada"_s;
    EXPECT_TRUE(authorList::writeAuthor(list, renamed));
    EXPECT_EQ(list[0].name, u"Ada"_s);
}

// The library keeps a copy under a new id, and meID must point to that copy and not to the entry
// that was saved. Saving a second person leaves meID alone.
TEST(AuthorListEditingTest, SavingToTheLibraryMakesTheFirstPersonTheUser)
{
    PeopleLibraryList library;
    const AuthorEntry first = authorEntry(u"Me"_s);
    library = authorList::savedToLibrary(library, first);
    ASSERT_EQ(library.people.size(), 1);
    EXPECT_NE(library.people[0].id, first.id);
    EXPECT_EQ(library.meID, library.people[0].id);
    const std::optional<QUuid> me = library.meID;
    library = authorList::savedToLibrary(library, authorEntry(u"Other"_s));
    EXPECT_EQ(library.people.size(), 2);
    EXPECT_EQ(library.meID, me);

    // A shared ORCID blocks saving even under another name. Without one the names decide: " me\t"
    // equals "Me" once trimmed and compared without case. A blank name cannot be saved at all.
    AuthorEntry sameOrcid = authorEntry(u"Different Name"_s);
    library.people[1].orcid = u"0000-0002-1825-0097"_s;
    sameOrcid.orcid = u"0000-0002-1825-0097"_s;
    EXPECT_FALSE(authorList::canSaveToLibrary(sameOrcid, library.people));
    EXPECT_FALSE(authorList::canSaveToLibrary(authorEntry(u" me\t"_s), library.people));
    EXPECT_FALSE(authorList::canSaveToLibrary(authorEntry(u"  "_s), library.people));
    EXPECT_TRUE(authorList::canSaveToLibrary(authorEntry(u"New"_s), library.people));
}

// A blank name adds nothing to the authors line, but that person's affiliation still counts. X
// gives "Uni A, Berlin" with the city, the unnamed author gives "Uni A", and the two are joined as
// different entries. The collaborator Z appears in neither line.
TEST(AuthorListEditingTest, PlainLinesComeFromAuthorsOnly)
{
    TitlePage titlePage;
    AuthorEntry x = authorEntry(u"X"_s, ContributorRole::author, u" Uni A "_s);
    x.fields.append(MetadataField{.label = u"City"_s, .value = u"Berlin"_s});
    titlePage.structuredAuthors = {x, authorEntry(u"  "_s, ContributorRole::author, u"Uni A"_s), authorEntry(u"Y"_s),
        authorEntry(u"Z"_s, ContributorRole::collaborator, u"Elsewhere"_s)};
    authorList::syncPlainAuthorText(titlePage);
    EXPECT_EQ(titlePage.authors, u"X, Y"_s);
    EXPECT_EQ(titlePage.affiliation, u"Uni A, Berlin, Uni A"_s);

    // With no author left both lines are emptied; the old text does not stay, and the collaborator
    // does not fill in.
    titlePage.structuredAuthors = {authorEntry(u"Z"_s, ContributorRole::collaborator, u"Elsewhere"_s)};
    authorList::syncPlainAuthorText(titlePage);
    EXPECT_EQ(titlePage.authors, QString());
    EXPECT_EQ(titlePage.affiliation, QString());
}
