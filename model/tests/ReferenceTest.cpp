/*
 * Checks a bibliography entry: how it is read from JSON that may be incomplete, how its citation
 * key is made and validated, how its fields are set, and how two lists of entries are merged.
 * Reading is lenient, so a bad value costs only itself. Merging depends on what reading
 * guarantees, because entries are matched by id and the later updatedAt wins. An entry stored
 * without an id must therefore get the same one on each read.
 */
#include "model/Reference.h"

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

// Sets only what merging looks at, plus a title that tells two versions of one entry apart. The
// other members keep their defaults.
Reference stamped(const QUuid& id, const QString& title, double seconds)
{
    Reference reference;
    reference.id = id;
    reference.title = title;
    reference.updatedAt = at(seconds);
    return reference;
}

// The base and its 26 one-letter suffixes, 27 keys in all, which leaves makeKey no short suffix to
// use.
QSet<QString> lettersTaken(const QString& base)
{
    QSet<QString> taken{base};
    for (const QChar letter : u"abcdefghijklmnopqrstuvwxyz"_s)
        taken.insert(base + letter);
    return taken;
}

} // namespace

// No key is required: an empty object is still an entry, with an id of its own and the Unix epoch
// as its date. Only a value that is not an object is refused.
TEST(ReferenceTest, EmptyObjectReadsAsDefaults)
{
    const std::optional<Reference> reference = Reference::fromJson(QJsonObject());
    ASSERT_TRUE(reference);
    EXPECT_FALSE(reference->id.isNull());
    EXPECT_EQ(reference->key, QString());
    EXPECT_EQ(reference->author, QString());
    EXPECT_EQ(reference->year, 0);
    EXPECT_EQ(reference->title, QString());
    EXPECT_EQ(reference->entryType, u"article"_s);
    EXPECT_TRUE(reference->fields.isEmpty());
    EXPECT_EQ(reference->updatedAt, Date::unixEpoch());

    EXPECT_FALSE(Reference::fromJson(QJsonValue(u"not an object"_s)));
    EXPECT_FALSE(Reference::fromJson(QJsonArray()));
}

TEST(ReferenceTest, EachKeyFallsBackOnItsOwn)
{
    // Values are not converted between types: the year "2020" is text and so reads as 0, and the
    // author 7 reads as empty. The id is accepted in lower case.
    const std::optional<Reference> reference = Reference::fromJson(parse(R"({
        "id": "e621e1f8-c36c-495a-93fc-0c247a3e6e5f", "key": "Alpha2020", "author": 7, "year": "2020",
        "title": "Kept", "entryType": null, "fields": {"doi": "10.1/x", "volume": 3}, "updatedAt": 12.5})"));
    ASSERT_TRUE(reference);
    EXPECT_EQ(reference->id, QUuid(u"E621E1F8-C36C-495A-93FC-0C247A3E6E5F"_s));
    EXPECT_EQ(reference->key, u"Alpha2020"_s);
    EXPECT_EQ(reference->author, QString());
    EXPECT_EQ(reference->year, 0);
    EXPECT_EQ(reference->title, u"Kept"_s);
    EXPECT_EQ(reference->entryType, u"article"_s);
    // A field of the wrong type is dropped alone; its neighbours stay.
    EXPECT_EQ(reference->fields, (QMap<QString, QString>{{u"doi"_s, u"10.1/x"_s}}));
    EXPECT_EQ(reference->updatedAt, at(12.5));
}

// The missing id is derived from the stored content rather than drawn at random. With a random
// one, each read of the same file would give a new entry, and merging two copies would list it
// twice.
TEST(ReferenceTest, EntryWithoutIdKeepsOneIdentityAcrossReads)
{
    const QJsonObject stored = parse(R"({"key": "Alpha2020", "author": "Alpha, A.", "year": 2020,
        "title": "On things", "fields": {"doi": "10.1/x"}, "updatedAt": 100})");

    const std::optional<Reference> first = Reference::fromJson(stored);
    const std::optional<Reference> second = Reference::fromJson(stored);
    ASSERT_TRUE(first && second);
    EXPECT_FALSE(first->id.isNull());
    EXPECT_EQ(first->id, second->id);
    EXPECT_EQ(*first, *second);

    // An id that cannot be read counts as none.
    QJsonObject brokenId = stored;
    brokenId.insert(u"id"_s, u"not-a-uuid"_s);
    // The same id as without the key, so the unreadable text does not take part in deriving it.
    EXPECT_EQ(Reference::fromJson(brokenId)->id, first->id);

    // Written and read again, the entry stays itself.
    EXPECT_EQ(Reference::fromJson(first->toJson()), first);

    // Different content, different entries.
    const struct {
        const char* name;
        const char* key;
        QJsonValue value;
    } changes[] = {
        {"title", "title", u"On other things"_s},
        {"year", "year", 2021},
        {"field", "fields", QJsonObject{{u"doi"_s, u"10.1/y"_s}}},
        {"date", "updatedAt", 101},
        {"key", "key", u"Alpha2020a"_s},
    };
    // Each round starts from the stored object again, so exactly one key differs from it and the
    // new id can come only from that key.
    for (const auto& change : changes) {
        QJsonObject changed = stored;
        changed.insert(QString::fromUtf8(change.key), change.value);
        EXPECT_NE(Reference::fromJson(changed)->id, first->id) << change.name;
    }
}

