/*
 * Checks the map between positions in a rich text, counted in UTF-16 units, and positions in the
 * Markdown written from it, counted in Unicode scalars. The checks come from three sides: the
 * segments the writer records for small built documents, the two lookups on maps put together by
 * hand, and a trip through reader, writer and both lookups. Because the hand-made maps don't
 * involve the writer, a failure there points at the lookups, while a failure in the recorded
 * segments points at the writer.
 */
#include "WriterTesting.h"
#include "richtext/MarkdownOffsetMap.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace lumivarka;
using namespace lumivarka::richtexttest;
using Segment = PaperOffsetMap::Segment;

namespace {

// A segment: attributed location and length, Markdown bounds, plain, and the
// attributed piece's scalars.
Segment segment(qsizetype location, qsizetype length, qsizetype lower, qsizetype upper, bool plain, qsizetype scalars)
{
    // The length goes in twice, into the attributed range and into the last member, so a table row
    // cannot make the two disagree.
    return Segment{{location, length}, {lower, upper}, plain, scalars, length};
}

// Segments are compared as text so that a failure prints both whole lists in readable form. An
// empty list gives an empty string, and the segment's last member is not part of the text.
QString describe(const QList<Segment>& segments)
{
    QStringList out;
    for (const Segment& s : segments) {
        // Each further arg() fills the lowest placeholder still left, so the order of the calls
        // must follow the numbering.
        out.append(u"(%1+%2 -> %3..%4%5 s%6)"_s.arg(s.attributedUTF16.location)
                       .arg(s.attributedUTF16.length)
                       .arg(s.markdownScalar.lower)
                       .arg(s.markdownScalar.upper)
                       .arg(s.isPlainText ? u" plain"_s : QString())
                       .arg(s.attributedScalarLength));
    }
    return out.join(u' ');
}

MarkdownRichText::MarkdownWithOffsetMap mapOf(const TextBuilder& text)
{
    return MarkdownRichText::markdownWithOffsetMap(*text.document());
}

} // namespace

