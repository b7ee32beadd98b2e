#pragma once

// lumivarka::yaml::Value — a YAML document loaded into plain values: null,
// booleans, integers, floats, timestamps, strings, lists and mappings, with
// plain scalars resolved by the YAML 1.1 rules of Resolve.h.
//
//   auto loaded = yaml::load(text);
//   if (!loaded) ... loaded.error().description()
//   if (*loaded && (*loaded)->hasTextKeys()) ...
//
// Loading refuses, besides what parse() refuses (Parser.h), a key repeated
// within one mapping (keys compare by value: 1 and 0x1 are the same key),
// explicit tags other than the standard scalar and collection tags, and a
// standard tag the text does not satisfy ("!!int abc"). "!!str" and the
// non-specific "!" make a scalar a string whatever its text.
//
// Mappings keep the order of the text. Values own their children; a loaded
// tree is no deeper than ParseOptions::maximumDepth.

#include "yaml/Error.h"
#include "yaml/Node.h"
#include "yaml/Parser.h"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumivarka::yaml {

struct ValuePair;

class Value {
public:
    enum class Kind { null, boolean, integer, floating, timestamp, string, list, mapping };

    Value() = default;
    static Value makeBoolean(bool value);
    // `exact` false: the integer does not fit 64 bits; `integer()` is then 0.
    static Value makeInteger(std::int64_t value, bool exact = true);
    static Value makeFloat(double value);
    static Value makeTimestamp(std::string text);
    static Value makeString(std::string text);
    static Value makeList(std::vector<Value> items);
    static Value makeMapping(std::vector<ValuePair> pairs);

    Kind kind() const { return m_kind; }
    bool isNull() const { return m_kind == Kind::null; }
    bool isString() const { return m_kind == Kind::string; }
    bool isList() const { return m_kind == Kind::list; }
    bool isMapping() const { return m_kind == Kind::mapping; }

    bool boolean() const { return m_boolean; }
    std::int64_t integer() const { return m_integer; }
    bool integerIsExact() const { return m_boolean; }
    double floating() const { return m_floating; }
    // Strings, and timestamps as written.
    const std::string& text() const { return m_text; }
    const std::vector<Value>& items() const { return m_items; }
    const std::vector<ValuePair>& pairs() const { return m_pairs; }

    // A mapping whose every key is a string.
    bool hasTextKeys() const;
    // The value of the first pair whose key is the string `key`.
    const Value* find(std::string_view key) const;

    // Same kind and value; floats compare by value, so NaN equals nothing.
    friend bool operator==(const Value& a, const Value& b);

private:
    Kind m_kind = Kind::null;
    bool m_boolean = false; // the boolean; for integers, whether it is exact
    std::int64_t m_integer = 0;
    double m_floating = 0;
    std::string m_text;
    std::vector<Value> m_items;
    std::vector<ValuePair> m_pairs;
};

struct ValuePair {
    Value key;
    Value value;

    friend bool operator==(const ValuePair&, const ValuePair&) = default;
};

// The value of one node (no further checks of size or depth: a parsed tree
// already passed them).
std::expected<Value, Error> toValue(const Node& node);

// parse() and then toValue(); no document gives no value.
std::expected<std::optional<Value>, Error> load(std::string_view text, const ParseOptions& options = {});

} // namespace lumivarka::yaml
