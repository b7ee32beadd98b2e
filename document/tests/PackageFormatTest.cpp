/*
 * Checks the gate that looks at the bytes of meta.json and refuses a package whose format version
 * is too new, the text of that refusal, and the set of member names the program knows. The gate
 * refuses only on a version it can read as 2 or more; missing, damaged or oddly typed data passes
 * it.
 */
#include "document/PackageFormat.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Qt::StringLiterals;
using namespace lumivarka;

TEST(PackageFormatTest, TheGateRefusesVersionTwoAndAbove)
{
    // An empty refusedVersion means the gate must let the bytes pass; an empty meta stands for a
    // package without the file, which is a different case from a file of no bytes.
    struct Case {
        const char* name;
        std::optional<QByteArray> meta;
        std::optional<qint64> refusedVersion;
    };
    // Fractions are cut off before the comparison: 2.5 becomes 2 and is refused, 1.5 becomes 1 and
    // passes. A number too large for 64 bits, such as 1e30, is held at the largest qint64, so it
    // is still refused and does not wrap round.
    const Case cases[] = {
        {"version 2", R"({"formatVersion": 2, "documentID": "x"})", 2},
        {"a much newer version", R"({"formatVersion": 9000000000000})", 9000000000000},
        {"a whole number written with a fraction", R"({"formatVersion": 3.0})", 3},
        {"version 1", R"({"formatVersion": 1})", std::nullopt},
        {"version 0", R"({"formatVersion": 0})", std::nullopt},
        {"a negative version", R"({"formatVersion": -3})", std::nullopt},
        {"the version as text", R"({"formatVersion": "2"})", std::nullopt},
        {"a newer version with a fraction", R"({"formatVersion": 2.5})", 2},
        {"a version beyond 64 bits", R"({"formatVersion": 1e30})", std::numeric_limits<qint64>::max()},
        {"an older version with a fraction", R"({"formatVersion": 1.5})", std::nullopt},
        {"a null version", R"({"formatVersion": null})", std::nullopt},
        {"no version", R"({"documentID": "x"})", std::nullopt},
        {"an empty object", "{}", std::nullopt},
        {"an array", "[2]", std::nullopt},
        {"not JSON", "formatVersion: 2", std::nullopt},
        {"cut off", R"({"formatVersion": 2)", std::nullopt},
        {"empty bytes", QByteArray(), std::nullopt},
        {"no meta.json", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::expected<void, PackageFormatError> result = checkFormatVersion(c.meta);
        if (c.refusedVersion) {
            // This has to stop the test, because reading error() from a result that holds a value
            // is undefined.
            ASSERT_FALSE(result.has_value()) << c.name;
            EXPECT_EQ(result.error(), PackageFormatError::newerFormat(*c.refusedVersion)) << c.name;
        } else {
            EXPECT_TRUE(result.has_value()) << c.name;
        }
    }
}

TEST(PackageFormatTest, TheRefusalExplainsItself)
{
    const PackageFormatError error = PackageFormatError::newerFormat(3);
    EXPECT_EQ(error.description(), u"This document was saved by a newer version of Lumivarka."_s);
    // Both numbers appear in the text: the version found, here 3, and the highest one this program
    // reads.
    EXPECT_EQ(error.recoverySuggestion(),
        u"Update Lumivarka (Lumivarka ▸ Check for Updates…) to open it. Its format version is 3; "
        u"this version of Lumivarka reads up to 1."_s);
}

TEST(PackageFormatTest, KnownMemberNamesAreTheTenExactNames)
{
    const QSet<QString>& known = knownPackageMemberNames();
    // The size together with the ten lookups proves the set exact: an extra name would change the
    // count, a missing one would fail its lookup.
    EXPECT_EQ(known.size(), 10);
    for (const QString& name : {u"manuscript.md"_s, u"settings.json"_s, u"meta.json"_s, u"crdt"_s, u"media"_s,
             u"supplements"_s, u"brand"_s, u"QuickLook"_s, u"settings.damaged.json"_s, u"meta.damaged.json"_s})
        EXPECT_TRUE(known.contains(name)) << qPrintable(name);
    // Names are compared by case, so a file that differs only in case counts as unknown.
    EXPECT_FALSE(known.contains(u"Manuscript.md"_s));
    EXPECT_FALSE(known.contains(u"quicklook"_s));
}
