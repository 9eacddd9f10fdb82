/*
 * Builds SFTP request packets into one outgoing buffer and matches the replies to their handlers
 * by request id. `send` and `sendWrite` queue a packet and register its handler; `take` cuts the
 * incoming bytes into replies, however they are split, and calls each handler once. Handlers may
 * queue further requests, which go out with the owner's next send. The static readers decode a
 * reply's body through `Reader`, which checks each length before reading. A malformed reply breaks
 * the whole batch, since the stream can't be followed past it.
 */
#include "core/ssh/SftpBatch.h"

#include <QCoreApplication>
#include <QtEndian>

namespace {
QString batchText(const char *text)
{
    return QCoreApplication::translate("FileBrowser", text);
}

quint32 bigEndian32(const char *p)
{
    return qFromBigEndian<quint32>(reinterpret_cast<const uchar *>(p));
}

// Reads an answer's fields in turn; any field past its end makes it fail.
struct Reader {
    // `at` moves through bytes the reader doesn't own, so the answer must outlive it.
    const char *at;
    const char *end;
    bool ok = true;

    // Failure sticks: once a field runs past the end, later reads also fail and give zeros or
    // empty bytes, so callers can check `ok` once at the end.
    bool has(qsizetype n)
    {
        ok = ok && end - at >= n;
        return ok;
    }
    quint32 u32()
    {
        if (!has(4))
            return 0;
        const quint32 v = bigEndian32(at);
        at += 4;
        return v;
    }
    quint64 u64()
    {
        // Read in a statement of its own: the order in which the two operands of `|` are evaluated
        // isn't fixed, and the high half comes first.
        const quint64 high = u32();
        return (high << 32) | u32();
    }
    QByteArray string()
    {
        const quint32 length = u32();
        if (!has(qsizetype(length)))
            return {};
        QByteArray out(at, qsizetype(length));
        at += length;
        return out;
    }
    void skipString()
    {
        const quint32 length = u32();
        if (has(qsizetype(length)))
            at += length;
    }
    // The fields come in this fixed order and only those flagged are present, so even the unwanted
    // ones must be read to reach the next.
    SftpBatch::Attributes attributes()
    {
        constexpr quint32 size = 0x1, uidgid = 0x2, permissions = 0x4, times = 0x8, extended = 0x80000000u;
        SftpBatch::Attributes a;
        const quint32 flags = u32();
        if (flags & size)
            a.size = u64();
        if (flags & uidgid) {
            a.uid = u32();
            a.gid = u32();
        }
        if (flags & permissions)
            a.permissions = u32();
        if (flags & times) {
            // The access time comes first and is dropped.
            u32();
            a.mtime = u32();
        }
        if (flags & extended) {
            const quint32 count = u32();
            // The test of `ok` ends the loop at the first pair past the end, whatever count the
            // server claims.
            for (quint32 i = 0; i < count && ok; ++i) {
                skipString();
                skipString();
            }
        }
        return a;
    }
};
} // namespace

void SftpBatch::appendU32(QByteArray &out, quint32 value)
{
    char b[4];
    qToBigEndian(value, reinterpret_cast<uchar *>(b));
    out.append(b, 4);
}

void SftpBatch::appendU64(QByteArray &out, quint64 value)
{
    appendU32(out, quint32(value >> 32));
    appendU32(out, quint32(value));
}

void SftpBatch::appendString(QByteArray &out, const QByteArray &bytes)
{
    appendU32(out, quint32(bytes.size()));
    out.append(bytes);
}

// 0644 gives the flag word 4 and then 0x1A4, eight bytes; no mode gives a single zero word.
QByteArray SftpBatch::permissions(std::optional<quint32> mode)
{
    QByteArray out;
    appendU32(out, mode ? 0x4 : 0);
    if (mode)
        appendU32(out, *mode);
    return out;
}

// Writes the length, type and id. The caller must append exactly `payloadSize` bytes before
// anything else is queued, or the server misreads all that follows.
uint32_t SftpBatch::begin(uint8_t type, qsizetype payloadSize)
{
    uint32_t id = m_nextId;
    // Skips ids still waiting, which can be met after a wrap; reusing one would hand an answer to
    // the wrong handler.
    while (m_waiting.count(id))
        id = id + 1 < 0x80000000u ? id + 1 : m_firstId;
    m_nextId = id + 1 < 0x80000000u ? id + 1 : m_firstId;
    // The length counts the type and id but not itself: an 8-byte payload gives 13, and 17 bytes
    // on the wire.
    appendU32(m_out, quint32(1 + 4 + payloadSize));
    m_out.append(char(type));
    appendU32(m_out, id);
    return id;
}

void SftpBatch::send(uint8_t type, const QByteArray &payload, Handler handler)
{
    const uint32_t id = begin(type, payload.size());
    m_out.append(payload);
    m_waiting.emplace(id, std::move(handler));
}

void SftpBatch::sendWrite(const QByteArray &handle, quint64 offset, const char *data, qsizetype size, Handler handler)
{
    // With a 4-byte handle and 32768 bytes of data the payload is 4 + 4 + 8 + 4 + 32768 = 32788
    // bytes.
    const uint32_t id = begin(write, 4 + handle.size() + 8 + 4 + size);
    appendString(m_out, handle);
    appendU64(m_out, offset);
    appendU32(m_out, quint32(size));
    m_out.append(data, size);
    m_waiting.emplace(id, std::move(handler));
}

