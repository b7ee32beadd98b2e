/*
 * Checks the functions that bring DOIs, ISBNs, arXiv ids and other numeric ids into one form, so
 * that different spellings of an identifier compare equal. They are plain functions from text to
 * text without shared state. Those that may find no identifier return nullopt, while the others
 * return what is left of the text, which can be empty.
 */
#include "model/ReferenceIdentifiers.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace lumivarka;

// Blanks and closing punctuation go, letters become lower case, and a single resolver or doi:
// prefix is removed. A second prefix stays.
TEST(ReferenceIdentifiersTest, NormalizedDOI)
{
    struct Case {
        const char* name;
        QString input;
        QString expected;
    };
    const Case cases[] = {
        {"bare", u"10.1000/ABC"_s, u"10.1000/abc"_s},
        {"blanks and punctuation around", u" \n10.1000/abc.; "_s, u"10.1000/abc"_s},
        {"https resolver", u"https://doi.org/10.1000/ABC"_s, u"10.1000/abc"_s},
        {"http resolver", u"HTTP://DOI.ORG/10.1000/abc"_s, u"10.1000/abc"_s},
        {"older resolver", u"https://dx.doi.org/10.1000/abc"_s, u"10.1000/abc"_s},
        {"doi prefix", u"doi:10.1000/abc"_s, u"10.1000/abc"_s},
        {"only the first prefix goes", u"doi:https://doi.org/10.1000/abc"_s, u"https://doi.org/10.1000/abc"_s},
        {"empty", u" "_s, u""_s},
    };
    for (const Case& test : cases)
        EXPECT_EQ(normalizedDOI(test.input), test.expected) << test.name;
}

TEST(ReferenceIdentifiersTest, ISBNAsThirteenCharacters)
{
    struct Case {
        const char* name;
        QString input;
        std::optional<QString> expected;
    };
    // For an ISBN-10 the old check digit is dropped, 978 is put in front and a new check digit is
    // computed: 978030640615 has the weighted sum 93, so 7 is added to reach 100. Thirteen digits
    // are passed on without checking the last one.
    const Case cases[] = {
        {"ISBN-10 with hyphens", u"0-306-40615-2"_s, u"9780306406157"_s},
        {"ISBN-10 ending in X", u"3-16-148410-X"_s, u"9783161484100"_s},
        {"ISBN-10 lower-case x", u"316148410x"_s, u"9783161484100"_s},
        {"ISBN-13 taken as it is", u"978-3-16-148410-0"_s, u"9783161484100"_s},
        {"ISBN-13 with a wrong check digit unchanged", u"9783161484109"_s, u"9783161484109"_s},
        {"eleven digits", u"12345678901"_s, std::nullopt},
        {"no digits", u"none"_s, std::nullopt},
    };
    for (const Case& test : cases)
        EXPECT_EQ(isbn13(test.input), test.expected) << test.name;
}

// The arXiv id is taken only from a DOI under 10.48550. A version is a final v with at least one
// digit after it, so "2101.12345v" stays whole.
TEST(ReferenceIdentifiersTest, ArxivAndDigits)
{
    EXPECT_EQ(arxivIdFromNormalizedDOI(u"10.48550/arxiv.2101.12345v2"), u"2101.12345v2"_s);
    EXPECT_EQ(arxivIdFromNormalizedDOI(u"10.1000/arxiv.2101.12345"), std::nullopt);
    EXPECT_EQ(removingArxivVersion(u"2101.12345v2"), u"2101.12345"_s);
    EXPECT_EQ(removingArxivVersion(u"hep-th/9901001v12"), u"hep-th/9901001"_s);
    EXPECT_EQ(removingArxivVersion(u"2101.12345"), u"2101.12345"_s);
    EXPECT_EQ(removingArxivVersion(u"2101.12345v"), u"2101.12345v"_s);
    EXPECT_EQ(removingArxivVersion(u"v2"), u""_s);
    EXPECT_EQ(numericCharacters(u"PMID 12345"), u"12345"_s);
    EXPECT_EQ(numericCharacters(u"none"), u""_s);
}
