/*
 * Checks how text is escaped so that Markdown shows it as written. Whether a character gets a
 * backslash often depends on its neighbours, so most cases pair a place where it needs one with a
 * place where it must stay bare. The options for text with special surroundings are tested
 * separately.
 */
#include "model/MarkdownEscaping.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace lumivarka;

// An ampersand is escaped only where a reference could begin: "&amp;" and "&#1" get a backslash, a
// lone "&" does not. In a run of hyphens or full stops the first stays bare and each later one is
// escaped, so "a---b" becomes "a-\-\-b". Inside a web address an underscore after a slash stays,
// but a tilde within a word or an underscore at the end is still escaped.
TEST(MarkdownEscapingTest, EscapesWhatWouldReadAsMarkup)
{
    const struct {
        const char* name;
        QString text;
        QString expected;
    } cases[] = {
        {"plain text", u"Raw data, 2024 (v2) & more!"_s, u"Raw data, 2024 (v2) & more!"_s},
        {"empty", QString(), QString()},
        {"emphasis and code", u"*a* _b_ `c`"_s, u"\\*a\\* \\_b\\_ \\`c\\`"_s},
        {"links, HTML, numbers and quote marks inside a line", u"[x](y) #1 <z> a > b"_s,
            u"\\[x\\](y) #1 \\<z> a > b"_s},
        {"backslash", u"a\\b"_s, u"a\\\\b"_s},
        {"nothing but characters to escape", u"``*[]$<\\"_s, u"\\`\\`\\*\\[\\]\\$\\<\\\\"_s},
        {"math and strikethrough", u"$5 ~ 6 ~~x~~"_s, u"\\$5 \\~ 6 \\~\\~x\\~\\~"_s},
        {"only what starts a reference", u"&amp; & &#1 AT&T;"_s, u"\\&amp; & \\&#1 AT\\&T;"_s},

        // An underscore between letters or digits never emphasises.
        {"underscores inside words", u"snake_case x_1 a__b \u00e9_\u00fc"_s, u"snake_case x_1 a__b \u00e9_\u00fc"_s},
        {"underscores at word edges", u"__init__ x_ _y a_."_s, u"\\_\\_init\\_\\_ x\\_ \\_y a\\_."_s},
        {"underscore at the text's ends", u"_a b_"_s, u"\\_a b\\_"_s},

        // Bare addresses keep what cannot close.
        {"URL with an underscore", u"Data: https://osf.io/ab_cd/"_s, u"Data: https://osf.io/ab_cd/"_s},
        {"URL path opening with _ and ~", u"see https://x.org/_data/~user/ now"_s,
            u"see https://x.org/_data/~user/ now"_s},
        {"URL query", u"www.x.org/a?b=1&c=2 ok"_s, u"www.x.org/a?b=1&c=2 ok"_s},
        {"URL characters that could close", u"https://x.org/a~b https://x.org/a_ x"_s,
            u"https://x.org/a\\~b https://x.org/a\\_ x"_s},
        {"URL with an asterisk", u"http://x.org/*a* x"_s, u"http://x.org/\\*a\\* x"_s},
        {"e-mail address", u"mail _first@uni.edu now"_s, u"mail _first@uni.edu now"_s},
        {"no address", u"not_an @ address _x"_s, u"not_an @ address \\_x"_s},
        {"addresses among other text", u"_x http://a.org/_b _y@c.org z_"_s, u"\\_x http://a.org/_b _y@c.org z\\_"_s},
        {"an at sign inside a web address", u"https://x.org/@me/_a b"_s, u"https://x.org/@me/_a b"_s},

        // Smart punctuation would make these typographic.
        {"straight quotes", u"5'8\" tall, 45\u00b030'15\""_s, u"5\\'8\\\" tall, 45\u00b030\\'15\\\""_s},
        {"hyphen runs", u"--verbose a---b -x"_s, u"-\\-verbose a-\\-\\-b -x"_s},
        {"full stop runs", u"wait... ok.. . ...."_s, u"wait.\\.\\. ok.. . .\\.\\.\\."_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MarkdownEscaping::escaped(c.text), c.expected) << c.name;
}

TEST(MarkdownEscapingTest, OptionsForWhatSurroundsTheText)
{
    MarkdownEscaping::Options leading;
    // These characters are escaped only at the very start of the text, so the second parenthesis
    // in "(x) (y)" stays bare.
    leading.escapedLeading = u"(:"_s;
    EXPECT_EQ(MarkdownEscaping::escaped(u"(x) (y)"_s, leading), u"\\(x) (y)"_s);
    EXPECT_EQ(MarkdownEscaping::escaped(u"*x"_s, leading), u"\\*x"_s) << "one backslash, not two";
    EXPECT_EQ(MarkdownEscaping::escaped(u"("_s, leading), u"\\("_s) << "the leading escape is the only one";

    MarkdownEscaping::Options oneLine;
    // Line and paragraph separators, carriage returns and tabs become decimal entities along with
    // the newline, which keeps the result on one line. Each character gets its own, so a carriage
    // return with a newline yields two.
    oneLine.lineBreaksAsEntities = true;
    EXPECT_EQ(MarkdownEscaping::escaped(u"a\nb\u2028c\td"_s, oneLine), u"a&#10;b&#8232;c&#9;d"_s);
    EXPECT_EQ(MarkdownEscaping::escaped(u"\u2029\u2029\r\n"_s, oneLine), u"&#8233;&#8233;&#13;&#10;"_s)
        << "the longest entities, one for every character";
    // Without the option the line break passes through unchanged.
    EXPECT_EQ(MarkdownEscaping::escaped(u"a\nb"_s), u"a\nb"_s);

    // Takes a whole code point, so a character outside the basic plane gives one entity and not
    // one for each surrogate.
    EXPECT_EQ(MarkdownEscaping::numericEntity(U'\U0001F600'), u"&#128512;"_s);
}
