/*
 * Checks the Supplement type on its own: the names it derives for storage, slugs, anchors and
 * exported files, its size texts, its JSON form and the merge of two copies of a list. Tables pin
 * single cases, and a random test works out the expected merge id by id with a plain search and
 * compares. In a merge, entries are matched by id, the later updatedAt wins, and a tombstone
 * stored under json::uuidString of the id can remove the winner. The tests share only two small
 * builders.
 */
#include "model/Supplement.h"

#include "platform/Json.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>

#include <random>

using namespace Qt::StringLiterals;
using namespace lumivarka;

namespace {

Supplement withSlug(const QString& slug)
{
    Supplement supplement;
    supplement.slug = slug;
    return supplement;
}

// The caller passes the id, so that both copies in a merge can hold the same entry; the title then
// shows which copy a result came from. Dates are seconds since the reference date, where small
// numbers are enough to put edits in order.
Supplement supplementEntry(const QUuid& id, double updatedAt, const QString& title = QString())
{
    Supplement supplement;
    supplement.id = id;
    supplement.title = title;
    supplement.updatedAt = Date::fromSecondsSinceReferenceDate(updatedAt);
    return supplement;
}

} // namespace

TEST(SupplementTest, StoredNamesAreEightHexCharactersAndASafeExtension)
{
    struct Case {
        const char* name;
        QString fileName;
        QString suffix;
    };
    // An extension of 16 characters is kept as written, but one of 17, or one with a hyphen, a
    // slash or a non-ASCII letter, is dropped whole and not shortened. In "x.../../etc" a slash
    // follows the last dot, so nothing of it is kept.
    const QList<Case> cases{
        {"no extension", u"README"_s, u""_s},
        {"csv", u"data.csv"_s, u".csv"_s},
        {"upper-case CSV keeps its case", u"DATA.CSV"_s, u".CSV"_s},
        {"last of two extensions", u"archive.tar.gz"_s, u".gz"_s},
        {"16 characters", u"x.abcdefghijklmnop"_s, u".abcdefghijklmnop"_s},
        {"17 characters", u"x.abcdefghijklmnopq"_s, u""_s},
        {"hyphen in the extension", u"x.tar-gz"_s, u""_s},
        {"non-ASCII letter in the extension", u"x.dät"_s, u""_s},
        {"hidden file without extension", u".profile"_s, u""_s},
        {"trailing dot", u"notes."_s, u""_s},
        {"dot in a folder name only", u"dir.d/notes"_s, u""_s},
        {"extension with path traversal", u"x.../../etc"_s, u""_s},
    };
    // Only the form of the stem is checked, as its characters cannot be foreseen. The anchors make
    // it exactly eight lower-case hexadecimal digits.
    static const QRegularExpression stem(u"^[0-9a-f]{8}$"_s);
    for (const Case& c : cases) {
        const QString name = Supplement::makeStoredName(c.fileName, {});
        // Every string ends with an empty suffix, so for a case like README it is the stem check
        // below that catches an unwanted extension. Stopping here on a mismatch also keeps the
        // length passed to first() from going negative.
        ASSERT_TRUE(name.endsWith(c.suffix)) << c.name << ": " << name.toStdString();
        EXPECT_TRUE(stem.match(name.first(name.size() - c.suffix.size())).hasMatch())
            << c.name << ": " << name.toStdString();
    }
}

TEST(SupplementTest, SlugsFoldToAsciiWordsAndAvoidTakenOnes)
{
    struct Case {
        const char* name;
        QString base;
        QStringList taken;
        QString expected;
    };
    // Folding comes before splitting: é becomes e and ß becomes ss, while Ø has no such form and
    // acts as a separator, which leaves "rsted". If no word remains, the slug is "file". A taken
    // slug gets the lowest free number from 2 on: with data, data-2 and data-4 taken, the result
    // is data-3.
    const QList<Case> cases{
        {"plain words", u"Raw data 2024"_s, {}, u"raw-data-2024"_s},
        {"punctuation only", u"!!! ???"_s, {}, u"file"_s},
        {"empty", u""_s, {}, u"file"_s},
        {"second file", u"..."_s, {u"file"_s}, u"file-2"_s},
        {"third file", u""_s, {u"file"_s, u"file-2"_s}, u"file-3"_s},
        {"more than six words", u"one two three four five six seven eight"_s, {}, u"one-two-three-four-five-six"_s},
        {"accents fold before splitting", u"Café Größe_Ørsted"_s, {}, u"cafe-grosse-rsted"_s},
        {"line breaks and underscores separate", u"a_b\nc"_s, {}, u"a-b-c"_s},
        {"taken slug gets a number", u"Data"_s, {u"data"_s, u"data-2"_s, u"data-4"_s}, u"data-3"_s},
        {"taken elsewhere does not count", u"Data"_s, {u"data-2"_s}, u"data"_s},
    };
    for (const Case& c : cases) {
        QList<Supplement> existing;
        for (const QString& slug : c.taken)
            existing.append(withSlug(slug));
        EXPECT_EQ(Supplement::makeSlug(c.base, existing), c.expected) << c.name;
    }
}

