// Parsing into the node tree, loading into values, and the refusals.

#include "yaml/Parser.h"
#include "yaml/Value.h"

#include <gtest/gtest.h>

#include <string>

namespace lumivarka::yaml {
namespace {

TEST(ParserTest, MappingsKeepTextOrderStylesTagsAndByteRanges)
{
    const std::string text = "name: \"Café Ñ\"\n"
                             "color:\n"
                             "  palette:\n"
                             "    zeta: '#111'\n"
                             "    alpha: !!str 123\n"
                             "list: [a, 'b']\n"
                             "block: |\n"
                             "  two\n"
                             "  lines\n";
    auto parsed = parse(text);
    ASSERT_TRUE(parsed) << parsed.error().description();
    ASSERT_TRUE(*parsed);
    const Node& root = **parsed;
    ASSERT_TRUE(root.isMapping());
    EXPECT_EQ(root.keys(), (std::vector<std::string>{"name", "color", "list", "block"}));

    const Node* palette = root.find("color")->find("palette");
    ASSERT_TRUE(palette);
    // zeta stands before alpha in the text, so a container that sorts its keys would fail here.
    EXPECT_EQ(palette->keys(), (std::vector<std::string>{"zeta", "alpha"}));
    EXPECT_EQ(palette->find("zeta")->scalarStyle(), ScalarStyle::singleQuoted);
    EXPECT_EQ(palette->find("alpha")->tag(), "tag:yaml.org,2002:str");
    EXPECT_EQ(root.find("list")->collectionStyle(), CollectionStyle::flow);
    EXPECT_EQ(root.find("block")->scalarStyle(), ScalarStyle::literal);
    // The literal style keeps both line breaks and drops the two blanks of indentation.
    EXPECT_EQ(root.find("block")->text(), "two\nlines\n");

    // Byte offsets, also after multi-byte characters.
    const Node* name = root.find("name");
    // The end offset is exclusive and the range includes the quotes. The value starts at byte 6
    // and ends at 16: two quotes, five bytes for Café, a blank and two for Ñ.
    EXPECT_EQ(text.substr(name->start().offset, name->end().offset - name->start().offset), "\"Café Ñ\"");
    const Node* zeta = palette->find("zeta");
    EXPECT_EQ(text.substr(zeta->start().offset, zeta->end().offset - zeta->start().offset), "'#111'");
    // Lines and columns count from 1: four blanks and "zeta: " fill ten columns, so the quote is
    // in column 11.
    EXPECT_EQ(zeta->start().line, 4u);
    EXPECT_EQ(zeta->start().column, 11u);
}

TEST(ParserTest, LoadResolvesPlainScalarsAndKeepsQuotedOnesAsStrings)
{
    auto loaded = load("a: 123\nb: '123'\nc: yes\nd: ~\ne: 1.5\nf: 2024-05-01\ng: !!float 1\nh: ! 12\n"
                       "i: 99999999999999999999\n");
    ASSERT_TRUE(loaded) << loaded.error().description();
    const Value& root = **loaded;
    // Equality covers the kind too, so the string "123" would not pass for the integer, nor the
    // other way round for b.
    EXPECT_EQ(*root.find("a"), Value::makeInteger(123));
    EXPECT_EQ(*root.find("b"), Value::makeString("123"));
    EXPECT_EQ(*root.find("c"), Value::makeBoolean(true));
    EXPECT_TRUE(root.find("d")->isNull());
    EXPECT_EQ(*root.find("e"), Value::makeFloat(1.5));
    EXPECT_EQ(root.find("f")->kind(), Value::Kind::timestamp);
    // The text 1 resolves as an integer and the tag turns it into a float, while the bare "!" on
    // the next line keeps 12 a string.
    EXPECT_EQ(*root.find("g"), Value::makeFloat(1.0));
    EXPECT_EQ(*root.find("h"), Value::makeString("12"));
    // Checked by kind and flag, since an integer that does not fit 64 bits equals nothing, not
    // even another of its kind.
    EXPECT_EQ(root.find("i")->kind(), Value::Kind::integer);
    EXPECT_FALSE(root.find("i")->integerIsExact());
    EXPECT_TRUE(root.hasTextKeys());

    auto numericKey = load("1: a\nb: c\n");
    ASSERT_TRUE(numericKey);
    // One integer key among text keys is enough for the answer to be false.
    EXPECT_FALSE((*numericKey)->hasTextKeys());
}

// Having no document is a success with an empty optional, not an error, so callers have to test
// both layers.
TEST(ParserTest, TextsWithoutADocumentGiveNothing)
{
    for (const char* text : {"", "# only a comment\n", "\n\n"}) {
        auto parsed = load(text);
        ASSERT_TRUE(parsed) << text;
        EXPECT_FALSE(*parsed) << text;
    }
}

TEST(ParserTest, RefusalsNameTheirKind)
{
    struct Case {
        const char* name;
        // A std::string with an explicit length, because of the NUL case: its seven bytes would
        // end after "a: b" if built from a plain C string, and that text loads.
        std::string text;
        ErrorKind kind;
    };
    // Some kinds depend on which check comes first. 1 and 0x1 differ as text but share one key
    // identity, as do ~ and null. A sequence tagged !!map is an unknownTag, since collections
    // never give tagMismatch. An anchor is refused even when no alias uses it.
    const Case cases[] = {
        {"unclosed quote", "name: \"open\n", ErrorKind::syntax},
        {"bad indentation", "a:\n  b: 1\n c: 2\n", ErrorKind::syntax},
        {"two documents", "a: 1\n---\nb: 2\n", ErrorKind::multipleDocuments},
        {"repeated key", "a: 1\nb: 2\na: 3\n", ErrorKind::duplicateKey},
        {"repeated key by value", "1: a\n0x1: b\n", ErrorKind::duplicateKey},
        {"repeated null key", "~: a\nnull: b\n", ErrorKind::duplicateKey},
        {"anchor", "a: &x 1\n", ErrorKind::anchorOrAlias},
        {"alias without anchor", "a: *x\n", ErrorKind::anchorOrAlias},
        {"anchor and alias", "a: &x [1]\nb: *x\n", ErrorKind::anchorOrAlias},
        {"unknown local tag", "a: !color red\n", ErrorKind::unknownTag},
        {"unknown standard tag", "a: !!binary aGk=\n", ErrorKind::unknownTag},
        {"tag that the text fails", "a: !!int abc\n", ErrorKind::tagMismatch},
        {"sequence tagged as map", "a: !!map [1]\n", ErrorKind::unknownTag},
        {"invalid UTF-8", "a: \xff\xfe\n", ErrorKind::syntax},
        {"NUL byte", std::string("a: b\0c\n", 7), ErrorKind::syntax},
    };
    for (const Case& c : cases) {
        auto loaded = load(c.text);
        // Stops the test when a text loads, because error() may only be read from a failed result.
        ASSERT_FALSE(loaded) << c.name;
        EXPECT_EQ(loaded.error().kind, c.kind) << c.name << ": " << loaded.error().description();
        EXPECT_FALSE(loaded.error().description().empty()) << c.name;
    }
}

TEST(ParserTest, ErrorsSayWhere)
{
    auto loaded = load("a: 1\nb: 2\na: 3\n");
    ASSERT_FALSE(loaded);
    // The position is that of the second "a", the key that repeats, and not of the first one or of
    // the mapping.
    EXPECT_EQ(loaded.error().description(), "mapping keys must be unique: \"a\" at line 3, column 1");
}

TEST(ParserTest, SizeAndDepthLimitsComeFromTheOptions)
{
    // 1 << 20 is 1,048,576 bytes, the largest size the default options accept; one more blank is
    // refused. Blanks hold no document, so only the success of parse() is checked.
    const std::string exact(1 << 20, ' ');
    EXPECT_TRUE(parse(exact));
    auto tooLarge = parse(exact + " ");
    ASSERT_FALSE(tooLarge);
    EXPECT_EQ(tooLarge.error().kind, ErrorKind::tooLarge);

    const ParseOptions shallow{.maximumDepth = 3};
    // Depth counts collections and not the scalar inside: three brackets around 1 fit a maximum of
    // 3, and four do not.
    EXPECT_TRUE(parse("[[[1]]]", shallow));
    auto deep = parse("[[[[1]]]]", shallow);
    ASSERT_FALSE(deep);
    EXPECT_EQ(deep.error().kind, ErrorKind::tooDeep);
}

} // namespace
} // namespace lumivarka::yaml
