/*
 * Checks how the ids in a manuscript's marker comments are brought into line with the kind of
 * element they stand on, with the [#id] references following. Nearly all checks compare whole
 * texts, so a change to spacing, line ends or nearby markup fails just as a wrong id does.
 * canonicalize is tried on single situations and then on its own output, where elementIDs reads
 * the pairs of id and element back from the parsed result. rename is tested by itself, as a
 * substitution of one id in plain text.
 */
#include "manuscript/ElementIDCanonicalizer.h"
#include "manuscript/ElementID.h"
#include "markdown/QtText.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QList>

using namespace Qt::StringLiterals;
using namespace lumivarka;

namespace {

// Ends with a line feed, so appended text that begins with another one starts after a blank line
// and isn't read as a further table row.
const QString table = u"| a |\n|---|\n| 1 |\n"_s;

// The build must define the fixture directory as a string literal. A failed open is recorded but
// doesn't end the test, and the caller goes on with an empty string.
QString fixture(const QString& name)
{
    QFile file(QStringLiteral(LUMIVARKA_MARKDOWN_FIXTURES) + u'/' + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return QString::fromUtf8(file.readAll());
}

} // namespace

// A Python fence doesn't take the marker above it: eq1 passes on to the image below and becomes
// fig1. A marker with no element after it keeps its id, and so do its references.
TEST(ElementIDCanonicalizerTest, Canonicalize)
{
    struct Case {
        const char* name;
        QString input;
        QString expected;
    };
    // New numbers avoid every id present in the input, whatever it stands on. With intro on a
    // figure and fig1 on a table, the figure gets fig2 and the table tbl1; reusing fig1 would mix
    // up the references of the two. When elements of different kinds share an id, its references
    // follow the element whose kind it fits, wherever that stands, or else the first one: intro on
    // a table and then on a figure turns [#intro] into [#tbl1].
    const QList<Case> cases{
        {"figure with a word id gets the lowest figure id",
            u"<!-- lumivarka-id: intro -->\n![a](a.png)\n\nSee [#intro] and [#intro].\n"_s,
            u"<!-- lumivarka-id: fig1 -->\n![a](a.png)\n\nSee [#fig1] and [#fig1].\n"_s},
        {"table with a figure id", u"<!-- lumivarka-id: fig2 -->\n"_s + table + u"\nAs [#fig2] shows.\n"_s,
            u"<!-- lumivarka-id: tbl1 -->\n"_s + table + u"\nAs [#tbl1] shows.\n"_s},
        {"two figures sharing a word id follow one rename",
            u"<!-- lumivarka-id: intro -->\n![a](a.png)\n\n<!-- lumivarka-id: intro -->\n![b](b.png)\n[#intro]\n"_s,
            u"<!-- lumivarka-id: fig1 -->\n![a](a.png)\n\n<!-- lumivarka-id: fig1 -->\n![b](b.png)\n[#fig1]\n"_s},
        {"third figure fills the gap",
            u"<!-- lumivarka-id: fig1 -->\n![a](a.png)\n\n<!-- lumivarka-id: fig3 -->\n![b](b.png)\n\n"
            u"<!-- lumivarka-id: x -->\n![c](c.png)\n"_s,
            u"<!-- lumivarka-id: fig1 -->\n![a](a.png)\n\n<!-- lumivarka-id: fig3 -->\n![b](b.png)\n\n"
            u"<!-- lumivarka-id: fig2 -->\n![c](c.png)\n"_s},
        {"new ids skip ids in use by any kind",
            u"<!-- lumivarka-id: intro -->\n![a](a.png)\n\n<!-- lumivarka-id: fig1 -->\n"_s + table
                + u"[#intro] [#fig1]\n"_s,
            u"<!-- lumivarka-id: fig2 -->\n![a](a.png)\n\n<!-- lumivarka-id: tbl1 -->\n"_s + table
                + u"[#fig2] [#tbl1]\n"_s},
        {"python fence carries its marker to the next element",
            u"<!-- lumivarka-id: eq1 -->\n```python\nx = 1\n```\n\n![a](a.png)\n\n[#eq1]\n"_s,
            u"<!-- lumivarka-id: fig1 -->\n```python\nx = 1\n```\n\n![a](a.png)\n\n[#fig1]\n"_s},
        {"marker that nothing follows stays", u"<!-- lumivarka-id: intro -->\n\nText [#intro]\n"_s,
            u"<!-- lumivarka-id: intro -->\n\nText [#intro]\n"_s},
        {"references mid-word and in code are rewritten, others not",
            u"<!-- lumivarka-id: intro -->\n![a](a.png)\n\nword[#intro]word `[#intro]` [#intro2] [#intro\n\n"
            u"```\n[#intro]\n```\n"_s,
            u"<!-- lumivarka-id: fig1 -->\n![a](a.png)\n\nword[#fig1]word `[#fig1]` [#intro2] [#intro\n\n"
            u"```\n[#fig1]\n```\n"_s},
        {"ids with pattern characters are literal",
            u"<!-- lumivarka-id: a.b -->\n![a](a.png)\n\n<!-- lumivarka-id: c$1 -->\n![b](b.png)\n\n"
            u"[#a.b] [#axb] [#c$1] [#c\\1]\n"_s,
            u"<!-- lumivarka-id: fig1 -->\n![a](a.png)\n\n<!-- lumivarka-id: fig2 -->\n![b](b.png)\n\n"
            u"[#fig1] [#axb] [#fig2] [#c\\1]\n"_s},
        {"white space inside the marker stays as written", u"<!--lumivarka-id:   intro \t-->\n![a](a.png)\n"_s,
            u"<!--lumivarka-id:   fig1 \t-->\n![a](a.png)\n"_s},
        {"line ends stay", u"<!-- lumivarka-id: intro -->\r\n![a](a.png)\r\n\r\n[#intro]\r\n"_s,
            u"<!-- lumivarka-id: fig1 -->\r\n![a](a.png)\r\n\r\n[#fig1]\r\n"_s},
        {"figure's id on a table too: the figure keeps it and its references",
            u"<!-- lumivarka-id: fig1 -->\n![a](a.png)\n\n<!-- lumivarka-caption: Counts -->\n"
            u"<!-- lumivarka-id: fig1 -->\n"_s
                + table + u"\n[#fig1]\n"_s,
            u"<!-- lumivarka-id: fig1 -->\n![a](a.png)\n\n<!-- lumivarka-caption: Counts -->\n"
            u"<!-- lumivarka-id: tbl1 -->\n"_s
                + table + u"\n[#fig1]\n"_s},
        {"the same when the table comes first",
            u"<!-- lumivarka-id: fig1 -->\n"_s + table + u"\n<!-- lumivarka-id: fig1 -->\n![a](a.png)\n\n[#fig1]\n"_s,
            u"<!-- lumivarka-id: tbl1 -->\n"_s + table + u"\n<!-- lumivarka-id: fig1 -->\n![a](a.png)\n\n[#fig1]\n"_s},
        {"marker inside a multi-line HTML block is rewritten in place",
            u"<!-- lumivarka-id: fig1 -->\n![a](a.png)\n\n<div>\n<!-- lumivarka-id: fig1 -->\n</div>\n\n"_s + table
                + u"\n[#fig1]\n"_s,
            u"<!-- lumivarka-id: fig1 -->\n![a](a.png)\n\n<div>\n<!-- lumivarka-id: tbl1 -->\n</div>\n\n"_s + table
                + u"\n[#fig1]\n"_s},
        {"a word id on a table and a figure: the first takes the references",
            u"<!-- lumivarka-id: intro -->\n"_s + table
                + u"\n<!-- lumivarka-id: intro -->\n![a](a.png)\n\n[#intro]\n"_s,
            u"<!-- lumivarka-id: tbl1 -->\n"_s + table + u"\n<!-- lumivarka-id: fig1 -->\n![a](a.png)\n\n[#tbl1]\n"_s},
        {"elements nested in lists are left alone", u"- <!-- lumivarka-id: intro -->\n  ![a](a.png)\n"_s,
            u"- <!-- lumivarka-id: intro -->\n  ![a](a.png)\n"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ElementIDCanonicalizer::canonicalize(c.input), c.expected) << c.name;
}

TEST(ElementIDCanonicalizerTest, CanonicalizedManuscriptsAreStable)
{
    // Ids that fit come back byte for byte, whatever else the text holds.
    const QString manuscript = fixture(u"manuscript.md"_s);
    EXPECT_EQ(ElementIDCanonicalizer::canonicalize(manuscript), manuscript);
    // Relies on the fixture using bare line feeds, as a carriage return already there would be
    // doubled.
    QString crlf = manuscript;
    crlf.replace(u"\n"_s, u"\r\n"_s);
    EXPECT_EQ(ElementIDCanonicalizer::canonicalize(crlf), crlf);

    // A second pass over any result changes nothing, and afterwards every id
    // names its own element's kind.
    const QString messy = u"<!-- lumivarka-id: a -->\n![a](a.png)\n\n<!-- lumivarka-id: a -->\n"_s + table
        + u"\n<!-- lumivarka-id: tbl1 -->\n```math\nx\n```\n\n<!-- lumivarka-id: eq9 -->\n"_s + table
        + u"\n[#a] [#tbl1] [#eq9]\n"_s;
    // The figure becomes fig1 and, as the first holder of a, takes [#a]. The first table can't
    // have tbl1, which the input still gives to the equation, so it gets tbl2. The equation
    // becomes eq1 and the last table tbl3.
    const QString once = ElementIDCanonicalizer::canonicalize(messy);
    EXPECT_EQ(ElementIDCanonicalizer::canonicalize(once), once);
    const auto document = markdown::parse(once);
    // Ends the test on a parse failure, since the loop below dereferences the result.
    ASSERT_TRUE(document.has_value());
    for (const ElementIDCanonicalizer::Element& element : ElementIDCanonicalizer::elementIDs(*document))
        EXPECT_EQ(referenceKindFromElementID(element.id), element.kind) << element.id.toStdString();
    EXPECT_EQ(once,
        u"<!-- lumivarka-id: fig1 -->\n![a](a.png)\n\n<!-- lumivarka-id: tbl2 -->\n"_s + table
            + u"\n<!-- lumivarka-id: eq1 -->\n```math\nx\n```\n\n<!-- lumivarka-id: tbl3 -->\n"_s + table
            + u"\n[#fig1] [#eq1] [#tbl3]\n"_s);
}

TEST(ElementIDCanonicalizerTest, ElementIDsInDocumentOrder)
{
    // x waits across the heading for the first image. The second image has no marker and is left
    // out, as is the dangling id. The kind comes from the element and not from the id's spelling,
    // so tbl1 on a tex fence is reported as an equation.
    const auto document
        = markdown::parse(u"<!-- lumivarka-id: x -->\n\n# H\n\n![a](a.png)\n\n![b](b.png)\n\n"
                          u"<!-- lumivarka-id: tbl1 -->\n```tex\ny\n```\n\n<!-- lumivarka-id: fig2 -->\n"_s
            + table + u"\n<!-- lumivarka-id: dangling -->\n"_s);
    ASSERT_TRUE(document.has_value());
    using Element = ElementIDCanonicalizer::Element;
    EXPECT_EQ(ElementIDCanonicalizer::elementIDs(*document),
        (QList<Element>{
            {u"x"_s, ReferenceKind::figure}, {u"tbl1"_s, ReferenceKind::equation}, {u"fig2"_s, ReferenceKind::table}}));
}

TEST(ElementIDCanonicalizerTest, RenameOneID)
{
    struct Case {
        const char* name;
        QString oldID;
        QString newID;
        QString text;
        QString expected;
    };
    // None of these texts holds an element, so rename has to work from markers and references
    // alone. Ids match only as a whole: x leaves xy as it is. The new id goes in literally, so $1
    // and \0 must not act as capture groups in a pattern replacement.
    const QList<Case> cases{
        {"marker and references", u"x"_s, u"fig1"_s, u"<!-- lumivarka-id: x -->\n[#x][#x]"_s,
            u"<!-- lumivarka-id: fig1 -->\n[#fig1][#fig1]"_s},
        {"only whole ids", u"x"_s, u"fig1"_s, u"<!-- lumivarka-id: xy -->\n[#xy] [#x"_s,
            u"<!-- lumivarka-id: xy -->\n[#xy] [#x"_s},
        {"marker with a line break inside", u"x"_s, u"fig1"_s, u"<!--\nlumivarka-id:\nx\n-->"_s,
            u"<!--\nlumivarka-id:\nfig1\n-->"_s},
        {"replacement template characters", u"x"_s, u"$1\\0"_s, u"<!-- lumivarka-id: x --> [#x]"_s,
            u"<!-- lumivarka-id: $1\\0 --> [#$1\\0]"_s},
        {"other markers untouched", u"x"_s, u"fig1"_s, u"<!-- lumivarka-caption: x -->"_s,
            u"<!-- lumivarka-caption: x -->"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ElementIDCanonicalizer::rename(c.oldID, c.newID, c.text), c.expected) << c.name;
}
