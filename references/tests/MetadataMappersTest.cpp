/*
 * Checks the mappers that turn CSL records, reference-manager items, PubMed summaries and Open
 * Library answers into references. Full records come from JSON fixtures, while edge cases are
 * short JSON texts passed through parsed. A mapper fills title, author, year and type directly and
 * puts the rest into the field map. Most tests compare that map as a whole, so a surplus field
 * fails just like a missing one.
 */
#include "references/MetadataMappers.h"
#include "model/ZoteroItem.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace lumivarka;

namespace {

// A file that cannot be opened or parsed gives an empty object, so a broken fixture shows up in
// the expectations of the calling test.
QJsonObject lookupJsonFixture(const QString& name)
{
    QFile file(QStringLiteral(LUMIVARKA_TEST_FIXTURES "/lookup/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Malformed text also ends as an empty object, so a typing mistake in a case looks like a record
// without any values.
QJsonObject parsed(const char* json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

using Fields = QMap<QString, QString>;

} // namespace

TEST(MetadataMappersTest, ContentNegotiationRecord)
{
    // The DOI passed in is only a fallback. The record has its own, and that one is expected in
    // the fields below.
    const std::optional<Reference> reference
        = referenceFromCSL(lookupJsonFixture(u"doi-csl.json"_s), u"10.1000/ignored"_s);
    ASSERT_TRUE(reference);
    // The mapper leaves the citation key empty, so a caller that needs one has to assign it.
    EXPECT_TRUE(reference->key.isEmpty());
    EXPECT_EQ(reference->title, u"A Study of Things"_s);
    // The consortium is wrapped in braces because its name contains "and", which would otherwise
    // read as a separator between two authors.
    EXPECT_EQ(reference->author, u"Alpha, Anna and Beta, B. and {Alpha and Beta Consortium}"_s);
    EXPECT_EQ(reference->year, 2020);
    EXPECT_EQ(reference->entryType, u"article"_s);
    // A journal article has no date of its own, and the resolver link only
    // repeats the DOI.
    EXPECT_EQ(reference->fields,
        (Fields{{u"journal"_s, u"Journal of Tests"_s}, {u"volume"_s, u"12"_s}, {u"number"_s, u"3"_s},
            {u"pages"_s, u"45\u201367"_s}, {u"doi"_s, u"10.1000/abc.123"_s}, {u"issn"_s, u"1234-5678"_s},
            {u"publisher"_s, u"Example Press"_s}}));
}

TEST(MetadataMappersTest, CrossRefWork)
{
    // The work sits inside a "message" object and has to be taken out first, since the mapper
    // expects the bare record.
    const QJsonObject message = lookupJsonFixture(u"crossref-work.json"_s).value(u"message"_s).toObject();
    const std::optional<Reference> reference = referenceFromCSL(message, std::nullopt);
    ASSERT_TRUE(reference);
    EXPECT_EQ(reference->referenceType(), ReferenceType::bookChapter);
    // The reference type is derived from the stored entry type, and a book chapter is stored as
    // incollection.
    EXPECT_EQ(reference->entryType, u"incollection"_s);
    EXPECT_EQ(reference->author, u"Gamma, C."_s);
    EXPECT_EQ(reference->year, 2019) << "published-print comes before issued";
    // For a chapter the container becomes booktitle rather than journal. The url is kept here
    // because it is not a resolver link that repeats the DOI.
    EXPECT_EQ(reference->fields,
        (Fields{{u"booktitle"_s, u"Handbook of Examples"_s}, {u"pages"_s, u"112\u2013130"_s},
            {u"publisher"_s, u"Example Press"_s}, {u"address"_s, u"Berlin"_s}, {u"isbn"_s, u"9783161484100"_s},
            {u"doi"_s, u"10.1000/chapter"_s}, {u"url"_s, u"https://example.org/chapter"_s}}));
}

TEST(MetadataMappersTest, CSLRecordCases)
{
    // A title or a DOI is enough for a reference; with neither, the mapper returns nothing. An
    // unknown or absent type falls back to a journal article, and type names are compared without
    // regard to case. The type also decides where values go: a preprint takes the first
    // institution that has a name as its publisher, in place of the record's own, while a report
    // keeps institution and publisher apart.
    const struct {
        const char* name;
        const char* json;
        // The DOI that was asked for. It is used when the record names none and is put in lower
        // case like any other, so 10.1/ASKED is stored as 10.1/asked.
        std::optional<QString> doi;
        std::optional<ReferenceType> type; // nothing: the mapper gives no reference
        QString title;
        // Zero means that the record gives no year. A date in plain text counts as well:
        // "2021-02-03" gives 2021.
        qint64 year;
        // Compared as a whole. The DOI 10.48550/arXiv.2101.12345 alone makes a record a preprint
        // and also yields the eprint number 2101.12345. A dated kind such as a webpage keeps
        // 2020-05-01 in date, but a bare 2020 fills only the year.
        Fields fields;
    } cases[] = {
        {"neither title nor DOI", R"({"author": [{"family": "A"}]})", std::nullopt, std::nullopt, {}, 0, {}},
        {"DOI without title", R"({"DOI": "10.1/X"})", std::nullopt, ReferenceType::journalArticle, u""_s, 0,
            {{u"doi"_s, u"10.1/x"_s}}},
        {"looked-up DOI fills in", R"({"title": "T"})", u"10.1/ASKED"_s, ReferenceType::journalArticle, u"T"_s, 0,
            {{u"doi"_s, u"10.1/asked"_s}}},
        {"arXiv DOI", R"({"title": "T", "DOI": "10.48550/arXiv.2101.12345"})", std::nullopt, ReferenceType::preprint,
            u"T"_s, 0,
            {{u"doi"_s, u"10.48550/arxiv.2101.12345"_s}, {u"eprint"_s, u"2101.12345"_s},
                {u"entrysubtype"_s, u"preprint"_s}}},
        {"posted content without subtype", R"({"title": "T", "type": "posted-content"})", std::nullopt,
            ReferenceType::unpublished, u"T"_s, 0, {}},
        {"type in capitals", R"({"title": "T", "type": "Journal-Article"})", std::nullopt,
            ReferenceType::journalArticle, u"T"_s, 0, {}},
        {"unknown type", R"({"title": "T", "type": "foo"})", std::nullopt, ReferenceType::journalArticle, u"T"_s, 0,
            {}},
        {"book container goes to journal", R"({"title": "T", "type": "book", "container-title": "C"})", std::nullopt,
            ReferenceType::book, u"T"_s, 0, {{u"journal"_s, u"C"_s}}},
        {"preprint server named as institution",
            R"({"title": "T", "type": "posted-content", "subtype": "preprint",
                "institution": [{"x": 1}, {"name": "medRxiv"}], "publisher": "CSHL"})",
            std::nullopt, ReferenceType::preprint, u"T"_s, 0,
            {{u"publisher"_s, u"medRxiv"_s}, {u"entrysubtype"_s, u"preprint"_s}}},
        {"other kinds keep both", R"({"title": "T", "type": "report", "institution": {"name": "I"}, "publisher": "P"})",
            std::nullopt, ReferenceType::report, u"T"_s, 0, {{u"institution"_s, u"I"_s}, {u"publisher"_s, u"P"_s}}},
        {"article number pages", R"({"title": "T", "page": "e1002"})", std::nullopt, ReferenceType::journalArticle,
            u"T"_s, 0, {{u"pages"_s, u"e1002"_s}}},
        {"resolver link without DOI stays", R"({"title": "T", "URL": "https://doi.org/10.1/x"})", std::nullopt,
            ReferenceType::journalArticle, u"T"_s, 0, {{u"url"_s, u"https://doi.org/10.1/x"_s}}},
        {"full date kept for a dated kind",
            R"({"title": "T", "type": "webpage", "issued": {"date-parts": [[2020, 5, 1]]}})", std::nullopt,
            ReferenceType::webpage, u"T"_s, 2020, {{u"date"_s, u"2020-05-01"_s}}},
        {"bare year never a date", R"({"title": "T", "type": "webpage", "issued": {"date-parts": [[2020]]}})",
            std::nullopt, ReferenceType::webpage, u"T"_s, 2020, {}},
        {"event as text ignored", R"({"title": "T", "type": "speech", "event": "E", "issued": "2021-02-03"})",
            std::nullopt, ReferenceType::presentation, u"T"_s, 2021,
            {{u"date"_s, u"2021-02-03"_s}, {u"entrysubtype"_s, u"presentation"_s}}},
        {"editors when no authors", R"({"title": "T", "editor": [{"family": "E"}], "author": []})", std::nullopt,
            ReferenceType::journalArticle, u"T"_s, 0, {}},
    };
    for (const auto& test : cases) {
        const std::optional<Reference> reference = referenceFromCSL(parsed(test.json), test.doi);
        // Checks both directions, a reference where one is expected and none where none is. It has
        // to stop the test, because the lines below read the reference without checking again.
        ASSERT_EQ(reference.has_value(), test.type.has_value()) << test.name;
        if (!reference)
            continue;
        EXPECT_EQ(reference->referenceType(), test.type) << test.name;
        EXPECT_EQ(reference->title, test.title) << test.name;
        EXPECT_EQ(reference->year, test.year) << test.name;
        EXPECT_EQ(reference->fields, test.fields) << test.name;
    }
    // The loop does not compare authors, so the fallback is checked here: an empty author list
    // counts as none and the editors take its place, family name first.
    EXPECT_EQ(cslAuthorText(parsed(R"({"author": [], "editor": [{"family": "E", "given": "F"}]})")), u"E, F"_s);
}

// A reference-manager item keeps a full date the same way.
TEST(MetadataMappersTest, ManagerItemKeepsDatesOfDatedKinds)
{
    // The item carries its record as CSL JSON text, so these dates follow the same rule as the
    // webpage case above.
    ZoteroItem item;
    item.key = u"ITEM0001"_s;
    item.csl = R"({"type": "post-weblog", "title": "A post", "author": [{"family": "Alpha"}],
        "issued": {"date-parts": [[2021, 6, 9]]}})";
    const Reference post = referenceFromZoteroItem(item, {});
    EXPECT_EQ(post.referenceType(), ReferenceType::blogPost);
    EXPECT_EQ(post.fields.value(u"date"_s), u"2021-06-09"_s);

