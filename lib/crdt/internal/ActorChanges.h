#pragma once

// One actor's changes by seq: for seq k + 1, the index of that change in the change log.
//
// A history kept out of memory (DocState::omitHistory) leaves its changes counted but in no
// log; the next seq of an actor still counts on them. Those are kept as a number, not as an
// index each that names nothing any more: a long history typed by one writer would otherwise
// cost four bytes a change for as long as the paper is open. Reading one of them gives 0.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

namespace lumivarka::crdt::internal {

class ActorChanges {
public:
    class Iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = std::uint32_t;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = std::uint32_t;

        Iterator() = default;
        Iterator(const ActorChanges* list, std::size_t at)
            : m_list(list)
            , m_at(at)
        {
        }

        std::uint32_t operator*() const { return (*m_list)[m_at]; }
        std::uint32_t operator[](difference_type n) const { return (*m_list)[m_at + static_cast<std::size_t>(n)]; }
        Iterator& operator++()
        {
            ++m_at;
            return *this;
        }
        Iterator operator++(int)
        {
            Iterator old = *this;
            ++m_at;
            return old;
        }
        Iterator& operator--()
        {
            --m_at;
            return *this;
        }
        Iterator operator--(int)
        {
            Iterator old = *this;
            --m_at;
            return old;
        }
        Iterator& operator+=(difference_type n)
        {
            m_at += static_cast<std::size_t>(n);
            return *this;
        }
        Iterator& operator-=(difference_type n)
        {
            m_at -= static_cast<std::size_t>(n);
            return *this;
        }
        friend Iterator operator+(Iterator it, difference_type n) { return it += n; }
        friend Iterator operator+(difference_type n, Iterator it) { return it += n; }
        friend Iterator operator-(Iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const Iterator& a, const Iterator& b)
        {
            return static_cast<difference_type>(a.m_at) - static_cast<difference_type>(b.m_at);
        }
        friend bool operator==(const Iterator& a, const Iterator& b) { return a.m_at == b.m_at; }
        friend auto operator<=>(const Iterator& a, const Iterator& b) { return a.m_at <=> b.m_at; }

    private:
        const ActorChanges* m_list = nullptr;
        std::size_t m_at = 0;
    };

    std::size_t size() const { return m_omitted + m_held.size(); }
    bool empty() const { return size() == 0; }
    std::uint32_t operator[](std::size_t k) const { return k < m_omitted ? 0 : m_held[k - m_omitted]; }
    std::uint32_t back() const { return (*this)[size() - 1]; }
    Iterator begin() const { return {this, 0}; }
    Iterator end() const { return {this, size()}; }

    void push_back(std::uint32_t index) { m_held.push_back(index); }
    // Only a change of the log is ever taken back.
    void pop_back() { m_held.pop_back(); }
    // The first `count` seqs are changes no log holds; every change before is forgotten.
    void omit(std::size_t count)
    {
        m_omitted = count;
        m_held = {};
    }
    // Every change listed so far leaves the log.
    void omitAll() { omit(size()); }

private:
    std::size_t m_omitted = 0;
    std::vector<std::uint32_t> m_held; // seqs m_omitted + 1 on
};

} // namespace lumivarka::crdt::internal
