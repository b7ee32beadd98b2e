/*
 * Fixes how a requirement text is split into a name and an optional exact version, and which texts
 * count as package names. Reading is lenient and keeps odd characters in the name; the separate
 * name check is the strict part.
 */
#include "model/PackageSpec.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace lumivarka;

TEST(PackageSpecTest, ReadsRequirementTexts)
{
    struct Row {
        const char* name;
        QString requirement;
        std::optional<PackageSpec> expected;
    };
    const auto spec = [](const QString& name, std::optional<QString> version = std::nullopt) {
        return PackageSpec{.name = name, .version = std::move(version)};
    };
    // The first == is looked for before other comparisons, so "a>b==2" gives the name "a>b" with
    // version 2, and "a==1==2" keeps "1==2" as its version. Without ==, the name ends where the
    // condition starts and the condition is dropped. Blanks are trimmed, but a line feed stays in
    // the name.
    const Row rows[] = {
        {"exact version", u"numpy==1.26"_s, spec(u"numpy"_s, u"1.26"_s)},
        {"lower bound keeps no version", u"pandas>=2"_s, spec(u"pandas"_s)},
        {"bare name trimmed", u" scipy "_s, spec(u"scipy"_s)},
        {"version without name", u"==1.0"_s, std::nullopt},
        {"empty text", QString(), std::nullopt},
        {"compatible release", u"a~=1"_s, spec(u"a"_s)},
        {"blanks around both parts of ==", u"  numpy  ==  1.26 \t"_s, spec(u"numpy"_s, u"1.26"_s)},
        {"== with nothing after", u"numpy=="_s, spec(u"numpy"_s)},
        {"first == splits", u"a==1==2"_s, spec(u"a"_s, u"1==2"_s)},
        {"== wins over an earlier >", u"a>b==2"_s, spec(u"a>b"_s, u"2"_s)},
        {"condition without name", u">=2"_s, std::nullopt},
        {"exclusion", u"six!=1.0"_s, spec(u"six"_s)},
        {"upper bound", u"django<5"_s, spec(u"django"_s)},
        {"single =", u"x=1"_s, spec(u"x"_s)},
        {"extras stay in the name", u"requests[socks]>=2"_s, spec(u"requests[socks]"_s)},
        {"only blanks", u" \t\u3000"_s, std::nullopt},
        {"line feeds are not trimmed", u"\nnumpy"_s, spec(u"\nnumpy"_s)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(packageSpecFromRequirement(row.requirement), row.expected);
    }
}

TEST(PackageSpecTest, PackageNames)
{
    // The two answers are not opposites. ".hidden" is an invalid name although each of its
    // characters is allowed, because the dot stands at the edge.
    struct Row {
        QString text;
        bool validName;
        bool foreignCharacter;
    };
    // A name begins and ends with an ASCII letter or digit; dot, hyphen and underscore may stand
    // only between them. Letters and digits of other scripts count as foreign, so "café" fails
    // just as a blank or a slash does.
    const Row rows[] = {
        {u"scikit-learn"_s, true, false},
        {u"x"_s, true, false},
        {u"7"_s, true, false},
        {u"zope.interface"_s, true, false},
        {u"typing_extensions"_s, true, false},
        {u"data.table"_s, true, false},
        {QString(), false, false},
        {u".hidden"_s, false, false},
        {u"trailing."_s, false, false},
        {u"_private"_s, false, false},
        {u"name_"_s, false, false},
        {u"-rf"_s, false, false},
        {u"numpy-"_s, false, false},
        {u"-"_s, false, false},
        {u"two words"_s, false, true},
        {u"../etc"_s, false, true},
        {u"a/b"_s, false, true},
        {u"numpy==1.26"_s, false, true},
        {u"requests[socks]"_s, false, true},
        {u"pandas;rm"_s, false, true},
        {u"caf\u00e9"_s, false, true},
        {u"\u00e9t\u00e9"_s, false, true},
        {u"\u0661\u0662"_s, false, true},
        {u"a\U0001F600b"_s, false, true},
        {u"tab\tname"_s, false, true},
        {u"line\nfeed"_s, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text.toStdString());
        EXPECT_EQ(PackageSpec::isValidName(row.text), row.validName);
        EXPECT_EQ(containsNonPackageNameCharacter(row.text), row.foreignCharacter);
    }
}