    // The same full date on a book is not kept in a date field, because a book is not one of the
    // dated kinds.
    item.csl = R"({"type": "book", "title": "A book", "issued": {"date-parts": [[2021, 6, 9]]}})";
    EXPECT_FALSE(referenceFromZoteroItem(item, {}).fields.contains(u"date"_s));
}

TEST(MetadataMappersTest, PubMedSummary)
{
    const QJsonObject answer = lookupJsonFixture(u"esummary.json"_s);
    // The answer holds its records under "result", keyed by PubMed id, so the id has to be passed
    // along to pick one.
    const std::optional<Reference> reference = referenceFromPubMedSummary(answer, u"31452104"_s);
    ASSERT_TRUE(reference);
    EXPECT_EQ(reference->title, u"Outcomes of things"_s);
    EXPECT_EQ(reference->year, 2019);
    // Initials are spaced and given full stops, a lower-case particle stays with the family name,
    // and a name without initials stays as it is.
    EXPECT_EQ(reference->author, u"Alpha, J. A. and van der Beta, A. B. and Gamma"_s);
    EXPECT_EQ(reference->referenceType(), ReferenceType::journalArticle);
    EXPECT_EQ(reference->fields,
        (Fields{{u"journal"_s, u"J Ex Med"_s}, {u"volume"_s, u"7"_s}, {u"number"_s, u"4"_s}, {u"pages"_s, u"100-110"_s},
            {u"issn"_s, u"1111-2222"_s}, {u"pmid"_s, u"31452104"_s}, {u"doi"_s, u"10.1000/abc"_s},
            {u"pmcid"_s, u"PMC123"_s}}));

    // An id that is not in the answer and an answer without records both give nothing rather than
    // an empty reference.
    EXPECT_EQ(referenceFromPubMedSummary(answer, u"999"_s), std::nullopt);
    EXPECT_EQ(referenceFromPubMedSummary(QJsonObject(), u"31452104"_s), std::nullopt);

    // Without a DOI among the ids the electronic location gives it; a
    // preprint keeps its full date.
    QJsonObject record = answer.value(u"result"_s).toObject().value(u"31452104"_s).toObject();
    // Replaces the whole id list, so that no DOI is left among the ids and the electronic location
    // has to supply it.
    record.insert(u"articleids"_s, QJsonArray{QJsonObject{{u"idtype"_s, u"pubmed"_s}, {u"value"_s, u"1"_s}}});
    // Only the DOI itself may be taken from this text. The full stop after it and the words that
    // follow are cut off, and the rest is put in lower case, giving 10.1000/xyz.
    record.insert(u"elocationid"_s, u"doi: 10.1000/XYZ. eCollection 2020"_s);
    record.insert(u"pubtype"_s, QJsonArray{u"Preprint"_s});
    // Inserting into record changed a copy, not answer, so the edited record is wrapped again in
    // the nesting the mapper reads.
    const QJsonObject changed{{u"result"_s, QJsonObject{{u"31452104"_s, record}}}};
    const std::optional<Reference> preprint = referenceFromPubMedSummary(changed, u"31452104"_s);
    ASSERT_TRUE(preprint);
    EXPECT_EQ(preprint->fields.value(u"doi"_s), u"10.1000/xyz"_s);
    EXPECT_EQ(preprint->referenceType(), ReferenceType::preprint);
    EXPECT_EQ(preprint->fields.value(u"date"_s), u"2019-12"_s);
}

