/*
 * Tests the path of a Zotero record through the model: CSL JSON becomes a bibliography entry, a
 * link remembers which item an entry came from, and adoption joins the two. The helpers build
 * items, links and entries that agree with one another by default, so a test changes only the part
 * it is about. Links are held apart from the entries, in a map keyed by the text of the entry's
 * id. Later tests build on the earlier rules: adoption and search need both link matching and
 * identity keys to work.
 */
#include "model/Reference.h"
#include "model/ReferenceSource.h"
#include "model/ZoteroItem.h"
#include "model/ZoteroLibraryRef.h"
#include "testing/JsonTesting.h"

#include "platform/Json.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

using namespace Qt::StringLiterals;
using namespace lumivarka;
using lumivarka::testing::parse;

namespace {

const ZoteroLibraryRef myLibrary{.kind = ZoteroLibraryRef::Kind::user, .id = 0, .name = u"My Library"_s};
const ZoteroLibraryRef labGroup{.kind = ZoteroLibraryRef::Kind::group, .id = 77, .name = u"Lab"_s};

// The item lies in labGroup at version 12 with the URI groups/77. The adoption tests check these
// same values in the link that adoption makes, so a change here must be followed there.
ZoteroItem item(const QString& key, const char* csl, std::optional<QString> citationKey = std::nullopt)
{
    return ZoteroItem{
        .key = key,
        .version = 12,
        .library = labGroup,
        .citationKey = std::move(citationKey),
        .libraryURI = u"groups/77"_s,
        .csl = QByteArray(csl),
    };
}

// Copies library, URI, key and version from the item, so the link matches it until a test alters
// one of them. The link time is a constant, which lets two links to the same item compare equal.
ReferenceSource zoteroLink(const ZoteroItem& target)
{
    return ReferenceSource{
        .provider = u"zotero"_s,
        .library = target.library,
        .libraryURI = target.libraryURI,
        .itemKey = target.key,
        .itemVersion = target.version,
        .linkedAt = Date::fromSecondsSinceReferenceDate(5),
    };
}

// The id is whatever a new Reference has. Tests read it back through referenceIDText to place a
// link under the right entry.
Reference referenceEntry(const QString& key, QMap<QString, QString> fields = {})
{
    Reference reference;
    reference.key = key;
    reference.fields = std::move(fields);
    return reference;
}

// Gives the key under which an entry's link is stored in the sources map. It has to be the same
// text form that adopt uses, or the lookups would miss.
QString referenceIDText(const Reference& reference)
{
    return json::uuidString(reference.id);
}

} // namespace

TEST(ZoteroTest, LibraryJson)
{
    EXPECT_EQ(ZoteroLibraryRef::fromJson(labGroup.toJson()), labGroup);
    EXPECT_EQ(labGroup.toJson(), (QJsonObject{{u"kind"_s, u"group"_s}, {u"id"_s, 77}, {u"name"_s, u"Lab"_s}}));
    // This id is 2^53 + 1, which a double cannot hold: read as a double it would become
    // 9007199254740992. The case thus proves that ids are read as integers. It also shows that an
    // empty name is accepted, while a missing one is refused below.
    EXPECT_EQ(ZoteroLibraryRef::fromJson(parse(R"({"kind": "user", "id": 9007199254740993, "name": ""})")),
        (ZoteroLibraryRef{.kind = ZoteroLibraryRef::Kind::user, .id = 9007199254740993, .name = u""_s}));

    // In order: no name, an unknown kind, a kind in the wrong letter case, an id given as text, a
    // fractional id, and no kind.
    const char* broken[] = {
        R"({"kind": "user", "id": 0})",
        R"({"kind": "organisation", "id": 0, "name": "x"})",
        R"({"kind": "User", "id": 0, "name": "x"})",
        R"({"kind": "user", "id": "0", "name": "x"})",
        R"({"kind": "user", "id": 1.5, "name": "x"})",
        R"({"id": 0, "name": "x"})",
    };
    for (const char* json : broken)
        EXPECT_FALSE(ZoteroLibraryRef::fromJson(parse(json))) << json;

    // Equality includes the name, so a renamed library is a different value even with the same
    // kind and id. Link matching is looser and ignores the name.
    ZoteroLibraryRef renamed = labGroup;
    renamed.name = u"Lab (old)"_s;
    EXPECT_NE(renamed, labGroup);
    EXPECT_EQ(qHash(labGroup), qHash(ZoteroLibraryRef(labGroup)));
}

