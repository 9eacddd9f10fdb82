/*
 * Changes the deque of events and its index together so that both know the same seqs; lookups are
 * binary searches and rely on callers adding events in increasing order.
 */
#include "chat/session/EventLog.h"

#include <algorithm>

namespace {

template <typename Events>
auto lowerBound(Events &events, qint64 seq)
{
    return std::lower_bound(events.begin(), events.end(), seq, [](const EventEnvelope &e, qint64 s) { return e.seq < s; });
}

} // namespace

const EventEnvelope *EventLog::find(qint64 seq) const
{
    const auto it = lowerBound(m_events, seq);
    return it != m_events.end() && it->seq == seq ? &*it : nullptr;
}

void EventLog::append(EventEnvelope envelope)
{
    // Indexed first, because the next line moves the envelope away.
    m_refs.append(envelope);
    m_events.push_back(std::move(envelope));
}

void EventLog::prepend(QList<EventEnvelope> page)
{
    m_refs.prepend(page);
    // Runs backwards: to put 3, 4 before 5, 4 is pushed first.
    for (auto i = page.size() - 1; i >= 0; --i)
        m_events.push_front(std::move(page[i]));
}

bool EventLog::replace(const EventEnvelope &envelope)
{
    const auto it = lowerBound(m_events, envelope.seq);
    if (it == m_events.end() || it->seq != envelope.seq)
        return false;
    // The index needs the old form, so this precedes the overwrite.
    m_refs.replace(*it, envelope);
    *it = envelope;
    return true;
}

void EventLog::clear()
{
    m_events.clear();
    m_refs = EventRefs();
}