TEST(ReferenceTest, RichReferenceRoundTrips)
{
    Reference reference;
    reference.key = u"Dvorak1893:b"_s;
    reference.author = u"Dvořák, Antonín and {Example Research Agency} and Ünal, E."_s;
    reference.year = 1893;
    reference.title = u"Symfonie č. 9 \"Z Nového světa\"\nsecond line"_s;
    reference.entryType = u"online"_s;
    reference.fields = {{u"entrysubtype"_s, u"preprint"_s}, {u"doi"_s, u"10.48550/arXiv.2101.12345"_s},
        {u"note"_s, u"emoji \U0001F3B5 and tab\t"_s}, {u"pages"_s, u"12\u201315"_s}};
    reference.updatedAt = at(745000123.456789);

    // QJsonObject returns its keys sorted, so the expected names are in alphabetical order
    // whatever order they were written in.
    const QJsonObject json = reference.toJson();
    EXPECT_EQ(json.keys(),
        (QStringList{
            u"author"_s, u"entryType"_s, u"fields"_s, u"id"_s, u"key"_s, u"title"_s, u"updatedAt"_s, u"year"_s}));
    EXPECT_EQ(json.value(u"id"_s).toString(), json::uuidString(reference.id));
    EXPECT_TRUE(json.value(u"year"_s).isDouble());

    // Through the bytes of a stored file, not only the in-memory object.
    const QJsonDocument reread = QJsonDocument::fromJson(json::toIndentedBytes(json));
    // The date has a fraction of a second and the texts have quotes, line breaks and a character
    // outside the basic plane; all must come through the written bytes unchanged.
    EXPECT_EQ(Reference::fromJson(reread.object()), reference);
}

// The two checks treat outer blanks differently. isValidKey trims first, so a key with blanks
// around it is valid, while containsNonKeyCharacter looks at the text as it stands and reports
// them. Empty text has no wrong character but is not a valid key.
TEST(ReferenceTest, KeyValidity)
{
    const struct {
        const char* name;
        QString text;
        bool valid;
        bool nonKeyCharacter;
    } cases[] = {
        {"letters, digits and the four marks", u"Alpha_2020.b:c-d"_s, true, false},
        {"blanks around are trimmed", u" \tAlpha2020\n"_s, true, true},
        {"empty", u""_s, false, false},
        {"blanks only", u" \n "_s, false, true},
        {"inner blank", u"Alpha 2020"_s, false, true},
        {"accented letter", u"Caf\u00e92020"_s, false, true},
        {"decomposed accent", u"Cafe\u03012020"_s, false, true},
        {"other mark", u"Alpha/2020"_s, false, true},
        {"non-BMP letter", u"\U0001D400"_s, false, true},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(Reference::isValidKey(test.text), test.valid) << test.name;
        EXPECT_EQ(Reference::containsNonKeyCharacter(test.text), test.nonKeyCharacter) << test.name;
    }
    // 26 upper-case and 26 lower-case letters, 10 digits and the 4 marks _ . : and -.
    EXPECT_EQ(Reference::keyCharacters().size(), 66);
}