// Separators and colons turn into underscores and outer white space goes, but a name that starts
// with two dots is refused and not repaired. That is why "/.." passes as "_.." while
// "../../etc/passwd" gives nullopt.
TEST(SupplementTest, SafeFileNames)
{
    struct Case {
        const char* name;
        QString input;
        std::optional<QString> expected;
    };
    // The _s literals keep their full length, so the NUL characters in the last two names really
    // reach the function instead of ending the string.
    const QList<Case> cases{
        {"plain", u"a1b2c3d4.csv"_s, u"a1b2c3d4.csv"_s},
        {"slashes and colons", u"a/b\\c:d"_s, u"a_b_c_d"_s},
        {"path traversal", u"../../etc/passwd"_s, std::nullopt},
        {"only spaces", u"   "_s, std::nullopt},
        {"empty", u""_s, std::nullopt},
        {"single dot", u"."_s, std::nullopt},
        {"two dots", u".."_s, std::nullopt},
        {"begins with two dots", u"..hidden"_s, std::nullopt},
        {"one leading dot", u".hidden"_s, u".hidden"_s},
        {"trimmed", u" \tname.txt\n"_s, u"name.txt"_s},
        {"dots after a slash", u"/.."_s, u"_.."_s},
        {"NUL inside", u"name\0.txt"_s, std::nullopt},
        {"NUL at the end", u"name.txt\0"_s, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Supplement::safeFileName(c.input), c.expected) << c.name;
}

TEST(SupplementTest, TextLikeFiles)
{
    struct Case {
        const char* fileName;
        bool textLike;
    };
    // The extension decides, in upper or lower case. A file with an unknown extension, or with
    // none like Makefile, does not count as text.
    const QList<Case> cases{
        {"table.csv", true},
        {"TABLE.CSV", true},
        {"analysis.R", true},
        {"notes.log", true},
        {"page.html", true},
        {"main.c", true},
        {"figure.png", false},
        {"paper.pdf", false},
        {"archive.zip", false},
        {"unknown.zzqx", false},
        {"Makefile", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Supplement::isTextLike(QString::fromUtf8(c.fileName)), c.textLike) << c.fileName;
    // Pins the size of the set: adding or removing an extension means changing this number too.
    EXPECT_EQ(Supplement::textLikeExtensions().size(), 15U);
}

TEST(SupplementTest, SizeTexts)
{
    // Explicit locales keep the decimal separator independent of the machine that runs the test.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale german(QLocale::German, QLocale::Germany);
    struct Case {
        const char* name;
        qint64 bytes;
        QLocale locale;
        QString expected;
    };
    // Units step by 1000 and end at GB, so two trillion bytes are 2000 GB, without a thousands
    // separator. There is at most one decimal, and a tie goes to the even digit: 1250 bytes are
    // 1.25 KB and become 1.2. A zero decimal is left out, as in 1 KB for 1000 bytes.
    const QList<Case> cases{
        {"no bytes", 0, english, u"0 B"_s},
        {"999 bytes", 999, english, u"999 B"_s},
        {"1000 bytes", 1000, english, u"1 KB"_s},
        {"1,250 bytes round half to even", 1250, english, u"1.2 KB"_s},
        {"1,350 bytes round half to even", 1350, english, u"1.4 KB"_s},
        {"1,500 bytes", 1500, english, u"1.5 KB"_s},
        {"1,500 bytes in German", 1500, german, u"1,5 KB"_s},
        {"1,250 bytes in German", 1250, german, u"1,2 KB"_s},
        {"99,940 bytes", 99'940, english, u"99.9 KB"_s},
        {"150,000 bytes without fraction", 150'000, english, u"150 KB"_s},
        {"1,234,567 bytes", 1'234'567, english, u"1.2 MB"_s},
        {"12,345,678,901 bytes", 12'345'678'901, german, u"12,3 GB"_s},
        {"2,000,000,000,000 bytes stay in GB", 2'000'000'000'000, english, u"2000 GB"_s},
        {"no grouping in German either", 2'000'000'000'000, german, u"2000 GB"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Supplement::sizeText(c.bytes, c.locale), c.expected) << c.name;
}

TEST(SupplementTest, ExportFileNamesAndAnchors)
{
    struct Case {
        const char* name;
        QString title;
        QString fileName;
        int number;
        QString expected;
    };
    // The name is S and the number, then up to eight pieces of the title joined by underscores,
    // then the extension in its own case. The title "?!" has no usable piece, so its underscore
    // goes too and S3.zip remains. The combining accent in the second script case stays a separate
    // character.
    const QList<Case> cases{
        {"punctuation title", u"?!"_s, u"data.zip"_s, 3, u"S3.zip"_s},
        {"words", u"Raw data (2024)"_s, u"raw.CSV"_s, 1, u"S1_Raw_data_2024.CSV"_s},
        {"letters and marks of any script", u"Größe – 東京 e\u0301"_s, u"x"_s, 2, u"S2_Größe_東京_e\u0301"_s},
        {"first eight pieces", u"a b c d e f g h i j"_s, u"f.txt"_s, 12, u"S12_a_b_c_d_e_f_g_h.txt"_s},
        {"no extension", u"Notes"_s, u"README"_s, 4, u"S4_Notes"_s},
    };
    for (const Case& c : cases) {
        Supplement supplement;
        supplement.title = c.title;
        supplement.fileName = c.fileName;
        EXPECT_EQ(supplement.exportFileName(c.number), c.expected) << c.name;
    }

    // The slug "raw" occurs twice, to show which entry an ambiguous anchor leads to.
    const QList<Supplement> list{withSlug(u"raw"_s), withSlug(u"code"_s), withSlug(u"raw"_s)};
    EXPECT_EQ(list[1].anchor(), u"supp-code"_s);
    // Ordinals count from 1 and are the numbers shown to readers, so the entry at index 1 is
    // number 2.
    EXPECT_EQ(ordinal(list, u"supp-code"), 2);
    // The first entry with the slug wins; the duplicate at position 3 cannot be reached by its
    // anchor.
    EXPECT_EQ(ordinal(list, u"supp-raw"), 1);
    // The comparison is case-sensitive, and the next check shows that a bare slug without the
    // prefix does not match either.
    EXPECT_EQ(ordinal(list, u"supp-Code"), std::nullopt);
    EXPECT_EQ(ordinal(list, u"code"), std::nullopt);
    // Only the form counts: the function gets no list, so an anchor whose supplement is gone is
    // still an anchor. Whether it leads anywhere is for ordinal() to tell.
    EXPECT_TRUE(Supplement::isAnchor(u"supp-gone"));
    EXPECT_TRUE(Supplement::isAnchor(list[0].anchor()));
    EXPECT_FALSE(Supplement::isAnchor(u"Supp-raw"));
    EXPECT_FALSE(Supplement::isAnchor(u"fig1"));
}

TEST(SupplementTest, JsonIsStrict)
{
    Supplement supplement;
    supplement.slug = u"raw-data"_s;
    supplement.title = u"Raw data"_s;
    supplement.fileName = u"raw data.csv"_s;
    supplement.storedName = u"0a1b2c3d.csv"_s;
    // This is 2^53 + 1, the first whole number a double cannot hold; on a way through one it would
    // come back as 9007199254740992.
    supplement.byteCount = 9'007'199'254'740'993; // above 2^53, must stay exact
    supplement.updatedAt = Date::fromSecondsSinceReferenceDate(740'000'000.123456);
    const QJsonObject object = supplement.toJson();
    EXPECT_EQ(Supplement::fromJson(object), supplement);
    EXPECT_EQ(object.value(u"id"_s).toString(), json::uuidString(supplement.id));

    // Written on the paper's home platform.
    const QJsonObject stored = QJsonDocument::fromJson(R"({"id":"e621e1f8-c36c-495a-93fc-0c247a3e6e5f",
        "slug":"s","title":"T","caption":"","fileName":"f.txt","storedName":"12345678.txt",
        "byteCount":12,"updatedAt":700000000.5})")
                                   .object();
    const std::optional<Supplement> read = Supplement::fromJson(stored);
    // The checks below dereference the result, so the test has to end here if reading failed.
    ASSERT_TRUE(read);
    // The id was stored in lower case and is given back in upper case. Tombstone keys have this
    // same form, and the merge compares them as text.
    EXPECT_EQ(json::uuidString(read->id), u"E621E1F8-C36C-495A-93FC-0C247A3E6E5F"_s);
    EXPECT_EQ(read->updatedAt.secondsSinceReferenceDate(), 700000000.5);

    // Every key that toJson writes is required, and one bad field rejects the whole entry instead
    // of falling back to a default. No field is a boolean, so true is the wrong type for each of
    // them.
    for (const QString& key : object.keys()) {
        QJsonObject missing = object;
        missing.remove(key);
        EXPECT_EQ(Supplement::fromJson(missing), std::nullopt) << "without " << key.toStdString();
        QJsonObject wrongType = object;
        wrongType.insert(key, QJsonValue(true));
        EXPECT_EQ(Supplement::fromJson(wrongType), std::nullopt) << "wrong type of " << key.toStdString();
    }
    QJsonObject fractional = object;
    // A byte count has to be a whole number; 1.5 is refused and not cut to 1.
    fractional.insert(u"byteCount"_s, 1.5);
    EXPECT_EQ(Supplement::fromJson(fractional), std::nullopt);
    // A JSON value that is no object gives nullopt as well.
    EXPECT_EQ(Supplement::fromJson(QJsonValue(u"x"_s)), std::nullopt);
}

TEST(SupplementTest, MergeKeepsTheLaterEditAndHonoursTombstones)
{
    const QUuid a = QUuid::createUuid();
    const QUuid b = QUuid::createUuid();
    const QUuid e = QUuid::createUuid();
    const QUuid d = QUuid::createUuid();
    // Builds a map with one deletion. The key has to come from json::uuidString, because a
    // lower-case key does not match, as the last case shows.
    const auto tombstone = [](const QUuid& id, double at) {
        return Tombstones{{json::uuidString(id), Date::fromSecondsSinceReferenceDate(at)}};
    };
    struct Case {
        const char* name;
        QList<Supplement> local;
        QList<Supplement> other;
        Tombstones deleted;
        QList<Supplement> expected;
    };
    // Local order comes first: a later edit from the other copy takes the local entry's place, and
    // ids only the other copy has follow in its order. Equal dates favour the local entry. Among
    // the other copy's duplicates the first counts, even at date 1 against 9. A tombstone is
    // weighed against the winner: with edits at 10 and 12 and a deletion at 11, the entry stays,
    // because 12 is later than 11.
    const QList<Case> cases{
        {"equal dates keep the local entry", {supplementEntry(a, 10, u"local"_s)}, {supplementEntry(a, 10, u"other"_s)},
            {}, {supplementEntry(a, 10, u"local"_s)}},
        {"strictly later other entry wins in place", {supplementEntry(a, 10, u"local"_s), supplementEntry(b, 5)},
            {supplementEntry(a, 11, u"other"_s)}, {}, {supplementEntry(a, 11, u"other"_s), supplementEntry(b, 5)}},
        {"later local entry stays", {supplementEntry(a, 12, u"local"_s)}, {supplementEntry(a, 11, u"other"_s)}, {},
            {supplementEntry(a, 12, u"local"_s)}},
        {"entries only the other copy has are appended in its order", {supplementEntry(a, 1)},
            {supplementEntry(e, 1), supplementEntry(a, 1), supplementEntry(b, 1)}, {},
            {supplementEntry(a, 1), supplementEntry(e, 1), supplementEntry(b, 1)}},
        {"first of the other copy's duplicates counts", {},
            {supplementEntry(b, 1, u"first"_s), supplementEntry(b, 9, u"second"_s)}, {},
            {supplementEntry(b, 1, u"first"_s)}},
        {"tombstone after the edit removes it", {supplementEntry(a, 10)}, {supplementEntry(a, 10)}, tombstone(a, 11),
            {}},
        {"tombstone at the edit removes it", {supplementEntry(a, 10), supplementEntry(b, 1)}, {}, tombstone(a, 10),
            {supplementEntry(b, 1)}},
        {"edit after the tombstone survives", {}, {supplementEntry(a, 12)}, tombstone(a, 11), {supplementEntry(a, 12)}},
        {"tombstone judged against the winning entry", {supplementEntry(a, 10)}, {supplementEntry(a, 12)},
            tombstone(a, 11), {supplementEntry(a, 12)}},
        {"tombstone in lower case does not match", {supplementEntry(d, 1)}, {},
            {{d.toString(QUuid::WithoutBraces).toLower(), Date::fromSecondsSinceReferenceDate(5)}},
            {supplementEntry(d, 1)}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Supplement::merged(c.local, c.other, c.deleted), c.expected) << c.name;
}

TEST(SupplementTest, MergeOfRandomCopiesKeepsEachSurvivingIdOnceWithItsLatestEdit)
{
    // The fixed seed repeats the same coin flips and dates on every run with the same standard
    // library, so a reported round can be found again. The ids themselves are new each time.
    std::mt19937 random(7411);
    // With just six possible dates, ties between two edits or between an edit and a tombstone are
    // frequent, and ties are where the rules are easiest to get wrong.
    std::uniform_int_distribution<int> date(0, 5);
    std::bernoulli_distribution coin(0.5);
    QList<QUuid> ids;
    for (int i = 0; i < 8; ++i)
        ids.append(QUuid::createUuid());

    for (int round = 0; round < 500; ++round) {
        QList<Supplement> local;
        QList<Supplement> other;
        Tombstones deleted;
        // Three separate coin flips per id, so an entry can be in either copy, both or none, with
        // or without a tombstone. Within one list an id occurs at most once.
        for (const QUuid& id : ids) {
            if (coin(random))
                local.append(supplementEntry(id, date(random), u"local"_s));
            if (coin(random))
                other.append(supplementEntry(id, date(random), u"other"_s));
            if (coin(random))
                deleted.insert(json::uuidString(id), Date::fromSecondsSinceReferenceDate(date(random)));
        }
        // Without shuffling, both lists would follow the order of ids, and a merge that sorted its
        // result that way would go unnoticed.
        std::shuffle(local.begin(), local.end(), random);
        std::shuffle(other.begin(), other.end(), random);

        const QList<Supplement> merged = Supplement::merged(local, other, deleted);
        // Catches an id that comes out twice, and later tells which of the local entries survived.
        QSet<QUuid> seen;
        for (const Supplement& s : merged) {
            ASSERT_FALSE(seen.contains(s.id));
            seen.insert(s.id);
        }
        for (const QUuid& id : ids) {
            // Returns the first match, which is enough because ids are unique in the lists it
            // searches.
            const auto find = [&](const QList<Supplement>& list) -> std::optional<Supplement> {
                for (const Supplement& s : list) {
                    if (s.id == id)
                        return s;
                }
                return std::nullopt;
            };
            const std::optional<Supplement> mine = find(local);
            const std::optional<Supplement> theirs = find(other);
            std::optional<Supplement> winner = mine;
            // The other copy wins only with a strictly later date or if there is no local entry;
            // at equal dates the local one stays.
            if (theirs && (!mine || theirs->updatedAt > mine->updatedAt))
                winner = theirs;
            const auto stone = deleted.constFind(json::uuidString(id));
            // An entry survives its tombstone only if it was edited strictly later: with a
            // deletion at 3, an edit at 3 is gone and one at 4 stays.
            if (winner && stone != deleted.constEnd() && !(winner->updatedAt > *stone))
                winner.reset();
            // Both sides are optional, so this covers ids that must be absent too. The titles
            // "local" and "other" reveal a wrong choice between equal dates.
            ASSERT_EQ(find(merged), winner) << "round " << round;
        }
        // The local entries that survive keep their order at the front.
        qsizetype position = 0;
        for (const Supplement& s : local) {
            // Entries removed by a tombstone leave no gap, so they must not move the position on.
            if (!seen.contains(s.id))
                continue;
            // The index stays in range: position counts the local survivors met so far, and each
            // of them, like this one, is in the merged list.
            ASSERT_EQ(merged[position].id, s.id) << "round " << round;
            ++position;
        }
    }
}
