// Our tree against the one cmark-gfm's own command line prints as XML for the
// same file: every node's kind, place, attributes and text must agree.

#include "markdown/Document.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace lumivarka::markdown;

namespace {

// One parsed element. Children are held by pointer, so an element keeps its address while its
// parent's vector grows; the parser's stack and the comparison queue both point at elements.
struct XmlElement {
    std::string name;
    std::map<std::string, std::string> attributes;
    std::string text;
    std::vector<std::unique_ptr<XmlElement>> children;

    // A missing attribute reads as an empty string, so it compares equal to an empty accessor
    // result.
    std::string attribute(const std::string& key) const
    {
        const auto it = attributes.find(key);
        return it != attributes.end() ? it->second : std::string();
    }
};

// cmark-gfm escapes exactly these four.
std::string unescaped(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out += text[i];
            continue;
        }
        // The entity is cut out with both its ampersand and its semicolon. In "a&lt;b", i is 1 and
        // end is 4, which gives the four characters "&lt;"; i then moves to 4 and the loop's step
        // goes on to "b".
        const std::size_t end = text.find(';', i);
        const std::string_view entity = text.substr(i, end - i + 1);
        if (entity == "&amp;")
            out += '&';
        else if (entity == "&lt;")
            out += '<';
        else if (entity == "&gt;")
            out += '>';
        else if (entity == "&quot;")
            out += '"';
        else
            ADD_FAILURE() << "unexpected entity " << entity;
        i = end;
    }
    return out;
}

// Just enough XML for cmark-gfm's renderer: a declaration, a doctype,
// elements with double-quoted attributes, escaped text.
std::unique_ptr<XmlElement> parseXml(std::string_view xml)
{
    // A nameless holder for the top-level element, so that the loop always has a parent to append
    // to. The last entry of the stack is the innermost element still open.
    auto root = std::make_unique<XmlElement>();
    std::vector<XmlElement*> open{root.get()};
    std::size_t i = 0;
    while (i < xml.size()) {
        if (xml[i] != '<') {
            // Line breaks and indentation between tags are added to the enclosing element's text
            // as well, so text is meaningful only for elements without children. After the last
            // tag find gives npos, which takes the rest and ends the loop.
            const std::size_t next = xml.find('<', i);
            open.back()->text += unescaped(xml.substr(i, next - i));
            i = next;
            continue;
        }
        if (xml.substr(i, 2) == "<?" || xml.substr(i, 2) == "<!") {
            i = xml.find('>', i) + 1;
            continue;
        }
        // The closing name is not checked; the tag simply closes the innermost open element.
        if (xml.substr(i, 2) == "</") {
            open.pop_back();
            i = xml.find('>', i) + 1;
            continue;
        }
        auto element = std::make_unique<XmlElement>();
        ++i;
        while (xml[i] != ' ' && xml[i] != '>' && xml[i] != '/')
            element->name += xml[i++];
        bool selfClosing = false;
        while (true) {
            while (xml[i] == ' ')
                ++i;
            if (xml[i] == '>') {
                ++i;
                break;
            }
            if (xml.substr(i, 2) == "/>") {
                i += 2;
                selfClosing = true;
                break;
            }
            // For level="2" with i at 0, equals is 5, the value starts at 7, past the equals sign
            // and the opening quote, and close is 8. The length is 8 - 5 - 2 = 1, and i goes on at
            // 9, past the closing quote.
            const std::size_t equals = xml.find('=', i);
            const std::string key(xml.substr(i, equals - i));
            const std::size_t close = xml.find('"', equals + 2);
            element->attributes[key] = unescaped(xml.substr(equals + 2, close - equals - 2));
            i = close + 1;
        }
        // Taken before the move below empties the unique_ptr; the element itself stays where it
        // is.
        XmlElement* raw = element.get();
        open.back()->children.push_back(std::move(element));
        // A self-closing element has no closing tag to pop it, so pushing it would make its later
        // siblings its children.
        if (!selfClosing)
            open.push_back(raw);
    }
    EXPECT_EQ(root->children.size(), 1u);
    return std::move(root->children.front());
}

