#include "manuscript/ProtectedSpans.h"
#include "RichTextTesting.h"
#include "richtext/InlineStyle.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <random>

using namespace Qt::StringLiterals;
using namespace lumivarka;
using namespace lumivarka::internal;

namespace {

QString math(const QString& latex)
{
    return QChar(payloadOpen) + QString::fromLatin1(latex.toUtf8().toBase64()) + QChar(payloadClose);
}

QString reference(QChar prefix, const QString& key)
{
    return QString(QChar(payloadOpen)) + prefix + QString::fromLatin1(key.toUtf8().toBase64()) + QChar(payloadClose);
}

// The same with its marks written as character references, as beside "*",
// "_", "~" or a quote.
QString withReferenceMarks(QString payload, bool open, bool close)
{
    if (open)
        payload.replace(QChar(payloadOpen), u"&#xFFF9;"_s);
    if (close)
        payload.replace(QChar(payloadClose), u"&#xFFFA;"_s);
    return payload;
}

// The line feeds of a text of letters, spaces, backslashes, underscores and
// dollars that a formula may go on over: between two lines of one paragraph.
// A line of underscores and spaces is a rule, a line of spaces a blank, and
// a line indented four spaces that follows no paragraph text is code.
QList<qsizetype> paragraphLineFeeds(const QString& text)
{
    QList<qsizetype> feeds;
    bool paragraph = false;
    qsizetype start = 0;
    for (const QString& line : text.split(u'\n')) {
        const QString content = QString(line).trimmed();
        const bool blank = content.isEmpty();
        const bool rule = !blank && QString(content).remove(u'_').remove(u' ').isEmpty();
        if (blank) {
            paragraph = false;
        } else if (paragraph && !rule) {
            feeds.append(start - 1);
        } else {
            const qsizetype indentation = line.indexOf(content.front());
            paragraph = !rule && indentation < 4;
        }
        start += line.size() + 1;
    }
    return feeds;
}

// What the dialect's pattern makes of a text without code, brackets or
// payloads: every dollar that an even run of backslashes (none, too) comes
// before, up to the next dollar of its paragraph, replaced; a line feed
// inside and the indentation after it are one blank of the LaTeX.
QString byThePattern(QString text)
{
    const QChar joint(0xE000);
    for (const qsizetype feed : paragraphLineFeeds(text))
        text[feed] = joint;
    static const QRegularExpression pattern(uR"((?<!\\)((?:\\\\)*)\$([^$\n]+?)\$)"_s);
    static const QRegularExpression indentedJoint(u"\uE000 *"_s);
    QString out;
    qsizetype copied = 0;
    for (const QRegularExpressionMatch& match : pattern.globalMatch(text)) {
        out += text.mid(copied, match.capturedStart() - copied);
        QString latex = match.captured(2);
        out += match.captured(1) + math(latex.replace(indentedJoint, u" "_s));
        copied = match.capturedEnd();
    }
    out += text.mid(copied);
    return out.replace(joint, u'\n');
}

// The marks as characters, wherever they were written as references.
QString withCharacterMarks(QString text)
{
    return text.replace(u"&#xFFF9;"_s, QString(QChar(payloadOpen)))
        .replace(u"&#xFFFA;"_s, QString(QChar(payloadClose)));
}

struct RunView {
    QString text;
    StyledRun run;
};

QList<RunView> runViews(const richtexttest::Reading& reading)
{
    QList<RunView> views;
    qsizetype position = 0;
    for (const StyledRun& run : reading.runs()) {
        views.append(RunView{reading.plainText().mid(position, run.length), run});
        position += run.length;
    }
    return views;
}

} // namespace

