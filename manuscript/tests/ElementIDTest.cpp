/*
 * Covers the path from a marker comment to a numbered element. An id is read out of a comment, its
 * form tells which kind it belongs to, and a new id is picked around those in use. Deciding
 * whether a paragraph counts as a figure is tested on parsed nodes. The last test joins these
 * steps: elementNumbers walks a whole document, holds an id until an element comes, and counts
 * each kind separately.
 */
#include "manuscript/ElementID.h"
#include "manuscript/ElementNumbering.h"
#include "markdown/QtText.h"

#include <gtest/gtest.h>

#include <QList>
#include <QMap>

using namespace Qt::StringLiterals;
using namespace lumivarka;

namespace {

// The text must parse, because the dereference needs a value. ASSERT macros return without a value
// and can't be used in a function with a result, so a failure is only recorded here.
markdown::Document parsed(const QString& text)
{
    std::expected<markdown::Document, markdown::ParseError> document = markdown::parse(text);
    EXPECT_TRUE(document.has_value());
    // Without the move, returning the dereferenced value would ask for a copy of the document.
    return std::move(*document);
}

} // namespace

TEST(ElementIDTest, IDsFromComments)
{
    struct Case {
        const char* name;
        QString comment;
        std::optional<QString> expected;
    };
    // White space around the id is dropped, even an ideographic space, but inside the id it
    // rejects the marker, no-break space and line break included. In the five characters of <!-->
    // the opening and closing signs share their dashes; a real comment needs at least seven, so
    // the ends must not be matched independently of each other.
    const QList<Case> cases{
        {"written form", u"<!-- lumivarka-id: fig1 -->"_s, u"fig1"_s},
        {"no spaces at all", u"<!--lumivarka-id:fig1-->"_s, u"fig1"_s},
        {"spaces everywhere", u"   <!--   lumivarka-id:   eq2   -->  "_s, u"eq2"_s},
        {"line break after the line", u"<!-- lumivarka-id: tbl3 -->\r\n"_s, u"tbl3"_s},
        {"id of no kind form", u"<!-- lumivarka-id: intro -->"_s, u"intro"_s},
        {"ideographic space around the id", u"<!-- lumivarka-id:\u3000fig4\u3000-->"_s, u"fig4"_s},
        {"marker word in capitals", u"<!-- Lumivarka-id: fig1 -->"_s, std::nullopt},
        {"missing colon", u"<!-- lumivarka-id fig1 -->"_s, std::nullopt},
        {"no id", u"<!-- lumivarka-id: -->"_s, std::nullopt},
        {"space inside the id", u"<!-- lumivarka-id: fig 1 -->"_s, std::nullopt},
        {"no-break space inside the id", u"<!-- lumivarka-id: fig\u00a01 -->"_s, std::nullopt},
        {"line break inside the id", u"<!-- lumivarka-id: fig\n1 -->"_s, std::nullopt},
        {"text before the comment", u"x <!-- lumivarka-id: fig1 -->"_s, std::nullopt},
        {"text after the comment", u"<!-- lumivarka-id: fig1 --> x"_s, std::nullopt},
        {"overlapping ends", u"<!-->"_s, std::nullopt},
        {"another marker", u"<!-- lumivarka-figure: python -->"_s, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(elementIDFromComment(c.comment), c.expected) << c.name;
}

TEST(ElementIDTest, KindForms)
{
    struct Case {
        const char* name;
        QString id;
        std::optional<ReferenceKind> expected;
    };
    // The form is a lower-case prefix and then nothing but digits in a wide sense. U+4E09 is a
    // letter by its Unicode category, so a check for number categories alone would miss it.
    // Combining marks count with the character before them: after the 1 the mark leaves a digit,
    // but after the g it changes the prefix, and the id has no kind.
    const QList<Case> cases{
        {"figure", u"fig12"_s, ReferenceKind::figure},
        {"equation", u"eq3"_s, ReferenceKind::equation},
        {"table with leading zero", u"tbl01"_s, ReferenceKind::table},
        {"Arabic-Indic digit", u"eq\u0663"_s, ReferenceKind::equation},
        {"superscript digit", u"fig\u00b2"_s, ReferenceKind::figure},
        {"vulgar fraction", u"tbl\u00bd"_s, ReferenceKind::table},
        {"Han numeral", u"fig\u4e09"_s, ReferenceKind::figure},
        {"digit with a combining mark", u"fig1\u0301"_s, ReferenceKind::figure},
        {"prefix only", u"fig"_s, std::nullopt},
        {"whole word", u"figure1"_s, std::nullopt},
        {"letter after the digits", u"fig1a"_s, std::nullopt},
        {"capital prefix", u"Fig1"_s, std::nullopt},
        {"other prefix", u"tab1"_s, std::nullopt},
        {"sign", u"fig-1"_s, std::nullopt},
        {"prefix letter with a combining mark", u"fig\u03011"_s, std::nullopt},
        {"empty", u""_s, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(referenceKindFromElementID(c.id), c.expected) << c.name;

    // Raw values must lead back to the same kind, and their match is case-sensitive.
    for (const ReferenceKind kind : allCases<ReferenceKind>())
        EXPECT_EQ(enumFromRawValue<ReferenceKind>(rawValue(kind)), kind);
    EXPECT_EQ(enumFromRawValue<ReferenceKind>(u"FIG"), std::nullopt);
}

TEST(ElementIDTest, NewIDs)
{
    struct Case {
        const char* name;
        ReferenceKind kind;
        QSet<QString> existing;
        QString expected;
    };
    // Counting starts at 1 and takes the first id not in the set: with 1, 2 and 4 in use the
    // answer is tbl3. Ids are compared as text, so tbl01 doesn't occupy tbl1.
    const QList<Case> cases{
        {"gap filled", ReferenceKind::table, {u"tbl1"_s, u"tbl2"_s, u"tbl4"_s}, u"tbl3"_s},
        {"empty set", ReferenceKind::table, {}, u"tbl1"_s},
        {"leading zero is another id", ReferenceKind::table, {u"tbl01"_s}, u"tbl1"_s},
        {"other kinds do not count", ReferenceKind::equation, {u"fig1"_s, u"tbl1"_s}, u"eq1"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(newElementID(c.kind, c.existing), c.expected) << c.name;
}

TEST(ElementIDTest, LoneImageParagraphs)
{
    struct Case {
        const char* name;
        QString markdown;
        bool expected;
    };
    // Exactly one image must be a direct child of the paragraph, and text directly beside it may
    // only be white space. Words inside emphasis don't count against it, but an image inside
    // emphasis or a link isn't a direct child.
    const QList<Case> cases{
        {"image alone", u"![a](b.png)"_s, true},
        {"image and trailing spaces", u"![a](b.png)   "_s, true},
        {"image, hard break and emphasis", u"![a](b.png)\\\n*x*"_s, true},
        {"image after a soft break and spaces", u"  \n![a](b.png)"_s, true},
        {"image and emphasis of words", u"![a](b.png) *note*"_s, true},
        {"two images", u"![a](b.png) ![c](d.png)"_s, false},
        {"image and words", u"![a](b.png) see here"_s, false},
        {"image in a link", u"[![a](b.png)](c)"_s, false},
        {"image in emphasis", u"*![a](b.png)*"_s, false},
        {"words only", u"plain"_s, false},
        {"no-break space counts as space", u"![a](b.png)\u00a0"_s, true},
    };
    for (const Case& c : cases) {
        const markdown::Document document = parsed(c.markdown);
        const markdown::Node paragraph = document.root().firstChild();
        // Ends the test if the text yields another kind of block, so the check below is made on a
        // paragraph only.
        ASSERT_EQ(paragraph.kind(), markdown::NodeKind::paragraph) << c.name;
        EXPECT_EQ(isLoneImageParagraph(paragraph), c.expected) << c.name;
    }
}

TEST(ElementIDTest, NumbersByKindInDocumentOrder)
{
    // The map leads from id to number within the kind. An element without an id still uses up a
    // number but leaves no entry.
    struct Case {
        const char* name;
        QString markdown;
        QMap<QString, int> expected;
    };
    const QString table = u"| a |\n|---|\n| 1 |\n"_s;
    // An id in a kind's form stays pending until an element takes it or a later such id replaces
    // it. In the LaTeX case the math fence is equation 1 without an id, eq5 passes over the Python
    // fence, and the LaTeX fence takes it as number 2. A word id such as intro is ignored here and
    // doesn't displace a pending tbl5, whereas canonicalize accepts it. The id needn't fit the
    // element: tbl2 on an image gets figure number 1. For an id used twice the later number
    // overwrites the earlier.
    const QList<Case> cases{
        {"kinds counted apart",
            u"<!-- lumivarka-id: fig1 -->\n![a](a.png)\n\n<!-- lumivarka-id: tbl1 -->\n"_s + table
                + u"\n<!-- lumivarka-id: eq1 -->\n```math\nx\n```\n\n<!-- lumivarka-id: fig2 -->\n![b](b.png)\n"_s,
            {{u"fig1"_s, 1}, {u"tbl1"_s, 1}, {u"eq1"_s, 1}, {u"fig2"_s, 2}}},
        {"id waits across a heading and a paragraph",
            u"<!-- lumivarka-id: fig7 -->\n\n# Heading\n\nText.\n\n![a](a.png)\n"_s, {{u"fig7"_s, 1}}},
        {"later marker replaces the pending one",
            u"<!-- lumivarka-id: fig1 -->\n\n<!-- lumivarka-id: fig2 -->\n![a](a.png)\n"_s, {{u"fig2"_s, 1}}},
        {"two markers in one block, last wins",
            u"<!-- lumivarka-id: fig1 --><!-- lumivarka-id: fig2 -->\n\n![a](a.png)\n"_s, {{u"fig2"_s, 1}}},
        {"figure without id still counts", u"![a](a.png)\n\n<!-- lumivarka-id: fig9 -->\n![b](b.png)\n"_s,
            {{u"fig9"_s, 2}}},
        {"id of no kind form gives no entry", u"<!-- lumivarka-id: intro -->\n"_s + table, {}},
        {"id of no kind form keeps the earlier pending id",
            u"<!-- lumivarka-id: tbl5 -->\n\n<!-- lumivarka-id: intro -->\n"_s + table, {{u"tbl5"_s, 1}}},
        {"id of another kind's form numbers the element", u"<!-- lumivarka-id: tbl2 -->\n![a](a.png)\n"_s,
            {{u"tbl2"_s, 1}}},
        {"LaTeX fence is an equation, python is not",
            u"```math\na\n```\n\n<!-- lumivarka-id: eq5 -->\n```python\nx = 1\n```\n\n```LaTeX\nb\n```\n"_s,
            {{u"eq5"_s, 2}}},
        {"indented code is no equation", u"<!-- lumivarka-id: eq1 -->\n\n    math\n\n```tex\nc\n```\n"_s,
            {{u"eq1"_s, 1}}},
        {"table in a block quote is not counted",
            u"> | a |\n> |---|\n> | 1 |\n\n<!-- lumivarka-id: tbl1 -->\n"_s + table, {{u"tbl1"_s, 1}}},
        {"figure in a list is not counted", u"- ![a](a.png)\n\n<!-- lumivarka-id: fig1 -->\n![b](b.png)\n"_s,
            {{u"fig1"_s, 1}}},
        {"one id on two figures keeps the last number",
            u"<!-- lumivarka-id: fig1 -->\n![a](a.png)\n\n<!-- lumivarka-id: fig1 -->\n![b](b.png)\n"_s,
            {{u"fig1"_s, 2}}},
        {"unclosed comment ends the cut", u"<!-- lumivarka-id: fig3 --> <!-- open\n\n![a](a.png)\n"_s,
            {{u"fig3"_s, 1}}},
        {"inline comment is no marker", u"Text <!-- lumivarka-id: fig1 -->\n\n![a](a.png)\n"_s, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(elementNumbers(parsed(c.markdown)), c.expected) << c.name;
}
