// Writing trees back: the text format, and parse → emit → parse keeping the tree.

#include "yaml/Emitter.h"
#include "yaml/Parser.h"
#include "yaml/Resolve.h"
#include "yaml/Value.h"

#include <gtest/gtest.h>

namespace lumivarka::yaml {
namespace {

// Compares the whole text, so it also pins down that pairs come in the order of set(), that the
// sequence dash stands in the column of its key, and that no "---" line opens the document.
TEST(EmitterTest, WritesOneBareDocumentWithTwoSpaceIndentAndUnicodeAsIs)
{
    Node palette = Node::mapping();
    palette.set("blue", Node::scalar("#2F6FDE", ScalarStyle::doubleQuoted));
    palette.set("grün", Node::scalar("#00AA00", ScalarStyle::doubleQuoted));
    Node color = Node::mapping();
    color.set("palette", std::move(palette));
    Node root = Node::mapping();
    root.set("meta", Node::scalar("Café Lab", ScalarStyle::plain));
    root.set("color", std::move(color));
    Node files = Node::sequence();
    files.append(Node::scalar("fonts/A.ttf", ScalarStyle::plain));
    root.set("files", std::move(files));

    auto written = emit(root);
    ASSERT_TRUE(written) << written.error().description();
    EXPECT_EQ(*written,
        "meta: Café Lab\n"
        "color:\n"
        "  palette:\n"
        "    blue: \"#2F6FDE\"\n"
        "    grün: \"#00AA00\"\n"
        "files:\n"
        "- fonts/A.ttf\n");
}

TEST(EmitterTest, ParsedTreesSurviveARoundTrip)
{
    // Between them the texts cover each quoting style, a literal block, tags, nulls, a collection
    // as key, multi-byte characters, and a line of 90 characters that an emitter might fold.
    const char* texts[] = {
        "a: 1\nb: 'two'\nc: \"three\\n\"\nd: [x, y, {z: 1}]\ne: |\n  block\n  text\n",
        "- !!str 123\n- ! 12\n- ~\n- ''\n",
        "key with spaces: value, with comma#not a comment\n\"quoted key\": v\n? [complex, key]\n: v\n",
        "long: "
        "aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kkkk llll mmmm nnnn oooo pppp qqqq\n",
        "emoji: \"\xF0\x9F\x8E\xA8 palette\"\ncjk: 日本語\n",
    };
    for (const char* text : texts) {
        auto parsed = parse(text);
        ASSERT_TRUE(parsed && *parsed) << text;
        auto written = emit(**parsed);
        ASSERT_TRUE(written) << text;
        auto again = parse(*written);
        ASSERT_TRUE(again && *again) << *written;
        EXPECT_EQ(**again, **parsed) << text << "\n--- written as ---\n" << *written;
        // Values are compared as well as nodes, because tag and style decide the type: '' that
        // came back without its quotes would load as null instead of an empty string.
        EXPECT_EQ(*load(*written), *load(text)) << text;
    }
}

TEST(EmitterTest, PlainTextThatCannotBePlainIsQuotedAndReadsBackTheSame)
{
    // Written bare, these would read as something else: a comment, a sequence entry, a nested
    // mapping, text without its leading blanks, nothing at all, or one line with the break folded
    // into a space. The empty text is the exception to the quoting and comes back as null.
    for (const char* text : {"#2F6FDE", "- dash", "a: b", "  padded", "", "x\ny"}) {
        Node root = Node::mapping();
        root.set("k", Node::scalar(text, ScalarStyle::plain));
        auto written = emit(root);
        ASSERT_TRUE(written) << text;
        auto loaded = load(*written);
        ASSERT_TRUE(loaded && *loaded) << *written;
        const Value* value = (*loaded)->find("k");
        ASSERT_TRUE(value);
        if (std::string_view(text).empty())
            EXPECT_TRUE(value->isNull()) << "an empty plain scalar is null";
        else
            EXPECT_EQ(*value, Value::makeString(text)) << *written;
    }
}

} // namespace
} // namespace lumivarka::yaml