// Runs the command through the shell and returns its standard output. A pipe that cannot be opened
// gives an empty string, and an exit status other than 0 is recorded as a test failure.
std::string commandOutput(const std::string& command)
{
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return output;
    char buffer[4096];
    std::size_t read = 0;
    // Appending by the count read keeps NUL bytes and a short last block intact.
    while ((read = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, read);
    EXPECT_EQ(pclose(pipe), 0) << command;
    return output;
}

// Writes a range the way the sourcepos attribute does: start 3:1 and end 3:12 become "3:1-3:12".
std::string positionText(SourceRange range)
{
    std::ostringstream out;
    out << range.start.line << ':' << range.start.column << '-' << range.end.line << ':' << range.end.column;
    return out.str();
}

// Compares one node with its element and queues their children in pairs.
void compare(Node node, const XmlElement& element, std::vector<std::pair<Node, const XmlElement*>>& queue)
{
    const std::string where = std::string(element.name) + " at " + element.attribute("sourcepos");
    // A different name is fatal: it returns before any child is queued, and the test's loop then
    // ends. The checks below are not fatal, so one run can report several differences.
    ASSERT_EQ(node.xmlName(), element.name) << where;
    // cmark-gfm writes no position for a node it placed nowhere (line 0).
    if (element.attributes.contains("sourcepos")) {
        EXPECT_EQ(positionText(node.sourceRange()), element.attribute("sourcepos")) << where;
    } else {
        EXPECT_FALSE(node.sourceRange().isKnown()) << where;
    }

    // Each as<>() below is dereferenced without a test because the case label has already settled
    // the kind.
    switch (node.kind()) {
    case NodeKind::heading:
        EXPECT_EQ(std::to_string(node.as<Heading>()->level()), element.attribute("level")) << where;
        break;
    case NodeKind::list: {
        const List list = *node.as<List>();
        EXPECT_EQ(list.listType() == ListType::ordered ? "ordered" : "bullet", element.attribute("type")) << where;
        EXPECT_EQ(list.isTight() ? "true" : "false", element.attribute("tight")) << where;
        // A start number and a delimiter are compared for ordered lists only; a bullet list has
        // neither.
        if (list.listType() == ListType::ordered) {
            EXPECT_EQ(std::to_string(list.start()), element.attribute("start")) << where;
            EXPECT_EQ(list.delimiter() == ListDelimiter::paren ? "paren" : "period", element.attribute("delim"))
                << where;
        }
        break;
    }
    case NodeKind::item:
        if (node.as<Item>()->isTask()) {
            EXPECT_EQ(node.as<Item>()->isChecked() ? "true" : "false", element.attribute("completed")) << where;
        }
        break;
    case NodeKind::codeBlock:
        EXPECT_EQ(node.as<CodeBlock>()->info(), element.attribute("info")) << where;
        EXPECT_EQ(node.literal(), element.text) << where;
        break;
    case NodeKind::text:
    case NodeKind::code:
    case NodeKind::htmlBlock:
    case NodeKind::htmlInline:
        EXPECT_EQ(node.literal(), element.text) << where;
        break;
    case NodeKind::link:
        EXPECT_EQ(node.as<Link>()->url(), element.attribute("destination")) << where;
        EXPECT_EQ(node.as<Link>()->title(), element.attribute("title")) << where;
        break;
    case NodeKind::image:
        EXPECT_EQ(node.as<Image>()->url(), element.attribute("destination")) << where;
        EXPECT_EQ(node.as<Image>()->title(), element.attribute("title")) << where;
        break;
    default:
        break;
    }

    std::size_t index = 0;
    for (const Node child : node.children()) {
        // Checked before the element's children are indexed, so a surplus node is reported and not
        // read past the end. Too few nodes show up in the count after the loop.
        if (index >= element.children.size()) {
            ADD_FAILURE() << where << ": more children than cmark-gfm's " << element.children.size();
            return;
        }
        queue.emplace_back(child, element.children[index++].get());
    }
    EXPECT_EQ(index, element.children.size()) << where;
}

} // namespace

TEST(CmarkXmlAgreementTest, FixturesMatchTheCommandLine)
{
    // The flags and the options of a mode have to ask both parsers for the same thing. The empty
    // braces of the second mode take the defaults of ParseOptions, so a changed default changes
    // what is compared here.
    struct Mode {
        const char* name;
        const char* flags;
        ParseOptions options;
    };
    const std::vector<Mode> modes{
        {"plain punctuation", "", {.sourcePositions = true, .smartPunctuation = false}},
        {"smart punctuation", " --smart", {}},
    };
    std::vector<std::filesystem::path> fixtures;
    for (const auto& entry : std::filesystem::directory_iterator(LUMIVARKA_TEST_FIXTURES)) {
        if (entry.path().extension() == ".md")
            fixtures.push_back(entry.path());
    }
    // Without this, an empty or wrong fixture directory would let the test pass with nothing
    // compared.
    ASSERT_GE(fixtures.size(), 5u);

    for (const std::filesystem::path& fixture : fixtures) {
        // Read in binary so that line ends reach our parser as they stand in the file the command
        // line reads.
        std::ifstream file(fixture, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        for (const Mode& mode : modes) {
            SCOPED_TRACE(fixture.filename().string() + ", " + mode.name);
            const std::string xml = commandOutput(std::string(LUMIVARKA_CMARK_GFM)
                + " -e table -e strikethrough -e tasklist -t xml --sourcepos" + mode.flags + " '" + fixture.string()
                + "'");
            const std::unique_ptr<XmlElement> expected = parseXml(xml);
            const std::expected<Document, ParseError> document = Document::parse(text, mode.options);
            ASSERT_TRUE(document.has_value());

            // Used as a stack, so the last child is compared first. The order does not matter, as
            // each pair is checked by itself. The element pointers stay valid because expected
            // owns the whole tree throughout the loop.
            std::vector<std::pair<Node, const XmlElement*>> queue{{document->root(), expected.get()}};
            std::size_t compared = 0;
            // A fatal assertion in compare() leaves only that function, so the loop has to ask for
            // it.
            while (!queue.empty() && !::testing::Test::HasFatalFailure()) {
                // The pair is copied, not referenced, since pop_back() destroys the entry and
                // compare() may make the queue reallocate.
                const auto [node, element] = queue.back();
                queue.pop_back();
                compare(node, *element, queue);
                ++compared;
            }
            // At least 16 nodes must have been compared, so a nearly empty tree on both sides does
            // not count as agreement.
            EXPECT_GT(compared, 15u);
        }
    }
}