TEST(ZoteroTest, SourceJson)
{
    const ReferenceSource withURI = zoteroLink(item(u"ABCD2345"_s, "{}"));
    EXPECT_EQ(ReferenceSource::fromJson(withURI.toJson()), withURI);

    // The URI is optional: when unset it is left out of the JSON altogether, and its absence reads
    // back as unset.
    ReferenceSource withoutURI = withURI;
    withoutURI.libraryURI.reset();
    EXPECT_FALSE(withoutURI.toJson().contains(u"libraryURI"_s));
    EXPECT_EQ(ReferenceSource::fromJson(withoutURI.toJson()), withoutURI);

    const QJsonObject good = withURI.toJson();
    // Unlike the URI, these keys are required. Each is removed from an otherwise good object, so a
    // refusal can only come from that key.
    for (const QString& key : {u"provider"_s, u"library"_s, u"itemKey"_s, u"itemVersion"_s, u"linkedAt"_s}) {
        QJsonObject missing = good;
        missing.remove(key);
        EXPECT_FALSE(ReferenceSource::fromJson(missing)) << key.toStdString();
    }
    QJsonObject badLibrary = good;
    // The nested library lacks its name, and that failure must make the whole source fail.
    badLibrary.insert(u"library"_s, QJsonObject{{u"kind"_s, u"group"_s}, {u"id"_s, 77}});
    EXPECT_FALSE(ReferenceSource::fromJson(badLibrary));
    QJsonObject badURI = good;
    // A URI that is present but not text is refused, not treated as if it were absent.
    badURI.insert(u"libraryURI"_s, 7);
    EXPECT_FALSE(ReferenceSource::fromJson(badURI));
}

TEST(ZoteroTest, LinkMatchesItem)
{
    const ZoteroItem target = item(u"ABCD2345"_s, "{}");
    // Starts from a fresh matching link for every case, so that a case differs from the target in
    // one property only.
    const auto changed = [&](auto change) {
        ReferenceSource source = zoteroLink(target);
        change(source);
        return source;
    };
    ZoteroItem withoutURI = target;
    withoutURI.libraryURI.reset();

    // Provider, library kind, library id and item key must agree exactly, including letter case.
    // Library name and item version do not count: a link at version 1 still matches the item at
    // version 12. URIs decide only when both sides have one, so groups/78 against groups/77 fails
    // while a missing URI on either side passes.
    const struct {
        const char* name;
        ReferenceSource source;
        ZoteroItem item;
        bool matches;
    } cases[] = {
        {"same item", zoteroLink(target), target, true},
        {"library renamed", changed([](ReferenceSource& s) { s.library.name = u"Renamed"_s; }), target, true},
        {"link without URI", changed([](ReferenceSource& s) { s.libraryURI.reset(); }), target, true},
        {"item without URI", zoteroLink(target), withoutURI, true},
        {"different URIs", changed([](ReferenceSource& s) { s.libraryURI = u"groups/78"_s; }), target, false},
        {"other provider", changed([](ReferenceSource& s) { s.provider = u"mendeley"_s; }), target, false},
        {"provider in capitals", changed([](ReferenceSource& s) { s.provider = u"Zotero"_s; }), target, false},
        {"other item key", changed([](ReferenceSource& s) { s.itemKey = u"ABCD2346"_s; }), target, false},
        {"item key case", changed([](ReferenceSource& s) { s.itemKey = u"abcd2345"_s; }), target, false},
        {"user library of the same id",
            changed([](ReferenceSource& s) { s.library.kind = ZoteroLibraryRef::Kind::user; }), target, false},
        {"other group", changed([](ReferenceSource& s) { s.library.id = 78; }), target, false},
        {"older version still matches", changed([](ReferenceSource& s) { s.itemVersion = 1; }), target, true},
    };
    for (const auto& test : cases)
        EXPECT_EQ(test.source.isFromItem(test.item), test.matches) << test.name;
}

