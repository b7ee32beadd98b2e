/*
 * Tells which kind of referenceable element a parsed block is, if any, and collects the element
 * IDs written in HTML comments. The block's node kind decides first; paragraphs and code blocks
 * then need a closer test.
 */
#include "manuscript/internal/ElementBlocks.h"

#include "manuscript/ElementID.h"
#include "manuscript/ElementNumbering.h"
#include "markdown/QtText.h"

#include <algorithm>

namespace lumivarka::internal {

bool isEquationLanguage(std::string_view language)
{
    std::string lower(language);
    // Folds ASCII letters only, whatever the locale, so "LaTeX" matches "latex".
    std::ranges::transform(lower, lower.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    return lower == "math" || lower == "latex" || lower == "tex";
}

std::optional<ReferenceKind> elementKind(markdown::Node block)
{
    switch (block.kind()) {
    case markdown::NodeKind::paragraph:
        if (isLoneImageParagraph(block))
            return ReferenceKind::figure;
        return std::nullopt;
    case markdown::NodeKind::table:
        return ReferenceKind::table;
    case markdown::NodeKind::codeBlock: {
        const std::optional<markdown::CodeBlock> code = block.as<markdown::CodeBlock>();
        if (code->isFenced() && isEquationLanguage(code->language()))
            return ReferenceKind::equation;
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

QStringList commentElementIDs(std::string_view html)
{
    QStringList ids;
    std::size_t position = 0;
    while (true) {
        const std::size_t open = html.find("<!--", position);
        if (open == std::string_view::npos)
            break;
        // Starting after the four opening characters keeps "<!-->" from closing itself with its
        // own dashes. An unclosed comment ends the search, keeping the IDs found so far.
        const std::size_t close = html.find("-->", open + 4);
        if (close == std::string_view::npos)
            break;
        // Set before the substr() below, which uses it as the comment's end, delimiters included.
        position = close + 3;
        if (std::optional<QString> id = elementIDFromComment(markdown::toQString(html.substr(open, position - open))))
            ids.append(*id);
    }
    return ids;
}

} // namespace lumivarka::internal
