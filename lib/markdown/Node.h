#pragma once

// A node of a parsed Markdown document (see Document.h), and the typed views
// of the kinds that carry more than their children.
//
// Lifetime. A Node is a small view into the tree its Document owns, like a
// std::string_view into a string: it is valid while that Document lives
// (moving the Document keeps it valid), and so are the texts it returns.
// Nodes are compared by identity. The null node (Node()) stands for "no such
// node": its navigation gives null nodes, its texts are empty and its kind is
// NodeKind::other.
//
// Threads. Reading a node's text may fill a cache inside cmark-gfm, so read a
// Document from one thread at a time.
//
// Typed views. `node.as<Heading>()` gives the node as a Heading when it is
// one, else nothing; the views add the accessors of their kind and are Nodes
// themselves.

#include "markdown/NodeKind.h"
#include "markdown/SourceRange.h"

#include <cstddef>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct cmark_node;

namespace lumivarka::markdown {

namespace internal {
struct Tree;
}

class ChildRange;

class Node {
public:
    Node() = default;

    bool isNull() const { return m_node == nullptr; }
    explicit operator bool() const { return m_node != nullptr; }

    NodeKind kind() const;
    bool isBlock() const { return markdown::isBlock(kind()); }
    bool isInline() const { return markdown::isInline(kind()); }

    Node parent() const;
    Node firstChild() const;
    Node lastChild() const;
    Node next() const;
    Node previous() const;
    // The direct children in order: `for (Node child : node.children())`.
    ChildRange children() const;

    // Unknown (all zero) when the document was parsed without positions.
    SourceRange sourceRange() const;

    // The node's own text: the content of a text node, inline code, a code
    // block (with its final line feed) or HTML (block or inline, as written);
    // empty for every other kind. Valid UTF-8.
    std::string_view literal() const;

    // The text a reader sees in the node's subtree: text and inline code
    // contents in order, every soft or hard line break as "\n"; HTML, URLs and
    // the contents of code blocks are left out. Walks iteratively.
    std::string plainText() const;

    // The element name cmark-gfm's XML renderer writes for this node
    // ("paragraph", "table_header", "tasklist", ...).
    std::string_view xmlName() const;

    template <typename View>
    std::optional<View> as() const
    {
        if (m_node != nullptr && View::accepts(kind()))
            return View(*this);
        return std::nullopt;
    }

    friend bool operator==(const Node& a, const Node& b) { return a.m_node == b.m_node; }

protected:
    cmark_node* raw() const { return m_node; }

private:
    friend class Document;
    Node(cmark_node* node, const internal::Tree* tree)
        : m_node(node)
        , m_tree(tree)
    {
    }
    Node at(cmark_node* node) const { return Node(node, node != nullptr ? m_tree : nullptr); }

    cmark_node* m_node = nullptr;
    const internal::Tree* m_tree = nullptr;
};

class ChildIterator {
public:
    using value_type = Node;
    using difference_type = std::ptrdiff_t;
    // Dereferencing gives a Node by value, so for the older iterator
    // categories this is an input iterator; as a C++20 iterator it is forward.
    using iterator_concept = std::forward_iterator_tag;
    using iterator_category = std::input_iterator_tag;
    using reference = Node;

    ChildIterator() = default;
    explicit ChildIterator(Node node)
        : m_node(node)
    {
    }

    Node operator*() const { return m_node; }
    ChildIterator& operator++()
    {
        m_node = m_node.next();
        return *this;
    }
    ChildIterator operator++(int)
    {
        ChildIterator before = *this;
        m_node = m_node.next();
        return before;
    }
    friend bool operator==(const ChildIterator&, const ChildIterator&) = default;

private:
    Node m_node;
};

class ChildRange {
public:
    explicit ChildRange(Node first)
        : m_first(first)
    {
    }
    ChildIterator begin() const { return ChildIterator(m_first); }
    ChildIterator end() const { return ChildIterator(); }
    bool empty() const { return m_first.isNull(); }

private:
    Node m_first;
};

inline ChildRange Node::children() const
{
    return ChildRange(firstChild());
}

// ---- Typed views ---------------------------------------------------------

// The base of every typed view: a Node known to be of kind K.
template <NodeKind K>
class TypedNode : public Node {
public:
    static bool accepts(NodeKind kind) { return kind == K; }

protected:
    explicit TypedNode(const Node& node)
        : Node(node)
    {
    }
};

class Heading : public TypedNode<NodeKind::heading> {
    friend class Node;
    using TypedNode::TypedNode;

public:
    int level() const; // 1 to 6
};

enum class ListType { bullet, ordered };
enum class ListDelimiter { none, period, paren }; // none for bullet lists

class List : public TypedNode<NodeKind::list> {
    friend class Node;
    using TypedNode::TypedNode;

public:
    ListType listType() const;
    ListDelimiter delimiter() const;
    int start() const; // the first number of an ordered list; 0 for bullets
    bool isTight() const;
};

class Item : public TypedNode<NodeKind::item> {
    friend class Node;
    using TypedNode::TypedNode;

public:
    // A task-list item: "- [ ] text" or "- [x] text".
    bool isTask() const;
    bool isChecked() const; // false for items that are no task
};

class CodeBlock : public TypedNode<NodeKind::codeBlock> {
    friend class Node;
    using TypedNode::TypedNode;

public:
    // The info string after the opening fence, with entities and escapes
    // resolved; empty for indented blocks.
    std::string_view info() const;
    // The info string's first word (split at spaces and tabs), as written.
    std::string_view language() const;
    std::string_view code() const { return literal(); }
    bool isFenced() const;
    char fenceCharacter() const; // '`' or '~'; '\0' for indented blocks
    int fenceLength() const; // 0 for indented blocks
    int fenceOffset() const; // columns of indentation before the fence
};

class Table : public TypedNode<NodeKind::table> {
    friend class Node;
    using TypedNode::TypedNode;

public:
    enum class Alignment { none, left, center, right };
    int columnCount() const;
    std::vector<Alignment> alignments() const; // one per column
};

class TableRow : public TypedNode<NodeKind::tableRow> {
    friend class Node;
    using TypedNode::TypedNode;

public:
    bool isHeader() const;
};

class Link : public TypedNode<NodeKind::link> {
    friend class Node;
    using TypedNode::TypedNode;

public:
    std::string_view url() const;
    std::string_view title() const;
};

class Image : public TypedNode<NodeKind::image> {
    friend class Node;
    using TypedNode::TypedNode;

public:
    std::string_view url() const;
    std::string_view title() const;
    std::string altText() const { return plainText(); }
};

} // namespace lumivarka::markdown
