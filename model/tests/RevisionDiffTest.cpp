/*
 * Tests how RevisionDiff cuts text into tokens and describes what restoring an old revision would
 * do to the current text. Tables fix the exact tokens and segments for small cases, random texts
 * are checked against an independent edit-length calculation, and a large pair covers scale. The
 * checks rest on one property: segments without removedByRestore spell the old text, and segments
 * without broughtBack spell the current one.
 */
#include "model/RevisionDiff.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <algorithm>
#include <vector>

using namespace Qt::StringLiterals;
using namespace lumivarka;

namespace {

using Kind = RevisionDiffKind;

// Skipping one kind of change rebuilds one side. For "The quick fox" against "The slow fox",
// skipping removedByRestore gives the old text and skipping broughtBack the current one.
QString joined(const QList<RevisionDiffSegment>& segments, Kind skipped)
{
    QString text;
    for (const RevisionDiffSegment& segment : segments) {
        if (segment.kind != skipped)
            text += segment.text;
    }
    return text;
}

// One segment can hold several tokens, so its text is split again and the tokens are counted
// rather than the segments. This works because a run consists of neighbouring tokens of one text.
qsizetype changedTokens(const QList<RevisionDiffSegment>& segments)
{
    qsizetype count = 0;
    for (const RevisionDiffSegment& segment : segments) {
        if (segment.kind != Kind::same)
            count += RevisionDiff::tokens(segment.text).size();
    }
    return count;
}

// Fewest removals plus insertions between two token lists, by the textbook table.
qsizetype shortestEditLength(const QList<QString>& a, const QList<QString>& b)
{
    // common[i][j] is the length of the longest common subsequence of a from i on and b from j on.
    // The extra row and column of zeros stand for an exhausted list, so empty inputs need no
    // special case.
    std::vector<std::vector<qsizetype>> common(a.size() + 1, std::vector<qsizetype>(b.size() + 1, 0));
    // Runs backwards because each cell reads its neighbours at i + 1 and j + 1. The signed index
    // lets the loop end at -1.
    for (qsizetype i = a.size() - 1; i >= 0; --i) {
        for (qsizetype j = b.size() - 1; j >= 0; --j)
            common[i][j] = a[i] == b[j] ? common[i + 1][j + 1] + 1 : std::max(common[i + 1][j], common[i][j + 1]);
    }
    // A shared token is counted in both sizes, hence the factor 2. "The quick fox" and "The slow
    // fox" have 5 tokens each and share 4, so 5 + 5 - 8 = 2: one removal and one insertion.
    return a.size() + b.size() - 2 * common[0][0];
}

} // namespace

