#pragma once
// Inputs built to make a Markdown reader slow: the shapes cmark-gfm's own
// pathological tests feed it, and two that imported manuscripts brought (long
// runs of backtick runs of every length, and "$a " repeated). Each shape is
// made at about a given size, so that a benchmark can see whether the time
// grows faster than the input. Texts are built by appending: chains of
// std::string + trip a false -Wrestrict of GCC 12 at -O3.

#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

namespace lumivarka::bench {

struct PathologicalShape {
    const char* name;
    // The input of about `bytes` bytes.
    std::string (*make)(std::size_t bytes);
};

namespace pathological {

inline std::string repeated(const std::string& piece, std::size_t bytes)
{
    std::string text;
    const std::size_t times = std::max<std::size_t>(1, bytes / piece.size());
    text.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}

inline std::string nestedStrongEmphasis(std::size_t bytes)
{
    std::string text = repeated("*a **a ", bytes / 2);
    text += 'b';
    text += repeated(" a** a*", bytes / 2);
    return text;
}

inline std::string nestedBrackets(std::size_t bytes)
{
    std::string text(bytes / 2, '[');
    text += 'a';
    text.append(bytes / 2, ']');
    return text;
}

inline std::string nestedBlockQuotes(std::size_t bytes)
{
    std::string text(bytes, '>');
    text += " a\n";
    return text;
}

inline std::string nestedLists(std::size_t bytes)
{
    // Line i is indented by 2i: about n² bytes for n lines.
    const auto lines = static_cast<std::size_t>(std::sqrt(static_cast<double>(bytes)));
    std::string text;
    for (std::size_t i = 0; i < lines; ++i) {
        text.append(2 * i, ' ');
        text += "* a\n";
    }
    return text;
}

inline std::string backtickRuns(std::size_t bytes)
{
    // "e`e``e```...": runs of every length up to n, none closing another;
    // about n²/2 bytes.
    const auto longest = static_cast<std::size_t>(std::sqrt(2.0 * static_cast<double>(bytes)));
    std::string text;
    text.reserve(bytes + longest);
    for (std::size_t i = 1; i <= longest; ++i) {
        text += 'e';
        text.append(i, '`');
    }
    return text;
}

inline std::string unclosedComments(std::size_t bytes)
{
    std::string text = "</";
    text += repeated("<!--", bytes);
    return text;
}

inline std::string referenceDefinitions(std::size_t bytes)
{
    std::string definitions;
    std::string uses;
    for (std::size_t i = 0; definitions.size() + uses.size() < bytes; ++i) {
        const std::string label = std::to_string(i);
        definitions += '[';
        definitions += label;
        definitions += "]: u\n";
        uses += '[';
        uses += label;
        uses += "] ";
    }
    definitions += '\n';
    definitions += uses;
    definitions += '\n';
    return definitions;
}

inline std::string tableRows(std::size_t bytes)
{
    std::string text = "a|b\n-|-\n";
    text += repeated("c|d\n", bytes);
    return text;
}

} // namespace pathological

inline const std::vector<PathologicalShape>& pathologicalShapes()
{
    using namespace pathological;
    static const std::vector<PathologicalShape> shapes{
        {"nested strong emphasis", nestedStrongEmphasis},
        {"emphasis closers without openers", [](std::size_t b) { return repeated("a_ ", b); }},
        {"emphasis openers without closers", [](std::size_t b) { return repeated("_a ", b); }},
        {"link closers without openers", [](std::size_t b) { return repeated("a]", b); }},
        {"link openers without closers", [](std::size_t b) { return repeated("[a", b); }},
        {"mismatched openers and closers", [](std::size_t b) { return repeated("*a_ ", b); }},
        {"openers and closers multiple of 3",
            [](std::size_t b) {
                std::string text = "a**b";
                text += repeated("c* ", b);
                return text;
            }},
        {"link openers and emphasis closers", [](std::size_t b) { return repeated("[ a_", b); }},
        {"pattern [ (](", [](std::size_t b) { return repeated("[ (](", b); }},
        {"nested brackets", nestedBrackets},
        {"nested block quotes", nestedBlockQuotes},
        {"deeply nested lists", nestedLists},
        {"backtick runs", backtickRuns},
        {"unclosed links A", [](std::size_t b) { return repeated("[a](<b", b); }},
        {"unclosed links B", [](std::size_t b) { return repeated("[a](b", b); }},
        {"unclosed HTML comments", unclosedComments},
        {"link reference definitions", referenceDefinitions},
        {"table rows", tableRows},
        {"inline math runs", [](std::size_t b) { return repeated("$a ", b); }},
        {"citations and cross-references", [](std::size_t b) { return repeated("[@k] [#fig1] ", b); }},
    };
    return shapes;
}

} // namespace lumivarka::bench
