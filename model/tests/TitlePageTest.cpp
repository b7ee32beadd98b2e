/*
 * Exercises the title page and its authors: looking up custom fields by kind, the values derived
 * from them, and the JSON form. A field's kind follows from its label, and labels in several
 * languages share one kind, so "Subtitle", "Untertitel" and "Sous-titre" compete for the same
 * role. Fields sit in an ordered list, and their position decides which one is read or changed.
 * The JSON tests write a page with its keys complete, read it back, and then feed in damaged input
 * to show what is dropped, what is replaced by a default and what is refused.
 */
#include "model/TitlePage.h"
#include "model/AuthorEntry.h"
#include "model/MetadataField.h"
#include "testing/JsonTesting.h"

#include "platform/Json.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

using namespace Qt::StringLiterals;
using namespace lumivarka;
using lumivarka::testing::parse;

namespace {

// The id is left to its default. Tests that care about identity therefore keep the field in a
// variable and compare with that one.
MetadataField field(const QString& label, const QString& value)
{
    return MetadataField{.label = label, .value = value};
}

// The name is fixed because the affiliation line and the lookups tested with it depend on the
// affiliation and the fields alone.
AuthorEntry author(const QString& affiliation, QList<MetadataField> fields)
{
    return AuthorEntry{.name = u"Anna Berg"_s, .affiliation = affiliation, .fields = std::move(fields)};
}

} // namespace

TEST(TitlePageTest, ValueOfAKindStepsOverBlankFieldsButSubtitleReadsTheFirst)
{
    TitlePage page;
    // Keywords is of another kind and the first subtitle is blank, so value() goes on to
    // "Untertitel" and returns its text trimmed, with the line separator U+2028 counted as white
    // space.
    page.customFields = {field(u"Keywords"_s, u"x"_s), field(u"Subtitle"_s, u" \t\n"_s),
        field(u"Untertitel"_s, u"\n A second line \u2028"_s)};
    EXPECT_EQ(page.value(MetadataKind::subtitle), u"A second line"_s);
    // subtitle() gives the first subtitle field untrimmed, even when it is blank. That is also the
    // field setSubtitle() changes, as the next test shows.
    EXPECT_EQ(page.subtitle(), u" \t\n"_s);
    // A kind without a field gives nullopt here, while subtitle() on an empty page gives an empty
    // string.
    EXPECT_EQ(page.value(MetadataKind::doi), std::nullopt);
    EXPECT_EQ(TitlePage().subtitle(), QString());
}

TEST(TitlePageTest, SettingTheSubtitle)
{
    const MetadataField first = field(u"Sous-titre"_s, u"Premier"_s);
    const MetadataField second = field(u"Subtitle"_s, u"Second"_s);
    const MetadataField other = field(u"DOI"_s, u"10.1000/1"_s);

    TitlePage cleared;
    cleared.customFields = {other, first, second};
    // An empty subtitle removes the first subtitle field only. The second one stays and is then
    // the first of its kind.
    cleared.setSubtitle(QString());
    EXPECT_EQ(cleared.customFields, (QList<MetadataField>{other, second}));

    TitlePage replaced;
    replaced.customFields = {other, first, second};
    // Replacing changes just the value. The field keeps its id, its place and its French label,
    // and the second subtitle is untouched.
    replaced.setSubtitle(u"Neu"_s);
    // The size is asserted because the lines below index into the list.
    ASSERT_EQ(replaced.customFields.size(), 3);
    EXPECT_EQ(replaced.customFields[1].id, first.id);
    EXPECT_EQ(replaced.customFields[1].label, u"Sous-titre"_s);
    EXPECT_EQ(replaced.customFields[1].value, u"Neu"_s);
    EXPECT_EQ(replaced.customFields[2], second);

    TitlePage appended;
    appended.customFields = {other};
    // Without a subtitle field a new one goes at the end, labelled "Subtitle" and with an id of
    // its own.
    appended.setSubtitle(u"A line"_s);
    ASSERT_EQ(appended.customFields.size(), 2);
    EXPECT_EQ(appended.customFields[0], other);
    EXPECT_EQ(appended.customFields[1].label, u"Subtitle"_s);
    EXPECT_EQ(appended.customFields[1].value, u"A line"_s);
    EXPECT_FALSE(appended.customFields[1].id.isNull());
    EXPECT_NE(appended.customFields[1].id, other.id);

    TitlePage untouched;
    untouched.customFields = {other};
    // Clearing a subtitle that isn't there must not add an empty field.
    untouched.setSubtitle(QString());
    EXPECT_EQ(untouched.customFields, QList<MetadataField>{other});
}

