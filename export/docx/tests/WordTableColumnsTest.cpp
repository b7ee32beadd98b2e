/*
 * Checks how the text width is divided among table columns, in twips. The cases run through common
 * rules: the widths fill the text width but for rounding, and each column holds the longest word
 * in it. Exact widths are compared only where a case lists them. A second test takes words too
 * long to fit side by side, where the shares must follow their lengths.
 */
#include "export/docx/WordTableColumns.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <numeric>

using namespace lumivarka::docx;
using namespace Qt::StringLiterals;

namespace {

// 451.2 points, the A4 text width, in twips.
constexpr int textWidth = 9024;

// Twips that hold `characters` characters of table text with the cell margins.
int holding(int characters)
{
    return 216 + characters * 115;
}

} // namespace

TEST(WordTableColumns, EveryWordKeepsItsLettersTogether)
{
    const QString sentence = u"a description long enough to wrap over several lines in any column it is given"_s;
    // On one line, Name needs 676 twips and Value of it 1481. Splitting 9024 in that proportion
    // and rounding down gives 2828 and 6195.
    const struct {
        const char* name;
        std::vector<std::vector<QString>> rows;
        std::vector<int> widths; // empty: only the rules below are checked
    } cases[] = {
        {"alike columns share the width", {{u"a"_s, u"b"_s, u"c"_s}, {u"1"_s}}, {3008, 3008, 3008}},
        {"columns that fit keep their proportion", {{u"Name"_s, u"Value of it"_s}}, {2828, 6195}},
        // Proportional to characters, the abbreviation got 0.3 in beside two long columns.
        {"a short column beside long ones", {{u"ASAN"_s, sentence, sentence}, {u"UBSAN"_s, sentence, sentence}}, {}},
        {"the longest word of a wrapped cell", {{u"Compartmentalisation is the term"_s, sentence + sentence}}, {}},
        {"a line break ends a line", {{u"first\nsecond"_s, u"x"_s}}, {}},
        {"a short row", {{u"Header"_s, u"Other header"_s}, {u"Only"_s}}, {}},
        {"no rows is one column", {}, {textWidth}},
    };
    for (const auto& c : cases) {
        const std::vector<int> widths = tableColumnWidths(c.rows, textWidth);
        if (!c.widths.empty()) {
            EXPECT_EQ(widths, c.widths) << c.name;
        }
        const int sum = std::accumulate(widths.begin(), widths.end(), 0);
        EXPECT_LE(sum, textWidth) << c.name;
        // Rounding down loses less than one twip per column, as in 2828 + 6195 = 9023.
        EXPECT_GE(sum, textWidth - int(widths.size())) << c.name << ": the table spans the text width";
        for (size_t column = 0; column < widths.size(); ++column) {
            for (const auto& row : c.rows) {
                // A short row has no cell to read for the later columns.
                if (column >= row.size())
                    continue;
                for (const QString& word : row[column].split(QRegularExpression(u"\\s+"_s), Qt::SkipEmptyParts))
                    EXPECT_GE(widths[column], holding(int(word.size())))
                        << c.name << ": column " << column << " and " << word.toStdString();
            }
        }
    }

    // A short column gets no more than its one line while long ones wrap.
    EXPECT_EQ(tableColumnWidths({{u"ASAN"_s, sentence, sentence}}, textWidth)[0], holding(4));
}

TEST(WordTableColumns, TooManyLongWordsShareTheWidthByTheirLength)
{
    const QString word = QString(30, u'w');
    const QString shorter = QString(15, u'w');
    // Unbroken, the words need 3 * 3666 + 1941 = 12939 twips, more than the 9024 there are, so the
    // columns shrink together. The narrow one keeps its ratio of 1941 to 3666, about 0.53, and the
    // tolerance leaves room for whole twips.
    const auto widths = tableColumnWidths({{word, word, word, shorter}}, textWidth);
    ASSERT_EQ(widths.size(), 4u);
    EXPECT_LE(std::accumulate(widths.begin(), widths.end(), 0), textWidth);
    EXPECT_EQ(widths[0], widths[2]);
    EXPECT_NEAR(double(widths[3]) / widths[0], double(holding(15)) / holding(30), 0.01);
}
