#pragma once

// The kinds of node a parsed Markdown document holds: CommonMark's blocks and
// inlines plus the GFM table, strikethrough and task-list extensions.

#include <string_view>

namespace lumivarka::markdown {

enum class NodeKind {
    // Blocks
    document,
    blockQuote,
    list,
    item, // a list item; a task-list item is an item too (see Item::isTask)
    codeBlock,
    htmlBlock,
    paragraph,
    heading,
    thematicBreak,
    table,
    tableRow, // the header row as well (see TableRow::isHeader)
    tableCell,
    // Inlines
    text,
    softBreak,
    lineBreak, // a hard line break
    code, // inline code
    htmlInline,
    emphasis,
    strong,
    strikethrough,
    link,
    image,
    // Anything else cmark-gfm may hold (custom nodes, footnotes); the parser
    // as configured here makes none.
    other,
};

bool isBlock(NodeKind kind);
bool isInline(NodeKind kind);

// The case name ("blockQuote", "tableCell", ...), for messages and tests.
std::string_view name(NodeKind kind);

} // namespace lumivarka::markdown