TEST(MetadataMappersTest, PubMedPieces)
{
    // The text has to start with the year. A range of months counts from its first month, so "2020
    // Jan-Feb" gives 2020-01. A season is no month and leaves the year alone, and "Spring 2021"
    // gives nothing.
    const struct {
        QString text;
        std::optional<PubMedDate> expected;
    } dates[] = {
        {u"2020 Jan 15"_s, PubMedDate{2020, u"2020-01-15"_s}},
        {u"2019 Dec"_s, PubMedDate{2019, u"2019-12"_s}},
        {u"2020 Jan-Feb"_s, PubMedDate{2020, u"2020-01"_s}},
        {u"2021 Spring"_s, PubMedDate{2021, u"2021"_s}},
        {u"Spring 2021"_s, std::nullopt},
        {u"  "_s, std::nullopt},
    };
    for (const auto& test : dates)
        EXPECT_EQ(pubMedDate(test.text), test.expected) << test.text.toStdString();

    // A last word of a few capitals is read as initials, so "Alpha JA" becomes "Alpha, J. A.".
    // Four capitals, a hyphen or an ordinary word are not taken for initials, and the name is
    // returned unchanged, which keeps group names whole.
    const std::pair<QString, QString> names[]
        = {{u"Alpha JA"_s, u"Alpha, J. A."_s}, {u"van der Alpha AB"_s, u"van der Alpha, A. B."_s},
            {u"Alpha"_s, u"Alpha"_s}, {u"Example Collaborators"_s, u"Example Collaborators"_s},
            {u"Alpha J-A"_s, u"Alpha J-A"_s}, {u"Alpha ABCD"_s, u"Alpha ABCD"_s}};
    for (const auto& [name, expected] : names)
        EXPECT_EQ(pubMedAuthorName(name), expected) << name.toStdString();

    // A record can list several types, and the more specific one wins: Book Chapter beats Book.
    EXPECT_EQ(pubMedReferenceType(parsed(R"({"pubtype": ["Book Chapter", "Book"]})")), ReferenceType::bookChapter);
    EXPECT_EQ(pubMedReferenceType(parsed(R"({"pubtype": ["Practice Guideline"]})")), ReferenceType::guideline);
    // The type name has to match as a whole. Text that merely begins like a guideline falls back
    // to a journal article.
    EXPECT_EQ(pubMedReferenceType(parsed(R"({"pubtype": ["Guidelines for things"]})")), ReferenceType::journalArticle);
}

