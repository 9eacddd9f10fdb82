#pragma once

// A second way into the server's file service for one large file being written, beside the
// channel that made it. OpenSSH's server takes no more than its window (2 MB) of a channel's data
// before it gives some back, and across a long round trip that window, not the link, sets the pace
// of one channel's writes; a second channel brings a second window, and the file's writes go by
// both, each to its own offsets. The lane opens the file the owner created for writing only, and
// the file is whole once every write on both channels is answered: `close` ends the lane's part.
//
// I/O thread only, with the session not blocking. A lane the server refuses stays unused, and
// the file's writes go by the owner's channel alone.

#include "core/ssh/SftpLane.h"

#include <QByteArray>
#include <QString>

#include <optional>

class SftpWriteLane {
public:
    SftpWriteLane(ssh_session session, QByteArray path);

    // Moves the opening on, once, without waiting: the channel, then the file on it.
    void advance();
    // Bytes go by it.
    bool usable() const { return m_state == State::open && !m_lane.lost(); }
    // Refused before any byte went by it (the server's limit of sessions, say): the owner drops it.
    bool refused() const;
    // See SftpLane::awaitingOpen.
    bool awaitingOpen() const { return m_lane.awaitingOpen(); }
    void advanceOpen() { m_lane.advanceOpen(); }

    // Queues a write of `size` bytes at `offset` and sends it; false when the channel takes it no
    // more (the lane is lost).
    bool write(quint64 offset, const char *data, qsizetype size);
    quint64 bytesInFlight() const { return m_bytesInFlight; }
    // The first write the server refused, or the lane lost with writes unanswered or its file not
    // closed: what it wrote may be short.
    struct Failure {
        int code = 0;
        QString detail;
    };
    std::optional<Failure> failure() const;
    // Closes the file on it once its writes are answered; `closed` once the close is answered (at
    // once for a file it never had open).
    void close();
    bool closed() const { return m_state == State::closed; }
    // The server closed its channel, or it never opened: nothing more comes by it.
    bool gone() const;
    ssh_channel channel() const { return m_lane.channel(); }
    // Waits for nothing and holds nothing in flight: dropping it loses nothing.
    bool idle() const { return m_lane.batch.idle(); }
    quint64 takeReceived() { return m_lane.batch.takeReceived(); }

private:
    enum class State { channel, opening, open, closing, closed, refused };
    void keep(int code, const QString &detail);

    SftpLane m_lane;
    QByteArray m_path;
    QByteArray m_handle;
    State m_state = State::channel;
    bool m_wrote = false; // a byte went by it: losing it now loses data
    quint64 m_bytesInFlight = 0;
    std::optional<Failure> m_failure;
};