TEST(ProtectedSpansTest, ProtectsMathAndReferencesOutsideCode)
{
    struct Case {
        const char* name;
        QString text;
        QString expected;
    };
    const QList<Case> cases{
        {"inline math", u"a $x_1$ b"_s, u"a "_s + math(u"x_1"_s) + u" b"_s},
        {"shortest run", u"$5 and $6"_s, math(u"5 and "_s) + u"6"_s},
        {"escaped dollar opens nothing", u"\\$5 and \\$6"_s, u"\\$5 and \\$6"_s},
        {"code span keeps its dollars", u"`df$a` and `df$b`"_s, u"`df$a` and `df$b`"_s},
        {"double backtick span", u"``a ` $b`` and $c$"_s, u"``a ` $b`` and "_s + math(u"c"_s)},
        {"unclosed backtick is text", u"a ` $x$"_s, u"a ` "_s + math(u"x"_s)},
        {"escaped backtick opens no span", u"\\` $x$ `"_s, u"\\` "_s + math(u"x"_s) + u" `"_s},
        {"span ends at a blank line", u"a `b\n\n$x$ c`"_s, u"a `b\n\n"_s + math(u"x"_s) + u" c`"_s},
        {"fenced code", u"```r\nx <- df$a + df$b\n```\n$y$"_s, u"```r\nx <- df$a + df$b\n```\n"_s + math(u"y"_s)},
        {"tilde fence in a quote", u"> ~~~\n> $a$\n> ~~~\n$b$"_s, u"> ~~~\n> $a$\n> ~~~\n"_s + math(u"b"_s)},
        {"citation", u"[@o'neil2020]"_s, reference(u'@', u"o'neil2020"_s)},
        {"cross-reference", u"see [#eq--1]."_s, u"see "_s + reference(u'#', u"eq--1"_s) + u"."_s},
        {"two citations", u"[@a][@b]"_s, reference(u'@', u"a"_s) + reference(u'@', u"b"_s)},
        {"a space makes no citation", u"[@a; @b]"_s, u"[@a; @b]"_s},
        {"escaped bracket is left to the parser", u"\\[@a\\]"_s, u"\\[@a\\]"_s},
        {"inline link", u"[@a](http://x)"_s, u"[@a](http://x)"_s},
        {"link definition", u"[@a]: http://x"_s, u"[@a]: http://x"_s},
        {"colon inside a line", u"as [@a]: so"_s, u"as "_s + reference(u'@', u"a"_s) + u": so"_s},
        {"citation in code", u"`[@a]`"_s, u"`[@a]`"_s},
        {"dollar in a key", u"[@a$b] $c$"_s, reference(u'@', u"a$b"_s) + u" "_s + math(u"c"_s)},
        // A dollar is escaped by an odd run of backslashes only.
        {"escaped backslash before math", u"a\\\\$x$"_s, u"a\\\\"_s + math(u"x"_s)},
        {"three backslashes escape the dollar", u"a\\\\\\$x$"_s, u"a\\\\\\$x$"_s},
        {"four backslashes do not", u"\\\\\\\\$x$"_s, u"\\\\\\\\"_s + math(u"x"_s)},
        // Beside emphasis, strikethrough or a quote a mark is punctuation, as
        // the bracket or dollar it stands for was.
        {"bold before a citation", u"**see.**[@k]"_s,
            u"**see.**"_s + withReferenceMarks(reference(u'@', u"k"_s), true, false)},
        {"bold after a citation", u"[@k]**.b**"_s,
            withReferenceMarks(reference(u'@', u"k"_s), false, true) + u"**.b**"_s},
        {"math between underscores", u"_$x$_"_s, u"_"_s + withReferenceMarks(math(u"x"_s), true, true) + u"_"_s},
        {"strikethrough and quotes", u"~~s~~[#f1]\"$y$'"_s,
            u"~~s~~"_s + withReferenceMarks(reference(u'#', u"f1"_s), true, true) + u"\""_s
                + withReferenceMarks(math(u"y"_s), true, true) + u"'"_s},
        {"other neighbours keep the characters", u"a[@k]b ($x$)"_s,
            u"a"_s + reference(u'@', u"k"_s) + u"b ("_s + math(u"x"_s) + u")"_s},
    };
    for (const Case& c : cases) {
        const QString protectedText = protectInlineMath(c.text);
        EXPECT_EQ(protectedText, c.expected) << c.name;
        EXPECT_EQ(restorePayloads(protectedText), c.text) << c.name;
    }
    // Raw HTML and indented code keep character references as written.
    EXPECT_EQ(restorePayloads(u"<!-- a &#xFFF9;eA==\uFFFA b &#xFFF9;@aw==&#xFFFA; -->"_s), u"<!-- a $x$ b [@k] -->"_s);
    EXPECT_EQ(restorePayloads(u"&#xFFF9;eA== &#xFFF9"_s), u"&#xFFF9;eA== &#xFFF9"_s) << "no payload without its end";
    EXPECT_EQ(decodePayload(u"!!"), QString()) << "invalid base64";
    EXPECT_EQ(decodePayload(u"/w=="), u"\uFFFD"_s) << "bytes that are not UTF-8 are repaired";
}

