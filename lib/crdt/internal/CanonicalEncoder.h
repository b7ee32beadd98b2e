#pragma once

// The canonical byte form of a change, which its hash is taken over. Documents build it
// from their own compact records and from Change values alike, so both must feed the
// same fields in the same order; the byte layout is fixed forever, because hashes name
// changes across every copy of a document.
//
// Layout: version byte 1; author; seq; startOp; time; message; deps (count, 32 bytes
// each, ascending); op count; each op as action, insert flag, obj, key, elem, right,
// count, text, value, expand, pred; finally the actors other than the author in order of
// first reference. Integers are LEB128 (signed ones zig-zag), strings and byte strings
// length-prefixed, references as counter followed (when not 0) by the actor's index.

#include "crdt/Change.h"
#include "crdt/Types.h"
#include "crdt/internal/ScalarStore.h"

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct SHA256state_st; // OpenSSL's SHA256_CTX

namespace lumivarka::crdt::internal {

struct EncodedRef {
    std::uint64_t counter = 0;
    const ActorId* actor = nullptr;
};

struct EncodedOp {
    OpAction action = OpAction::Put;
    bool insert = false;
    EncodedRef obj;
    std::string_view key;
    EncodedRef elem;
    EncodedRef right;
    std::uint64_t count = 0;
    std::string_view textUtf8; // used unless storedText is set
    // Or the scalars [storedFrom, storedFrom + storedCount) of a text's store.
    const ScalarStore* storedText = nullptr;
    std::size_t storedFrom = 0;
    std::size_t storedCount = 0;
    const ScalarValue* value = nullptr; // null pointer: Null
    Expand expand = Expand::None;
    std::span<const EncodedRef> pred;
};

// Bytes are hashed as they are written, a buffer at a time, so that a change of any size
// is encoded in a buffer small enough to stay in the cache.
class CanonicalEncoder {
public:
    CanonicalEncoder();
    ~CanonicalEncoder();
    CanonicalEncoder(const CanonicalEncoder&) = delete; // the cursor points into the buffer
    CanonicalEncoder& operator=(const CanonicalEncoder&) = delete;

    void begin(const ActorId& author, std::uint64_t seq, std::uint64_t startOp, std::int64_t time,
        std::string_view message, std::span<const ChangeHash> sortedDeps, std::uint64_t opCount);
    void op(const EncodedOp& op);
    ChangeHash finish();

private:
    // Writing goes through a cursor; each group of fields first makes room for its largest
    // possible size, so single bytes and varints are written without checks. Between two
    // makings of room the cursor is a local that the writers take and give back: as a member
    // it would be reloaded after every byte, since a byte written through a char pointer may
    // be the member itself for all the compiler knows.
    void ensure(std::size_t bytes)
    {
        if (static_cast<std::size_t>(m_end - m_cursor) < bytes)
            makeRoom(bytes);
    }
    // Hashes the buffer's contents and starts it over (larger, if need be).
    void makeRoom(std::size_t bytes);
    static char* unsignedInt(char* out, std::uint64_t value)
    {
        while (value >= 0x80) {
            *out++ = static_cast<char>((value & 0x7F) | 0x80);
            value >>= 7;
        }
        *out++ = static_cast<char>(value);
        return out;
    }
    static char* signedInt(char* out, std::int64_t value)
    {
        return unsignedInt(out, (static_cast<std::uint64_t>(value) << 1) ^ static_cast<std::uint64_t>(value >> 63));
    }
    static char* byte(char* out, unsigned char value)
    {
        *out++ = static_cast<char>(value);
        return out;
    }
    char* raw(char* out, const void* data, std::size_t size);
    char* bytes(char* out, const void* data, std::size_t size) { return raw(unsignedInt(out, size), data, size); }
    char* ref(char* out, const EncodedRef& ref);
    char* value(char* out, const ScalarValue& value);

    struct FreeContext {
        void operator()(SHA256state_st* context) const;
    };
    std::unique_ptr<SHA256state_st, FreeContext> m_context;
    std::string m_buffer = std::string(512, '\0');
    std::string m_piece; // a piece of a stored text as UTF-8
    char* m_cursor = m_buffer.data();
    char* m_end = m_buffer.data() + m_buffer.size();
    const ActorId* m_author = nullptr;
    std::vector<const ActorId*> m_others;
};

ChangeHash sha256(std::string_view data);

} // namespace lumivarka::crdt::internal
