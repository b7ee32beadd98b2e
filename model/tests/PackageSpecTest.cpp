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
