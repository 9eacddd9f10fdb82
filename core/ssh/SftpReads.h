#pragma once

// The reads of open files over one SFTP channel, many kept in flight at once. This side speaks
// the wire format of READ requests and of their DATA and STATUS answers itself, so the bytes of
// an answer go from the channel's buffer straight to whoever takes them, and a download asks for
// large pieces with as many in flight as the link holds. It knows nothing of the channel: the
// owner sends what `ask` returns, hands over every byte the channel brings while reads are in flight, and
// leaves the channel to other requests only when `idle` says so.

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <optional>

class SftpReads {
public:
    using Sink = std::function<void(quint64 offset, const char *data, qsizetype size)>;
    struct Failure {
        int code = 0;    // the server's status code
        QString message; // its own words, when it gave some
    };

    // Request ids are taken from `firstId` on; the channel's other requests use others.
    explicit SftpReads(uint32_t firstId = 0x80000000u) : m_nextId(firstId) {}

    // A file opened for reading under `handle` (the server's handle string), read from the start.
    void add(int file, QByteArray handle);
    // The file's reads are forgotten, with what they brought and no one took. Only once idle.
    void remove(int file);
    bool has(int file) const { return m_files.count(file) != 0; }

    // READ requests (whole packets, ready to send) that bring the file's reads in flight up to
    // what a download keeps.
    QByteArray ask(int file);
    // Bytes from the channel; all are taken. A reply this side did not ask for, or one that breaks
    // the format, breaks the reads (see `broken`) and the rest of the bytes are dropped.
    void take(const char *data, qsizetype size);
    // Where the file's bytes go from now on: to `sink` (what came before with no one to take it
    // goes there first), or, with none, kept until a sink comes.
    void setSink(int file, Sink *sink);

    // No read in flight and no reply begun: the channel may carry other requests.
    bool idle() const { return m_inFlight.empty() && m_have == 0 && !m_current; }
    // The whole file has come and been taken.
    bool finished(int file) const;
    std::optional<Failure> failure(int file) const;
    // What a sink threw; it stops the file's bytes from going anywhere.
    std::exception_ptr sinkError(int file) const;
    std::optional<QString> broken() const { return m_broken; }
    // Bytes taken since the last call.
    quint64 takeReceived() { return std::exchange(m_received, 0); }

    // The size asked for by one request to begin with; a server answering less makes it smaller.
    static constexpr uint32_t requestLength = 256 * 1024;
    // The smallest request a server must answer whole.
    static constexpr uint32_t leastRequestLength = 32 * 1024;
    // Bytes asked for and not yet come, per file. A file starts with `leastBytesInFlight` (what
    // OpenSSH's sftp keeps, 64 requests of 32 KB, and two requests more) and keeps as many more,
    // up to `bytesInFlight` (a little over the channel's window), as the link takes without its
    // answers waiting in a queue: each read's time from request to answer is set against the least
    // seen, which tells how much of what was in flight waited (see `finishData`). With more in
    // flight than the link holds the extra only fills the queue of its slowest hop: across 80 ms
    // at 25 MiB/s a download with 16 MB in flight filled a queue of 2 MB until it overflowed, and
    // the sender's congestion control then took a second and more to come back (256 MiB in
    // 13.3 s, against 11.9 s with 2.5 MB in flight).
    static constexpr quint64 leastBytesInFlight = 2 * 1024 * 1024 + 2 * requestLength;
    static constexpr quint64 defaultBytesInFlight = leastBytesInFlight;
    void setBytesInFlight(quint64 bytes) { m_bytesInFlight = std::max<quint64>(bytes, requestLength); }
    quint64 bytesInFlight() const { return m_bytesInFlight; }
    // What the file keeps in flight now.
    quint64 bytesInFlight(int file) const;
    // Bytes of a file's reads that may wait in queues on the way before it keeps fewer in flight,
    // and that it keeps more in flight below.
    static constexpr quint64 queuedAtMost = 2 * requestLength;
    static constexpr quint64 queuedAtLeast = requestLength;
    static constexpr size_t mostReadsInFlight = 128;
    // The time reads are timed by (microseconds, monotonic); tests set their own.
    void setClock(std::function<qint64()> nowUs) { m_nowUs = std::move(nowUs); }

    // The answers' codes.
    static constexpr uint8_t statusType = 101;
    static constexpr uint8_t dataType = 103;
    static constexpr uint32_t endOfFile = 1;

private:
    struct Read {
        int file = 0;
        quint64 offset = 0;
        uint32_t length = 0;
        uint32_t got = 0;
        qint64 sentUs = 0;
        quint64 inFlightAtSend = 0; // the file's bytes in flight with this one
    };
    struct Piece {
        quint64 offset = 0;
        QByteArray bytes;
    };
    struct File {
        QByteArray handle;
        quint64 next = 0;
        uint32_t length = requestLength;
        bool atEnd = false;
        size_t inFlight = 0;
        quint64 bytesAsked = 0;
        quint64 limit = leastBytesInFlight;             // bytes it keeps in flight now
        std::deque<std::pair<quint64, uint32_t>> again; // stretches asked for again after a short answer
        std::deque<Piece> kept;
        Sink *sink = nullptr;
        std::optional<Failure> failure;
        std::exception_ptr sinkError;
    };
    void request(QByteArray &out, int fileId, File &file, quint64 offset, uint32_t length);
    void deliver(Read &read, const char *data, qsizetype size);
    void finishData(uint32_t id);
    void finishStatus(uint32_t id, const QByteArray &body);
    void breakWith(const QString &why);
    void adjustLimit(File &file, const Read &read);
    qint64 now() const;

    std::map<int, File> m_files;
    std::map<uint32_t, Read> m_inFlight;
    uint32_t m_nextId;
    quint64 m_bytesInFlight = defaultBytesInFlight;
    quint64 m_received = 0;
    std::optional<QString> m_broken;
    std::function<qint64()> m_nowUs;
    qint64 m_leastLatencyUs = 0; // the quickest answer to a read yet: the link without queues

    // The reply being read: its first bytes (length, type, id and, for data, the data's length)
    // until they are all here, then the data or the status body.
    char m_head[13] = {};
    int m_have = 0;
    std::optional<uint32_t> m_current; // the id of the reply whose body is being read
    uint8_t m_type = 0;
    quint32 m_bodyLeft = 0;
    QByteArray m_status;
};
