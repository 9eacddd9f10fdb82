#pragma once

#include "connection/wire/SessionEvent.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>
#include <span>

// An index of a chat's kept events, kept beside them by EventLog: for every item id an event
// makes or changes, and for the shared parts of the state some events read or write (the goal
// run, the links, the commands), the seqs of those events in increasing order. Putting a page
// of older history in front of the state looks ahead in it to see how far the page reaches into
// the events already applied.
class EventRefs {
public:
    // Keys of the shared parts. Item ids never begin with '#'.
    static const QString goalWithoutID; // goal events without a goal id (the current goal item)
    static const QString goalPrompt;    // events that read or write whether a goal run's prompt was seen
    static const QString goalStart;     // messages that start a goal run
    static const QString goalMinutes;   // goal events with a time limit (the starting message's minutes)
    static const QString links;         // connections events
    static const QString commands;      // commands and agent events
    static const QString agent;         // agent events

    // The keys the event refers to (at most three), put in `keys`; answers their count. Events
    // the state would not take refer to nothing.
    static int keysOf(const EventEnvelope &envelope, QString (&keys)[3]);

    // A newer event kept after all others.
    void append(const EventEnvelope &envelope);
    // Older events, in increasing seq, all below the first one indexed.
    void prepend(const QList<EventEnvelope> &page);
    // One kept event replaced by another form of it under the same seq.
    void replace(const EventEnvelope &before, const EventEnvelope &after);

    // The seqs of the key's events from `from` on.
    std::span<const qint64> from(const QString &key, qint64 from) const;
    // The first seq of the key at or after `from`.
    std::optional<qint64> first(const QString &key, qint64 from) const;

private:
    QHash<QString, QList<qint64>> m_seqs;
};
