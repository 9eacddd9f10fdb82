#pragma once

// A cache that keeps the most recently used entries within a count limit and a byte limit.

#include <QHash>
#include <QList>
#include <QtGlobal>

#include <algorithm>
#include <list>
#include <optional>
#include <utility>

// Each entry carries its size in bytes as the caller counts it. Inserting or reading an entry makes
// it the most recently used; when either limit is exceeded, the least recently used entries go
// until both hold. A limit of 0 means no limit. Keys need qHash and ==.
template <typename Key, typename Value>
class LruCache {
public:
    LruCache(qsizetype countLimit, qint64 byteLimit) : m_countLimit(countLimit), m_byteLimit(byteLimit) {}

    // Stores the value in place of any entry of the key. A value larger than the byte limit is
    // not kept (an older entry of the key is removed all the same).
    void insert(const Key &key, Value value, qint64 bytes = 0)
    {
        remove(key);
        bytes = std::max<qint64>(bytes, 0);
        if (m_byteLimit > 0 && bytes > m_byteLimit)
            return;
        m_order.push_front(Entry{key, std::move(value), bytes});
        m_index.insert(key, m_order.begin());
        m_bytes += bytes;
        trim();
    }

    // The value, now the most recently used; nullptr when absent. Valid until the next change.
    Value *find(const Key &key)
    {
        const auto it = m_index.constFind(key);
        if (it == m_index.constEnd())
            return nullptr;
        m_order.splice(m_order.begin(), m_order, *it);
        return &m_order.front().value;
    }

    // A copy of the value, now the most recently used.
    std::optional<Value> value(const Key &key)
    {
        if (Value *found = find(key))
            return *found;
        return std::nullopt;
    }

    // Whether the key has an entry; does not change the order.
    bool contains(const Key &key) const { return m_index.contains(key); }

    bool remove(const Key &key)
    {
        const auto it = m_index.constFind(key);
        if (it == m_index.constEnd())
            return false;
        m_bytes -= (*it)->bytes;
        m_order.erase(*it);
        m_index.erase(it);
        return true;
    }

    void clear()
    {
        m_order.clear();
        m_index.clear();
        m_bytes = 0;
    }

    qsizetype count() const { return m_index.size(); }
    qint64 bytes() const { return m_bytes; }
    qsizetype countLimit() const { return m_countLimit; }
    qint64 byteLimit() const { return m_byteLimit; }

    void setCountLimit(qsizetype limit)
    {
        m_countLimit = limit;
        trim();
    }
    void setByteLimit(qint64 limit)
    {
        m_byteLimit = limit;
        trim();
    }

    // Keys from the most to the least recently used.
    QList<Key> keys() const
    {
        QList<Key> out;
        out.reserve(count());
        for (const Entry &entry : m_order)
            out.append(entry.key);
        return out;
    }

private:
    struct Entry {
        Key key;
        Value value;
        qint64 bytes = 0;
    };

    void trim()
    {
        while (!m_order.empty() && ((m_countLimit > 0 && count() > m_countLimit) || (m_byteLimit > 0 && m_bytes > m_byteLimit))) {
            const Entry &last = m_order.back();
            m_bytes -= last.bytes;
            m_index.remove(last.key);
            m_order.pop_back();
        }
    }

    qsizetype m_countLimit;
    qint64 m_byteLimit;
    qint64 m_bytes = 0;
    std::list<Entry> m_order; // most recently used first
    QHash<Key, typename std::list<Entry>::iterator> m_index;
};
