/*
 * Checks the one-line HTML comments that carry a table's source (a language and a variable) or its
 * caption, in both directions. Tables of lines fix what reads as a marker and what is turned down
 * with nullopt. Round trips then go through escapeTableMarkerText and unescapeTableMarkerText,
 * first with chosen texts and then with seeded random ones. They hold the escaping to two
 * promises: a text can't close its comment or break its line, and it reads back unchanged. A
 * further test keeps markers without escapes readable and writable as they were.
 */
#include "model/TableMarkers.h"
#include "model/TableSource.h"

#include <gtest/gtest.h>

#include <QList>
#include <QStringList>

#include <random>

using namespace Qt::StringLiterals;
using namespace lumivarka;

namespace {

// True if the text would break a marker that has to stay one comment on one line. Besides "\n" and
// "\r" it looks for the other characters that can count as line ends, and besides "-->" for
// "--!>", which HTML parsers also accept as the end of a comment.
bool canEndAComment(const QString& text)
{
    for (const QChar c : text) {
        if (c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == QChar(0x85) || c == QChar(0x2028)
            || c == QChar(0x2029))
            return true;
    }
    return text.contains(u"-->"_s) || text.contains(u"--!>"_s);
}

} // namespace

TEST(TableMarkersTest, SourceMarkers)
{
    struct Case {
        const char* name;
        QString line;
        std::optional<TableSource> expected;
    };
    const auto source = [](const QString& language, const QString& variable) {
        return TableSource{.languageRaw = language, .variable = variable};
    };
    // One space ends the language and whatever follows belongs to the variable, so "r  my var"
    // gives " my var" with its second space kept, and a tab in place of that space is no match.
    // The language is matched by case. Numeric escapes are undone in the variable, but a named
    // entity such as "&amp;" stays as it stands.
    const QList<Case> cases{
        {"python df", u"<!-- lumivarka-table: python df -->"_s, source(u"python"_s, u"df"_s)},
        {"no spaces, two spaces after r", u"<!--lumivarka-table:r  my var-->"_s, source(u"r"_s, u" my var"_s)},
        {"white space around the line", u" \t<!-- lumivarka-table: latex tab -->\u2029"_s,
            source(u"latex"_s, u"tab"_s)},
        {"latex, line break after the comment", u"<!-- lumivarka-table: latex tab -->\r\n"_s,
            source(u"latex"_s, u"tab"_s)},
        {"variable with spaces", u"<!-- lumivarka-table: python df.head( 3 ) -->"_s,
            source(u"python"_s, u"df.head( 3 )"_s)},
        {"capitalised language", u"<!-- lumivarka-table: Python df -->"_s, std::nullopt},
        {"language without variable", u"<!-- lumivarka-table: python -->"_s, std::nullopt},
        {"unknown language", u"<!-- lumivarka-table: julia df -->"_s, std::nullopt},
        {"tab instead of space", u"<!-- lumivarka-table: python\tdf -->"_s, std::nullopt},
        {"capitalised prefix", u"<!-- Lumivarka-table: python df -->"_s, std::nullopt},
        {"caption marker", u"<!-- lumivarka-caption: python df -->"_s, std::nullopt},
        {"not a comment", u"lumivarka-table: python df"_s, std::nullopt},
        {"unclosed comment", u"<!-- lumivarka-table: python df"_s, std::nullopt},
        {"escaped variable", u"<!-- lumivarka-table: python a&#45;->b&#10;c -->"_s, source(u"python"_s, u"a-->b\nc"_s)},
        {"entity that is not an escape", u"<!-- lumivarka-table: r x&amp;y -->"_s, source(u"r"_s, u"x&amp;y"_s)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TableSource::fromComment(c.line), c.expected) << c.name;

    EXPECT_EQ(source(u"python"_s, u"df"_s).comment(), u"<!-- lumivarka-table: python df -->"_s);
    // Escaping the first hyphen is enough to break up "-->", so the rest of the variable stays
    // readable in the file.
    EXPECT_EQ(source(u"r"_s, u"x-->y"_s).comment(), u"<!-- lumivarka-table: r x&#45;->y -->"_s);
}

TEST(TableMarkersTest, CaptionMarkers)
{
    struct Case {
        const char* name;
        QString line;
        std::optional<QString> expected;
    };
    // An empty caption is still a marker and differs from nullopt, which means the line is no
    // caption marker. "<!-->" both starts with "<!--" and ends with "-->", but the two overlap, so
    // checking the ends alone would wrongly accept it. "&#38;#45;" must give "&#45;": unescaping
    // is a single pass, and a second one would turn it into "-".
    const QList<Case> cases{
        {"plain caption", u"<!-- lumivarka-caption: Mean height by group -->"_s, u"Mean height by group"_s},
        {"nothing after the colon", u"<!-- lumivarka-caption: -->"_s, u""_s},
        {"no space at all", u"<!--lumivarka-caption:-->"_s, u""_s},
        {"caption trimmed of spaces and tabs", u"<!-- lumivarka-caption: \t Text \u3000 -->"_s, u"Text"_s},
        {"the shortest comment", u"<!-->"_s, std::nullopt},
        {"prefix only with other text", u"<!-- caption: Text -->"_s, std::nullopt},
        {"text after the comment", u"<!-- lumivarka-caption: a --> b"_s, std::nullopt},
        {"escaped comment end and line break", u"<!-- lumivarka-caption: a &#45;-> b&#13;&#10;c -->"_s,
            u"a --> b\r\nc"_s},
        {"escaped escape", u"<!-- lumivarka-caption: &#38;#45; -->"_s, u"&#45;"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(captionComment(c.line), c.expected) << c.name;
}

TEST(TableMarkersTest, MarkersWrittenBeforeEscapingReadAndWriteAsBefore)
{
    // Texts of markers that the unescaped writer produced and that were sound:
    // no comment end, no line break.
    const QStringList oldTexts{
        u"Results -- by group"_s,
        u"p < 0.05 -> significant"_s,
        u"$\\alpha \\\\ \\beta$ and C:\\n\\r"_s,
        u"R&D &amp; more &#8211; &#4; &#; &"_s,
        u"--- dashes -- - ->"_s,
        u"ends with --"_s,
        u"df[df[\"x\"] > 0]"_s,
        u"Größe • 東京"_s,
    };
    // Captions are checked in both directions, table sources only when read. Ampersands that start
    // no known escape, as in "&#8211;" or "&#;", must be left alone by writer and reader alike.
    // "ends with --" works because the space before "-->" keeps the hyphens apart.
    for (const QString& text : oldTexts) {
        const QString oldLine = u"<!-- lumivarka-caption: "_s + text + u" -->"_s;
        EXPECT_EQ(captionComment(oldLine), text) << text.toStdString();
        EXPECT_EQ(captionMarker(text), oldLine) << text.toStdString();
        const QString oldSource = u"<!-- lumivarka-table: python "_s + text + u" -->"_s;
        EXPECT_EQ(TableSource::fromComment(oldSource), (TableSource{.languageRaw = u"python"_s, .variable = text}));
    }
}

TEST(TableMarkersTest, EscapedTextsNeverEndTheCommentAndReadBackExactly)
{
    // Several texts already look like escapes. "&#45;" has to be escaped itself, or it would read
    // back as "-".
    const QStringList texts{
        u"-->"_s,
        u"--->"_s,
        u"--!>"_s,
        u"a\nb\rc\r\nd\u2028e\u2029f\u0085g\vh\fi"_s,
        u"&#45;&#10;&#38;&#8232;"_s,
        u"&&#45;"_s,
        u"&#38;#45;"_s,
        u"-&#45;->"_s,
        u"&#4"_s,
        u"&"_s,
        u""_s,
    };
    for (const QString& text : texts) {
        const QString escaped = escapeTableMarkerText(text);
        EXPECT_FALSE(canEndAComment(escaped)) << escaped.toStdString();
        EXPECT_EQ(unescapeTableMarkerText(escaped), text) << escaped.toStdString();
    }

    // Random texts over the characters that matter, with a fixed seed.
    const QString alphabet = u"-->!&#4513;8\n\r\u2028a \\"_s;
    // The distributions may yield other numbers with another standard library even for the same
    // seed, so the failure messages print the text and not just the round. Their upper bounds are
    // inclusive, hence size() - 1. The hyphen stands twice in the alphabet and is drawn twice as
    // often as the others.
    std::mt19937 random(20240611);
    std::uniform_int_distribution<qsizetype> pick(0, alphabet.size() - 1);
    std::uniform_int_distribution<int> length(0, 24);
    for (int round = 0; round < 5000; ++round) {
        QString text;
        // The length is drawn once, in the initialiser; 0 gives the empty text.
        for (int i = length(random); i > 0; --i)
            text += alphabet[pick(random)];
        const QString escaped = escapeTableMarkerText(text);
        // ASSERT ends the test at the first bad text instead of reporting up to 5000 of them.
        ASSERT_FALSE(canEndAComment(escaped)) << text.toStdString() << " -> " << escaped.toStdString();
        ASSERT_EQ(unescapeTableMarkerText(escaped), text) << escaped.toStdString();
        // The written marker, whole, carries the text back (less the spaces
        // and tabs at its ends, which the reader trims).
        if (!text.startsWith(u' ') && !text.endsWith(u' ')) {
            // Line breaks at the ends must survive, so the reader has to trim before it unescapes;
            // the other order could strip the break from a text like "\na".
            ASSERT_EQ(captionComment(captionMarker(text)), text) << text.toStdString();
        }
    }
}
