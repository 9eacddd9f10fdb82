#pragma once

#include <QHash>
#include <QString>

#include <optional>

// The position an entry of a PositionMap stores. Other value types give theirs through a
// `positionOf` found by argument-dependent lookup.
inline int &positionOf(int &value)
{
    return value;
}

// Item id to a position in a list (and whatever else the value holds), kept against a movable
// origin: when entries are put in front of the list, every stored position moves at once,
// without touching the entries.
template <typename Value>
class PositionMap {
public:
    std::optional<Value> find(const QString &id) const
    {
        const auto it = m_stored.constFind(id);
        if (it == m_stored.constEnd())
            return std::nullopt;
        Value value = *it;
        positionOf(value) -= m_origin;
        return value;
    }
    // The value under the id, or a default value when there is none.
    Value value(const QString &id) const { return find(id).value_or(Value{}); }
    bool contains(const QString &id) const { return m_stored.contains(id); }
    qsizetype size() const { return m_stored.size(); }
    bool isEmpty() const { return m_stored.isEmpty(); }

    void insert(const QString &id, Value value)
    {
        positionOf(value) += m_origin;
        m_stored.insert(id, value);
    }
    void remove(const QString &id) { m_stored.remove(id); }
    // Every stored position moves by `by`.
    void shift(int by) { m_origin -= by; }

    // Calls fn(id, value) for every entry.
    template <typename Fn>
    void forEach(Fn fn) const
    {
        for (auto it = m_stored.cbegin(); it != m_stored.cend(); ++it) {
            Value value = *it;
            positionOf(value) -= m_origin;
            fn(it.key(), value);
        }
    }

private:
    QHash<QString, Value> m_stored;
    int m_origin = 0;
};