// What the writer records for each kind of piece it writes.
TEST(OffsetMapTest, RecordingRules)
{
    // Text with this attribute is left out of the Markdown but still takes up positions in the
    // document, which is why a later case jumps from attributed position 2 to 5 over "xyz".
    QTextCharFormat presentation;
    setAttribute(presentation, TextAttribute::paperPresentationOnly, qint64{1});
    const QTextCharFormat citation = attributes({{TextAttribute::paperCitationKey, u"key"_s}});
    struct Case {
        const char* name;
        TextBuilder text;
        QString markdown;
        QList<Segment> segments;
    };
    // In each row the Markdown ranges join without a gap, the first starting at 0 and each next
    // one at the bound before it. The attributed side may have pieces of length 0, for characters
    // that exist only in the Markdown: the separator "<!-- -->" covers 1..9 there and no text at
    // all. A run is plain only where its characters are written unchanged, so "a*b" becomes one
    // segment of 3 units over 4 scalars.
    const QList<Case> cases{
        {"empty text", TextBuilder(), u""_s, {}},
        {"plain run", TextBuilder().text(u"abc"_s), u"abc"_s, {segment(0, 3, 0, 3, true, 3)}},
        {"escaped run", TextBuilder().text(u"a*b"_s), u"a\\*b"_s, {segment(0, 3, 0, 4, false, 3)}},
        {"styled run", TextBuilder().text(u"a "_s).text(u"b"_s, InlineStyle::bold()), u"a **b**"_s,
            {segment(0, 2, 0, 2, true, 2), segment(2, 1, 2, 7, false, 1)}},
        {"separator between pieces", TextBuilder().text(u"a"_s).text(u"b"_s, InlineStyle::bold()), u"a<!-- -->**b**"_s,
            {segment(0, 1, 0, 1, true, 1), segment(1, 0, 1, 9, false, 0), segment(1, 1, 9, 14, false, 1)}},
        {"separator between lines", TextBuilder().text(u"ab"_s).paragraph().text(u"cd"_s), u"ab\n\ncd"_s,
            {segment(0, 2, 0, 2, true, 2), segment(2, 1, 2, 4, false, 1), segment(3, 2, 4, 6, true, 2)}},
        {"heading prefix", TextBuilder(headingParagraph(2)).text(u"T"_s), u"## T"_s,
            {segment(0, 0, 0, 3, false, 0), segment(0, 1, 3, 4, true, 1)}},
        {"quote prefix and line-start escape", TextBuilder(quoteParagraph()).text(u"#x"_s), u"> \\#x"_s,
            {segment(0, 0, 0, 2, false, 0), segment(0, 0, 2, 3, false, 0), segment(0, 2, 3, 5, true, 2)}},
        {"the list marker stands for the visible one",
            TextBuilder()
                .text(u"a"_s)
                .paragraph(listParagraph(ListKind::bullet))
                .text(u"\u2022\t"_s)
                .text(u"item"_s, InlineStyle::bold()),
            u"a\n\n- **item**"_s,
            {segment(0, 1, 0, 1, true, 1), segment(1, 1, 1, 3, false, 1), segment(2, 2, 3, 5, false, 2),
                segment(4, 4, 5, 13, false, 4)}},
        {"marker and text in one run keep the text's segment",
            TextBuilder(listParagraph(ListKind::ordered)).text(u"7.\titem"_s), u"7. item"_s,
            {segment(0, 3, 0, 3, false, 3), segment(3, 4, 3, 7, true, 4)}},
        {"ordered-list escape splits a plain run", TextBuilder().text(u"12. x"_s), u"12\\. x"_s,
            {segment(0, 2, 0, 2, true, 2), segment(2, 0, 2, 3, false, 0), segment(2, 3, 3, 6, true, 3)}},
        {"ordered-list escape inside an escaped run", TextBuilder().text(u"12. *"_s), u"12\\. \\*"_s,
            {segment(0, 5, 0, 7, false, 5)}},
        {"blank at the start as a reference", TextBuilder().text(u" x"_s), u"&#32;x"_s,
            {segment(0, 1, 0, 5, false, 1), segment(1, 1, 5, 6, true, 1)}},
        {"element", TextBuilder().text(u"a "_s).element(citation), u"a [@key]"_s,
            {segment(0, 2, 0, 2, true, 2), segment(2, 1, 2, 8, false, 1)}},
        {"presentation-only text has no segment",
            TextBuilder().text(u"a "_s).text(u"xyz"_s, {}, presentation).text(u"\u00e9"_s, InlineStyle::italic()),
            u"a *\u00e9*"_s, {segment(0, 2, 0, 2, true, 2), segment(5, 1, 2, 5, false, 1)}},
        {"scalars and UTF-16 units differ", TextBuilder().text(u"\U0001F600a"_s), u"\U0001F600a"_s,
            {segment(0, 3, 0, 2, true, 2)}},
    };
    for (const Case& c : cases) {
        const auto written = mapOf(c.text);
        EXPECT_EQ(written.markdown, c.markdown) << c.name;
        // Recording the map must not change what is written, so the output is also held against
        // the writer that returns no map.
        EXPECT_EQ(written.markdown, c.text.markdown()) << c.name;
        EXPECT_EQ(describe(written.offsetMap.segments), describe(c.segments)) << c.name;
    }
}