TEST(TitlePageTest, RunningTitleAndDarkLogo)
{
    struct Row {
        const char* name;
        QString title;
        QList<MetadataField> fields;
        std::optional<QString> runningTitle;
        std::optional<QString> darkLogo;
    };
    // Blank running titles are stepped over and the rest trimmed: "  " is skipped and " Short\n"
    // becomes "Short". With none left the trimmed title stands in, and a blank title gives
    // nullopt, not an empty string. A dark logo counts only if it differs from the light one after
    // trimming, so " mark.png " beside "mark.png" gives nothing. The order of the two logo fields
    // doesn't matter.
    const Row rows[] = {
        {"running-title field wins, trimmed", u"Long title"_s,
            {field(u"Running title"_s, u"  "_s), field(u"Kolumnentitel"_s, u" Short\n"_s)}, u"Short"_s, std::nullopt},
        {"title without running-title field", u"\n  A Title \t"_s, {}, u"A Title"_s, std::nullopt},
        {"blank running title falls back to the title", u"Title"_s, {field(u"Running title"_s, u"\n"_s)}, u"Title"_s,
            std::nullopt},
        {"blank title and no running title", u" \u2029 "_s, {}, std::nullopt, std::nullopt},
        {"dark logo repeating the light one", u"T"_s,
            {field(u"Logo"_s, u"mark.png"_s), field(u"Logo (dark)"_s, u" mark.png "_s)}, u"T"_s, std::nullopt},
        {"only a dark logo", u"T"_s, {field(u"Dark logo"_s, u" dark.png\n"_s)}, u"T"_s, u"dark.png"_s},
        {"different logos", u"T"_s, {field(u"Logo (dunkel)"_s, u"dark.png"_s), field(u"Logo"_s, u"light.png"_s)},
            u"T"_s, u"dark.png"_s},
        {"blank dark logo", u"T"_s, {field(u"Logo"_s, u"light.png"_s), field(u"Logo (dark)"_s, u" "_s)}, u"T"_s,
            std::nullopt},
    };
    for (const Row& row : rows) {
        // Names the row in the failures of both checks below.
        SCOPED_TRACE(row.name);
        TitlePage page;
        page.title = row.title;
        page.customFields = row.fields;
        EXPECT_EQ(page.runningTitle(), row.runningTitle);
        EXPECT_EQ(page.distinctDarkLogo(), row.darkLogo);
    }
}

TEST(TitlePageTest, AuthorValuesAndAffiliationLine)
{
    struct Row {
        const char* name;
        AuthorEntry author;
        std::optional<QString> city;
        QString affiliationLine;
    };
    // An author's value() stops at the first field of the kind: an empty "City" gives nullopt
    // although "Stadt" holds a city, unlike value() of the title page, which steps over blanks.
    // The line joins affiliation, city and country in that order, whatever the order of the
    // fields, and leaves out missing parts with their commas. Trimming the affiliation takes tabs
    // and no-break spaces but keeps line breaks, while the country " Germany\n" does lose its line
    // feed.
    const Row rows[] = {
        {"first city field empty, second ignored",
            author(u"Charité"_s, {field(u"City"_s, QString()), field(u"Stadt"_s, u"Berlin"_s)}), std::nullopt,
            u"Charité"_s},
        {"affiliation trimmed, country, no city", author(u" \tCharité\u00A0"_s, {field(u"Country"_s, u" Germany\n"_s)}),
            std::nullopt, u"Charité, Germany"_s},
        {"all three", author(u"Charité"_s, {field(u"Pays"_s, u"Germany"_s), field(u"Town"_s, u"Berlin"_s)}),
            u"Berlin"_s, u"Charité, Berlin, Germany"_s},
        {"line breaks of the affiliation stay", author(u"Charité\n"_s, {}), std::nullopt, u"Charité\n"_s},
        {"none of the three", author(u"  "_s, {field(u"Email"_s, u"a@b.org"_s)}), std::nullopt, QString()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.author.value(MetadataKind::city), row.city);
        EXPECT_EQ(row.author.affiliationLine(), row.affiliationLine);
    }
}

TEST(TitlePageTest, RoundTripsThroughJsonWithEveryKey)
{
    TitlePage page;
    page.title = u"On Tides"_s;
    page.authors = u"A. Berg, L. van Dorp"_s;
    page.affiliation = u"Charité"_s;
    page.customFields = {field(u"Subtitle"_s, u"and moons"_s), field(u"Free label"_s, QString())};
    AuthorEntry investigator = author(u"Charité"_s, {field(u"City"_s, u"Berlin"_s)});
    investigator.orcid = u"0000-0002-1825-0097"_s;
    investigator.isCorresponding = true;
    investigator.role = ContributorRole::investigator;
    // The second author sets nothing but a name, so the checks on its JSON show what is written
    // for defaults.
    page.structuredAuthors = {investigator, AuthorEntry{.name = u"Lena van Dorp"_s}};

    const QJsonObject json = page.toJson();
    // QJsonObject::keys() returns the keys sorted, so the expected lists must be in alphabetical
    // order.
    EXPECT_EQ(json.keys(),
        (QStringList{u"affiliation"_s, u"authors"_s, u"customFields"_s, u"structuredAuthors"_s, u"title"_s}));
    const QJsonObject authorJson = json.value(u"structuredAuthors"_s).toArray().at(1).toObject();
    EXPECT_EQ(authorJson.keys(),
        (QStringList{u"affiliation"_s, u"fields"_s, u"id"_s, u"isCorresponding"_s, u"name"_s, u"orcid"_s, u"role"_s}));
    // Defaults are written out too: the role as "author" and the missing fields as an empty array.
    EXPECT_EQ(authorJson.value(u"role"_s).toString(), u"author"_s);
    EXPECT_EQ(authorJson.value(u"fields"_s).toArray(), QJsonArray());
    const QString id = json.value(u"customFields"_s).toArray().at(0).toObject().value(u"id"_s).toString();
    EXPECT_EQ(id, id.toUpper());
    // QUuid::toString() gives lower-case digits, so the expected id needs toUpper() to match the
    // written form.
    EXPECT_EQ(id, page.customFields[0].id.toString(QUuid::WithoutBraces).toUpper());

    // Goes through the JSON text and back, so that the accented letters and the number-like
    // strings are tested as bytes too.
    const std::optional<TitlePage> read
        = TitlePage::fromJson(QJsonDocument::fromJson(QJsonDocument(json).toJson()).object());
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, page);
}

