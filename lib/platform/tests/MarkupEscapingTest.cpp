/*
 * Pins the exact output of two escapers, one for HTML text and one for string literals written
 * into a script element. The HTML test compares fixed texts. The literal test sends each row
 * through the escaper, looks for sequences that must not appear, then parses the result as JSON to
 * prove that no character was lost.
 */
#include "platform/MarkupEscaping.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace lumivarka;
using namespace Qt::StringLiterals;

TEST(MarkupEscaping, HTMLEscapesAmpersandFirstAndKeepsTheApostrophe)
{
    // The input already holds "&amp;", which must come out as "&amp;amp;", so text may pass
    // through this only once. Replacing the ampersand last would also spoil the "&" of a fresh
    // "&lt;".
    EXPECT_EQ(escapeHTML(u"a & b <i> \"q\" it's &amp;"_s), u"a &amp; b &lt;i&gt; &quot;q&quot; it's &amp;amp;"_s);
    EXPECT_EQ(escapeHTML(QString()), QString());
}

// Each literal reads back as its text in a JSON reader and never lets the
// script element around it end or break a line.
TEST(MarkupEscaping, ScriptStringLiteralsReadBackAndStayInsideTheScript)
{
    const struct {
        const char* name;
        QString text;
        QString literal;
    } rows[] = {
        {"plain", u"Figure"_s, u"\"Figure\""_s},
        {"empty", QString(), u"\"\""_s},
        {"quote and backslash", u"a\"b\\c"_s, u"\"a\\\"b\\\\c\""_s},
        {"end of script", u"</script>"_s, u"\"\\u003C/script>\""_s},
        {"quote, end of script and line feed", u"a\"b</script>\n"_s, u"\"a\\\"b\\u003C/script>\\n\""_s},
        {"line breaks and tab", u"a\nb\rc\td"_s, u"\"a\\nb\\rc\\td\""_s},
        {"other control characters", u"\u0001\u001F\u007F"_s, u"\"\\u0001\\u001F\\u007F\""_s},
        {"line and paragraph separators", u"a\u2028b\u2029"_s, u"\"a\\u2028b\\u2029\""_s},
        {"letters of other scripts", u"Abbildung – 図 😀"_s, u"\"Abbildung – 図 😀\""_s},
    };
    for (const auto& row : rows) {
        const QString literal = scriptStringLiteral(row.text);
        EXPECT_EQ(literal, row.literal) << row.name;
        EXPECT_FALSE(literal.contains(u"</"_s)) << row.name;
        EXPECT_FALSE(literal.contains(u'\n') || literal.contains(u'\u2028')) << row.name;
        // QJsonDocument holds an array or an object at its top level, so the bare literal is
        // wrapped as a one-element array.
        const QJsonDocument parsed = QJsonDocument::fromJson((u"["_s + literal + u"]"_s).toUtf8());
        ASSERT_TRUE(parsed.isArray()) << row.name;
        EXPECT_EQ(parsed.array().at(0).toString(), row.text) << row.name;
    }
}