// The requests stay in `m_waiting`, since their answers still come and must find their ids; only
// the old handlers go, with whatever they captured.
void SftpBatch::abandon()
{
    const Handler closing = [this](const Answer &answer) {
        if (const std::optional<QByteArray> h = handle(answer)) {
            QByteArray payload;
            appendString(payload, *h);
            send(close, payload, [](const Answer &) {});
        }
    };
    for (auto &[id, handler] : m_waiting)
        handler = closing;
}

// Clearing the waiting requests makes `idle` true without calling their handlers, so a loop that
// waits for idle must check `broken` afterwards.
void SftpBatch::breakWith(const QString &why)
{
    m_broken = why;
    m_waiting.clear();
    m_have.clear();
}

void SftpBatch::take(const char *data, qsizetype size)
{
    m_received += quint64(size);
    while (size > 0 && !m_broken) {
        const char *packet = nullptr;
        qsizetype length = 0;
        if (m_have.isEmpty() && size >= 4 && size >= 4 + qsizetype(bigEndian32(data)) && bigEndian32(data) <= longestAnswer) {
            // The whole reply is in this piece: it is read where it is.
            packet = data;
            length = 4 + qsizetype(bigEndian32(data));
            data += length;
            size -= length;
        } else {
            // Collects the four length bytes first, then the rest. A 21-byte reply cut after 3
            // bytes takes 1 more byte here, reads a length of 17, and takes those 17 below.
            const qsizetype head = std::min<qsizetype>(size, std::max<qsizetype>(0, 4 - m_have.size()));
            m_have.append(data, head);
            data += head;
            size -= head;
            if (m_have.size() < 4)
                continue;
            const quint32 want = bigEndian32(m_have.constData());
            if (want > longestAnswer) {
                breakWith(batchText("The server's file service sent a reply that couldn't be read."));
                return;
            }
            const qsizetype n = std::min<qsizetype>(size, 4 + qsizetype(want) - m_have.size());
            m_have.append(data, n);
            data += n;
            size -= n;
            if (m_have.size() < 4 + qsizetype(want))
                continue;
            packet = m_have.constData();
            length = m_have.size();
        }
        // Four bytes of length, one of type and four of id are the least a reply can have.
        if (length < 9) {
            breakWith(batchText("The server's file service sent a reply that couldn't be read."));
            return;
        }
        const uint32_t id = bigEndian32(packet + 5);
        const auto found = m_waiting.find(id);
        if (found == m_waiting.end()) {
            breakWith(batchText("The server's file service answered a request that wasn't asked."));
            return;
        }
        // The body is copied, because `m_have` is cleared before the handler runs.
        Answer answer{uint8_t(packet[4]), QByteArray(packet + 9, length - 9)};
        // Moved out and erased before the call, so the handler can queue requests and sees `idle`
        // without its own.
        const Handler handler = std::move(found->second);
        m_waiting.erase(found);
        if (packet == m_have.constData())
            m_have.clear();
        // Handlers run inside the channel's callback: nothing they throw may leave here.
        try {
            if (handler)
                handler(answer);
        } catch (...) {
            breakWith(batchText("The server's file service sent a reply that couldn't be read."));
            return;
        }
    }
}

std::optional<SftpBatch::Status> SftpBatch::status(const Answer &answer)
{
    if (answer.type != statusAnswer)
        return std::nullopt;
    Reader r{answer.body.constData(), answer.body.constData() + answer.body.size()};
    Status s;
    s.code = r.u32();
    if (!r.ok)
        return std::nullopt;
    // A status that ends after its code is still accepted, with an empty message.
    const QByteArray message = r.string();
    if (r.ok)
        s.message = QString::fromUtf8(message);
    return s;
}

std::optional<QByteArray> SftpBatch::handle(const Answer &answer)
{
    if (answer.type != handleAnswer)
        return std::nullopt;
    Reader r{answer.body.constData(), answer.body.constData() + answer.body.size()};
    QByteArray h = r.string();
    if (!r.ok)
        return std::nullopt;
    return h;
}

std::optional<QByteArray> SftpBatch::data(const Answer &answer)
{
    if (answer.type != dataAnswer)
        return std::nullopt;
    Reader r{answer.body.constData(), answer.body.constData() + answer.body.size()};
    QByteArray d = r.string();
    if (!r.ok)
        return std::nullopt;
    return d;
}

std::optional<QList<SftpBatch::Name>> SftpBatch::names(const Answer &answer)
{
    if (answer.type != nameAnswer)
        return std::nullopt;
    Reader r{answer.body.constData(), answer.body.constData() + answer.body.size()};
    const quint32 count = r.u32();
    QList<Name> out;
    // Each name takes at least 12 bytes: no count can make more of them than the answer holds.
    if (!r.ok || count > quint32(answer.body.size() / 12))
        return std::nullopt;
    // The count was checked against the body's size, so a false one can't ask for a huge
    // reservation: 120 bytes allow at most 10 names.
    out.reserve(qsizetype(count));
    for (quint32 i = 0; i < count && r.ok; ++i) {
        Name name;
        name.name = r.string();
        // The long listing line, meant for display, is skipped; the attributes follow it.
        r.skipString();
        name.attributes = r.attributes();
        out.append(std::move(name));
    }
    if (!r.ok)
        return std::nullopt;
    return out;
}

std::optional<SftpBatch::Attributes> SftpBatch::attributes(const Answer &answer)
{
    if (answer.type != attrsAnswer)
        return std::nullopt;
    Reader r{answer.body.constData(), answer.body.constData() + answer.body.size()};
    Attributes a = r.attributes();
    if (!r.ok)
        return std::nullopt;
    return a;
}