// A run of white space stays one token whatever it mixes, and joining the tokens gives the text
// back. Empty text has no tokens, not one empty token.
TEST(RevisionDiff, TokensAlternateBetweenWordsAndWhiteSpace)
{
    struct Row {
        const char* name;
        QString text;
        QList<QString> tokens;
    };
    const Row rows[] = {
        {"empty", u""_s, {}},
        {"one word", u"word"_s, {u"word"_s}},
        {"words and spaces", u"two  words "_s, {u"two"_s, u"  "_s, u"words"_s, u" "_s}},
        {"paragraph break", u"a\n\nb"_s, {u"a"_s, u"\n\n"_s, u"b"_s}},
        {"tab and no-break space", u"a\t\u00A0b"_s, {u"a"_s, u"\t\u00A0"_s, u"b"_s}},
        {"combining mark stays with its letter", u"e\u0301 x"_s, {u"e\u0301"_s, u" "_s, u"x"_s}},
        {"emoji is not white space", u"🙂 🙂"_s, {u"🙂"_s, u" "_s, u"🙂"_s}},
        {"carriage return and line feed", u"a\r\nb"_s, {u"a"_s, u"\r\n"_s, u"b"_s}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(RevisionDiff::tokens(row.text), row.tokens) << row.name;
}

// Where a token is replaced, the broughtBack segment comes before the removedByRestore one.
// Neighbouring tokens of one kind are merged, which is why " fox" is a single segment made of two
// tokens.
TEST(RevisionDiff, SegmentsOfTypicalRestores)
{
    struct Row {
        const char* name;
        QString old;
        QString current;
        QList<RevisionDiffSegment> segments;
    };
    const Row rows[] = {
        {"equal texts", u"Same text."_s, u"Same text."_s, {{u"Same text."_s, Kind::same}}},
        {"both empty", u""_s, u""_s, {}},
        {"empty revision", u""_s, u"New text"_s, {{u"New text"_s, Kind::removedByRestore}}},
        {"empty current text", u"Old text"_s, u""_s, {{u"Old text"_s, Kind::broughtBack}}},
        {"one word replaced", u"The quick fox"_s, u"The slow fox"_s,
            {{u"The "_s, Kind::same}, {u"quick"_s, Kind::broughtBack}, {u"slow"_s, Kind::removedByRestore},
                {u" fox"_s, Kind::same}}},
        {"spacing only", u"a b"_s, u"a  b"_s,
            {{u"a"_s, Kind::same}, {u" "_s, Kind::broughtBack}, {u"  "_s, Kind::removedByRestore},
                {u"b"_s, Kind::same}}},
        {"letter case counts", u"Word"_s, u"word"_s,
            {{u"Word"_s, Kind::broughtBack}, {u"word"_s, Kind::removedByRestore}}},
        {"paragraph break is its own token", u"one two"_s, u"one\n\ntwo"_s,
            {{u"one"_s, Kind::same}, {u" "_s, Kind::broughtBack}, {u"\n\n"_s, Kind::removedByRestore},
                {u"two"_s, Kind::same}}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(RevisionDiff::segments(row.old, row.current), row.segments) << row.name;
}

// On random texts over a small vocabulary: both texts read back, runs are
// never empty nor repeat a kind, and the script is a shortest one.
TEST(RevisionDiff, InvariantsHoldOnRandomTexts)
{
    // Pieces are joined without separators, so "a" and "b" can fuse into the word "ab" and " " and
    // "\n" into one white-space token. The small choice makes shared tokens frequent.
    const QList<QString> vocabulary{u"a"_s, u"b"_s, u"c"_s, u"delta"_s, u" "_s, u"\n"_s, u"  "_s, u"é"_s};
    // The fixed seed repeats the same texts on each run, so a failing scenario can be reproduced.
    QRandomGenerator random(20261213);
    const auto randomText = [&] {
        QString text;
        // bounded(40) yields 0 to 39, so empty texts can occur too.
        const int length = static_cast<int>(random.bounded(40));
        for (int i = 0; i < length; ++i)
            text += vocabulary[random.bounded(static_cast<int>(vocabulary.size()))];
        return text;
    };
    for (int scenario = 0; scenario < 500; ++scenario) {
        const QString old = randomText();
        const QString current = randomText();
        const QList<RevisionDiffSegment> segments = RevisionDiff::segments(old, current);
        SCOPED_TRACE(::testing::Message()
            << "scenario " << scenario << ": \"" << old.toStdString() << "\" -> \"" << current.toStdString() << '"');
        EXPECT_EQ(joined(segments, Kind::removedByRestore), old);
        EXPECT_EQ(joined(segments, Kind::broughtBack), current);
        for (qsizetype i = 0; i < segments.size(); ++i) {
            EXPECT_FALSE(segments[i].text.isEmpty());
            if (i > 0) {
                EXPECT_NE(segments[i].kind, segments[i - 1].kind);
            }
        }
        // Only the length is compared, because several different scripts can be equally short.
        EXPECT_EQ(
            changedTokens(segments), shortestEditLength(RevisionDiff::tokens(old), RevisionDiff::tokens(current)));
    }
}

// Each side has 40,000 tokens: 20,000 words that never match and 20,000 single spaces that do.
// shortestEditLength is left out here, as its table would need about 1.6 billion cells.
TEST(RevisionDiff, TextsWithNothingInCommonFinishQuickly)
{
    QString old;
    QString current;
    for (int i = 0; i < 20000; ++i) {
        old += u"old%1 "_s.arg(i);
        current += u"new%1 "_s.arg(i);
    }
    const QList<RevisionDiffSegment> segments = RevisionDiff::segments(old, current);
    EXPECT_EQ(joined(segments, Kind::removedByRestore), old);
    EXPECT_EQ(joined(segments, Kind::broughtBack), current);
}