TEST(ZoteroTest, ReferenceFromItem)
{
    // One record with many irregular values: a title list whose first text is empty, an author
    // with only a given name, a malformed second date, a number as the volume and an ISBN list
    // with a bad entry. The conversion must pick the usable parts without giving up on the rest.
    const ZoteroItem article = item(u"ART00001"_s, R"({
        "type": "article-journal", "title": ["", " Graphs of things "],
        "author": [{"family": "Šebrák", "given": "Tomáš"}, {"literal": "Alpha and Beta Consortium"},
                   {"given": "Only"}, {"name": "Gamma Lab"}],
        "issued": {"date-parts": [[2020, 5, 1]]}, "published-print": {"date-parts": [["x"]]},
        "container-title": "Journal of Things", "DOI": "10.1000/ABC", "page": "123 - 130",
        "volume": 12, "issue": "4", "ISBN": ["0-306-40615-2", "x"], "ISSN": "1234-5678",
        "publisher": "Press", "publisher-place": "Brno", "URL": "https://doi.org/10.1000/ABC",
        "event": {"name": "Graph Days"}, "id": "ignored"})");
    const Reference reference = referenceFromZoteroItem(article, {});
    // The key is made from the first author's family name without its accents, followed by the
    // year.
    EXPECT_EQ(reference.key, u"Sebrak2020"_s);
    // The consortium's name contains "and", which also separates authors, so braces keep it
    // together as one name. The author with only a given name is dropped.
    EXPECT_EQ(reference.author, u"Šebrák, Tomáš and {Alpha and Beta Consortium} and Gamma Lab"_s);
    EXPECT_EQ(reference.year, 2020);
    EXPECT_EQ(reference.title, u"Graphs of things"_s);
    EXPECT_EQ(reference.entryType, u"article"_s);
    // The DOI is lowercased and the page range gets an en dash without spaces. No url field is
    // expected, because the record's URL merely repeats the DOI; the chapter below has no DOI and
    // keeps its URL.
    EXPECT_EQ(reference.fields,
        (QMap<QString, QString>{{u"journal"_s, u"Journal of Things"_s}, {u"doi"_s, u"10.1000/abc"_s},
            {u"pages"_s, u"123\u2013130"_s}, {u"volume"_s, u"12"_s}, {u"number"_s, u"4"_s},
            {u"isbn"_s, u"0-306-40615-2"_s}, {u"issn"_s, u"1234-5678"_s}, {u"publisher"_s, u"Press"_s},
            {u"address"_s, u"Brno"_s}, {u"eventtitle"_s, u"Graph Days"_s}}));
    // Identity keys use one form per kind of identifier. The ten-digit ISBN 0-306-40615-2 loses
    // its check digit, gains the prefix 978 and gets a new check digit: the weighted sum of
    // 978030640615 is 93, so the digit is 7.
    EXPECT_EQ(reference.identityKeys(), (QSet<QString>{u"doi:10.1000/abc"_s, u"isbn:9780306406157"_s}));
    // Converting the same item twice gives two entries with different ids.
    EXPECT_NE(reference.id, referenceFromZoteroItem(article, {}).id);

    // Exercises the fallbacks: the editor stands in for a missing author, the posted date gives
    // the year, and the first institution with a name is preferred to the publisher. The arXiv
    // number is taken out of the DOI.
    const Reference preprint = referenceFromZoteroItem(item(u"PRE00001"_s, R"({
        "type": "article", "title": "On arXiv", "DOI": "10.48550/arXiv.2101.12345",
        "institution": [{"abbr": "x"}, {"name": "arXiv"}], "publisher": "Cornell",
        "editor": [{"family": "Editor", "given": "E."}], "posted": {"date-parts": [[2021]]}})"),
        {});
    EXPECT_EQ(preprint.referenceType(), ReferenceType::preprint);
    EXPECT_EQ(preprint.author, u"Editor, E."_s);
    EXPECT_EQ(preprint.year, 2021);
    EXPECT_EQ(preprint.fields.value(u"publisher"_s), u"arXiv"_s);
    EXPECT_EQ(preprint.fields.value(u"eprint"_s), u"2101.12345"_s);
    EXPECT_FALSE(preprint.fields.contains(u"eprinttype"_s));
    // The entry can be recognised by its DOI or by its arXiv number, so it also matches an entry
    // that carries just one of them.
    EXPECT_EQ(preprint.identityKeys(), (QSet<QString>{u"doi:10.48550/arxiv.2101.12345"_s, u"arxiv:2101.12345"_s}));

    const Reference chapter = referenceFromZoteroItem(item(u"CHA00001"_s, R"({"type": "chapter",
        "title": "A chapter", "container-title": "The book", "URL": "https://example.org/c"})"),
        {});
    // The same container-title that fills journal for an article fills booktitle for a chapter.
    EXPECT_EQ(chapter.entryType, u"incollection"_s);
    EXPECT_EQ(chapter.fields.value(u"booktitle"_s), u"The book"_s);
    EXPECT_FALSE(chapter.fields.contains(u"journal"_s));
    EXPECT_EQ(chapter.fields.value(u"url"_s), u"https://example.org/c"_s);
}