// The two lookups, rule by rule, on a map of a heading, a list item, an
// escaped run and an element: "## T" / "- a\*" / "[@key]"
TEST(OffsetMapTest, LookupsFollowTheirRules)
{
    PaperOffsetMap map;
    // The pieces add up to 8 attributed units and 19 Markdown scalars, the largest results the
    // lookups below can give.
    map.segments = {
        segment(0, 0, 0, 3, false, 0), // "## "
        segment(0, 1, 3, 4, true, 1), // "T"
        segment(1, 1, 4, 6, false, 1), // separator
        segment(2, 2, 6, 8, false, 2), // "- " for the visible marker at 2..4
        segment(4, 2, 8, 11, false, 2), // "a\*"
        segment(6, 1, 11, 13, false, 1), // separator
        segment(7, 1, 13, 19, false, 1), // "[@key]"
    };
    struct Case {
        const char* name;
        qsizetype from;
        qsizetype expected;
    };
    // A segment that is not plain has only its two ends as answers. Offset 5 is one unit from
    // either end of the escaped run at 4..6, and the tie goes to the start, 8. At offset 0 the
    // empty prefix segment gives way to the one holding "T", hence 3 and not 0.
    const QList<Case> toMarkdown{
        {"before the first segment", -5, 0},
        {"after the last segment", 99, 19},
        {"the start of a heading's text, after its prefix", 0, 3},
        {"the middle of an escaped run, its start", 5, 8},
        {"a line's end, before the blank line", 1, 4},
        {"inside a visible list marker, the nearer end of the Markdown one", 3, 6},
        {"the start of an item's text, after the Markdown marker", 4, 8},
        {"the start of an element", 7, 13},
        {"the end of the text", 8, 19},
    };
    for (const Case& c : toMarkdown)
        EXPECT_EQ(map.markdownScalarOffset(c.from), c.expected) << c.name;

    // The nearer end wins here too, measured in scalars: 10 is two past the start of 8..11 but one
    // before its end, so it gives 6. In the element at 13..19, 16 is three from both ends and
    // takes the start, 7, while 17 takes the end, 8.
    const QList<Case> toText{
        {"before the first segment", -1, 0},
        {"at or after the last segment's end", 19, 8},
        {"inside the heading prefix", 1, 0},
        {"the end of the heading prefix", 3, 0},
        {"a segment's upper bound", 4, 1},
        {"the end of a list marker, after the visible one", 8, 4},
        {"between the two newlines, the terminator", 5, 1},
        {"inside an escaped run, nearer the end", 10, 6},
        {"inside an element, the middle takes its start", 16, 7},
        {"past the middle of an element", 17, 8},
    };
    for (const Case& c : toText)
        EXPECT_EQ(map.attributedUTF16Offset(c.from), c.expected) << c.name;

    // Without segments there is nothing to clamp to, and both lookups answer 0 for whatever offset
    // they get.
    const PaperOffsetMap empty;
    EXPECT_EQ(empty.markdownScalarOffset(12), 0);
    EXPECT_EQ(empty.attributedUTF16Offset(-3), 0);
}

TEST(OffsetMapTest, PlainSegmentsCarryOffsetsOverClampedWhereLengthsDiffer)
{
    PaperOffsetMap map;
    // An emoji and a letter: 3 UTF-16 units, 2 scalars.
    map.segments = {segment(10, 3, 20, 22, true, 2)};
    // The distance from the segment's start is carried over as it is, without counting surrogate
    // pairs: 12 is 2 past 10, so it gives 20 + 2 = 22, the upper bound.
    EXPECT_EQ(map.markdownScalarOffset(11), 21);
    EXPECT_EQ(map.markdownScalarOffset(12), 22);
    EXPECT_EQ(map.attributedUTF16Offset(21), 11);
    // With equal lengths the offset carries over exactly.
    map.segments = {segment(10, 4, 20, 24, true, 4)};
    EXPECT_EQ(map.markdownScalarOffset(13), 23);
    EXPECT_EQ(map.attributedUTF16Offset(22), 12);
}

// A caret mapped to the Markdown and back lands where it was, wherever the
// Markdown's position is exact.
TEST(OffsetMapTest, CaretsSurviveAReload)
{
    // The text is ASCII, so a scalar offset is also an index into the QString, which the calls to
    // mid() and size() below depend on.
    const QString manuscript = u"# Title\n\nSome *styled* text with [@key] and $x$.\n\n- item one\n\n> quoted"_s;
    const Reading reading = read(manuscript);
    const auto written = MarkdownRichText::markdownWithOffsetMap(*reading.document);
    // Stops the test on a difference, since the offsets mean nothing in another text.
    ASSERT_EQ(written.markdown, MarkdownRichText::markdown(*reading.document));
    const QString text = reading.plainText();
    // The words all lie in unstyled text, where positions carry over exactly. "text with" begins
    // one blank after the styled word, so it also checks an offset inside a segment and not just
    // at its start.
    for (const QString& needle : {u"Title"_s, u"Some"_s, u"text with"_s, u"item one"_s, u"quoted"_s}) {
        const qsizetype at = text.indexOf(needle);
        ASSERT_GE(at, 0);
        const qsizetype markdownAt = written.offsetMap.markdownScalarOffset(at);
        EXPECT_TRUE(written.markdown.mid(markdownAt).startsWith(needle)) << needle.toStdString();
        EXPECT_EQ(written.offsetMap.attributedUTF16Offset(markdownAt), at) << needle.toStdString();
    }
    // A caret after the last character must reach the very end of the Markdown, so the last
    // segment has to extend to it.
    EXPECT_EQ(written.offsetMap.markdownScalarOffset(text.size()), written.markdown.size());
}
