#pragma once

#include "chat/session/EventRefs.h"
#include "connection/wire/SessionEvent.h"

#include <QList>

#include <deque>

// A chat's kept events in increasing seq, with their index: newer events are appended one by
// one as they are applied, older ones put in front a page at a time. The events are held in
// blocks, so that growing at either end never moves the events already kept.
class EventLog {
public:
    using const_iterator = std::deque<EventEnvelope>::const_iterator;

    qsizetype size() const { return qsizetype(m_events.size()); }
    bool isEmpty() const { return m_events.empty(); }
    const EventEnvelope &at(qsizetype index) const { return m_events[size_t(index)]; }
    const EventEnvelope &operator[](qsizetype index) const { return at(index); }
    const EventEnvelope &constFirst() const { return m_events.front(); }
    const EventEnvelope &constLast() const { return m_events.back(); }
    const_iterator begin() const { return m_events.cbegin(); }
    const_iterator end() const { return m_events.cend(); }
    const_iterator cbegin() const { return m_events.cbegin(); }
    const_iterator cend() const { return m_events.cend(); }
    QList<EventEnvelope> toList() const { return QList<EventEnvelope>(m_events.cbegin(), m_events.cend()); }

    // What the events refer to, for looking ahead in them.
    const EventRefs &refs() const { return m_refs; }
    // The event of this seq, or none.
    const EventEnvelope *find(qint64 seq) const;

    // A newer event, after all others.
    void append(EventEnvelope envelope);
    // Older events, in increasing seq and all below the first one kept.
    void prepend(QList<EventEnvelope> page);
    // Puts another form of a kept event (its whole form) in its place; false when none has the seq.
    bool replace(const EventEnvelope &envelope);
    void clear();

private:
    std::deque<EventEnvelope> m_events;
    EventRefs m_refs;
};
