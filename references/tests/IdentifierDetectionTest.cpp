/*
 * Checks how ReferenceIdentifier finds a DOI, arXiv number, PubMed id or ISBN in free text, how it
 * verifies ISBNs and how it displays each kind. A text without an identifier yields an empty
 * optional, so one table covers hits and misses alike. The other two tests call the checksum and
 * display functions directly.
 */
#include "references/IdentifierDetection.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace lumivarka;

namespace lumivarka {
// GoogleTest finds this through argument-dependent lookup, so it must stay in the namespace of
// ReferenceIdentifier.
void PrintTo(const ReferenceIdentifier& identifier, std::ostream* out)
{
    *out << static_cast<int>(identifier.kind()) << ":" << identifier.value().toStdString();
}
} // namespace lumivarka

TEST(IdentifierDetectionTest, DetectsEveryForm)
{
    using RI = ReferenceIdentifier;
    // A DOI wins even when a PMID stands before it, and a query is cut only from a link. An arXiv
    // version is dropped only after a small "v": 2101.12345V2 leaves the digits 2101123452, whose
    // sum with weights 10 down to 1 is 88, a multiple of 11, so it reads as an ISBN-10. 1234567890
    // gives 210 and fails.
    const struct {
        const char* name;
        QString text;
        std::optional<RI> expected;
    } cases[] = {
        {"DOI with prefix and full stop", u"  doi:10.1000/XYZ123. "_s, RI::doi(u"10.1000/XYZ123"_s)},
        {"resolver link cut at query", u"https://doi.org/10.1000/abc?download=1#x"_s, RI::doi(u"10.1000/abc"_s)},
        {"no link keeps the query", u"10.1000/abc?x=1."_s, RI::doi(u"10.1000/abc?x=1"_s)},
        {"punctuation trimmed repeatedly", u"(see 10.1000/abc)."_s, RI::doi(u"10.1000/abc"_s)},
        {"DOI wins over a PubMed id", u"PMID: 31452104 doi 10.1000/abc"_s, RI::doi(u"10.1000/abc"_s)},
        {"arXiv label with version", u"arXiv:2101.12345v3"_s, RI::arxiv(u"2101.12345"_s)},
        {"old-style arXiv in capitals", u"ARXIV: HEP-TH/9901001"_s, RI::arxiv(u"hep-th/9901001"_s)},
        {"arXiv link", u"https://arxiv.org/abs/2101.12345v1"_s, RI::arxiv(u"2101.12345"_s)},
        {"bare arXiv with version", u"2101.12345v2"_s, RI::arxiv(u"2101.12345"_s)},
        {"six digits after the dot", u"2101.123456"_s, std::nullopt},
        {"upper-case version reads as ISBN-10", u"2101.12345V2"_s, RI::isbn(u"2101123452"_s)},
        {"PMID label", u"PMID: 31452104"_s, RI::pubmed(u"31452104"_s)},
        {"PubMed link", u"https://pubmed.ncbi.nlm.nih.gov/31452104/"_s, RI::pubmed(u"31452104"_s)},
        {"bare PubMed id", u"31452104"_s, RI::pubmed(u"31452104"_s)},
        {"four digits", u"1234"_s, std::nullopt},
        {"ten digits, no valid ISBN", u"1234567890"_s, std::nullopt},
        {"labelled ISBN-13", u"ISBN 978-3-16-148410-0"_s, RI::isbn(u"9783161484100"_s)},
        {"labelled ISBN-10 with X", u"isbn 3-16-148410-X"_s, RI::isbn(u"316148410X"_s)},
        {"labelled ISBN with a wrong check digit", u"ISBN 978-3-16-148410-1"_s, std::nullopt},
        {"bare ISBN-13", u"9780306406157"_s, RI::isbn(u"9780306406157"_s)},
        {"blank", u" \n\t"_s, std::nullopt},
        {"prose", u"a paper I read"_s, std::nullopt},
    };
    for (const auto& test : cases)
        EXPECT_EQ(ReferenceIdentifier::detect(test.text), test.expected) << test.name;
}

TEST(IdentifierDetectionTest, ISBNChecksums)
{
    // X counts as 10: 30+9+48+7+24+40+16+3+0+10 = 187 = 17 * 11.
    EXPECT_TRUE(ReferenceIdentifier::isValidISBN10(u"316148410X"));
    EXPECT_TRUE(ReferenceIdentifier::isValidISBN10(u"0306406152"));
    EXPECT_FALSE(ReferenceIdentifier::isValidISBN10(u"X123456789")) << "X only in the last place";
    EXPECT_FALSE(ReferenceIdentifier::isValidISBN10(u"0306406153"));
    // Weights alternate between 1 and 3, and the sum of 100 is a multiple of 10.
    EXPECT_TRUE(ReferenceIdentifier::isValidISBN13(u"9783161484100"));
    EXPECT_FALSE(ReferenceIdentifier::isValidISBN13(u"978316148410X"));
    // The label and hyphens are removed; the nine digits below fit neither ISBN length.
    EXPECT_EQ(ReferenceIdentifier::normalizedISBN(u"isbn 0-306-40615-2"), u"0306406152"_s);
    EXPECT_EQ(ReferenceIdentifier::normalizedISBN(u"030640615"), std::nullopt);
}

TEST(IdentifierDetectionTest, DisplayTexts)
{
    // A DOI is shown without a prefix and keeps its capitals.
    EXPECT_EQ(ReferenceIdentifier::doi(u"10.1000/ABC"_s).displayText(), u"10.1000/ABC"_s);
    EXPECT_EQ(ReferenceIdentifier::pubmed(u"123"_s).displayText(), u"PMID 123"_s);
    EXPECT_EQ(ReferenceIdentifier::arxiv(u"2101.12345"_s).displayText(), u"arXiv:2101.12345"_s);
    EXPECT_EQ(ReferenceIdentifier::isbn(u"9783161484100"_s).displayText(), u"ISBN 9783161484100"_s);
}
