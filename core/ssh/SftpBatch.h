#pragma once

// Many SFTP requests in flight at once over one channel, each answered through its own callback:
// a copy of a folder of small files opens, reads, writes, closes and renames dozens of files
// together instead of one request after another, so a link's round trip is paid per window of
// files rather than several times per file. This side speaks the requests' and answers' wire
// format itself and knows nothing of the channel: the owner sends what `takeOutgoing` returns,
// hands over every byte the channel brings while `idle` is false, and lets libssh's own calls at
// the channel only once it is idle.

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>

class SftpBatch {
public:
    // One answer: its type and what follows its request id.
    struct Answer {
        uint8_t type = 0;
        QByteArray body;
    };
    using Handler = std::function<void(const Answer &)>;

    // Request ids are taken from `firstId` on, below those of the reads (0x80000000 and up).
    explicit SftpBatch(uint32_t firstId = 0x40000000u) : m_firstId(firstId), m_nextId(firstId) {}

    // Queues a request of `type` with `payload` (what follows its id); `handler` gets its answer.
    void send(uint8_t type, const QByteArray &payload, Handler handler);
    // A write of `size` bytes at `offset` into the file open as `handle`, its bytes copied once.
    void sendWrite(const QByteArray &handle, quint64 offset, const char *data, qsizetype size, Handler handler);
    // What to send on the channel, once; empty when nothing waits.
    QByteArray takeOutgoing() { return std::exchange(m_out, {}); }
    bool hasOutgoing() const { return !m_out.isEmpty(); }
    // Bytes from the channel; all are taken. A reply to no request, or one that breaks the format,
    // breaks the batch (see `broken`).
    void take(const char *data, qsizetype size);
    // No request in flight and no reply begun.
    bool idle() const { return m_waiting.empty() && m_have.isEmpty(); }
    // Every request still in flight is answered to no one: a handle an open brings is closed.
    void abandon();
    std::optional<QString> broken() const { return m_broken; }
    quint64 takeReceived() { return std::exchange(m_received, 0); }
    size_t inFlight() const { return m_waiting.size(); }

    // Requests and answers (SFTP version 3).
    enum : uint8_t {
        open = 3,
        close = 4,
        read = 5,
        write = 6,
        lstat = 7,
        fstat = 8,
        fsetstat = 10,
        opendir = 11,
        readdir = 12,
        remove = 13,
        mkdir = 14,
        rmdir = 15,
        stat = 17,
        rename = 18,
        extended = 200,
        statusAnswer = 101,
        handleAnswer = 102,
        dataAnswer = 103,
        nameAnswer = 104,
        attrsAnswer = 105,
    };
    static constexpr uint32_t readFlag = 0x01, writeFlag = 0x02, createFlag = 0x08, exclusiveFlag = 0x20;
    static constexpr uint32_t okStatus = 0, endOfFile = 1;

    // The longest answer taken: a read's data of a megabyte and its head.
    static constexpr quint32 longestAnswer = 1024 * 1024 + 1024;

    // ---- Building requests ----
    static void appendU32(QByteArray &out, quint32 value);
    static void appendU64(QByteArray &out, quint64 value);
    static void appendString(QByteArray &out, const QByteArray &bytes);
    // Attributes holding permission bits only, or none.
    static QByteArray permissions(std::optional<quint32> mode);

    // ---- Reading answers ----
    struct Attributes {
        std::optional<quint64> size;
        std::optional<quint32> uid, gid;
        std::optional<quint32> permissions;
        std::optional<quint32> mtime;
    };
    struct Name {
        QByteArray name;
        Attributes attributes;
    };
    struct Status {
        quint32 code = 0;
        QString message;
    };
    // Each is empty when the answer is of another type or does not read.
    static std::optional<Status> status(const Answer &answer);
    static std::optional<QByteArray> handle(const Answer &answer);
    static std::optional<QByteArray> data(const Answer &answer);
    static std::optional<QList<Name>> names(const Answer &answer);
    static std::optional<Attributes> attributes(const Answer &answer);

private:
    // Starts a request's packet in what goes out; its id.
    uint32_t begin(uint8_t type, qsizetype payloadSize);
    void breakWith(const QString &why);

    const uint32_t m_firstId;
    uint32_t m_nextId;
    std::map<uint32_t, Handler> m_waiting;
    QByteArray m_out;
    QByteArray m_have; // the reply being read, once its length has come
    quint64 m_received = 0;
    bool m_abandoned = false;
    std::optional<QString> m_broken;
};
