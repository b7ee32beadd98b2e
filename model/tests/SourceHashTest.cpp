#include "model/SourceHash.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace lumivarka;

TEST(SourceHashTest, KnownVectors)
{
    struct Row {
        const char* name;
        QString source;
        QString expected;
    };
    const Row rows[] = {
        // The FNV-1a offset basis: nothing was hashed.
        {"empty text", QString(), u"cbf29ce484222325"_s},
        {"only line feeds", u"\n\n\n"_s, u"cbf29ce484222325"_s},
        {"only spaces, tabs and line feeds", u"  \n\t\n \t "_s, u"cbf29ce484222325"_s},
        // Published FNV-1a 64 test vectors.
        {"one byte", u"a"_s, u"af63dc4c8601ec8c"_s},
        {"short word", u"foobar"_s, u"85944171f73967e8"_s},
        // U+00E9 as the two UTF-8 bytes C3 A9; the hash is below 2^60, so it
        // is written with 15 digits.
        {"non-ASCII hashed as UTF-8, no leading zero", u"\u00e9"_s, u"ac21707b7181e01"_s},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(normalizedSourceHash(row.source), row.expected);
    }
}

TEST(SourceHashTest, NormalisationDecidesWhatCountsAsAChange)
{
    const QString code = u"import math\nfor i in range(3):\n    print(i)"_s;
    struct Row {
        const char* name;
        QString variant;
        bool sameHash;
    };
    const Row rows[] = {
        {"trailing spaces and tabs on lines", u"import math  \nfor i in range(3):\t\n    print(i) \t "_s, true},
        {"empty lines at the end", u"import math\nfor i in range(3):\n    print(i)\n\n\n"_s, true},
        {"blank lines at the end", u"import math\nfor i in range(3):\n    print(i)\n  \n\t\n"_s, true},
        {"one final line feed", code + u"\n"_s, true},
        {"indentation changed", u"import math\nfor i in range(3):\n  print(i)"_s, false},
        {"leading space", u" import math\nfor i in range(3):\n    print(i)"_s, false},
        {"space inside a line", u"import  math\nfor i in range(3):\n    print(i)"_s, false},
        {"empty line in the middle", u"import math\n\nfor i in range(3):\n    print(i)"_s, false},
        {"empty line at the start", u"\nimport math\nfor i in range(3):\n    print(i)"_s, false},
        {"Windows line endings", u"import math\r\nfor i in range(3):\r\n    print(i)"_s, false},
        {"trailing no-break space is kept", u"import math\u00A0\nfor i in range(3):\n    print(i)"_s, false},
    };
    const QString expected = normalizedSourceHash(code);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(normalizedSourceHash(row.variant) == expected, row.sameHash);
    }
}

TEST(SourceHashTest, CarriageReturnsStayInTheirLines)
{
    // Spaces before a carriage return are not trailing: the line ends in "\r".
    EXPECT_NE(normalizedSourceHash(u"x = 1 \r\ny"_s), normalizedSourceHash(u"x = 1\r\ny"_s));
    // A final "\r\n" leaves a line holding "\r", which is not empty.
    EXPECT_NE(normalizedSourceHash(u"x\r\n"_s), normalizedSourceHash(u"x"_s));
    EXPECT_EQ(normalizedSourceHash(u"x\r\n"_s), normalizedSourceHash(u"x\r"_s));
}