TEST(TitlePageTest, ReadsTolerantly)
{
    // Elements that aren't objects are dropped from both outer lists: five custom fields become
    // three and four authors become three. An object with wrong or missing members is kept, with
    // defaults in their place.
    const QJsonObject json = parse(R"({
        "title": 42,
        "affiliation": "Charité",
        "customFields": [
            {"id": "e621e1f8-c36c-495a-93fc-0c247a3e6e5f", "label": "Subtitle", "value": "kept"},
            "not a field",
            {"label": 7},
            null,
            {}
        ],
        "structuredAuthors": [
            {"name": "First", "role": "editor", "isCorresponding": "yes", "orcid": null},
            17,
            {"name": "Second", "role": "collaborator", "id": "{E621E1F8-C36C-495A-93FC-0C247A3E6E5F}",
             "fields": [{"label": "City", "value": "Berlin"}, "broken"]},
            {"name": "Third", "fields": [{"label": "City", "value": "Paris"}, {"id": 3}]}
        ]
    })");
    const std::optional<TitlePage> page = TitlePage::fromJson(json);
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(page->title, QString());
    EXPECT_EQ(page->authors, QString());
    EXPECT_EQ(page->affiliation, u"Charité"_s);

    ASSERT_EQ(page->customFields.size(), 3);
    // An id in lower case is read as well, although ids are written in upper case.
    EXPECT_EQ(page->customFields[0].id, QUuid(u"E621E1F8-C36C-495A-93FC-0C247A3E6E5F"_s));
    EXPECT_EQ(page->customFields[0].value, u"kept"_s);
    EXPECT_EQ(page->customFields[1].label, QString());
    // An element without an id gets a new one, different for each, so that the two blank fields
    // can be told apart.
    EXPECT_FALSE(page->customFields[1].id.isNull());
    EXPECT_NE(page->customFields[1].id, page->customFields[2].id);

    ASSERT_EQ(page->structuredAuthors.size(), 3);
    const AuthorEntry& first = page->structuredAuthors[0];
    EXPECT_EQ(first.name, u"First"_s);
    // The unknown role "editor" falls back to author, the string "yes" is not taken for true, and
    // a null orcid reads as empty.
    EXPECT_EQ(first.role, ContributorRole::author);
    EXPECT_FALSE(first.isCorresponding);
    EXPECT_EQ(first.orcid, QString());
    EXPECT_FALSE(first.id.isNull());
    const AuthorEntry& second = page->structuredAuthors[1];
    EXPECT_EQ(second.name, u"Second"_s);
    EXPECT_EQ(second.role, ContributorRole::collaborator);
    EXPECT_NE(second.id, QUuid(u"E621E1F8-C36C-495A-93FC-0C247A3E6E5F"_s)) << "braced UUIDs are not read";
    // Stricter than the page's own custom fields: there a bad element is skipped, here the string
    // "broken" costs the author the valid city as well.
    EXPECT_TRUE(second.fields.isEmpty()) << "one bad element empties an author's fields";
    const AuthorEntry& third = page->structuredAuthors[2];
    // {"id": 3} is an object and so doesn't count as a bad element; the list keeps both fields.
    EXPECT_EQ(third.fields.size(), 2);
    EXPECT_EQ(third.value(MetadataKind::city), u"Paris"_s);

    // An empty object is a valid, empty page, and lists of the wrong type read as empty ones. Only
    // a value that isn't an object at all gives nullopt, as the lines below show.
    EXPECT_EQ(TitlePage::fromJson(QJsonObject()), TitlePage());
    EXPECT_EQ(TitlePage::fromJson(parse(R"({"customFields": {"a": 1}, "structuredAuthors": "x"})")), TitlePage());
    EXPECT_EQ(TitlePage::fromJson(QJsonValue(u"title"_s)), std::nullopt);
    EXPECT_EQ(TitlePage::fromJson(QJsonArray()), std::nullopt);
    EXPECT_EQ(AuthorEntry::fromJson(QJsonValue(3)), std::nullopt);
    EXPECT_EQ(MetadataField::fromJson(QJsonValue::Null), std::nullopt);
}
