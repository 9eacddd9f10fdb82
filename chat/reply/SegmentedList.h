#pragma once

#include <QList>

#include <memory>

// A list kept in shared segments of a fixed size. A copy shares every segment; appending to or
// changing the end of a copy copies at most its last segment. So a list that is handed on after
// each small growth (the chunks of a streaming reply, the text of its last run) costs the same
// to hand on however long it has grown.
template <typename T>
class SegmentedList {
public:
    static constexpr qsizetype segmentSize = 64;

    qsizetype size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    const T &at(qsizetype index) const { return m_segments[index / segmentSize]->at(index % segmentSize); }
    const T &last() const { return at(m_size - 1); }

    void append(T value)
    {
        if (m_segments.isEmpty() || m_segments.last()->size() == segmentSize)
            m_segments.append(std::make_shared<QList<T>>());
        else
            ownLast();
        m_segments.last()->append(std::move(value));
        ++m_size;
    }
    void replaceLast(T value)
    {
        ownLast();
        m_segments.last()->last() = std::move(value);
    }
    void removeLast()
    {
        ownLast();
        m_segments.last()->removeLast();
        if (m_segments.last()->isEmpty())
            m_segments.removeLast();
        --m_size;
    }
    // The first `count` elements.
    SegmentedList first(qsizetype count) const
    {
        count = qBound(qsizetype(0), count, m_size);
        SegmentedList out;
        const qsizetype full = count / segmentSize;
        out.m_segments = m_segments.mid(0, full);
        out.m_size = full * segmentSize;
        if (const qsizetype rest = count % segmentSize; rest > 0) {
            out.m_segments.append(std::make_shared<QList<T>>(m_segments[full]->mid(0, rest)));
            out.m_size += rest;
        }
        return out;
    }
    QList<T> toList() const
    {
        QList<T> out;
        out.reserve(m_size);
        for (const auto &segment : m_segments)
            out += *segment;
        return out;
    }
    static SegmentedList fromList(const QList<T> &values)
    {
        SegmentedList out;
        for (const T &value : values)
            out.append(value);
        return out;
    }
    // The leading elements both hold in the same storage, counted by whole shared segments and,
    // in the first segment that differs, by `same(a, b)` element by element.
    template <typename Same>
    qsizetype sharedLeading(const SegmentedList &other, Same &&same) const
    {
        qsizetype shared = 0;
        const qsizetype segments = std::min(m_segments.size(), other.m_segments.size());
        for (qsizetype s = 0; s < segments; ++s) {
            const auto &mine = m_segments[s];
            const auto &theirs = other.m_segments[s];
            if (mine == theirs && mine->size() == segmentSize) {
                shared += segmentSize;
                continue;
            }
            const qsizetype n = std::min(mine->size(), theirs->size());
            for (qsizetype i = 0; i < n && same(mine->at(i), theirs->at(i)); ++i)
                ++shared;
            return shared;
        }
        return shared;
    }

    // Segments both lists share are equal without a look at their elements, so comparing two
    // versions of a growing list costs its last segments, not its length.
    bool operator==(const SegmentedList &other) const
    {
        if (m_size != other.m_size)
            return false;
        for (qsizetype s = 0; s < m_segments.size(); ++s) {
            const auto &mine = m_segments[s];
            const auto &theirs = other.m_segments[s];
            if (mine != theirs && !(*mine == *theirs))
                return false;
        }
        return true;
    }

private:
    // The last segment, copied first when another list shares it.
    void ownLast()
    {
        auto &last = m_segments.last();
        if (last.use_count() != 1)
            last = std::make_shared<QList<T>>(*last);
    }

    // Full segments are never changed in place once shared; only an unshared last one is.
    QList<std::shared_ptr<QList<T>>> m_segments;
    qsizetype m_size = 0;
};