// A key is the family name of the first author, reduced to plain letters with the first one
// raised, followed by the year. For "Šebrák, T. and Other, A." and 2020 that is Sebrak2020. If it
// is taken, the first free letter is added: with Alpha1, Alpha1a and Alpha1c taken, the result is
// Alpha1b.
TEST(ReferenceTest, MakingKeys)
{
    const struct {
        const char* name;
        QString author;
        qint64 year;
        QSet<QString> taken;
        QString expected;
    } cases[] = {
        {"Czech accents", u"Šebrák, T. and Other, A."_s, 2020, {}, u"Sebrak2020"_s},
        {"first suffix", u"Šebrák, T. and Other, A."_s, 2020, {u"Sebrak2020"_s}, u"Sebrak2020a"_s},
        {"second suffix", u"Šebrák, T."_s, 2020, {u"Sebrak2020"_s, u"Sebrak2020a"_s}, u"Sebrak2020b"_s},
        {"taken is case-sensitive", u"Šebrák, T."_s, 2020, {u"sebrak2020"_s}, u"Sebrak2020"_s},
        {"gap in the suffixes", u"Alpha, A."_s, 1, {u"Alpha1"_s, u"Alpha1a"_s, u"Alpha1c"_s}, u"Alpha1b"_s},
        {"German umlaut", u"Müller, Käthe"_s, 2019, {}, u"Muller2019"_s},
        {"given names first", u"Jürgen Österreicher"_s, 2001, {}, u"Osterreicher2001"_s},
        {"Scandinavian ring", u"Ångström, A. J."_s, 1868, {}, u"Angstrom1868"_s},
        {"Cyrillic", u"Достоевский, Фёдор"_s, 1866, {}, u"Dostoevskij1866"_s},
        {"Greek", u"Παπαδόπουλος, Γ."_s, 2018, {}, u"Papadopoulos2018"_s},
        {"Chinese family name", u"王, 小明"_s, 2015, {}, u"Wang2015"_s},
        {"lower-case first letter raised", u"ébrand, X."_s, 0, {}, u"Ebrand"_s},
        {"particle and apostrophe dropped", u"d'Alembert, Jean"_s, 1743, {}, u"DAlembert1743"_s},
        {"particle kept with family name", u"van der Berg, J."_s, 2010, {}, u"VanderBerg2010"_s},
        {"letters without a base form dropped", u"Łukasiewicz, J."_s, 1920, {}, u"Ukasiewicz1920"_s},
        {"corporate author", u"{World Health Organization}"_s, 2020, {}, u"WorldHealthOrganization2020"_s},
        {"acronym of a corporate author", u"{World Health Organization (WHO)}"_s, 2020, {}, u"WHO2020"_s},
        {"semicolon list", u"Beta, B.; Alpha, A."_s, 2000, {}, u"Beta2000"_s},
        {"no author, year only", u""_s, 2019, {}, u"2019"_s},
        {"no author, no year", u""_s, 0, {}, u"ref"_s},
        {"negative year adds nothing", u"Alpha, A."_s, -5, {}, u"Alpha"_s},
        {"nothing usable, ref taken", u"---"_s, 0, {u"ref"_s}, u"refa"_s},
    };
    for (const auto& test : cases)
        EXPECT_EQ(Reference::makeKey(test.author, test.year, test.taken), test.expected) << test.name;
}

TEST(ReferenceTest, LastKeyFallbackIsNeverTaken)
{
    // Base and all one-letter suffixes taken: four upper-case hex digits follow.
    const QSet<QString> letters = lettersTaken(u"Alpha2020"_s);
    // The digits themselves are not fixed by the test, only their number and form, so the call is
    // repeated to look at more than one outcome.
    for (int run = 0; run < 20; ++run) {
        const QString key = Reference::makeKey(u"Alpha, A."_s, 2020, letters);
        // 9 characters of Alpha2020 and 4 hex digits.
        ASSERT_EQ(key.size(), 13) << key.toStdString();
        EXPECT_TRUE(key.startsWith(u"Alpha2020"_s));
        for (const QChar digit : key.sliced(9))
            EXPECT_TRUE(digit.isDigit() || (digit >= u'A' && digit <= u'F')) << key.toStdString();
        EXPECT_TRUE(Reference::isValidKey(key));
    }

    // Every four-digit suffix taken too: the key still comes back free.
    QSet<QString> everything = lettersTaken(u"ref"_s);
    // Takes all 65,536 four-digit suffixes, padded as in ref000A for 10. A search that tried only
    // four digits would find nothing free here.
    for (int value = 0; value < 0x10000; ++value)
        everything.insert(u"ref"_s + QString::number(value, 16).toUpper().rightJustified(4, u'0'));
    const QString key = Reference::makeKey(QString(), 0, everything);
    EXPECT_FALSE(everything.contains(key)) << key.toStdString();
    EXPECT_TRUE(key.startsWith(u"ref"_s));
    // "ref" with four digits has 7 characters, so a free key has to be longer.
    EXPECT_GT(key.size(), 7);
}

// Values are trimmed, and one that is blank afterwards removes the field, so no empty value is
// stored. The line separator U+2028 counts as blank too. Setting an absent field to nothing does
// not create it, and the field name is kept as given.
TEST(ReferenceTest, SettingFields)
{
    Reference reference;
    reference.fields = {{u"journal"_s, u"Old"_s}, {u"volume"_s, u"3"_s}};
    reference.setField(u"journal"_s, u"  New Journal \n"_s);
    reference.setField(u"volume"_s, u" \t\u2028"_s);
    reference.setField(u"absent"_s, u""_s);
    reference.setField(u"Mixed Case"_s, u"kept"_s);
    EXPECT_EQ(
        reference.fields, (QMap<QString, QString>{{u"journal"_s, u"New Journal"_s}, {u"Mixed Case"_s, u"kept"_s}}));
}

