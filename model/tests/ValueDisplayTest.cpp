/*
 * Pins the text form of a ValueDisplay, which has three shapes: no text at all when there is
 * nothing to say, a bare format code such as ".2f" when a scalar has just a format, and a JSON
 * object otherwise. The first test writes displays and reads the result back. The second reads
 * texts alone and separates faults that reject the whole text from those that cost a single entry.
 */
#include "model/ValueDisplay.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace lumivarka;

namespace {

ValueFormat decimalDisplay(int decimals)
{
    return ValueFormat{.kind = ValueFormat::Kind::decimal, .decimals = decimals};
}

// The mode stays at its default, scalar, which is the one that can be written as a bare format
// code.
ValueDisplay withFormat(std::optional<ValueFormat> format)
{
    ValueDisplay display;
    display.format = format;
    return display;
}

} // namespace

TEST(ValueDisplayTest, TextForms)
{
    // For a scalar, label, field and join don't call for a text by themselves, so this display
    // gives nullopt although none of the three is empty.
    ValueDisplay labelled;
    labelled.label = u"Mean"_s;
    labelled.field = u"ignored"_s;
    labelled.join = u"; "_s;

    ValueDisplay field;
    field.mode = ValueDisplay::Mode::field;
    field.field = u"mean"_s;
    field.label = u"Mean \"µ\""_s;
    field.format = decimalDisplay(2);

    ValueDisplay all;
    all.mode = ValueDisplay::Mode::all;
    all.join = u" / "_s;
    // "sd" is put in before "mean", but the JSON has its keys in sorted order, so the text doesn't
    // depend on the order of insertion.
    all.labels = {{u"sd"_s, u"SD"_s}, {u"mean"_s, u"M"_s}};
    all.formats = {{u"sd"_s, ValueFormat{.kind = ValueFormat::Kind::scientific, .decimals = 1}}};

    // A scalar with entries in labels does need the JSON form, unlike one with a single label.
    ValueDisplay scalarWithLabels;
    scalarWithLabels.labels = {{u"x"_s, u"X"_s}};

    struct Case {
        const char* name;
        ValueDisplay display;
        std::optional<QString> expected;
    };
    const QList<Case> cases{
        {"default", ValueDisplay{}, std::nullopt},
        {"scalar with a format", withFormat(decimalDisplay(2)), u".2f"_s},
        {"scalar with a label but no format", labelled, std::nullopt},
        {"field", field, uR"({"field":"mean","fmt":".2f","label":"Mean \"µ\"","mode":"field"})"_s},
        {"all", all, uR"({"fmts":{"sd":".1e"},"join":" / ","labels":{"mean":"M","sd":"SD"},"mode":"all"})"_s},
        {"scalar with labels", scalarWithLabels, uR"({"labels":{"x":"X"},"mode":"scalar"})"_s},
    };
    for (const Case& c : cases) {
        const std::optional<QString> text = c.display.serialized();
        EXPECT_EQ(text, c.expected) << c.name;
        // Only displays with a text can be read back; what a nullopt case held, such as the unused
        // label above, is not kept.
        if (text) {
            EXPECT_EQ(ValueDisplay::fromSerialized(*text), c.display) << c.name;
        }
    }
}

TEST(ValueDisplayTest, ReadingSpecs)
{
    ValueDisplay field;
    field.mode = ValueDisplay::Mode::field;
    field.field = u"p"_s;

    ValueDisplay fieldWithoutFormat = field;

    ValueDisplay allWithOneFormat;
    allWithOneFormat.mode = ValueDisplay::Mode::all;
    // Six decimals because ".8f" in the case below is cut to the maximum of six.
    allWithOneFormat.formats = {{u"a"_s, decimalDisplay(6)}};

    struct Case {
        const char* name;
        QString text;
        std::optional<ValueDisplay> expected;
    };
    // A format string that can't be read is dropped and the rest survives: "fmts" with ".8f" and
    // "x" keeps the first entry alone. A member of the wrong type rejects everything, so
    // "fmt":".2q" is forgiven but "fmt":2 is not. Null counts as absent. White space is allowed
    // around a format code, not inside it.
    const QList<Case> cases{
        {"format code", u" .3f\t"_s, withFormat(decimalDisplay(3))},
        {"format code of 9 decimals", u".9f"_s, withFormat(decimalDisplay(6))},
        {"format code with a space inside", u". 3f"_s, std::nullopt},
        {"unknown suffix", u".2x"_s, std::nullopt},
        {"empty", u""_s, std::nullopt},
        {"field", uR"({"mode":"field","field":"p"})"_s, field},
        {"invalid fmt is dropped", uR"({"mode":"field","field":"p","fmt":".2q"})"_s, fieldWithoutFormat},
        {"invalid fmts entry is dropped", uR"({"mode":"all","fmts":{"a":".8f","b":"x"}})"_s, allWithOneFormat},
        {"null counts as absent", uR"({"mode":"field","field":"p","label":null,"join":null})"_s, field},
        {"unknown keys are ignored", uR"({"mode":"field","field":"p","colour":"red"})"_s, field},
        {"no mode", uR"({"field":"p"})"_s, std::nullopt},
        {"unknown mode", uR"({"mode":"table"})"_s, std::nullopt},
        {"mode in upper case", uR"({"mode":"Field"})"_s, std::nullopt},
        {"field of the wrong type", uR"({"mode":"field","field":3})"_s, std::nullopt},
        {"labels of the wrong type", uR"({"mode":"all","labels":{"a":1}})"_s, std::nullopt},
        {"fmt of the wrong type", uR"({"mode":"scalar","fmt":2})"_s, std::nullopt},
        {"broken JSON", uR"({"mode":"scalar")"_s, std::nullopt},
        {"trailing text", uR"({"mode":"scalar"} x)"_s, std::nullopt},
        {"array", u"[1]"_s, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ValueDisplay::fromSerialized(c.text), c.expected) << c.name;

    const std::optional<ValueDisplay> joined = ValueDisplay::fromSerialized(uR"({"mode":"all"})"_s);
    // Must hold before joined is dereferenced.
    ASSERT_TRUE(joined);
    // Without "join" in the text the parts are joined by a comma and a space.
    EXPECT_EQ(joined->join, u", "_s);
}
