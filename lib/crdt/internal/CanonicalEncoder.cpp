#include "crdt/internal/CanonicalEncoder.h"

// The one-call SHA-256 functions are deprecated in favour of EVP, whose context setup
// allocates on every digest; a change hash is small enough for that to double its cost.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/sha.h>

#include <algorithm>
#include <bit>
#include <cstring>

namespace lumivarka::crdt::internal {

ChangeHash sha256(std::string_view data)
{
    ChangeHash hash;
    SHA256_CTX context;
    SHA256_Init(&context);
    SHA256_Update(&context, data.data(), data.size());
    SHA256_Final(hash.bytes.data(), &context);
    return hash;
}

CanonicalEncoder::CanonicalEncoder()
    : m_context(new SHA256_CTX)
{
}

CanonicalEncoder::~CanonicalEncoder() = default;

void CanonicalEncoder::FreeContext::operator()(SHA256state_st* context) const
{
    delete context;
}

namespace {

// The buffer grows up to a size that stays in the cache (most changes fit in far less).
constexpr std::size_t largest = 16 * 1024;

} // namespace

void CanonicalEncoder::makeRoom(std::size_t bytes)
{
    // Past the largest size, what is written is hashed and the buffer starts over.
    const auto used = static_cast<std::size_t>(m_cursor - m_buffer.data());
    if (used + bytes <= largest) {
        m_buffer.resize(std::max({m_buffer.size() * 2, used + bytes, std::size_t{512}}));
    } else {
        SHA256_Update(m_context.get(), m_buffer.data(), used);
        if (m_buffer.size() < bytes)
            m_buffer.resize(bytes);
        m_cursor = m_buffer.data();
        m_end = m_buffer.data() + m_buffer.size();
        return;
    }
    m_cursor = m_buffer.data() + used;
    m_end = m_buffer.data() + m_buffer.size();
}

char* CanonicalEncoder::raw(char* out, const void* data, std::size_t size)
{
    if (size == 0)
        return out;
    if (size > largest) {
        // A long text is hashed where it lies, after what the buffer holds before it.
        SHA256_Update(m_context.get(), m_buffer.data(), static_cast<std::size_t>(out - m_buffer.data()));
        SHA256_Update(m_context.get(), data, size);
        return m_buffer.data();
    }
    std::memcpy(out, data, size);
    return out + size;
}

// Room needed for a reference: counter and actor index as varints.
constexpr std::size_t refBytes = 20;
// Stored texts of at most this many scalars take at most 4 * 31 = 124 bytes of UTF-8, whose
// length is one byte.
constexpr std::size_t shortStoredScalars = 31;

char* CanonicalEncoder::ref(char* out, const EncodedRef& ref)
{
    out = unsignedInt(out, ref.counter);
    if (ref.counter == 0)
        return out;
    if (!ref.actor || ref.actor == m_author || *ref.actor == *m_author)
        return byte(out, 0);
    for (std::size_t i = 0; i < m_others.size(); ++i) {
        if (*m_others[i] == *ref.actor)
            return unsignedInt(out, i + 1);
    }
    m_others.push_back(ref.actor);
    return unsignedInt(out, m_others.size());
}

namespace {

// Room needed for a value: kind, and at most ten bytes of number or a length and the bytes.
std::size_t valueBytes(const ScalarValue& value)
{
    if (const auto* text = std::get_if<std::string>(&value))
        return 11 + text->size();
    if (const auto* bytes = std::get_if<Bytes>(&value))
        return 11 + bytes->size();
    return 11;
}

} // namespace

char* CanonicalEncoder::value(char* out, const ScalarValue& value)
{
    out = byte(out, static_cast<unsigned char>(value.index()));
    if (value.index() == 0)
        return out;
    return std::visit(
        [this, out](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, bool>) {
                return byte(out, v ? 1 : 0);
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                return signedInt(out, v);
            } else if constexpr (std::is_same_v<T, double>) {
                auto bits = std::bit_cast<std::uint64_t>(v);
                char* at = out;
                for (int i = 0; i < 8; ++i)
                    at = byte(at, static_cast<unsigned char>((bits >> (8 * i)) & 0xFF));
                return at;
            } else if constexpr (std::is_same_v<T, std::string>) {
                return bytes(out, v.data(), v.size());
            } else if constexpr (std::is_same_v<T, Timestamp>) {
                return signedInt(out, v.milliseconds);
            } else if constexpr (std::is_same_v<T, Bytes>) {
                return bytes(out, v.data(), v.size());
            } else {
                return out;
            }
        },
        value);
}

