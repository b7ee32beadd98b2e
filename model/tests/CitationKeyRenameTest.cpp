/*
 * Checks that a stale citation key is followed through a map of renames until it reaches a key
 * that exists, and that one rename is read from JSON only when both its members are well formed.
 * The first test gives resolve a start key, a rename map and a set of existing keys; no result
 * means that the key is not stale or leads nowhere. The helpers build those maps with one fixed
 * date, so the rows differ in keys alone.
 */
#include "model/CitationKeyRename.h"

#include "platform/Json.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

using namespace Qt::StringLiterals;
using namespace lumivarka;

namespace {

using Renames = QMap<QString, CitationKeyRename>;

CitationKeyRename to(const QString& newKey)
{
    return CitationKeyRename{.newKey = newKey, .renamedAt = Date::fromSecondsSinceReferenceDate(1)};
}

// k0 -> k1 -> ... -> k<length>.
Renames chain(int length)
{
    // The last key has no entry: chain(16) holds renames for k0 to k15, and resolve must find k16
    // among the existing keys.
    Renames renames;
    for (int i = 0; i < length; ++i)
        renames.insert(u"k%1"_s.arg(i), to(u"k%1"_s.arg(i + 1)));
    return renames;
}

} // namespace

TEST(CitationKeyRenameTest, ResolvingRenamedKeys)
{
    const Renames abc{{u"A"_s, to(u"B"_s)}, {u"B"_s, to(u"C"_s)}};
    // With no existing keys, neither this map nor toSelf offers a place to stop, so resolve must
    // end the walk itself.
    const Renames cycle{{u"A"_s, to(u"B"_s)}, {u"B"_s, to(u"A"_s)}};
    const Renames toSelf{{u"A"_s, to(u"A"_s)}};
    const struct {
        const char* name;
        QString key;
        Renames renames;
        QSet<QString> existing;
        std::optional<QString> expected;
    } cases[] = {
        {"two hops", u"A"_s, abc, {u"C"_s}, u"C"_s},
        {"one hop", u"B"_s, abc, {u"C"_s}, u"C"_s},
        {"existing key is not stale", u"C"_s, abc, {u"C"_s}, std::nullopt},
        {"existing key with a rename is not stale", u"A"_s, abc, {u"A"_s, u"C"_s}, std::nullopt},
        {"first existing key on the way wins", u"A"_s, abc, {u"B"_s, u"C"_s}, u"B"_s},
        {"unknown key", u"Z"_s, abc, {u"C"_s}, std::nullopt},
        {"chain ends before an existing key", u"A"_s, abc, {u"D"_s}, std::nullopt},
        {"lookups are case-sensitive", u"a"_s, abc, {u"C"_s}, std::nullopt},
        {"cycle ends", u"A"_s, cycle, {}, std::nullopt},
        {"rename to itself ends", u"A"_s, toSelf, {}, std::nullopt},
        {"sixteen hops reach the key", u"k0"_s, chain(16), {u"k16"_s}, u"k16"_s},
        {"seventeen hops do not", u"k0"_s, chain(17), {u"k17"_s}, std::nullopt},
        {"a long chain entered late", u"k1"_s, chain(17), {u"k17"_s}, u"k17"_s},
    };
    // The limit counts hops from the start key, not entries in the map: in chain(17), k0 needs
    // seventeen hops and fails, while k1 needs sixteen and resolves.
    for (const auto& test : cases)
        EXPECT_EQ(CitationKeyRename::resolve(test.key, test.renames, test.existing), test.expected) << test.name;
}

TEST(CitationKeyRenameTest, JsonIsStrict)
{
    const CitationKeyRename rename{.newKey = u"Beta2021"_s, .renamedAt = Date::fromSecondsSinceReferenceDate(7.25)};
    EXPECT_EQ(CitationKeyRename::fromJson(rename.toJson()), rename);

    const struct {
        const char* name;
        const char* json;
    } broken[] = {
        {"no renamedAt", R"({"newKey": "B"})"},
        {"no newKey", R"({"renamedAt": 1})"},
        {"renamedAt as text", R"({"newKey": "B", "renamedAt": "1"})"},
        {"newKey as number", R"({"newKey": 2, "renamedAt": 1})"},
    };
    for (const auto& test : broken)
        EXPECT_FALSE(CitationKeyRename::fromJson(QJsonDocument::fromJson(test.json).object())) << test.name;
    EXPECT_FALSE(CitationKeyRename::fromJson(QJsonValue(u"B"_s)));
}