// The result follows the order of the local list, then come the entries found only in the other
// one. Of two versions the later wins, and on equal dates the local one stays. A tombstone drops
// an entry if it is as late as the winning version or later: for B edited at 20, one at 21 drops
// it and one at 19 does not.
TEST(ReferenceTest, MergingTwoLists)
{
    const QUuid a = QUuid::createUuid();
    const QUuid b = QUuid::createUuid();
    const QUuid c = QUuid::createUuid();
    const Reference aLocal = stamped(a, u"A local"_s, 10);
    const Reference aNewer = stamped(a, u"A other"_s, 11);
    const Reference aSame = stamped(a, u"A other, same time"_s, 10);
    const Reference bOther = stamped(b, u"B"_s, 20);
    const Reference bTwice = stamped(b, u"B again"_s, 30);
    const Reference cLocal = stamped(c, u"C"_s, 5);
    // Tombstones are looked up by exactly this text form of the id, the one that toJson writes.
    // The same id in lower case finds nothing.
    const QString bText = json::uuidString(b);
    const QString aText = json::uuidString(a);

    const struct {
        const char* name;
        QList<Reference> first;
        QList<Reference> second;
        Tombstones tombstones;
        QList<Reference> expected;
    } cases[] = {
        {"newer other version wins, other-only appended", {aLocal}, {aNewer, bOther}, {}, {aNewer, bOther}},
        {"equal dates keep the local version", {aLocal}, {aSame}, {}, {aLocal}},
        {"local order first", {cLocal, aLocal}, {bOther, aNewer}, {}, {cLocal, aNewer, bOther}},
        {"tombstone after the edit drops", {aLocal}, {aNewer, bOther}, {{bText, at(21)}}, {aNewer}},
        {"tombstone before the edit keeps", {aLocal}, {aNewer, bOther}, {{bText, at(19)}}, {aNewer, bOther}},
        {"tombstone at the edit drops", {aLocal}, {aNewer}, {{aText, at(11)}}, {}},
        {"lower-case tombstone key does not match", {aLocal}, {}, {{aText.toLower(), at(99)}}, {aLocal}},
        {"repeated other id: first matches, both appended when unmatched", {aLocal}, {bOther, bTwice, aNewer}, {},
            {aNewer, bOther, bTwice}},
        {"repeated other id matched by the local list", {stamped(b, u"B local"_s, 25)}, {bOther, bTwice}, {},
            {stamped(b, u"B local"_s, 25)}},
        {"both empty", {}, {}, {}, {}},
    };
    for (const auto& test : cases)
        EXPECT_EQ(Reference::mergedList(test.first, test.second, test.tombstones), test.expected) << test.name;
}

// Each usable identifier gives one key made of its kind and its normalised value, and one that
// cannot be normalised gives none: a pmid without digits, or an ISBN of 11.
TEST(ReferenceTest, IdentityKeys)
{
    const struct {
        const char* name;
        QMap<QString, QString> fields;
        QSet<QString> expected;
    } cases[] = {
        {"none", {{u"journal"_s, u"J"_s}}, {}},
        {"doi normalised", {{u"doi"_s, u" https://doi.org/10.1000/ABC. "_s}}, {u"doi:10.1000/abc"_s}},
        {"arXiv DOI link gives both keys", {{u"doi"_s, u"https://doi.org/10.48550/ARXIV.2101.12345v2"_s}},
            {u"doi:10.48550/arxiv.2101.12345v2"_s, u"arxiv:2101.12345"_s}},
        {"arXiv eprint", {{u"eprinttype"_s, u"arXiv"_s}, {u"eprint"_s, u"2101.12345V1"_s}}, {u"arxiv:2101.12345"_s}},
        {"other eprint type", {{u"eprinttype"_s, u"hal"_s}, {u"eprint"_s, u"hal-0001"_s}}, {}},
        {"pmid digits", {{u"pmid"_s, u"PMID 12345"_s}}, {u"pmid:12345"_s}},
        {"pmid without digits", {{u"pmid"_s, u"none"_s}}, {}},
        {"ISBN-10 as 13", {{u"isbn"_s, u"0-306-40615-2"_s}}, {u"isbn:9780306406157"_s}},
        {"ISBN of 11 digits", {{u"isbn"_s, u"12345678901"_s}}, {}},
        {"all four",
            {{u"doi"_s, u"10.1/x"_s}, {u"pmid"_s, u"7"_s}, {u"eprinttype"_s, u"arxiv"_s},
                {u"eprint"_s, u"hep-th/9901001"_s}, {u"isbn"_s, u"9783161484100"_s}},
            {u"doi:10.1/x"_s, u"pmid:7"_s, u"arxiv:hep-th/9901001"_s, u"isbn:9783161484100"_s}},
    };
    for (const auto& test : cases) {
        Reference reference;
        reference.fields = test.fields;
        EXPECT_EQ(reference.identityKeys(), test.expected) << test.name;
    }
}
