#pragma once

// The spell checker's answers per word, held compactly: the words end to end
// in one buffer (a byte a character for words of Latin-1 letters, which most
// are, UTF-16 otherwise) and an open-addressed table of 8-byte slots that
// point into it. A lookup compares the whole word, so an answer is only ever
// the one given for that exact word. Holds at most `capacity` words; the one
// that would go past it clears the cache first.

#include <QStringView>

#include <cstdint>
#include <optional>
#include <vector>

namespace lumivarka {

class SpellAnswerCache {
public:
    // Words longer than this are not kept.
    static constexpr qsizetype longestWord = 0xffff;

    explicit SpellAnswerCache(qsizetype capacity);

    std::optional<bool> find(QStringView word) const;
    // Keeps `correct` as the answer for `word`.
    void insert(QStringView word, bool correct);
    qsizetype size() const { return m_size; }
    void clear();

private:
    struct Slot {
        std::uint32_t offset = 0; // into m_bytes
        std::uint16_t length = 0; // in UTF-16 units
        bool used : 1 = false;
        bool wide : 1 = false; // stored as UTF-16, not Latin-1
        bool correct : 1 = false;
    };
    static_assert(sizeof(Slot) == 8);

    bool holds(const Slot& slot, QStringView word) const;
    // The slot holding `word`, or the empty one where it would go.
    std::size_t slotFor(QStringView word, std::size_t hash) const;
    void grow();

    qsizetype m_capacity;
    qsizetype m_size = 0;
    std::vector<char> m_bytes;
    std::vector<Slot> m_slots; // a power of two in size, or empty
};

} // namespace lumivarka
