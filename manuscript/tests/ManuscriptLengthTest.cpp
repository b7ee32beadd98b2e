/*
 * Checks the word and character counts of a manuscript in three ways: against a table of
 * hand-counted texts, with abstracts measured apart from the body, and against a second, slow
 * implementation on random texts. The slow one, countedStepByStep, serves as the reference for the
 * streaming counter, so a change to the counting rules has to be made in both or the random test
 * fails.
 */
#include "manuscript/ManuscriptLength.h"

#include "markdown/QtText.h"
#include "markdown/Walker.h"
#include "platform/Unicode.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <random>

using namespace Qt::StringLiterals;
using namespace lumivarka;

namespace {

// The count as the length rules state it, step by step and without regard to
// speed: one text per paragraph or heading, joined with spaces, tokens
// removed from the joined text by the regular expression, split at white
// space, clusters counted per word. The counter under test streams instead.
LengthCount countedStepByStep(const QString& markdown)
{
    // Smart punctuation has to be on because it changes the count: three dots become one ellipsis
    // character.
    const auto document = markdown::parse(markdown, {.sourcePositions = false, .smartPunctuation = true});
    QStringList texts;
    QString current;
    markdown::Walker walker(document->root());
    while (const auto event = walker.next()) {
        using markdown::NodeKind;
        const NodeKind kind = event->node.kind();
        // These nodes are passed over with everything below them. For an image this matters most,
        // since its alt text would otherwise arrive as ordinary text nodes.
        if (event->entering
            && (kind == NodeKind::codeBlock || kind == NodeKind::htmlBlock || kind == NodeKind::table
                || kind == NodeKind::thematicBreak || kind == NodeKind::code || kind == NodeKind::htmlInline
                || kind == NodeKind::image)) {
            walker.skipChildren();
        } else if (kind == NodeKind::paragraph || kind == NodeKind::heading) {
            // The text is stored on leaving the block, when it is complete. Clearing on entering
            // as well as on leaving keeps text from one block out of the next.
            if (!event->entering) {
                const QString trimmed = unicode::trimmingSpacesAndTabs(current);
                if (!trimmed.isEmpty())
                    texts.append(trimmed);
            }
            current.clear();
        } else if (event->entering && kind == NodeKind::text) {
            // Text nodes are joined without a separator, so emphasis in the middle of a word does
            // not split it in two.
            current += markdown::toQString(event->node.literal());
        } else if (event->entering && (kind == NodeKind::softBreak || kind == NodeKind::lineBreak)) {
            current += u' ';
        }
    }
    QString joined = texts.join(u' ');
    // A token needs at least one character after the sign and no white space before the bracket,
    // so "[@]" and "[@a; @b]" stay and are counted. The Unicode option lets \s match the no-break
    // space too.
    static const QRegularExpression tokens(
        u"\\[@([^\\]\\s]+)\\]|\\[#[^\\]\\s]+\\]"_s, QRegularExpression::UseUnicodePropertiesOption);
    // One pass only, after joining: "[[@a]@b]" loses its inner token and leaves "[@b]", which is
    // not searched again and counts as one word of four characters.
    joined.remove(tokens);
    LengthCount count;
    QString word;
    // Does nothing on an empty word, so runs of white space, such as those left by a removed
    // token, add no words.
    const auto endWord = [&] {
        if (word.isEmpty())
            return;
        ++count.words;
        // Clusters rather than code units are counted, so a letter with its combining mark, or a
        // joined emoji sequence, adds one.
        count.characters += unicode::graphemeCount(word);
        word.clear();
    };
    // Going by scalars keeps surrogate pairs whole when a word is put together.
    for (const char32_t scalar : unicode::scalars(joined)) {
        if (QChar::isSpace(scalar))
            endWord();
        else
            word += QString::fromUcs4(&scalar, 1);
    }
    // The last word has no white space after it to end it.
    endWord();
    // One character is added for each gap between words, whatever white space stood there: "Hello"
    // and "world" give 5 + 5 + 1 = 11. The guard keeps a text without words at 0 instead of -1.
    if (count.words > 0)
        count.characters += count.words - 1;
    return count;
}

} // namespace

