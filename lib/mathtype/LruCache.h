#pragma once
// A bounded map that forgets the least recently used entry when a new one
// would exceed its capacity. All members lock, so one cache serves every thread.

#include <cstddef>
#include <list>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>

namespace lumivarka::mathtype {

template <typename Key, typename Value, typename Hash = std::hash<Key>>
class LruCache {
public:
    explicit LruCache(size_t capacity)
        : m_capacity(capacity > 0 ? capacity : 1)
    {
        m_index.reserve(m_capacity + 1);
    }

    // A hit becomes the most recently used entry.
    std::optional<Value> find(const Key& key)
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_index.find(key);
        if (it == m_index.end())
            return std::nullopt;
        m_order.splice(m_order.begin(), m_order, it->second);
        return it->second->second;
    }

    // Replaces an existing entry; otherwise evicts the least recently used one when full.
    void insert(const Key& key, Value value)
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_index.find(key);
        if (it != m_index.end()) {
            it->second->second = std::move(value);
            m_order.splice(m_order.begin(), m_order, it->second);
            return;
        }
        if (m_index.size() >= m_capacity) {
            m_index.erase(m_order.back().first);
            m_order.pop_back();
        }
        m_order.emplace_front(key, std::move(value));
        m_index.emplace(key, m_order.begin());
    }

    // Looks without touching the order.
    bool contains(const Key& key) const
    {
        std::lock_guard lock(m_mutex);
        return m_index.contains(key);
    }

    size_t size() const
    {
        std::lock_guard lock(m_mutex);
        return m_index.size();
    }

    size_t capacity() const { return m_capacity; }

private:
    using Entry = std::pair<Key, Value>;
    size_t m_capacity;
    mutable std::mutex m_mutex;
    std::list<Entry> m_order;
    std::unordered_map<Key, typename std::list<Entry>::iterator, Hash> m_index;
};

} // namespace lumivarka::mathtype
