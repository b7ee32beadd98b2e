#include "markdown/DocumentChanges.h"

#include "markdown/internal/Cmark.h"

#include <string>

namespace lumivarka::markdown {

namespace {

// A node's cmark node, which only the library's own views reach.
class Raw : public Node {
public:
    explicit Raw(Node node)
        : Node(node)
    {
    }
    cmark_node* node() const { return raw(); }
};

} // namespace

void joinTextRuns(Document& document)
{
    if (cmark_node* root = Raw(document.root()).node())
        cmark_consolidate_text_nodes(root);
}

void setLiteral([[maybe_unused]] Document& document, Node node, std::string_view literal)
{
    if (node.isNull())
        return;
    // cmark copies a NUL-terminated string.
    const std::string copy(literal);
    cmark_node_set_literal(Raw(node).node(), copy.c_str());
}

void prependText([[maybe_unused]] Document& document, Node node, std::string_view text)
{
    if (node.isNull())
        return;
    cmark_node* added = cmark_node_new(CMARK_NODE_TEXT);
    const std::string copy(text);
    cmark_node_set_literal(added, copy.c_str());
    if (cmark_node_prepend_child(Raw(node).node(), added) == 0)
        cmark_node_free(added);
}

void remove(Document& document, Node node)
{
    if (node.isNull() || node == document.root())
        return;
    cmark_node* taken = Raw(node).node();
    cmark_node_unlink(taken);
    // Its own tree now, freed bottom-up as a document's is.
    const internal::Tree removed(taken, document.options());
}

} // namespace lumivarka::markdown