TEST(ManuscriptLengthTest, CountsWordsAndCharactersOfProseOnly)
{
    struct Case {
        const char* name;
        QString markdown;
        LengthCount expected;
    };
    // The expected pairs are words, then characters. "See [@smith2020]." becomes "See .", where
    // the lone stop is a word: 3 + 1 + 1 = 5. In the row with heading, quote and lists, the signs,
    // bullets, numbers and check box add nothing: 35 characters in 8 words plus 7 gaps make 42.
    const Case cases[] = {
        {"empty text", u""_s, {0, 0}},
        {"emphasis inside one paragraph", u"Hello *big* world"_s, {3, 15}},
        {"two paragraphs", u"Hello\n\nworld"_s, {2, 11}},
        {"citation token removed, the stop stays a word", u"See [@smith2020]."_s, {2, 5}},
        {"citation with white space is no token", u"[@a; @b]"_s, {2, 8}},
        {"cross-reference token removed", u"as [#fig1] shows"_s, {2, 8}},
        {"token glued to a word joins its neighbours", u"word[@a]s"_s, {1, 5}},
        {"removal is not repeated on what it brings together", u"[[@a]@b]"_s, {1, 4}},
        {"an empty token is no token", u"[@] [#]"_s, {2, 7}},
        {"inline code between two words", u"one `code` two"_s, {2, 7}},
        {"fenced code block", u"```python\nx = 1\n```"_s, {0, 0}},
        {"indented code block", u"Text\n\n    code here\n"_s, {1, 4}},
        {"display math", u"Before\n\n```math\na + b\n```\n"_s, {1, 6}},
        {"table", u"| a | b |\n|---|---|\n| c | d |\n"_s, {0, 0}},
        {"image, its alt text too", u"![a long caption](media/a.png)"_s, {0, 0}},
        {"markers and HTML comments", u"<!-- lumivarka-id: fig1 -->\n![x](a.png)\n\n<!-- note -->\n"_s, {0, 0}},
        {"inline HTML", u"before <span>inside</span> after"_s, {3, 19}},
        {"link text counts, its address not", u"[text here](https://example.org/page)"_s, {2, 9}},
        {"thematic break", u"one\n\n---\n\ntwo"_s, {2, 7}},
        {"heading, quote and lists", u"# Title\n\n> quoted words\n\n- item one\n- [x] task done\n\n1. last"_s, {8, 42}},
        {"soft and hard line breaks separate words", u"one\ntwo  \nthree\\\nfour"_s, {4, 18}},
        {"smart punctuation makes one ellipsis", u"Wait... \"yes\""_s, {2, 11}},
        {"no-break space separates words", u"10\u00A0kg"_s, {2, 5}},
        {"combining mark belongs to its letter", u"cafe\u0301 naïve"_s, {2, 10}},
        {"emoji sequence is one character", u"\U0001F468\u200D\U0001F469\u200D\U0001F467 family"_s, {2, 8}},
        {"entities resolve", u"Tom &amp; Jerry"_s, {3, 11}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LengthCount count = ManuscriptLength::countWords(c.markdown);
        EXPECT_EQ(count.words, c.expected.words);
        EXPECT_EQ(count.characters, c.expected.characters);
    }
}

TEST(ManuscriptLengthTest, MeasureCountsAbstractsApartInExtractionOrder)
{
    const QString manuscript = u"<!-- lumivarka-abstract: en -->\n## Abstract\n\nTwo words.\n\n"
                               u"<!-- lumivarka-abstract: de -->\n## Zusammenfassung\n\nDrei kurze Wörter [@x].\n\n"
                               u"# Introduction\n\nThe body [#fig1] has five words.\n"_s;
    // The language only decides which abstract comes first; it does not limit which ones are
    // found.
    const ManuscriptLength::Measurement german = ManuscriptLength::measure(manuscript, DocumentLanguage::german);
    // The body keeps its heading: "Introduction" and five words.
    EXPECT_EQ(german.body, (LengthCount{6, 37}));
    // Abstract headings are not counted. The German text becomes "Drei kurze Wörter .", four words
    // with 16 characters and 3 gaps, so 19.
    const QList<AbstractLengthCount> germanFirst{
        {DocumentLanguage::german, {4, 19}},
        {DocumentLanguage::english, {2, 10}},
    };
    EXPECT_EQ(german.abstracts, germanFirst);

    const ManuscriptLength::Measurement english = ManuscriptLength::measure(manuscript, DocumentLanguage::english);
    EXPECT_EQ(english.body, german.body);
    EXPECT_EQ(english.abstracts, (QList<AbstractLengthCount>{germanFirst[1], germanFirst[0]}));

    const ManuscriptLength::Measurement none = ManuscriptLength::measure(u"Just text."_s, DocumentLanguage::english);
    EXPECT_EQ(none.body, (LengthCount{2, 10}));
    EXPECT_TRUE(none.abstracts.isEmpty());
}

TEST(ManuscriptLengthTest, StreamingCountAgreesWithTheRulesOnRandomTexts)
{
    // Besides whole constructs there are halves such as "[#", "]" and a lone backslash, so that
    // tokens, escapes and emphasis also arise, or break, across the seams between pieces.
    const QString pieces[] = {u"alpha"_s, u"naïve"_s, u"cafe\u0301"_s, u"日本語"_s, u"\U0001F44D\U0001F3FD"_s,
        u"[@key]"_s, u"[#fig1]"_s, u"[@a; @b]"_s, u"[@]"_s, u"x[@k]y"_s, u"[[@a]@b]"_s, u"[#"_s, u"]"_s, u"..."_s,
        u"--"_s, u"\""_s, u"'"_s, u"`code`"_s, u"*"_s, u"**"_s, u"[link](http://x.org)"_s, u"![img](a.png)"_s,
        u"<span>"_s, u"&amp;"_s, u"\\"_s, u" "_s, u" "_s, u"\u00A0"_s, u"\u2003"_s, u"\t"_s, u"\n"_s, u"  \n"_s,
        u"\n\n"_s, u"\n# "_s, u"\n- "_s, u"\n> "_s, u"\n1. "_s, u"\n```\ncode [@x] here\n```\n"_s,
        u"\n| a | b |\n|---|---|\n| c | d |\n"_s, u"\n<!-- lumivarka-id: fig1 -->\n"_s, u"\n---\n"_s,
        u"\n    indented code\n"_s};
    // The standard fixes the output of mt19937, and the remainder is used instead of a library
    // distribution, whose results may differ between implementations. The same texts therefore
    // come up on each run.
    std::mt19937 random(1134);
    for (int round = 0; round < 400; ++round) {
        QString text;
        // From 0 to 59 pieces, so the empty text can occur too.
        const int length = static_cast<int>(random() % 60);
        for (int i = 0; i < length; ++i)
            text += pieces[random() % std::size(pieces)];
        SCOPED_TRACE(text.toStdString());
        const LengthCount expected = countedStepByStep(text);
        const LengthCount count = ManuscriptLength::countWords(text);
        // Stops at the first text that differs; the trace prints that text, which is enough to
        // repeat the case.
        ASSERT_EQ(count.words, expected.words);
        ASSERT_EQ(count.characters, expected.characters);
    }
}
