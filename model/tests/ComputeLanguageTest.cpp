/*
 * Checks the stored names of the compute languages and how the info text after a code fence
 * selects one. The text is trimmed, cut at the first space, and its first word is compared without
 * regard to case.
 */
#include "model/ComputeLanguage.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace lumivarka;

TEST(ComputeLanguageTest, RawValuesInDeclarationOrder)
{
    const auto cases = allCases<ComputeLanguage>();
    // Ends the test before the indexing below if a language is missing.
    ASSERT_EQ(cases.size(), 3u);
    EXPECT_EQ(rawValue(cases[0]), u"python"_s);
    EXPECT_EQ(rawValue(cases[1]), u"r"_s);
    EXPECT_EQ(rawValue(cases[2]), u"latex"_s);
    EXPECT_EQ(enumFromRawValue<ComputeLanguage>(u"Python"), std::nullopt);
}

TEST(ComputeLanguageTest, LanguageFromFenceInfo)
{
    struct Row {
        const char* name;
        QString info;
        std::optional<ComputeLanguage> expected;
    };
    // Only a space divides words, although tabs are trimmed at the ends: \t  r  {echo}\t becomes r
    // {echo} and then r, while python\tx stays one unknown word. r    python gives r, as later
    // words are not looked at.
    const Row rows[] = {
        {"first word decides, case folded", u"Python3 extra"_s, ComputeLanguage::python},
        {"short Python word", u"py"_s, ComputeLanguage::python},
        {"full Python word", u"python"_s, ComputeLanguage::python},
        {"upper-case R", u"R"_s, ComputeLanguage::r},
        {"tex", u"tex"_s, ComputeLanguage::latex},
        {"math", u"math"_s, ComputeLanguage::latex},
        {"LaTeX mixed case", u"LaTeX"_s, ComputeLanguage::latex},
        {"empty info", QString(), std::nullopt},
        {"only blanks", u" \t "_s, std::nullopt},
        {"unknown language", u"rust"_s, std::nullopt},
        {"spaces and tabs around", u"\t  r  {echo}\t"_s, ComputeLanguage::r},
        {"no-break space around is trimmed", u"\u00A0python"_s, ComputeLanguage::python},
        {"several spaces between words", u"r    python"_s, ComputeLanguage::r},
        {"a tab does not split words", u"python\tx"_s, std::nullopt},
        {"attribute braces stay part of the word", u"python{.x}"_s, std::nullopt},
        {"line feed is not trimmed", u"python\n"_s, std::nullopt},
        {"prefix of a word", u"pyth"_s, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(computeLanguageFromFenceInfo(row.info), row.expected);
    }
}