// A formula wrapped onto the next line of its paragraph once stayed raw
// text: the pattern stopped at the line feed.
TEST(ProtectedSpansTest, MathGoesOnOverTheLinesOfItsParagraph)
{
    struct Case {
        const char* name;
        QString text;
        QString expected;
    };
    const QList<Case> cases{
        {"soft line break", u"$a\nb$"_s, math(u"a b"_s)},
        {"three lines", u"see $a +\nb +\nc$ here"_s, u"see "_s + math(u"a + b + c"_s) + u" here"_s},
        {"indentation of a list item's line", u"- item $a +\n  b$"_s, u"- item "_s + math(u"a + b"_s)},
        {"quote markers of the next line", u"> see $a +\n> b$ here"_s, u"> see "_s + math(u"a + b"_s) + u" here"_s},
        {"nested quote", u"> > $a\n> >   b$"_s, u"> > "_s + math(u"a b"_s)},
        {"carriage returns", u"$a\r\nb$\r\n"_s, math(u"a b"_s) + u"\r\n"_s},
        {"an open dollar pairs with the next line's", u"$a\nb $c$"_s, math(u"a b "_s) + u"c$"_s},
        {"lazy line after a paragraph", u"a\n    $b\nc$"_s, u"a\n    "_s + math(u"b c"_s)},
        {"blank line", u"$a\n\nb$"_s, u"$a\n\nb$"_s},
        {"line of spaces", u"$a\n  \nb$"_s, u"$a\n  \nb$"_s},
        {"next list item", u"- $a\n- b$"_s, u"- $a\n- b$"_s},
        {"ordered list item", u"$a\n2) b$"_s, u"$a\n2) b$"_s},
        {"heading line", u"# T $a\nb$"_s, u"# T $a\nb$"_s},
        {"heading next", u"$a\n## b$"_s, u"$a\n## b$"_s},
        {"setext underline", u"$a\n===\nb$"_s, u"$a\n===\nb$"_s},
        {"thematic break", u"$a\n***\nb$"_s, u"$a\n***\nb$"_s},
        {"quote begins", u"$a\n> b$"_s, u"$a\n> b$"_s},
        {"lazy quote line", u"> $a\nb$"_s, u"> $a\nb$"_s},
        {"table rows", u"a | b\n--|--\n$x | y\nz$ | w"_s, u"a | b\n--|--\n$x | y\nz$ | w"_s},
        {"table delimiter row next", u"$a | b\n|--|--|\nc$"_s, u"$a | b\n|--|--|\nc$"_s},
        {"raw HTML block", u"<div>\n$a\nb$\n</div>"_s, u"<div>\n$a\nb$\n</div>"_s},
        {"indented code", u"a\n\n    $b\n    c$"_s, u"a\n\n    $b\n    c$"_s},
        {"fence next", u"$a\n```\nb$\n```"_s, u"$a\n```\nb$\n```"_s},
        {"code span on the next line", u"$a\n`b$`"_s, u"$a\n`b$`"_s},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(protectInlineMath(c.text), c.expected) << c.name;
        EXPECT_EQ(protectInlineMathUtf8(c.text), c.expected.toUtf8()) << c.name;
    }
}

TEST(ProtectedSpansTest, MathOutsideCodeMatchesTheDialectPattern)
{
    // Seeded: texts of dollars, backslashes, letters, spaces and line breaks.
    std::mt19937 random(7);
    const QString alphabet = u"$$$\\ab \n_"_s;
    for (int round = 0; round < 2000; ++round) {
        QString text;
        const int length = static_cast<int>(random() % 24);
        for (int i = 0; i < length; ++i)
            text += alphabet[static_cast<qsizetype>(random() % alphabet.size())];
        ASSERT_EQ(withCharacterMarks(protectInlineMath(text)), byThePattern(text)) << text.toStdString();
    }
}

// The reader hands the parser the pre-pass's UTF-8 straight away; it must be
// byte for byte the UTF-8 of the UTF-16 result, whatever the text holds:
// code, fences, escapes, payload material, letters outside ASCII, pairs of
// surrogates and surrogates without their other half.
TEST(ProtectedSpansTest, Utf8FormIsTheUtf8OfTheProtectedText)
{
    std::mt19937 random(19);
    const QStringList pieces{u"$"_s, u"$x_1$"_s, u"[@k]"_s, u"[#fig2]"_s, u"[@"_s, u"]"_s, u"("_s, u":"_s, u"`"_s,
        u"```\n"_s, u"~~~\n"_s, u"\\"_s, u"\n"_s, u"\n\n"_s, u" "_s, u"> "_s, u"- "_s, u"1. "_s, u"a"_s,
        u"\u00e9t\u00e9"_s, u"\u65e5\u672c"_s, u"\U0001F600"_s, QString(QChar(0xD800)), u"[@\u00fc\u00df]"_s,
        u"$\u03b1$"_s};
    for (int round = 0; round < 3000; ++round) {
        QString text;
        const int count = static_cast<int>(random() % 16);
        for (int i = 0; i < count; ++i)
            text += pieces[static_cast<qsizetype>(random() % pieces.size())];
        ASSERT_EQ(protectInlineMathUtf8(text), protectInlineMath(text).toUtf8()) << text.toStdString();
    }
}

