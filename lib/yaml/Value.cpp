/*
 * Turns a parsed node tree into plain values and compares those values. load() parses the text and
 * hands the root node to toValue(), which calls itself for the children of sequences and mappings
 * and leaves each scalar to scalarValue(), where tag, style and text decide the type. The first
 * error ends the work and travels up through the std::expected results, so no partly loaded tree
 * is returned. Repeated mapping keys are found through keyIdentity() for scalars and operator==
 * for collections, so a change to what counts as equal has to be made in both.
 */
#include "yaml/Value.h"

#include "yaml/Resolve.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <unordered_set>

namespace lumivarka::yaml {

namespace {

// Nodes carry standard tags in full: "!!int" in the text is "tag:yaml.org,2002:int" here.
constexpr std::string_view standardTagPrefix = "tag:yaml.org,2002:";

Error errorOf(ErrorKind kind, std::string message, const Node& node)
{
    return Error{.kind = kind, .message = std::move(message), .mark = node.start(), .hasMark = node.hasMarks()};
}

// `type` must be what resolvePlain() gave for this node's text: the results of parseBoolean() and
// parseFloat() are dereferenced unchecked. Both callers pass the resolved type, not the one a tag
// asks for.
std::expected<Value, Error> typedScalar(ScalarType type, const Node& node)
{
    const std::string& text = node.text();
    switch (type) {
    case ScalarType::null:
        return Value();
    case ScalarType::boolean:
        return Value::makeBoolean(*parseBoolean(text));
    case ScalarType::integer: {
        const std::optional<std::int64_t> value = parseInteger(text);
        // An integer beyond 64 bits stays an integer, only marked as inexact: 99999999999999999999
        // loads with integer() 0 and integerIsExact() false, not as a string or an error.
        return value ? Value::makeInteger(*value) : Value::makeInteger(0, false);
    }
    case ScalarType::floating:
        return Value::makeFloat(*parseFloat(text));
    case ScalarType::timestamp:
        return Value::makeTimestamp(text);
    case ScalarType::string:
        break;
    }
    return Value::makeString(text);
}

std::expected<Value, Error> scalarValue(const Node& node)
{
    const std::string& tag = node.tag();
    if (tag.empty()) {
        // Only these styles are open to resolution, so 123 becomes an integer while '123' stays a
        // string.
        if (node.scalarStyle() == ScalarStyle::plain || node.scalarStyle() == ScalarStyle::any)
            return typedScalar(resolvePlain(node.text()), node);
        return Value::makeString(node.text());
    }
    if (tag == "!" || tag == std::string(standardTagPrefix) + "str")
        return Value::makeString(node.text());
    if (!tag.starts_with(standardTagPrefix))
        return std::unexpected(errorOf(ErrorKind::unknownTag, "the tag " + tag + " is not supported", node));
    // Cannot go out of range, since the prefix was matched just before. The view points into the
    // node's own tag, so it holds as long as the node does.
    const std::string_view name = std::string_view(tag).substr(standardTagPrefix.size());
    struct Named {
        std::string_view name;
        ScalarType type;
    };
    static constexpr Named typed[] = {
        {"null", ScalarType::null},
        {"bool", ScalarType::boolean},
        {"int", ScalarType::integer},
        {"float", ScalarType::floating},
        {"timestamp", ScalarType::timestamp},
    };
    // "str" is missing from the table because it was answered above. "seq" and "map" are missing
    // too, so on a scalar they end as unknown tags.
    const auto found = std::ranges::find(typed, name, &Named::name);
    if (found == std::end(typed))
        return std::unexpected(
            errorOf(ErrorKind::unknownTag, "the tag !!" + std::string(name) + " is not supported", node));
    // "!!float 1" is a float in YAML 1.1 too.
    const ScalarType resolved = resolvePlain(node.text());
    // The tag confirms a type and does not force one: "!!int abc" resolves as a string and ends in
    // tagMismatch. Style plays no part on this path, so a quoted "12" under !!int is an integer.
    if (resolved == found->type)
        return typedScalar(resolved, node);
    // The one conversion between types: for "!!float 1" the text resolves as an integer, and the
    // value becomes 1.0.
    if (found->type == ScalarType::floating && resolved == ScalarType::integer) {
        if (const std::optional<std::int64_t> value = parseInteger(node.text()))
            return Value::makeFloat(static_cast<double>(*value));
    }
    return std::unexpected(
        errorOf(ErrorKind::tagMismatch, "\"" + node.text() + "\" is not a valid !!" + std::string(name), node));
}

// `expected` is the short name, "seq" or "map". A tag never changes the kind of a collection, so a
// sequence tagged !!map is refused rather than converted.
std::expected<void, Error> checkCollectionTag(const Node& node, std::string_view expected)
{
    const std::string& tag = node.tag();
    if (tag.empty() || tag == "!" || tag == std::string(standardTagPrefix) + std::string(expected))
        return {};
    return std::unexpected(errorOf(ErrorKind::unknownTag, "the tag " + tag + " is not supported here", node));
}

// A text that two scalar keys share exactly when they are equal values, so
// that a mapping with many keys is checked for repeats in linear time. None
// for values that equal nothing (NaN, integers too large to keep) and for
// collections.
std::string tagged(char tag, std::string_view text)
{
    // Appended rather than built with "x" + string: GCC 12 at -O3 reports a
    // false -Wrestrict on the inlined insert of that operator.
    std::string identity(1, tag);
    identity.append(text);
    return identity;
}

// The leading letter keeps kinds apart: the key 1 gives "i1" and the key '1' gives "s1", so both
// may stand in one mapping.
std::optional<std::string> keyIdentity(const Value& key)
{
    switch (key.kind()) {
    case Value::Kind::null:
        return std::string("n");
    case Value::Kind::boolean:
        return std::string(key.boolean() ? "b1" : "b0");
    case Value::Kind::integer:
        if (!key.integerIsExact())
            return std::nullopt;
        return tagged('i', std::to_string(key.integer()));
    // The bit pattern is used because std::to_string() on a double keeps six decimals: 1e-7 and
    // 2e-7 would both read 0.000000 and pass for the same key.
    case Value::Kind::floating:
        if (std::isnan(key.floating()))
            return std::nullopt;
        // +0.0 and -0.0 are equal values.
        return tagged('f', std::to_string(std::bit_cast<std::uint64_t>(key.floating() == 0 ? 0.0 : key.floating())));
    // Timestamps count as written, here and in operator==, so two spellings of one moment are
    // different keys.
    case Value::Kind::timestamp:
        return tagged('t', key.text());
    case Value::Kind::string:
        return tagged('s', key.text());
    case Value::Kind::list:
    case Value::Kind::mapping:
        break;
    }
    return std::nullopt;
}

} // namespace

Value Value::makeBoolean(bool value)
{
    Value result;
    result.m_kind = Kind::boolean;
    result.m_boolean = value;
    return result;
}

Value Value::makeInteger(std::int64_t value, bool exact)
{
    Value result;
    result.m_kind = Kind::integer;
    // Whatever value the caller passes with `exact` false is dropped, which keeps the promise that
    // integer() is then 0.
    result.m_integer = exact ? value : 0;
    result.m_boolean = exact;
    return result;
}

Value Value::makeFloat(double value)
{
    Value result;
    result.m_kind = Kind::floating;
    result.m_floating = value;
    return result;
}

Value Value::makeTimestamp(std::string text)
{
    Value result;
    result.m_kind = Kind::timestamp;
    result.m_text = std::move(text);
    return result;
}

Value Value::makeString(std::string text)
{
    Value result;
    result.m_kind = Kind::string;
    result.m_text = std::move(text);
    return result;
}

Value Value::makeList(std::vector<Value> items)
{
    Value result;
    result.m_kind = Kind::list;
    result.m_items = std::move(items);
    return result;
}

Value Value::makeMapping(std::vector<ValuePair> pairs)
{
    Value result;
    result.m_kind = Kind::mapping;
    result.m_pairs = std::move(pairs);
    return result;
}

// An empty mapping passes, as all_of() holds for no elements.
bool Value::hasTextKeys() const
{
    return m_kind == Kind::mapping
        && std::ranges::all_of(m_pairs, [](const ValuePair& pair) { return pair.key.isString(); });
}

// Needs no check of the kind, since m_pairs is empty in other kinds and the answer is then null.
// The pointer leads into this value and must not outlive it.
const Value* Value::find(std::string_view key) const
{
    for (const ValuePair& pair : m_pairs) {
        if (pair.key.isString() && pair.key.text() == key)
            return &pair.value;
    }
    return nullptr;
}

bool operator==(const Value& a, const Value& b)
{
    if (a.m_kind != b.m_kind)
        return false;
    switch (a.m_kind) {
    case Value::Kind::null:
        return true;
    case Value::Kind::boolean:
        return a.m_boolean == b.m_boolean;
    case Value::Kind::integer:
        // Integers too large for 64 bits are never equal: their value is not kept.
        return a.m_boolean && b.m_boolean && a.m_integer == b.m_integer;
    case Value::Kind::floating:
        return a.m_floating == b.m_floating;
    case Value::Kind::timestamp:
    case Value::Kind::string:
        return a.m_text == b.m_text;
    case Value::Kind::list:
        return a.m_items == b.m_items;
    // Order counts: {a: 1, b: 2} and {b: 2, a: 1} are different values.
    case Value::Kind::mapping:
        return a.m_pairs == b.m_pairs;
    }
    return false;
}

std::expected<Value, Error> toValue(const Node& node)
{
    switch (node.kind()) {
    case NodeKind::scalar:
        return scalarValue(node);
    case NodeKind::sequence: {
        if (auto checked = checkCollectionTag(node, "seq"); !checked)
            return std::unexpected(checked.error());
        std::vector<Value> items;
        items.reserve(node.items().size());
        for (const Node& item : node.items()) {
            std::expected<Value, Error> value = toValue(item);
            if (!value)
                return value;
            items.push_back(std::move(*value));
        }
        return Value::makeList(std::move(items));
    }
    case NodeKind::mapping: {
        if (auto checked = checkCollectionTag(node, "map"); !checked)
            return std::unexpected(checked.error());
        std::vector<ValuePair> pairs;
        pairs.reserve(node.pairs().size());
        std::unordered_set<std::string> scalarKeys;
        // Points at keys already stored in `pairs`, for comparison with later collection keys,
        // which have no identity text.
        std::vector<const Value*> collectionKeys;
        for (const MappingPair& pair : node.pairs()) {
            std::expected<Value, Error> key = toValue(pair.key);
            if (!key)
                return key;
            // Stays false for a scalar key without an identity, so two .nan keys are accepted in
            // one mapping.
            bool repeated = false;
            if (key->isList() || key->isMapping()) {
                repeated
                    = std::ranges::any_of(collectionKeys, [&key](const Value* earlier) { return *earlier == *key; });
            } else if (const std::optional<std::string> identity = keyIdentity(*key)) {
                // insert() reports false when the text was already there: 1 and 0x1 both give
                // "i1", so the second is a repeat.
                repeated = !scalarKeys.insert(*identity).second;
            }
            if (repeated) {
                // Quotes the key as written, so a repeat spelled 0x1 is shown as "0x1" and not as
                // 1.
                const std::string shown = pair.key.isScalar() ? "\"" + pair.key.text() + "\"" : "a collection";
                return std::unexpected(
                    errorOf(ErrorKind::duplicateKey, "mapping keys must be unique: " + shown, pair.key));
            }
            std::expected<Value, Error> value = toValue(pair.value);
            if (!value)
                return value;
            pairs.push_back(ValuePair{std::move(*key), std::move(*value)});
            // `pairs` was reserved in full, so the address stays valid.
            if (pairs.back().key.isList() || pairs.back().key.isMapping())
                collectionKeys.push_back(&pairs.back().key);
        }
        return Value::makeMapping(std::move(pairs));
    }
    }
    return Value();
}

std::expected<std::optional<Value>, Error> load(std::string_view text, const ParseOptions& options)
{
    // Two layers of result: the outer one holds an error, the inner one is empty when the text has
    // no document.
    std::expected<std::optional<Node>, Error> parsed = parse(text, options);
    if (!parsed)
        return std::unexpected(parsed.error());
    if (!*parsed)
        return std::optional<Value>();
    std::expected<Value, Error> value = toValue(**parsed);
    if (!value)
        return std::unexpected(value.error());
    return std::optional<Value>(std::move(*value));
}

} // namespace lumivarka::yaml
