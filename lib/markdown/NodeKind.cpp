/*
 * Classifies node kinds and names them. The two tests compare a kind's place in the enum with the
 * first and last kind of its group, so they rest on the declaration order in NodeKind.h, while the
 * naming switch does not.
 */
#include "markdown/NodeKind.h"

namespace lumivarka::markdown {

bool isBlock(NodeKind kind)
{
    // A new block kind has to be declared between these two ends to count as one. NodeKind::other
    // stands after image, so it is neither block nor inline.
    return kind >= NodeKind::document && kind <= NodeKind::tableCell;
}

bool isInline(NodeKind kind)
{
    return kind >= NodeKind::text && kind <= NodeKind::image;
}

std::string_view name(NodeKind kind)
{
    switch (kind) {
    case NodeKind::document:
        return "document";
    case NodeKind::blockQuote:
        return "blockQuote";
    case NodeKind::list:
        return "list";
    case NodeKind::item:
        return "item";
    case NodeKind::codeBlock:
        return "codeBlock";
    case NodeKind::htmlBlock:
        return "htmlBlock";
    case NodeKind::paragraph:
        return "paragraph";
    case NodeKind::heading:
        return "heading";
    case NodeKind::thematicBreak:
        return "thematicBreak";
    case NodeKind::table:
        return "table";
    case NodeKind::tableRow:
        return "tableRow";
    case NodeKind::tableCell:
        return "tableCell";
    case NodeKind::text:
        return "text";
    case NodeKind::softBreak:
        return "softBreak";
    case NodeKind::lineBreak:
        return "lineBreak";
    case NodeKind::code:
        return "code";
    case NodeKind::htmlInline:
        return "htmlInline";
    case NodeKind::emphasis:
        return "emphasis";
    case NodeKind::strong:
        return "strong";
    case NodeKind::strikethrough:
        return "strikethrough";
    case NodeKind::link:
        return "link";
    case NodeKind::image:
        return "image";
    case NodeKind::other:
        return "other";
    }
    // Reached only by a value that matches no enumerator, such as one cast from an integer.
    return "other";
}

} // namespace lumivarka::markdown
