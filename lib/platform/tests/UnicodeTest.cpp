/*
 * Pins how text is trimmed, counted and split at three levels: UTF-16 units, which QString sizes
 * and offsets use, Unicode scalars, and grapheme clusters, which a reader takes for single
 * characters. The inputs favour surrogate pairs, lone surrogates and combining sequences, because
 * there the levels give different numbers. Offset conversions are checked in both directions, and
 * counts against the lists they should match.
 */
#include "platform/Unicode.h"

#include <gtest/gtest.h>

using namespace lumivarka;
using namespace Qt::StringLiterals;

TEST(UnicodeTrim, SpacesAndTabsAgainstWhitespaceAndNewlines)
{
    // The two expected columns differ only where a line break stands at an end of the text;
    // vertical tab, form feed and next line count as line breaks here.
    const struct {
        const char* name;
        QString text;
        QString spacesAndTabs;
        QString whitespaceAndNewlines;
    } rows[] = {
        {"plain spaces", u"  a b  "_s, u"a b"_s, u"a b"_s},
        {"tab", u"\tabc\t"_s, u"abc"_s, u"abc"_s},
        {"no-break space", u"\u00A0abc\u00A0"_s, u"abc"_s, u"abc"_s},
        {"ideographic space", u"\u3000abc\u3000"_s, u"abc"_s, u"abc"_s},
        {"en quad and thin space", u"\u2000abc\u2009"_s, u"abc"_s, u"abc"_s},
        {"line feed kept by spaces and tabs", u" \nabc\n "_s, u"\nabc\n"_s, u"abc"_s},
        {"carriage return and line feed", u"\r\nabc\r\n"_s, u"\r\nabc\r\n"_s, u"abc"_s},
        {"vertical tab and form feed", u"\u000B\u000Cabc"_s, u"\u000B\u000Cabc"_s, u"abc"_s},
        {"next line", u"\u0085abc\u0085"_s, u"\u0085abc\u0085"_s, u"abc"_s},
        {"line and paragraph separators", u"\u2028abc\u2029"_s, u"\u2028abc\u2029"_s, u"abc"_s},
        {"inner white space stays", u"a \t\n b"_s, u"a \t\n b"_s, u"a \t\n b"_s},
        {"zero-width space is no space", u"\u200Babc\u200B"_s, u"\u200Babc\u200B"_s, u"\u200Babc\u200B"_s},
        {"byte order mark is no space", u"\uFEFFabc"_s, u"\uFEFFabc"_s, u"\uFEFFabc"_s},
        {"emoji next to the space", u"\U0001F600 "_s, u"\U0001F600"_s, u"\U0001F600"_s},
        {"nothing but white space", u" \t\u00A0\u3000"_s, QString(), QString()},
        {"nothing but line breaks", u"\n\r\u2028"_s, u"\n\r\u2028"_s, QString()},
        {"empty", QString(), QString(), QString()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(unicode::trimmingSpacesAndTabs(row.text), row.spacesAndTabs);
        EXPECT_EQ(unicode::trimmingWhitespaceAndNewlines(row.text), row.whitespaceAndNewlines);
        // Blank follows the narrower trim: a text of line breaks alone is not blank, although the
        // wider trim leaves nothing of it.
        EXPECT_EQ(unicode::isBlank(row.text), row.spacesAndTabs.isEmpty());
    }
}

TEST(UnicodeScalars, CountsAndOffsetsAcrossSurrogatePairs)
{
    // a, grinning face (2 units), b, German flag (2 scalars, 4 units), c
    const QString text = u"a\U0001F600b\U0001F1E9\U0001F1EAc"_s;
    // The units add up to 1 + 2 + 1 + 4 + 1 = 9, the scalars to 1 + 1 + 1 + 2 + 1 = 6; the offsets
    // below rest on this.
    ASSERT_EQ(text.size(), 9);
    EXPECT_EQ(unicode::scalarCount(text), 6);
    EXPECT_EQ(unicode::scalars(text), (QList<char32_t>{U'a', U'\U0001F600', U'b', U'\U0001F1E9', U'\U0001F1EA', U'c'}));
    EXPECT_EQ(unicode::fromScalars(unicode::scalars(text)), text);

    // On scalar boundaries, the end of the text included, the two conversions are inverses. Scalar
    // 4, the second half of the flag, starts at unit 1 + 2 + 1 + 2 = 6.
    const struct {
        qsizetype scalar;
        qsizetype utf16;
    } pairs[] = {{0, 0}, {1, 1}, {2, 3}, {3, 4}, {4, 6}, {5, 8}, {6, 9}};
    for (const auto& pair : pairs) {
        SCOPED_TRACE(pair.scalar);
        EXPECT_EQ(unicode::utf16Offset(text, pair.scalar), pair.utf16);
        EXPECT_EQ(unicode::scalarOffset(text, pair.utf16), pair.scalar);
    }
    // Inside a pair, the pair counts as before the offset.
    EXPECT_EQ(unicode::scalarOffset(text, 2), 2);
    // Units 4 and 5 are the flag's first scalar, so a, the face, b and that scalar make 4.
    EXPECT_EQ(unicode::scalarOffset(text, 5), 4);
    // Beyond either end, offsets clamp.
    EXPECT_EQ(unicode::utf16Offset(text, 100), 9);
    EXPECT_EQ(unicode::scalarOffset(text, 100), 6);
    EXPECT_EQ(unicode::utf16Offset(text, -1), 0);
    EXPECT_EQ(unicode::scalarOffset(text, -1), 0);
}

// A long text is counted a stretch at a time: pairs and lone surrogates on
// either side of where one stretch ends count as the scalars they read as.
TEST(UnicodeScalars, LongTextsCountAsTheirScalarsRead)
{
    // The lengths place the critical units around index 512: after 511 letters a pair has its high
    // half at 511 and its low half at 512, after 510 letters it ends just before 512.
    const QString pair = u"\U0001F600"_s;
    const QString high(QChar(0xD83D));
    const QString low(QChar(0xDE00));
    const struct {
        const char* name;
        QString text;
    } cases[] = {
        {"plain", QString(2000, u'a')},
        {"a pair across a stretch's end", QString(511, u'a') + pair + QString(600, u'b')},
        {"a pair at a stretch's end", QString(510, u'a') + pair + QString(600, u'b')},
        {"a pair ending a text", QString(1023, u'a') + pair},
        {"a high surrogate ending a stretch", QString(511, u'a') + high + QString(600, u'b')},
        {"a low surrogate starting a stretch", QString(512, u'a') + low + QString(600, u'b')},
        {"pairs in every stretch", (QString(300, u'a') + pair).repeated(7)},
    };
    // The list of scalars is the reference, so both functions must read lone surrogates alike. The
    // pair after 511 letters gives 511 + 1 + 600 = 1112 scalars from 1113 units.
    for (const auto& c : cases)
        EXPECT_EQ(unicode::scalarCount(c.text), unicode::scalars(c.text).size()) << c.name;
}

TEST(UnicodeScalars, UnpairedSurrogatesCountAsReplacementCharacters)
{
    // The letter between the halves keeps them from forming a pair.
    const QString lone = QString(QChar(0xD83D)) + u"x"_s + QChar(0xDE00);
    EXPECT_EQ(unicode::scalarCount(lone), 3);
    EXPECT_EQ(unicode::scalars(lone), (QList<char32_t>{0xFFFD, U'x', 0xFFFD}));
    // Each replacement character stands for one unit of the text, so two scalars still span two
    // units.
    EXPECT_EQ(unicode::utf16Offset(lone, 2), 2);
    // Low before high is no pair either.
    const QString reversed = QString(QChar(0xDE00)) + QChar(0xD83D);
    EXPECT_EQ(unicode::scalarCount(reversed), 2);
}

TEST(UnicodeGraphemes, ClustersAsAReaderSeesThem)
{
    // Regional indicators pair up from the left, so four of them make two flags. Zero-width
    // joiners bind the four people of the family into one cluster, while a lone surrogate does not
    // join the letter after it.
    const struct {
        const char* name;
        QString text;
        qsizetype count;
    } rows[] = {
        {"empty", QString(), 0},
        {"ascii", u"abc"_s, 3},
        {"e and combining acute", u"e\u0301"_s, 1},
        {"two combining marks", u"a\u0308\u0301b"_s, 2},
        {"flag", u"\U0001F1E9\U0001F1EA"_s, 1},
        {"two flags", u"\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7"_s, 2},
        {"family", u"\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466"_s, 1},
        {"thumbs up with skin tone", u"\U0001F44D\U0001F3FD"_s, 1},
        {"carriage return and line feed", u"\r\n"_s, 1},
        {"Hangul jamo", u"\u1100\u1161\u11A8"_s, 1},
        {"unpaired surrogate", QString(QChar(0xD800)) + u"a"_s, 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(unicode::graphemeCount(row.text), row.count);
    }

    const QString mixed = u"a\U0001F1E9\U0001F1EAe\u0301"_s;
    // The clusters take 1, 4 and 2 units. The list holds each cluster's start and then the text's
    // end, one entry more than there are clusters.
    EXPECT_EQ(unicode::graphemeBoundaries(mixed), (QList<qsizetype>{0, 1, 5, 7}));
    // With no clusters, start and end coincide in a single 0.
    EXPECT_EQ(unicode::graphemeBoundaries(QString()), QList<qsizetype>{0});
    EXPECT_EQ(unicode::firstGrapheme(u"e\u0301x"), u"e\u0301");
    // The joiner keeps the second person in the cluster; the space after it starts a new one.
    EXPECT_EQ(unicode::firstGrapheme(u"\U0001F468\u200D\U0001F469 x"), u"\U0001F468\u200D\U0001F469");
    EXPECT_TRUE(unicode::firstGrapheme(QStringView()).isEmpty());
}
