#pragma once

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <list>
#include <memory>

// A least-recently-used cache with a limit on the number of entries and on the bytes they hold
// (as estimated by whoever stores them). Values are shared and immutable: a value handed out stays
// valid after its entry is evicted. Safe to use from any thread.
template <typename Key, typename Value>
class BoundedCache {
public:
    using Shared = std::shared_ptr<const Value>;

    BoundedCache(qsizetype maxCount, qsizetype maxBytes) : m_maxCount(maxCount), m_maxBytes(maxBytes) {}
    BoundedCache(const BoundedCache &) = delete;
    BoundedCache &operator=(const BoundedCache &) = delete;

    Shared find(const Key &key)
    {
        QMutexLocker lock(&m_mutex);
        const auto found = m_index.constFind(key);
        if (found == m_index.constEnd())
            return nullptr;
        m_order.splice(m_order.begin(), m_order, *found);
        return (*found)->value;
    }

    // Stores the value under the key, evicting the least recently used entries beyond the limits.
    // A value bigger than the whole byte budget is not kept.
    void insert(const Key &key, Shared value, qsizetype bytes)
    {
        QMutexLocker lock(&m_mutex);
        if (const auto found = m_index.constFind(key); found != m_index.constEnd()) {
            m_bytes -= (*found)->bytes;
            m_order.erase(*found);
            m_index.erase(found);
        }
        if (bytes > m_maxBytes)
            return;
        m_order.push_front(Entry{key, std::move(value), bytes});
        m_index.insert(key, m_order.begin());
        m_bytes += bytes;
        while (!m_order.empty() && (qsizetype(m_order.size()) > m_maxCount || m_bytes > m_maxBytes)) {
            m_bytes -= m_order.back().bytes;
            m_index.remove(m_order.back().key);
            m_order.pop_back();
        }
    }

    qsizetype count() const
    {
        QMutexLocker lock(&m_mutex);
        return qsizetype(m_order.size());
    }
    qsizetype bytes() const
    {
        QMutexLocker lock(&m_mutex);
        return m_bytes;
    }
    void clear()
    {
        QMutexLocker lock(&m_mutex);
        m_index.clear();
        m_order.clear();
        m_bytes = 0;
    }

    qsizetype maxCount() const { return m_maxCount; }
    qsizetype maxBytes() const { return m_maxBytes; }

private:
    struct Entry {
        Key key;
        Shared value;
        qsizetype bytes = 0;
    };
    const qsizetype m_maxCount;
    const qsizetype m_maxBytes;
    mutable QMutex m_mutex;
    std::list<Entry> m_order; // most recently used first
    QHash<Key, typename std::list<Entry>::iterator> m_index;
    qsizetype m_bytes = 0;
};