TEST(ZoteroTest, ReferenceFromUnusableRecord)
{
    // A record that gives neither a title nor a DOI, or is not a JSON object, still yields an
    // entry, of type misc. The blank title is passed on untrimmed, while the author in that record
    // is not used.
    const struct {
        const char* name;
        const char* csl;
        QString title;
    } cases[] = {
        {"blank title, no DOI", R"({"title": "  ", "author": [{"family": "Alpha"}]})", u"  "_s},
        {"not JSON", "{not json", u""_s},
        {"an array", R"([{"title": "x"}])", u""_s},
    };
    for (const auto& test : cases) {
        const Reference reference = referenceFromZoteroItem(item(u"BAD00001"_s, test.csl), {u"ref"_s});
        EXPECT_EQ(reference.entryType, u"misc"_s) << test.name;
        EXPECT_EQ(reference.title, test.title) << test.name;
        EXPECT_EQ(reference.author, u""_s) << test.name;
        EXPECT_TRUE(reference.fields.isEmpty()) << test.name;
        // The fallback key is "ref"; as the caller says it is taken, the letter a is added.
        EXPECT_EQ(reference.key, u"refa"_s) << test.name;
    }
}

TEST(ZoteroTest, KeyOfAReferenceFromItem)
{
    const char* csl = R"({"title": "T", "author": [{"family": "Alpha"}], "issued": {"date-parts": [[1999]]}})";
    // The item's own key is trimmed first and then used if it is valid and not taken. Otherwise
    // the key is built from author and year, and a letter is added when that is taken too:
    // Alpha1999 becomes Alpha1999a.
    const struct {
        const char* name;
        std::optional<QString> citationKey;
        QSet<QString> taken;
        QString expected;
    } cases[] = {
        {"own key", u"alpha:99"_s, {}, u"alpha:99"_s},
        {"own key trimmed", u" alpha99\n"_s, {}, u"alpha99"_s},
        {"own key taken", u"alpha99"_s, {u"alpha99"_s}, u"Alpha1999"_s},
        {"own key trimmed and taken", u" alpha99"_s, {u"alpha99"_s}, u"Alpha1999"_s},
        {"own key invalid", u"alpha 99"_s, {}, u"Alpha1999"_s},
        {"own key empty", u""_s, {}, u"Alpha1999"_s},
        {"no own key", std::nullopt, {u"Alpha1999"_s}, u"Alpha1999a"_s},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(referenceFromZoteroItem(item(u"KEY00001"_s, csl, test.citationKey), test.taken).key, test.expected)
            << test.name;
    }
}