// Dollar signs in code once turned into math: the pre-pass read the raw text
// without regard to code, so "`df$a` and `df$b`" became one broken span.
TEST(ProtectedSpansTest, CodeKeepsItsDollars)
{
    {
        const auto reading = richtexttest::read(richtexttest::fixtureCase(u"mends.md"_s, u"code spans with dollars"_s));
        EXPECT_EQ(reading.plainText(), u"Use df$a and df$b here."_s);
        QStringList code;
        for (const RunView& view : runViews(reading)) {
            if (inlineStyle(view.run.format).contains(InlineStyle::code()))
                code.append(view.text);
        }
        EXPECT_EQ(code, (QStringList{u"df$a"_s, u"df$b"_s}));
        EXPECT_TRUE(reading.attachments().isEmpty()) << richtexttest::describe(reading.text).toStdString();
    }
    {
        const auto reading = richtexttest::read(richtexttest::fixtureCase(u"mends.md"_s, u"R value pills"_s));
        const QList<StyledRun> pills = reading.attachments();
        ASSERT_EQ(pills.size(), 2) << richtexttest::describe(reading.text).toStdString();
        EXPECT_EQ(stringAttribute(pills[0].format, TextAttribute::paperValueExpression), u"df$a"_s);
        EXPECT_EQ(stringAttribute(pills[1].format, TextAttribute::paperValueExpression), u"df$b"_s);
        EXPECT_EQ(stringAttribute(pills[1].format, TextAttribute::paperValueLanguage), u"r"_s);
    }
    {
        const auto reading = richtexttest::read(richtexttest::fixtureCase(u"mends.md"_s, u"code block with dollars"_s));
        const QList<StyledRun> cells = reading.attachments();
        ASSERT_EQ(cells.size(), 1);
        EXPECT_EQ(stringAttribute(cells[0].format, TextAttribute::paperCodeSource), u"total <- df$a + df$b"_s);
    }
    {
        const auto reading = richtexttest::read(richtexttest::fixtureCase(u"mends.md"_s, u"fence then math"_s));
        EXPECT_TRUE(reading.plainText().startsWith(u"```\u2028$not math$\u2028```\n"_s))
            << reading.plainText().toStdString();
        const QList<StyledRun> chips = reading.attachments();
        ASSERT_EQ(chips.size(), 1);
        EXPECT_EQ(stringAttribute(chips[0].format, TextAttribute::paperMathLatex), u"x"_s);
    }
    {
        const auto reading = richtexttest::read(richtexttest::fixtureCase(u"mends.md"_s, u"double backtick span"_s));
        EXPECT_TRUE(reading.plainText().startsWith(u"a ` $b and "_s)) << reading.plainText().toStdString();
        ASSERT_EQ(reading.attachments().size(), 1);
        EXPECT_EQ(stringAttribute(reading.attachments()[0].format, TextAttribute::paperMathLatex), u"c"_s);
    }
}

// Smart punctuation once reached citation keys and ids, so [@o'neil2020]
// was looked up as o’neil2020, which no bibliography entry has.
TEST(ProtectedSpansTest, KeysAndMarkersKeepTheirCharacters)
{
    const auto reading = richtexttest::read(richtexttest::fixtureCase(u"mends.md"_s, u"citation keys"_s));
    QStringList keys;
    QStringList ids;
    for (const StyledRun& run : reading.attachments()) {
        if (const auto key = stringAttribute(run.format, TextAttribute::paperCitationKey))
            keys.append(*key);
        if (const auto id = stringAttribute(run.format, TextAttribute::paperReferenceID))
            ids.append(*id);
    }
    EXPECT_EQ(keys, (QStringList{u"o'neil2020"_s, u"d--s...2021"_s}));
    EXPECT_EQ(ids, QStringList{u"eq--1"_s});
    EXPECT_TRUE(reading.plainText().endsWith(u"and it\u2019s."_s)) << "text outside keys is still typographic";

    const auto table = richtexttest::read(richtexttest::fixtureCase(u"mends.md"_s, u"caption marker"_s));
    ASSERT_EQ(table.attachments().size(), 1);
    EXPECT_EQ(stringAttribute(table.attachments()[0].format, TextAttribute::paperTableCaption),
        u"it's \"costly\" -- $5 and $6"_s);
}
