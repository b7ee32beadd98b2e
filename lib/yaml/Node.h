#pragma once

// lumivarka::yaml::Node — one node of a YAML document as written: a scalar
// with its text, explicit tag and quoting style, a sequence of nodes, or a
// mapping whose key/value pairs keep the order of the text.
//
//   auto root = yaml::parse(text);          // Parser.h
//   if (!root) ... root.error().description()
//   if (*root && (*root)->isMapping())
//       if (const yaml::Node* color = (*root)->find("color")) ...
//
// Ownership. A Node owns its children by value; copying copies the subtree.
// Trees made by the parser are never deeper than ParseOptions::maximumDepth,
// so copying and destroying them (which recurse) stay shallow. Trees built by
// hand should stay as shallow.
//
// Source marks. A parsed node carries the byte range of the text it came from
// (`start`, `end`); a node built in memory has none (`hasMarks()` false). A
// writer that patches a file uses the ranges to keep the bytes it does not
// change.

#include "yaml/Error.h"

#include <string>
#include <string_view>
#include <vector>

namespace lumivarka::yaml {

enum class NodeKind { scalar, sequence, mapping };

// `any` lets the emitter choose; a parsed scalar has one of the others.
enum class ScalarStyle { any, plain, singleQuoted, doubleQuoted, literal, folded };

// `any` lets the emitter choose (block unless the parent is flow).
enum class CollectionStyle { any, block, flow };

struct MappingPair;

class Node {
public:
    Node() = default;

    static Node scalar(std::string text, ScalarStyle style = ScalarStyle::any, std::string tag = {});
    static Node sequence(CollectionStyle style = CollectionStyle::any);
    static Node mapping(CollectionStyle style = CollectionStyle::any);

    NodeKind kind() const { return m_kind; }
    bool isScalar() const { return m_kind == NodeKind::scalar; }
    bool isSequence() const { return m_kind == NodeKind::sequence; }
    bool isMapping() const { return m_kind == NodeKind::mapping; }

    // The tag as libyaml expands it ("tag:yaml.org,2002:str" for "!!str",
    // "!" for the non-specific tag); empty when the text gives none.
    const std::string& tag() const { return m_tag; }
    void setTag(std::string tag) { m_tag = std::move(tag); }

    // Scalars: the value as the text writes it, escapes and folding applied.
    const std::string& text() const { return m_text; }
    ScalarStyle scalarStyle() const { return m_scalarStyle; }
    void setText(std::string text, ScalarStyle style);
    // A plain scalar with no tag: the only kind YAML 1.1 resolves by its text.
    bool isPlainUntagged() const;

    CollectionStyle collectionStyle() const { return m_collectionStyle; }
    void setCollectionStyle(CollectionStyle style) { m_collectionStyle = style; }

    // Sequences.
    const std::vector<Node>& items() const { return m_items; }
    std::vector<Node>& items() { return m_items; }
    void append(Node item);

    // Mappings. Look-ups compare the key node's scalar text exactly; keys that
    // are not scalars never match. find() gives the first pair's value.
    const std::vector<MappingPair>& pairs() const { return m_pairs; }
    std::vector<MappingPair>& pairs() { return m_pairs; }
    const Node* find(std::string_view key) const;
    Node* find(std::string_view key);
    // The scalar texts of the keys in text order; keys that are not scalars are
    // left out.
    std::vector<std::string> keys() const;
    // Replaces the value of the first pair with this key, or appends a pair
    // with a plain-style key.
    void set(std::string_view key, Node value);
    void appendPair(Node key, Node value);
    // Removes every pair with this key; false when there was none.
    bool remove(std::string_view key);

    const Mark& start() const { return m_start; }
    const Mark& end() const { return m_end; }
    bool hasMarks() const { return m_hasMarks; }
    void setMarks(Mark start, Mark end);
    void clearMarks() { m_hasMarks = false; }

    // Same kind, tag, text, style and children; marks are not compared.
    friend bool operator==(const Node& a, const Node& b);

private:
    NodeKind m_kind = NodeKind::scalar;
    std::string m_tag;
    std::string m_text;
    ScalarStyle m_scalarStyle = ScalarStyle::any;
    CollectionStyle m_collectionStyle = CollectionStyle::any;
    std::vector<Node> m_items;
    std::vector<MappingPair> m_pairs;
    Mark m_start;
    Mark m_end;
    bool m_hasMarks = false;
};

struct MappingPair {
    Node key;
    Node value;

    friend bool operator==(const MappingPair&, const MappingPair&) = default;
};

} // namespace lumivarka::yaml