TEST(MetadataMappersTest, OpenLibraryBook)
{
    const QJsonObject answer = lookupJsonFixture(u"openlibrary.json"_s);
    // Records are stored under "ISBN:" plus the number, as the inline answers below show, and the
    // number passed in selects one.
    const std::optional<Reference> book = referenceFromOpenLibraryBook(answer, u"9780306406157"_s);
    ASSERT_TRUE(book);
    EXPECT_EQ(book->title, u"Book of Examples: A Guide"_s);
    EXPECT_EQ(book->author, u"Epsilon, E. and Zeta Z."_s);
    EXPECT_EQ(book->year, 1998);
    EXPECT_EQ(book->entryType, u"book"_s);
    // The number of pages goes to pagetotal, not to pages, which holds the page range of an
    // article or chapter. Both publishers share a single field.
    EXPECT_EQ(book->fields,
        (Fields{{u"publisher"_s, u"Example Press, Other Press"_s}, {u"address"_s, u"Berlin"_s},
            {u"edition"_s, u"2nd ed."_s}, {u"isbn"_s, u"9780306406157"_s}, {u"pagetotal"_s, u"342"_s}}));

    // This is the ten-digit form of the same ISBN. It finds nothing, because the number is looked
    // up as given and not converted.
    EXPECT_EQ(referenceFromOpenLibraryBook(answer, u"0306406152"_s), std::nullopt);
    EXPECT_EQ(referenceFromOpenLibraryBook(QJsonObject(), u"9780306406157"_s), std::nullopt);
    // A year as early as 1492 is not accepted. The book is still returned, with year 0 for
    // unknown.
    const QJsonObject early = parsed(R"({"ISBN:1": {"title": "Old", "publish_date": "1492"}})");
    EXPECT_EQ(referenceFromOpenLibraryBook(early, u"1"_s)->year, 0);
    // A record without a title gives no reference, even though the ISBN was found.
    EXPECT_EQ(referenceFromOpenLibraryBook(parsed(R"({"ISBN:1": {}})"), u"1"_s), std::nullopt);
}
