/*
 * Checks how inline code such as "{python} df.mean() :: .2f" is read, in two steps.
 * parseInlineValueCode takes the language from the braces and returns the remaining text;
 * ValueRef::fromInlineCode also splits that text at " ::" into an expression and a display. If the
 * part after the colons is no valid display, it isn't an error: the whole text stays the
 * expression. Nullopt is left for code without a known language or without any text after the
 * braces.
 */
#include "model/ValueRef.h"
#include "model/InlineValueCode.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace lumivarka;

TEST(ValueRefTest, InlineValueCodes)
{
    const auto code = [](ComputeLanguage language, const QString& rest) {
        return InlineValueCode{.language = language, .rest = rest};
    };
    struct Case {
        const char* name;
        QString text;
        std::optional<InlineValueCode> expected;
    };
    // Aliases such as "py", "python3" and "tex" are accepted, in any case and with spaces inside
    // the braces, whereas table markers insist on lower case. The first closing brace ends the
    // language, so "{r} {a} }" leaves "{a} }" with its own braces intact. Spaces and tabs around
    // the code are trimmed, but a line feed before the brace means it isn't inline code.
    const QList<Case> cases{
        {"python", u"{python} df.mean()"_s, code(ComputeLanguage::python, u"df.mean()"_s)},
        {"alias py, no space", u"{py}x"_s, code(ComputeLanguage::python, u"x"_s)},
        {"r", u"{r} mean(x)"_s, code(ComputeLanguage::r, u"mean(x)"_s)},
        {"tex alias", u"{tex} \\alpha"_s, code(ComputeLanguage::latex, u"\\alpha"_s)},
        {"upper-case language", u"{Python} x"_s, code(ComputeLanguage::python, u"x"_s)},
        {"spaces in the braces", u"{ python3 } x"_s, code(ComputeLanguage::python, u"x"_s)},
        {"trimmed around", u" \t{r}  x  \t"_s, code(ComputeLanguage::r, u"x"_s)},
        {"first brace closes", u"{r} {a} }"_s, code(ComputeLanguage::r, u"{a} }"_s)},
        {"not beginning with a brace", u"python x"_s, std::nullopt},
        {"no closing brace", u"{python x"_s, std::nullopt},
        {"unknown language", u"{julia} x"_s, std::nullopt},
        {"empty braces", u"{} x"_s, std::nullopt},
        {"nothing after the brace", u"{python}"_s, std::nullopt},
        {"only spaces after the brace", u"{python} \t "_s, std::nullopt},
        {"line feed before the brace", u"\n{python} x"_s, std::nullopt},
        {"empty", u""_s, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseInlineValueCode(c.text), c.expected) << c.name;
}

TEST(ValueRefTest, LiveValuesFromInlineCode)
{
    ValueDisplay twoDecimals;
    twoDecimals.format = ValueFormat{.kind = ValueFormat::Kind::decimal, .decimals = 2};
    ValueDisplay field;
    field.mode = ValueDisplay::Mode::field;
    field.field = u"mean"_s;

    // The display defaults to an empty one, which is what a reference without a valid display is
    // expected to carry.
    const auto ref = [](ComputeLanguage language, const QString& expression, ValueDisplay display = {}) {
        return ValueRef{.language = language, .expression = expression, .display = std::move(display)};
    };
    struct Case {
        const char* name;
        QString text;
        std::optional<ValueRef> expected;
    };
    // The colons need a space before them, which keeps R's "a::b" in one piece; the space after
    // them is optional. Only the first separator is tried: "a :: b :: .1f" leaves "b :: .1f" as
    // the display, which is invalid, so everything is kept and the later ".1f" is not used. With
    // nothing before the colons there is no expression to display, and "::" itself becomes part of
    // it.
    const QList<Case> cases{
        {"no display", u"{python} df.mean()"_s, ref(ComputeLanguage::python, u"df.mean()"_s)},
        {"format code", u"{python} df.mean() :: .2f"_s, ref(ComputeLanguage::python, u"df.mean()"_s, twoDecimals)},
        {"format code without space", u"{python} df.mean() ::.2f"_s,
            ref(ComputeLanguage::python, u"df.mean()"_s, twoDecimals)},
        {"JSON display", u"{r} summary(x) ::{\"mode\":\"field\",\"field\":\"mean\"}"_s,
            ref(ComputeLanguage::r, u"summary(x)"_s, field)},
        {"unknown suffix keeps everything", u"{python} x :: .2g"_s, ref(ComputeLanguage::python, u"x :: .2g"_s)},
        {"JSON without mode keeps everything", u"{python} x ::{\"field\":\"a\"}"_s,
            ref(ComputeLanguage::python, u"x ::{\"field\":\"a\"}"_s)},
        {"mode table keeps everything", u"{python} x ::{\"mode\":\"table\"}"_s,
            ref(ComputeLanguage::python, u"x ::{\"mode\":\"table\"}"_s)},
        {"empty expression keeps everything", u"{python}  :: .2f"_s, ref(ComputeLanguage::python, u":: .2f"_s)},
        {"colons without a space before", u"{r} a::b"_s, ref(ComputeLanguage::r, u"a::b"_s)},
        {"first separator splits", u"{r} a :: b :: .1f"_s, ref(ComputeLanguage::r, u"a :: b :: .1f"_s)},
        {"no language", u"python x"_s, std::nullopt},
        {"no closing brace", u"{python x :: .2f"_s, std::nullopt},
        {"nothing after the brace", u"{python}"_s, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ValueRef::fromInlineCode(c.text), c.expected) << c.name;
}