void CanonicalEncoder::begin(const ActorId& author, std::uint64_t seq, std::uint64_t startOp, std::int64_t time,
    std::string_view message, std::span<const ChangeHash> sortedDeps, std::uint64_t opCount)
{
    m_cursor = m_buffer.data();
    SHA256_Init(m_context.get());
    m_others.clear();
    m_author = &author;
    ensure(80 + ActorId::maxSize + message.size() + sortedDeps.size() * sizeof(ChangeHash));
    char* out = byte(m_cursor, 1);
    out = bytes(out, author.bytes().data(), author.bytes().size());
    out = unsignedInt(out, seq);
    out = unsignedInt(out, startOp);
    out = signedInt(out, time);
    out = bytes(out, message.data(), message.size());
    out = unsignedInt(out, sortedDeps.size());
    for (const ChangeHash& dep : sortedDeps)
        out = raw(out, dep.bytes.data(), dep.bytes.size());
    m_cursor = unsignedInt(out, opCount);
}

void CanonicalEncoder::op(const EncodedOp& op)
{
    static const ScalarValue null{Null{}};
    const ScalarValue& scalar = op.value ? *op.value : null;
    // A short stored text (a keystroke, a word) is written in place, its length in one byte.
    const bool shortStored = op.storedText != nullptr && op.storedCount <= shortStoredScalars;
    std::size_t inlineText = op.textUtf8.size() > largest ? 0 : op.textUtf8.size();
    if (shortStored)
        inlineText = 4 * op.storedCount;
    // One check for the whole operation: fixed fields, references, key, text (at most
    // four bytes a scalar), value and pred.
    ensure(16 + (3 + op.pred.size()) * refBytes + 30 + op.key.size() + inlineText
        + (scalar.index() == 0 ? 1 : valueBytes(scalar)));
    char* out = byte(m_cursor, static_cast<unsigned char>(op.action));
    out = byte(out, op.insert ? 1 : 0);
    out = ref(out, op.obj);
    out = bytes(out, op.key.data(), op.key.size());
    out = ref(out, op.elem);
    out = ref(out, op.right);
    out = unsignedInt(out, op.count);
    if (shortStored) {
        char* text = op.storedText->writeUtf8(op.storedFrom, op.storedCount, out + 1);
        *out = static_cast<char>(text - (out + 1)); // below 0x80: one byte of LEB128
        out = text;
    } else if (op.storedText != nullptr) {
        // Written out a block of the store at a time, each hashed with the buffer when it
        // fills: a text of megabytes is never a string of its own.
        const ScalarStore& store = *op.storedText;
        const std::size_t rest = 12 + op.pred.size() * refBytes + (scalar.index() == 0 ? 1 : valueBytes(scalar));
        out = unsignedInt(out, store.utf8Length(op.storedFrom, op.storedCount));
        for (std::size_t at = op.storedFrom, end = op.storedFrom + op.storedCount; at < end;) {
            const std::size_t take = std::min(end - at, ScalarStore::blockSize - (at & (ScalarStore::blockSize - 1)));
            m_piece.clear();
            store.appendUtf8To(at, take, m_piece);
            m_cursor = out;
            ensure(m_piece.size() + rest);
            out = raw(m_cursor, m_piece.data(), m_piece.size());
            at += take;
        }
    } else {
        out = bytes(out, op.textUtf8.data(), op.textUtf8.size());
    }
    out = value(out, scalar);
    out = byte(out, static_cast<unsigned char>(op.expand));
    out = unsignedInt(out, op.pred.size());
    for (const EncodedRef& pred : op.pred)
        out = ref(out, pred);
    m_cursor = out;
}

ChangeHash CanonicalEncoder::finish()
{
    std::size_t room = 10;
    for (const ActorId* actor : m_others)
        room += 1 + actor->bytes().size();
    ensure(room);
    char* out = unsignedInt(m_cursor, m_others.size());
    for (const ActorId* actor : m_others)
        out = bytes(out, actor->bytes().data(), actor->bytes().size());
    m_cursor = out;
    ChangeHash hash;
    SHA256_Update(m_context.get(), m_buffer.data(), static_cast<std::size_t>(m_cursor - m_buffer.data()));
    SHA256_Final(hash.bytes.data(), m_context.get());
    return hash;
}

} // namespace lumivarka::crdt::internal
