/*
 * Builds, searches and edits the nodes of a YAML tree. A mapping is a vector of pairs, so order
 * and repeated keys survive and a look-up is a linear scan. The const find() holds the search; the
 * other find() and set() go through it, while remove() repeats its key test to catch every match.
 */
#include "yaml/Node.h"

#include <algorithm>
#include <utility>

namespace lumivarka::yaml {

Node Node::scalar(std::string text, ScalarStyle style, std::string tag)
{
    Node node;
    node.m_kind = NodeKind::scalar;
    node.m_text = std::move(text);
    node.m_scalarStyle = style;
    node.m_tag = std::move(tag);
    return node;
}

Node Node::sequence(CollectionStyle style)
{
    Node node;
    node.m_kind = NodeKind::sequence;
    node.m_collectionStyle = style;
    return node;
}

Node Node::mapping(CollectionStyle style)
{
    Node node;
    node.m_kind = NodeKind::mapping;
    node.m_collectionStyle = style;
    return node;
}

void Node::setText(std::string text, ScalarStyle style)
{
    // The tag and the source marks stay as they were.
    m_text = std::move(text);
    m_scalarStyle = style;
}

bool Node::isPlainUntagged() const
{
    // Style `any` counts as plain, so Node::scalar("yes") qualifies while a single-quoted one does
    // not.
    return m_kind == NodeKind::scalar && m_tag.empty()
        && (m_scalarStyle == ScalarStyle::plain || m_scalarStyle == ScalarStyle::any);
}

void Node::append(Node item)
{
    m_items.push_back(std::move(item));
}

const Node* Node::find(std::string_view key) const
{
    for (const MappingPair& pair : m_pairs) {
        if (pair.key.isScalar() && pair.key.text() == key)
            return &pair.value;
    }
    return nullptr;
}

Node* Node::find(std::string_view key)
{
    // as_const picks the const overload; without it this would call itself forever.
    return const_cast<Node*>(std::as_const(*this).find(key));
}

std::vector<std::string> Node::keys() const
{
    std::vector<std::string> keys;
    for (const MappingPair& pair : m_pairs) {
        if (pair.key.isScalar())
            keys.push_back(pair.key.text());
    }
    return keys;
}

void Node::set(std::string_view key, Node value)
{
    // Only the first match changes, and its key node stays: with a: 1, a: 2, setting a to 3 gives
    // a: 3, a: 2.
    if (Node* existing = find(key)) {
        *existing = std::move(value);
        return;
    }
    appendPair(Node::scalar(std::string(key), ScalarStyle::any), std::move(value));
}

void Node::appendPair(Node key, Node value)
{
    m_pairs.push_back(MappingPair{std::move(key), std::move(value)});
}

bool Node::remove(std::string_view key)
{
    const auto removed = std::erase_if(
        m_pairs, [key](const MappingPair& pair) { return pair.key.isScalar() && pair.key.text() == key; });
    return removed > 0;
}

void Node::setMarks(Mark start, Mark end)
{
    m_start = start;
    m_end = end;
    m_hasMarks = true;
}

bool operator==(const Node& a, const Node& b)
{
    // Pair order and quoting style count: {a: 1, b: 2} differs from {b: 2, a: 1}.
    return a.m_kind == b.m_kind && a.m_tag == b.m_tag && a.m_text == b.m_text && a.m_scalarStyle == b.m_scalarStyle
        && a.m_collectionStyle == b.m_collectionStyle && a.m_items == b.m_items && a.m_pairs == b.m_pairs;
}

} // namespace lumivarka::yaml
