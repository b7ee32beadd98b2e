/*
 * Flattens a document into one string, so that two documents can be compared with a single string
 * comparison. snapshot starts dump at the root map; dump recurses into the objects it meets and
 * hands scalars to describe, adding each result to one stream, and the heads close the string.
 * Entries, conflicts, list elements and marks appear in the order the document returns them, so a
 * difference in order counts as a difference.
 */
#pragma once

// Everything observable about a document as one string, for tests that compare documents:
// every object reachable from the root with its values, conflicts, texts and marks, then
// the heads.

#include "crdt/Document.h"

#include <ostream>
#include <sstream>
#include <string>

namespace lumivarka::crdt::testutil {

// Each kind has a form of its own, so values that look equal but differ in type stay apart: the
// integer 1 gives 1, the double 1.0 gives 1d, the timestamp 1 gives t1.
inline std::string describe(const ScalarValue& value)
{
    return std::visit(
        [](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            std::ostringstream out;
            if constexpr (std::is_same_v<T, Null>)
                out << "null";
            else if constexpr (std::is_same_v<T, bool>)
                out << (v ? "true" : "false");
            else if constexpr (std::is_same_v<T, std::int64_t>)
                out << v;
            else if constexpr (std::is_same_v<T, double>)
                out << v << "d";
            else if constexpr (std::is_same_v<T, std::string>)
                out << '"' << v << '"';
            else if constexpr (std::is_same_v<T, Timestamp>)
                out << "t" << v.milliseconds;
            else
                out << "bytes" << v.size();
            return out.str();
        },
        value);
}

// Everything observable about an object, recursively, as text.
inline void dump(const Document& doc, const Value& value, std::ostream& out, int depth = 0)
{
    if (const auto* scalar = std::get_if<ScalarValue>(&value)) {
        out << describe(*scalar);
        return;
    }
    const ObjectRef& object = std::get<ObjectRef>(value);
    // The id is part of the output, so documents have to agree on which object sits here, not just
    // on its contents.
    out << "#" << object.id.counter << "@" << object.id.actor.toHex().substr(0, 4);
    // The root has depth 0. An object at depth 9 still shows its id, but its contents are left
    // out.
    if (depth > 8)
        return;
    switch (object.type) {
    case ObjType::Map: {
        out << "{";
        const std::vector<MapEntry> entries = doc.entries(object.id).value();
        for (const MapEntry& entry : entries) {
            out << entry.key << ":";
            // The values printed for a key come from conflicts, not from entry.value, so values
            // put concurrently are compared as well.
            const std::vector<Value> conflicts = doc.conflicts(object.id, entry.key).value();
            for (const Value& conflict : conflicts) {
                dump(doc, conflict, out, depth + 1);
                out << "|";
            }
            out << ",";
        }
        out << "}";
        break;
    }
    case ObjType::List:
        out << "[";
        for (std::size_t i = 0; i < doc.length(object.id).value(); ++i) {
            dump(doc, doc.getAt(object.id, i).value(), out, depth + 1);
            out << ",";
        }
        out << "]";
        break;
    case ObjType::Text: {
        out << "'" << doc.text(object.id).value() << "'";
        const std::vector<MarkSpan> spans = doc.marks(object.id).value();
        for (const MarkSpan& span : spans)
            out << "<" << span.name << "=" << describe(span.value) << " " << span.start << "-" << span.end << ">";
        break;
    }
    }
}

inline std::string snapshot(const Document& doc)
{
    std::ostringstream out;
    dump(doc, ObjectRef{ObjType::Map, root}, out);
    for (const ChangeHash& head : doc.heads())
        out << " " << head.toHex().substr(0, 12);
    return out.str();
}

} // namespace lumivarka::crdt::testutil
