/*
 * Packs the visible state of a document into bytes and reads those bytes back into a sorted object
 * table that answers queries without operation history. Encoding writes a table of ids and types,
 * then the contents of the root and of the other objects in table order; decoding walks the same
 * layout with one shared reader, so the two sides must change together. The decoder checks order,
 * counts and ranges as it goes and returns an error instead of a partial snapshot. The queries
 * rely on those checks: they find objects and keys by binary search and take the first of a key's
 * values as its current one.
 */
#include "crdt/internal/StateSnapshot.h"

#include "crdt/internal/Columns.h"
#include "crdt/internal/DocState.h"
#include "crdt/internal/ScalarCodec.h"
#include "crdt/internal/Utf8.h"

#include <algorithm>

namespace lumivarka::crdt::internal {

namespace {

// The kind in a value's metadata that stands for an object; the length field above it then
// holds the object's number in the snapshot (1 for the first after the root).
constexpr std::uint64_t objectKind = 8;

std::string describe(ObjType type)
{
    switch (type) {
    case ObjType::Map:
        return "map";
    case ObjType::List:
        return "list";
    case ObjType::Text:
        return "text";
    }
    return "object";
}

// The reason completes a sentence whose subject is the state snapshot, so callers pass a predicate
// such as "is cut off in a list".
std::unexpected<Error> damaged(const std::string& why)
{
    return makeError(ErrorCode::InvalidSave, "the save is damaged: its state snapshot " + why);
}

} // namespace

std::optional<std::string> StateSnapshot::encode(const DocState& doc, std::span<const std::uint32_t> chunkActors)
{
    // Maps an actor index of the document to its place in chunkActors, with UINT32_MAX for actors
    // not listed there. With chunkActors {4, 1}, entry 4 becomes 0 and entry 1 becomes 1. The
    // decoder needs its actors in that same order.
    std::vector<std::uint32_t> chunkIndex(doc.m_actors.size(), UINT32_MAX);
    for (std::uint32_t i = 0; i < chunkActors.size(); ++i)
        chunkIndex[chunkActors[i]] = i;

    // Objects by id (counter, then actor bytes), whatever order they came into this copy in.
    const OpOrder order = doc.order();
    // The root at index 0 has no table entry. It must exist, or the size computed here would wrap.
    std::vector<std::uint32_t> objects(doc.m_objects.size() - 1);
    for (std::uint32_t i = 1; i < doc.m_objects.size(); ++i)
        objects[i - 1] = i;
    // The order is part of the format: the counter differences below would wrap on a descending
    // pair, and decode refuses ids that do not strictly ascend.
    std::sort(objects.begin(), objects.end(),
        [&](std::uint32_t a, std::uint32_t b) { return order.less(doc.m_objects[a].id, doc.m_objects[b].id); });
    // The inverse of the sorted list, counted from 1. If objects is {3, 1, 2}, then number[3] is
    // 1, number[1] is 2 and number[2] is 3; the root keeps 0, which decode refuses as a reference.
    std::vector<std::uint32_t> number(doc.m_objects.size(), 0);
    for (std::uint32_t i = 0; i < objects.size(); ++i)
        number[objects[i]] = i + 1;

    std::string out;
    appendLeb(out, objects.size());
    std::uint64_t previousCounter = 0;
    for (std::uint32_t object : objects) {
        const Ref id = doc.m_objects[object].id;
        // An id whose actor has no place in the chunk cannot be written, so the whole encoding is
        // given up and the partial output dropped.
        if (chunkIndex[id.actor] == UINT32_MAX)
            return std::nullopt;
        appendLeb(out, chunkIndex[id.actor]);
        // Counters are stored as differences to keep them short: 5, 5, 9 become 5, 0, 4. A zero
        // arises when two actors made objects at the same counter.
        appendLeb(out, id.counter - previousCounter);
        previousCounter = id.counter;
        out.push_back(static_cast<char>(doc.m_objects[object].type));
    }
    std::string scalar;
    // Writes one value: metadata, then the payload if it is a scalar. Object number 3 becomes (3
    // << 4) | 8 = 56 and has no payload. A scalar's payload goes through the scratch string,
    // because its metadata is known only after encoding yet has to come first.
    auto value = [&](const ScalarValue& held, std::uint32_t object) {
        if (object != noObject) {
            appendLeb(out, (std::uint64_t{number[object]} << 4) | objectKind);
            return;
        }
        scalar.clear();
        appendLeb(out, encodeScalar(held, scalar));
        out += scalar;
    };
    auto content = [&](const internal::Object& object) {
        switch (object.type) {
        case ObjType::Map: {
            // Keys without slots are left out, so the map's size would be too high a count. The
            // test here must match the skip in the loop below.
            std::size_t keys = 0;
            for (const auto& [key, slots] : object.map->keys)
                keys += slots.empty() ? 0 : 1;
            appendLeb(out, keys);
            std::vector<const MapSlot*> sorted;
            // Keys are written in the map's own iteration order, and decode accepts nothing but
            // strictly ascending keys, so that iteration has to be ascending.
            for (const auto& [key, slots] : object.map->keys) {
                if (slots.empty())
                    continue;
                appendLeb(out, key.size());
                out += key;
                sorted.clear();
                for (const MapSlot& slot : slots)
                    sorted.push_back(&slot);
                // Greatest op first, which makes the first value the one that get and entries
                // return after decoding. Sorting pointers leaves the document's slots as they
                // were.
                std::sort(sorted.begin(), sorted.end(),
                    [&](const MapSlot* a, const MapSlot* b) { return order.less(b->op, a->op); });
                appendLeb(out, sorted.size());
                for (const MapSlot* slot : sorted)
                    value(slot->scalar, slot->object);
            }
            break;
        }
        case ObjType::List: {
            const std::uint64_t count = object.seq->visibleLength();
            appendLeb(out, count);
            for (std::uint64_t i = 0; i < count; ++i) {
                const ListElement& element = object.seq->elementAt(i);
                value(element.scalar, element.object);
            }
            break;
        }
        case ObjType::Text: {
            std::string text;
            object.seq->appendTextUtf8(text);
            // The length is in bytes, while the mark positions below count scalars.
            appendLeb(out, text.size());
            out += text;
            const std::vector<MarkSpan> marks = object.seq->markSpans(order);
            appendLeb(out, marks.size());
            // Starts are stored relative to the previous mark's start, not its end, so overlapping
            // marks fit but the spans must come ordered by start. Marks [2, 5) and [4, 9) are
            // written as 2, 3 and then 2, 5.
            std::size_t previousStart = 0;
            for (const MarkSpan& mark : marks) {
                appendLeb(out, mark.name.size());
                out += mark.name;
                value(mark.value, noObject);
                appendLeb(out, mark.start - previousStart);
                appendLeb(out, mark.end - mark.start);
                previousStart = mark.start;
            }
            break;
        }
        }
    };
    // The root's contents come first, matching entry 0 of the decoder's table.
    content(doc.m_objects[0]);
    for (std::uint32_t object : objects)
        content(doc.m_objects[object]);
    return out;
}

Result<StateSnapshot> StateSnapshot::decode(std::span<const std::uint8_t> bytes, std::span<const ActorId> actors)
{
    ByteReader reader(bytes);
    StateSnapshot snapshot;
    std::uint64_t count = 0;
    // Every object takes at least three bytes in the table and one for its contents.
    if (!reader.leb(count) || count > reader.remaining() / 4)
        return damaged("is cut off in its object table");
    // Entry 0 stands for the root and keeps its default id and type, which the bytes do not carry.
    // An object numbered n in a value is then simply entry n.
    snapshot.m_objects.resize(static_cast<std::size_t>(count) + 1);
    std::uint64_t counter = 0;
    for (std::size_t i = 1; i < snapshot.m_objects.size(); ++i) {
        Object& object = snapshot.m_objects[i];
        std::uint64_t actor = 0;
        std::uint64_t delta = 0;
        std::uint8_t type = 0;
        if (!reader.leb(actor) || !reader.leb(delta) || !reader.byte(type))
            return damaged("is cut off in its object table");
        // These checks come before the values are used: the actor indexes a span, the type is cast
        // to the enum, and the delta is added to a counter that must not wrap. The type check
        // relies on Text being the largest enumerator.
        if (actor >= actors.size() || type > static_cast<std::uint8_t>(ObjType::Text) || delta > UINT64_MAX - counter)
            return damaged("names an object it cannot hold");
        counter += delta;
        object.id = ObjId{counter, actors[static_cast<std::size_t>(actor)]};
        object.type = static_cast<ObjType>(type);
        // Counter 0 is how resolve recognises the root, so no other object may have it. Strict
        // ascent also rules out duplicate ids and is what the binary search in resolve depends on.
        if (counter == 0 || (i > 1 && snapshot.m_objects[i - 1].id >= object.id))
            return damaged("lists its objects out of order");
    }

    // Reads one value and gives null on success, or else the predicate for damaged(). With
    // scalarOnly set, a reference to an object is refused.
    auto value = [&](Value& out, bool scalarOnly) -> const char* {
        std::uint64_t meta = 0;
        if (!reader.leb(meta))
            return "is cut off in a value";
        // The low four bits are the kind and the rest is the object's number: 56 gives kind 8 and
        // object 3.
        if ((meta & 0xF) == objectKind) {
            const std::uint64_t object = meta >> 4;
            if (scalarOnly || object == 0 || object > count)
                return "names an object it does not hold";
            // The table is complete before any contents are read, so a value may refer to an
            // object whose contents come later.
            const Object& target = snapshot.m_objects[static_cast<std::size_t>(object)];
            out = ObjectRef{target.type, target.id};
            return nullptr;
        }
        std::span<const std::uint8_t> raw;
        if (!reader.take(static_cast<std::size_t>(scalarLength(meta)), raw))
            return "is cut off in a value";
        ScalarValue scalar;
        if (const char* why = decodeScalar(meta, raw, scalar))
            return why;
        out = std::move(scalar);
        return nullptr;
    };
    auto string = [&](std::string& out) {
        std::uint64_t size = 0;
        std::span<const std::uint8_t> raw;
        if (!reader.leb(size) || !reader.take(static_cast<std::size_t>(size), raw))
            return false;
        out.assign(reinterpret_cast<const char*>(raw.data()), raw.size());
        return true;
    };
    // Contents carry no tag of their own; the type from the table decides how the next bytes are
    // parsed.
    for (Object& object : snapshot.m_objects) {
        std::uint64_t items = 0;
        switch (object.type) {
        case ObjType::Map: {
            // A key takes at least three bytes: its size, its number of values and one value's
            // metadata. Checking this before the resize keeps a damaged count from asking for far
            // more memory than the input could fill.
            if (!reader.leb(items) || items > reader.remaining() / 3)
                return damaged("is cut off in a map");
            object.keys.resize(static_cast<std::size_t>(items));
            for (auto& [key, values] : object.keys) {
                std::uint64_t conflicts = 0;
                // A key without values is refused, which lets get and entries call front()
                // unchecked.
                if (!string(key) || !reader.leb(conflicts) || conflicts == 0 || conflicts > reader.remaining())
                    return damaged("is cut off in a map");
                values.resize(static_cast<std::size_t>(conflicts));
                for (Value& held : values) {
                    if (const char* why = value(held, false))
                        return damaged(why);
                }
            }
            // Looks for a neighbouring pair that does not strictly ascend, so a repeated key fails
            // too. valuesAt searches these keys by bisection.
            const bool sorted = std::adjacent_find(object.keys.begin(), object.keys.end(),
                                    [](const auto& a, const auto& b) { return a.first >= b.first; })
                == object.keys.end();
            if (!sorted)
                return damaged("lists a map's keys out of order");
            break;
        }
        case ObjType::List:
            if (!reader.leb(items) || items > reader.remaining())
                return damaged("is cut off in a list");
            object.elements.resize(static_cast<std::size_t>(items));
            for (Value& element : object.elements) {
                if (const char* why = value(element, false))
                    return damaged(why);
            }
            break;
        case ObjType::Text: {
            if (!string(object.text))
                return damaged("is cut off in a text");
            // The scalar count is kept because mark bounds, length and textRange all work in
            // scalars, not bytes.
            auto scalars = utf8ScalarCount(object.text);
            if (!scalars)
                return damaged("holds a text that is not well-formed UTF-8");
            object.scalars = *scalars;
            if (!reader.leb(items) || items > reader.remaining() / 5)
                return damaged("is cut off in a text's marks");
            object.marks.resize(static_cast<std::size_t>(items));
            std::uint64_t start = 0;
            for (MarkSpan& mark : object.marks) {
                Value held;
                std::uint64_t delta = 0;
                std::uint64_t length = 0;
                if (!string(mark.name))
                    return damaged("is cut off in a text's marks");
                if (const char* why = value(held, true))
                    return damaged(why);
                if (!reader.leb(delta) || !reader.leb(length))
                    return damaged("is cut off in a text's marks");
                // The order of the tests keeps the unsigned subtractions from wrapping, given that
                // start is at most the scalar count. With 10 scalars, start 4 and delta 3, a
                // length of 1 to 3 passes. Empty marks are refused.
                if (delta > object.scalars - start || length == 0 || length > object.scalars - start - delta)
                    return damaged("marks a range outside its text");
                start += delta;
                // The get cannot fail, since value() was called with scalarOnly and has left a
                // scalar here.
                mark.value = std::get<ScalarValue>(std::move(held));
                mark.start = static_cast<std::size_t>(start);
                mark.end = static_cast<std::size_t>(start + length);
            }
            break;
        }
        }
    }
    if (!reader.atEnd())
        return damaged("has bytes after its last object");
    return snapshot;
}

// Finds an object by id; counter 0 means the root whatever the actor. The pointer leads into
// m_objects, so it is good only as long as that table stays in place.
Result<const StateSnapshot::Object*> StateSnapshot::resolve(const ObjId& obj) const
{
    if (obj.counter == 0)
        return &m_objects.front();
    // The search starts after the root, in the part that decode has checked to be sorted.
    auto found = std::lower_bound(m_objects.begin() + 1, m_objects.end(), obj,
        [](const Object& object, const ObjId& id) { return object.id < id; });
    if (found == m_objects.end() || found->id != obj)
        return makeError(ErrorCode::ObjectNotFound,
            "no object " + std::to_string(obj.counter) + "@" + obj.actor.toHex() + " in this document");
    return &*found;
}

Result<const StateSnapshot::Object*> StateSnapshot::resolveAs(const ObjId& obj, ObjType type) const
{
    // A failed lookup passes through unchanged, so an unknown id is reported as not found rather
    // than as a wrong type.
    auto object = resolve(obj);
    if (object && (*object)->type != type)
        return makeError(
            ErrorCode::WrongObjectType, "expected a " + describe(type) + ", found a " + describe((*object)->type));
    return object;
}

const std::vector<Value>* StateSnapshot::valuesAt(const Object& map, std::string_view key) const
{
    auto found = std::lower_bound(
        map.keys.begin(), map.keys.end(), key, [](const auto& entry, std::string_view k) { return entry.first < k; });
    return found == map.keys.end() || found->first != key ? nullptr : &found->second;
}

Result<ObjType> StateSnapshot::objectType(const ObjId& obj) const
{
    auto object = resolve(obj);
    if (!object)
        return std::unexpected(object.error());
    return (*object)->type;
}

Result<std::optional<Value>> StateSnapshot::get(const ObjId& map, std::string_view key) const
{
    auto object = resolveAs(map, ObjType::Map);
    if (!object)
        return std::unexpected(object.error());
    const std::vector<Value>* values = valuesAt(**object, key);
    // A missing key is a success with an empty optional; errors are kept for a bad object id or
    // type.
    return values ? std::optional<Value>(values->front()) : std::nullopt;
}

Result<std::vector<Value>> StateSnapshot::conflicts(const ObjId& map, std::string_view key) const
{
    auto object = resolveAs(map, ObjType::Map);
    if (!object)
        return std::unexpected(object.error());
    const std::vector<Value>* values = valuesAt(**object, key);
    return values ? *values : std::vector<Value>{};
}

Result<std::vector<MapEntry>> StateSnapshot::entries(const ObjId& map) const
{
    auto object = resolveAs(map, ObjType::Map);
    if (!object)
        return std::unexpected(object.error());
    std::vector<MapEntry> out;
    // One entry a key, in ascending key order, with the conflicting values behind the first left
    // out.
    for (const auto& [key, values] : (*object)->keys)
        out.push_back({key, values.front()});
    return out;
}

Result<std::size_t> StateSnapshot::length(const ObjId& obj) const
{
    auto object = resolve(obj);
    if (!object)
        return std::unexpected(object.error());
    switch ((*object)->type) {
    case ObjType::Map:
        break;
    case ObjType::List:
        return (*object)->elements.size();
    case ObjType::Text:
        return (*object)->scalars;
    }
    return makeError(ErrorCode::WrongObjectType, "expected a list or text, found a map");
}

Result<Value> StateSnapshot::getAt(const ObjId& list, std::size_t index) const
{
    auto object = resolveAs(list, ObjType::List);
    if (!object)
        return std::unexpected(object.error());
    const std::vector<Value>& elements = (*object)->elements;
    if (index >= elements.size())
        return makeError(ErrorCode::OutOfRange,
            "index " + std::to_string(index) + " past the end of a list of " + std::to_string(elements.size()));
    return elements[index];
}

Result<std::string> StateSnapshot::text(const ObjId& text) const
{
    auto object = resolveAs(text, ObjType::Text);
    if (!object)
        return std::unexpected(object.error());
    return (*object)->text;
}

namespace {

// The byte of well-formed UTF-8 `text` at which the scalar `count` scalars on from byte `at`
// starts (or its end).
std::size_t skipScalars(std::string_view text, std::size_t at, std::size_t count)
{
    // Continuation bytes have the form 10xxxxxx. In C3 A9, C3 counts as a start and A9 does not.
    const auto starts = [](char byte) { return (static_cast<unsigned char>(byte) & 0xC0) != 0x80; };
    // Whole blocks while they hold no more starts than are left to skip, counted without a
    // branch a byte; then byte by byte.
    constexpr std::size_t block = 64;
    while (text.size() - at >= block) {
        std::size_t found = 0;
        for (std::size_t i = 0; i < block; ++i)
            found += starts(text[at + i]) ? 1 : 0;
        // A block with exactly count starts is still skipped whole: the wanted scalar then starts
        // after it. The block may end inside a scalar, and the byte loop steps over the leftover
        // continuation bytes.
        if (found > count)
            break;
        count -= found;
        at += block;
    }
    for (; at < text.size(); ++at) {
        // In the bytes 61 C3 A9 62 with count 2, 61 and C3 use up the count, A9 is passed over and
        // the result is 3. Returning at the next start, not when the count reaches zero, keeps the
        // last skipped scalar whole.
        if (starts(text[at])) {
            if (count == 0)
                return at;
            --count;
        }
    }
    return text.size();
}

} // namespace

Result<std::string> StateSnapshot::textRange(const ObjId& text, std::size_t from, std::size_t to) const
{
    auto object = resolveAs(text, ObjType::Text);
    if (!object)
        return std::unexpected(object.error());
    const std::string_view utf8 = (*object)->text;
    const std::size_t scalars = (*object)->scalars;
    // The end is cut to the text, and an empty or reversed range gives an empty string, not an
    // error.
    to = std::min(to, scalars);
    if (from >= to)
        return std::string();
    if (scalars == utf8.size()) // ASCII: a scalar a byte
        return std::string(utf8.substr(from, to - from));
    const std::size_t begin = skipScalars(utf8, 0, from);
    // Continues from begin, so the prefix is not scanned twice. For the bytes 61 C3 A9 62 and the
    // range [1, 2), begin is 1 and end is 3, which yields C3 A9.
    const std::size_t end = skipScalars(utf8, begin, to - from);
    return std::string(utf8.substr(begin, end - begin));
}

Result<std::vector<MarkSpan>> StateSnapshot::marks(const ObjId& text) const
{
    auto object = resolveAs(text, ObjType::Text);
    if (!object)
        return std::unexpected(object.error());
    // A copy of the spans, ordered by start, with positions in scalars.
    return (*object)->marks;
}

} // namespace lumivarka::crdt::internal