TEST(ZoteroTest, SearchHitsAlreadyInTheBibliography)
{
    const ZoteroItem linked = item(u"LINKED01"_s, R"({"title": "Linked", "DOI": "10.1/linked"})");
    // Written as a link in capitals here and with a "doi:" prefix in the bibliography; both reduce
    // to 10.1/known.
    const ZoteroItem sameDoi = item(u"SAMEDOI1"_s, R"({"title": "Same", "DOI": "https://doi.org/10.1/KNOWN"})");
    // The ten-digit form of the ISBN that the bibliography entry has with thirteen digits.
    const ZoteroItem sameIsbn = item(u"SAMEISBN"_s, R"({"title": "Book", "type": "book", "ISBN": "0306406152"})");
    const ZoteroItem fresh = item(u"FRESH001"_s, R"({"title": "Fresh", "DOI": "10.1/fresh"})");
    const ZoteroItem noIds = item(u"NOIDS001"_s, R"({"title": "Nothing to match"})");

    const QList<Reference> withIds{referenceEntry(u"Known"_s, {{u"doi"_s, u"doi:10.1/known"_s}}),
        referenceEntry(u"Book"_s, {{u"isbn"_s, u"978-0-306-40615-7"_s}})};
    // A link counts whatever entry it belongs to, even one no longer in the list.
    const QMap<QString, ReferenceSource> sources{{json::uuidString(QUuid::createUuid()), zoteroLink(linked)}};
    const QList<ZoteroItem> hits{linked, sameDoi, fresh, sameIsbn, noIds};

    // The linked item is hidden by its link, the next two by DOI and ISBN. An item without
    // identifiers stays, since nothing can show that it is already there. The order of the hits is
    // kept.
    EXPECT_EQ(ReferenceSource::itemsNotInLibrary(hits, withIds, sources), (QList<ZoteroItem>{fresh, noIds}));
    // Without identity keys in the bibliography only links hide hits.
    const QList<Reference> withoutIds{referenceEntry(u"Plain"_s)};
    EXPECT_EQ(ReferenceSource::itemsNotInLibrary(hits, withoutIds, sources),
        (QList<ZoteroItem>{sameDoi, fresh, sameIsbn, noIds}));
    EXPECT_EQ(ReferenceSource::itemsNotInLibrary(hits, {}, {}), hits);
}

TEST(ZoteroTest, AdoptingAnAlreadyLinkedItem)
{
    const ZoteroItem picked = item(u"PICKED01"_s, R"({"title": "Picked", "DOI": "10.1/picked"})");
    const QList<Reference> references{referenceEntry(u"First"_s), referenceEntry(u"Linked"_s)};
    // The link belongs to the second entry, so taking simply the first entry would fail the test.
    const QMap<QString, ReferenceSource> sources{{referenceIDText(references[1]), zoteroLink(picked)}};

    const ReferenceSource::Adoption adoption = ReferenceSource::adopt(picked, references, sources);
    // An item that is already linked is only looked up: its entry's key is returned, and both
    // collections come back unchanged.
    EXPECT_EQ(adoption.key, u"Linked"_s);
    EXPECT_EQ(adoption.references, references);
    EXPECT_EQ(adoption.sources, sources);
}

TEST(ZoteroTest, AdoptingAnItemThatIsInTheBibliographyUnlinked)
{
    const ZoteroItem picked = item(u"PICKED01"_s, R"({"title": "Picked", "DOI": "10.1/SAME"})");
    const ZoteroItem other = item(u"OTHER001"_s, R"({"title": "Other"})");
    // Two entries share the DOI, and the first in list order must win.
    const QList<Reference> references{referenceEntry(u"NoIds"_s),
        referenceEntry(u"Same"_s, {{u"doi"_s, u"https://doi.org/10.1/same"_s}}),
        referenceEntry(u"Same2"_s, {{u"doi"_s, u"10.1/same"_s}})};
    // The matching entry's old link to another item is replaced.
    const QMap<QString, ReferenceSource> sources{{referenceIDText(references[1]), zoteroLink(other)}};

    // Taken before the call, so that the new link's time can be checked without knowing it
    // exactly.
    const Date before = Date::now();
    const ReferenceSource::Adoption adoption = ReferenceSource::adopt(picked, references, sources);
    EXPECT_EQ(adoption.key, u"Same"_s);
    EXPECT_EQ(adoption.references, references);
    // The new link goes under the id the old one had, so the map still has one element.
    ASSERT_EQ(adoption.sources.size(), 1);
    const ReferenceSource made = adoption.sources.value(referenceIDText(references[1]));
    EXPECT_EQ(made.provider, u"zotero"_s);
    EXPECT_EQ(made.library, labGroup);
    EXPECT_EQ(made.libraryURI, u"groups/77"_s);
    EXPECT_EQ(made.itemKey, u"PICKED01"_s);
    EXPECT_EQ(made.itemVersion, 12);
    EXPECT_GE(made.linkedAt, before);
    EXPECT_TRUE(made.isFromItem(picked));
}

TEST(ZoteroTest, AdoptingANewItem)
{
    // Zotero suggests a key the paper already uses, so a fresh one is made.
    const ZoteroItem picked = item(u"PICKED01"_s,
        R"({"title": "New", "author": [{"family": "Alpha"}], "issued": {"date-parts": [[2020]]}})", u"Alpha2020"_s);
    const ZoteroItem staleTarget = item(u"PICKED01"_s, "{}");
    const QList<Reference> references{
        referenceEntry(u"Alpha2020"_s), referenceEntry(u"Alpha2020a"_s, {{u"doi"_s, u"10.1/x"_s}})};
    // A link kept under an id that no entry has does not make the item cited.
    const QString staleId = json::uuidString(QUuid::createUuid());
    const QMap<QString, ReferenceSource> sources{{staleId, zoteroLink(staleTarget)}};

    const ReferenceSource::Adoption adoption = ReferenceSource::adopt(picked, references, sources);
    // Must stop the test on failure, since first(2) and last() below need the entries to be there.
    ASSERT_EQ(adoption.references.size(), 3);
    EXPECT_EQ(adoption.references.first(2), references);
    const Reference& added = adoption.references.last();
    // Alpha2020 and Alpha2020a are both in use, so the next letter is taken.
    EXPECT_EQ(adoption.key, u"Alpha2020b"_s);
    EXPECT_EQ(added.key, adoption.key);
    EXPECT_EQ(added.title, u"New"_s);
    // The stale link is kept beside the new one, although it matches the same item.
    EXPECT_EQ(adoption.sources.size(), 2);
    EXPECT_TRUE(adoption.sources.value(staleId).isFromItem(picked));
    EXPECT_TRUE(adoption.sources.value(referenceIDText(added)).isFromItem(picked));

    // Adopting the result again cites the same entry and changes nothing.
    const ReferenceSource::Adoption again = ReferenceSource::adopt(picked, adoption.references, adoption.sources);
    EXPECT_EQ(again.key, adoption.key);
    EXPECT_EQ(again.references, adoption.references);
    EXPECT_EQ(again.sources, adoption.sources);
}
