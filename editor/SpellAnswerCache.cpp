/*
 * Keeps words and their answers in two vectors: the characters one after another in a buffer, and
 * a hash table whose slots point into it. Both find() and insert() go through slotFor(), which
 * probes from the hash's place onward until it meets the word or an unused slot. Single words are
 * never removed; clear() empties everything at once, so probing needs no marks for deleted slots.
 */
#include "editor/SpellAnswerCache.h"

#include <algorithm>
#include <cstring>

namespace lumivarka {

namespace {

// FNV-1a over the characters, the same whichever way the word is stored.
template <typename Unit>
std::size_t hashOfUnits(const Unit* units, qsizetype length)
{
    std::uint64_t hash = 14695981039346656037ULL;
    for (qsizetype i = 0; i < length; ++i) {
        // Both unit types widen to the same 16 bits, so "é" hashes alike from a word and from its
        // one stored byte, which grow() relies on.
        hash ^= std::uint16_t(units[i]);
        hash *= 1099511628211ULL;
    }
    return std::size_t(hash ^ (hash >> 32));
}

std::size_t hashOfWord(QStringView word)
{
    return hashOfUnits(word.utf16(), word.size());
}

bool isLatin1(QStringView word)
{
    return std::all_of(word.begin(), word.end(), [](QChar c) { return c.unicode() <= 0xff; });
}

} // namespace

SpellAnswerCache::SpellAnswerCache(qsizetype capacity)
    : m_capacity(capacity)
{
}

bool SpellAnswerCache::holds(const Slot& slot, QStringView word) const
{
    if (slot.length != word.size())
        return false;
    const char* stored = m_bytes.data() + slot.offset;
    if (slot.wide)
        return std::memcmp(stored, word.utf16(), std::size_t(word.size()) * sizeof(char16_t)) == 0;
    return std::equal(word.begin(), word.end(), reinterpret_cast<const unsigned char*>(stored),
        [](QChar c, unsigned char latin1) { return c.unicode() == latin1; });
}

std::size_t SpellAnswerCache::slotFor(QStringView word, std::size_t hash) const
{
    const std::size_t mask = m_slots.size() - 1;
    // For a word that is absent, the loop needs an unused slot to end on.
    for (std::size_t index = hash & mask;; index = (index + 1) & mask) {
        const Slot& slot = m_slots[index];
        if (!slot.used || holds(slot, word))
            return index;
    }
}

std::optional<bool> SpellAnswerCache::find(QStringView word) const
{
    if (m_slots.empty() || word.size() > longestWord)
        return std::nullopt;
    const Slot& slot = m_slots[slotFor(word, hashOfWord(word))];
    if (!slot.used)
        return std::nullopt;
    return slot.correct;
}

void SpellAnswerCache::insert(QStringView word, bool correct)
{
    if (word.size() > longestWord)
        return;
    // A known word at full capacity only changes its answer, so it does not empty the cache.
    if (m_size >= m_capacity && !find(word))
        clear();
    // At most three slots in four in use keeps the runs short; a table that holds the
    // whole capacity at seven in eight is not doubled for the last few words.
    if (std::size_t(m_size + 1) * 4 > m_slots.size() * 3 && std::size_t(m_capacity) * 8 > m_slots.size() * 7)
        grow();
    // Looked up after grow(), which moves the slots. With a capacity of 50000, a table of 32768
    // slots doubles for word 24577, as 98308 > 98304; the 65536 slots then stay, as 400000 is
    // below 458752.
    Slot& slot = m_slots[slotFor(word, hashOfWord(word))];
    slot.correct = correct;
    if (slot.used)
        return;
    slot.used = true;
    slot.wide = !isLatin1(word);
    // A wider word starts at an even place, so that its units are read where they lie.
    if (slot.wide && m_bytes.size() % 2 != 0)
        m_bytes.push_back('\0');
    slot.offset = std::uint32_t(m_bytes.size());
    slot.length = std::uint16_t(word.size());
    if (slot.wide) {
        const auto* bytes = reinterpret_cast<const char*>(word.utf16());
        m_bytes.insert(m_bytes.end(), bytes, bytes + word.size() * qsizetype(sizeof(char16_t)));
    } else {
        for (const QChar c : word)
            m_bytes.push_back(char(c.unicode()));
    }
    ++m_size;
}

void SpellAnswerCache::grow()
{
    std::vector<Slot> old(std::max<std::size_t>(m_slots.size() * 2, 64));
    old.swap(m_slots);
    for (const Slot& slot : old) {
        if (!slot.used)
            continue;
        const char* stored = m_bytes.data() + slot.offset;
        // Slots do not store their hash, so it is worked out again from the bytes, which stay
        // where they are.
        const std::size_t hash = slot.wide ? hashOfUnits(reinterpret_cast<const char16_t*>(stored), slot.length)
                                           : hashOfUnits(reinterpret_cast<const unsigned char*>(stored), slot.length);
        std::size_t index = hash & (m_slots.size() - 1);
        // The words are all different, so the first unused slot will do without comparing.
        while (m_slots[index].used)
            index = (index + 1) & (m_slots.size() - 1);
        m_slots[index] = slot;
    }
}

void SpellAnswerCache::clear()
{
    m_size = 0;
    m_bytes.clear();
    std::fill(m_slots.begin(), m_slots.end(), Slot{});
}

} // namespace lumivarka
