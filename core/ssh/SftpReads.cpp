/*
 * Builds READ request packets for open files and parses the byte stream that answers them. `ask`
 * tops up a file's requests and records each in `m_inFlight` under its id; `take` cuts the
 * incoming bytes into replies, matches them to those ids and passes data on through `deliver`.
 * When a reply is complete, `finishData` or `finishStatus` settles its read, which makes room for
 * the next `ask`. A reply that can't be matched or parsed ends the reads of all files through
 * `breakWith`.
 */
#include "core/ssh/SftpReads.h"

#include <QCoreApplication>
#include <QtEndian>

#include <chrono>
#include <cstring>

namespace {
QString readsText(const char *text)
{
    return QCoreApplication::translate("FileBrowser", text);
}

constexpr uint8_t readType = 5;
// A status answer is a code and two short texts; anything longer is not one.
constexpr quint32 longestStatus = 64 * 1024;

quint32 be32(const char *p)
{
    return qFromBigEndian<quint32>(reinterpret_cast<const uchar *>(p));
}

void append32(QByteArray &out, quint32 value)
{
    char b[4];
    qToBigEndian(value, reinterpret_cast<uchar *>(b));
    out.append(b, 4);
}

void append64(QByteArray &out, quint64 value)
{
    char b[8];
    qToBigEndian(value, reinterpret_cast<uchar *>(b));
    out.append(b, 8);
}
} // namespace

// An entry already under this number is reset first, so no end, failure or leftover stretch
// carries over to the new handle.
void SftpReads::add(int file, QByteArray handle)
{
    File &f = m_files[file];
    f = File{};
    f.handle = std::move(handle);
}

// Only the file's entry goes. Its reads stay in `m_inFlight`, so their replies still match an id
// and can be parsed to their end.
void SftpReads::remove(int file)
{
    // Reads still in flight for it would come back to no one: their bytes are dropped then.
    m_files.erase(file);
}

// Appends one packet and enters the read in the books; the caller has to send what was appended,
// since an answer is now expected.
void SftpReads::request(QByteArray &out, int fileId, File &file, quint64 offset, uint32_t length)
{
    uint32_t id = m_nextId;
    while (m_inFlight.count(id))
        ++id;
    // Ids stay in the upper half: after 0xffffffff the sum wraps to 0, which is below 0x80000000,
    // so counting starts there again. The loop above steps over ids still waiting for an answer.
    m_nextId = id + 1 < 0x80000000u ? 0x80000000u : id + 1;
    const quint32 handleLength = quint32(file.handle.size());
    // The packet length leaves out its own four bytes: type, id, handle length, handle, offset and
    // read length. A 4-byte handle gives 25.
    append32(out, 1 + 4 + 4 + handleLength + 8 + 4);
    out.append(char(readType));
    append32(out, id);
    append32(out, handleLength);
    out.append(file.handle);
    append64(out, offset);
    append32(out, length);
    ++file.inFlight;
    file.bytesAsked += length;
    m_inFlight[id] = Read{fileId, offset, length, 0, now(), file.bytesAsked};
}

qint64 SftpReads::now() const
{
    if (m_nowUs)
        return m_nowUs();
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The file's own limit can lie above the common ceiling when that was set low, so the smaller of
// the two counts, as in `ask`.
quint64 SftpReads::bytesInFlight(int fileId) const
{
    const auto found = m_files.find(fileId);
    return found == m_files.end() ? 0 : std::min(found->second.limit, m_bytesInFlight);
}

// For example, with 4 MiB in flight, a least latency of 80 ms and an answer after 100 ms, about
// 0.8 MiB waited. That is over 512 KiB, so a 256 KiB read takes 64 KiB off the limit.
void SftpReads::adjustLimit(File &file, const Read &read)
{
    // A read answered in time t, with b bytes of the file in flight and the quickest answer yet
    // in t0: about b * (1 - t0 / t) of them waited in a queue on the way (the sender's buffers, a
    // router's). Fewer than `queuedAtLeast`: the link takes more (half a read more each time, so
    // what is in flight grows half again each round trip); more than `queuedAtMost`: it keeps a
    // quarter of a read less, never below the least.
    const qint64 latency = std::max<qint64>(now() - read.sentUs, 1);
    // Zero stands for no measurement yet, which is why a latency counts as at least 1. The least
    // is shared by all files, as they use the same link.
    if (m_leastLatencyUs == 0 || latency < m_leastLatencyUs)
        m_leastLatencyUs = latency;
    const double queued = double(read.inFlightAtSend) * (1.0 - double(m_leastLatencyUs) / double(latency));
    if (queued < double(queuedAtLeast))
        file.limit = std::min(file.limit + read.length / 2, std::max(m_bytesInFlight, leastBytesInFlight));
    else if (queued > double(queuedAtMost))
        file.limit = std::max(file.limit - std::min<quint64>(file.limit, read.length / 4), leastBytesInFlight);
}

QByteArray SftpReads::ask(int fileId)
{
    QByteArray out;
    const auto found = m_files.find(fileId);
    if (found == m_files.end() || m_broken)
        return out;
    File &file = found->second;
    if (file.failure || file.sinkError)
        return out;
    // Rests of short answers go first and are bound by the number of reads alone. They are asked
    // for even after the end was seen, since they are gaps before it.
    while (!file.again.empty() && file.inFlight < mostReadsInFlight) {
        const auto [offset, length] = file.again.front();
        file.again.pop_front();
        request(out, fileId, file, offset, length);
    }
    // The bytes are checked before each request, so the last one may pass the limit by less than
    // its own length.
    while (!file.atEnd && file.inFlight < mostReadsInFlight && file.bytesAsked < std::min(file.limit, m_bytesInFlight)) {
        request(out, fileId, file, file.next, file.length);
        file.next += file.length;
    }
    return out;
}

// Once a reply can't be trusted, the start of the next one is unknown. Everything expected is
// dropped, which also makes `idle` true, and `m_broken` keeps `take` and `ask` from going on.
void SftpReads::breakWith(const QString &why)
{
    m_broken = why;
    m_inFlight.clear();
    m_current.reset();
    m_have = 0;
    for (auto &[id, file] : m_files)
        file.inFlight = 0;
}

// Takes one part of a reply's data, which may come in several. `got` advances even when the bytes
// are dropped, because `finishData` judges the answer by it.
void SftpReads::deliver(Read &read, const char *data, qsizetype size)
{
    const quint64 offset = read.offset + read.got;
    read.got += uint32_t(size);
    const auto found = m_files.find(read.file);
    if (found == m_files.end())
        return;
    File &file = found->second;
    if (file.sinkError)
        return;
    if (file.sink) {
        // The sink runs inside the channel's callback: nothing it throws may leave here.
        try {
            (*file.sink)(offset, data, size);
        } catch (...) {
            file.sinkError = std::current_exception();
        }
        return;
    }
    // Parts that follow on from the last kept piece are joined to it; an answer from elsewhere in
    // the file starts a new piece.
    if (!file.kept.empty() && file.kept.back().offset + quint64(file.kept.back().bytes.size()) == offset)
        file.kept.back().bytes.append(data, size);
    else
        file.kept.push_back(Piece{offset, QByteArray(data, size)});
}

void SftpReads::finishData(uint32_t id)
{
    const auto it = m_inFlight.find(id);
    const Read read = it->second;
    m_inFlight.erase(it);
    const auto found = m_files.find(read.file);
    if (found == m_files.end())
        return;
    File &file = found->second;
    --file.inFlight;
    file.bytesAsked -= read.length;
    if (read.got == 0) {
        // Nothing, where a server means the end.
        file.atEnd = true;
        return;
    }
    // Only whole answers are timed.
    if (read.got == read.length)
        adjustLimit(file, read);
    if (read.got < read.length) {
        // A short answer: the rest is asked for again (it is the end of the file when the next
        // answer says so). A server that answers less than was asked gets smaller requests.
        file.again.emplace_back(read.offset + read.got, read.length - read.got);
        // If 64 KiB come for 256 KiB asked at offset 0, the other 192 KiB are queued from offset
        // 65536 and new requests ask for 64 KiB. An answer under 32 KiB, such as a file's tail,
        // leaves the size alone.
        if (read.got >= leastRequestLength && read.got < file.length)
            file.length = read.got;
    }
}

void SftpReads::finishStatus(uint32_t id, const QByteArray &body)
{
    const auto it = m_inFlight.find(id);
    const Read read = it->second;
    m_inFlight.erase(it);
    const auto found = m_files.find(read.file);
    if (found == m_files.end())
        return;
    File &file = found->second;
    --file.inFlight;
    file.bytesAsked -= read.length;
    // `take` lets no status through with fewer than four bytes of body, so the code is there.
    const quint32 code = be32(body.constData());
    if (code == endOfFile) {
        file.atEnd = true;
        return;
    }
    Failure failure;
    failure.code = int(code);
    if (body.size() >= 8) {
        const quint32 length = be32(body.constData() + 4);
        // A text length that runs past the body is ignored; the failure then has its code and no
        // message.
        if (length <= quint32(body.size() - 8))
            failure.message = QString::fromUtf8(body.constData() + 8, qsizetype(length));
    }
    if (!file.failure)
        file.failure = std::move(failure);
}

// Parses across calls, as a reply may be split at any byte. The head is gathered in `m_head`, 9
// bytes at first and 13 for data, then the body is counted down in `m_bodyLeft`.
void SftpReads::take(const char *data, qsizetype size)
{
    m_received += quint64(size);
    while (size > 0 && !m_broken) {
        if (!m_current) {
            const bool dataHead = m_have >= 9 && uint8_t(m_head[4]) == dataType;
            const int want = dataHead ? 13 : 9;
            const int n = int(std::min<qsizetype>(want - m_have, size));
            std::memcpy(m_head + m_have, data, size_t(n));
            m_have += n;
            data += n;
            size -= n;
            if (m_have < want)
                continue;
            const quint32 length = be32(m_head);
            const uint8_t type = uint8_t(m_head[4]);
            const uint32_t id = be32(m_head + 5);
            const auto read = m_inFlight.find(id);
            if (read == m_inFlight.end()) {
                breakWith(readsText("The server's file service answered a read that wasn't asked for."));
                return;
            }
            if (m_have == 9) {
                if (type == dataType) {
                    if (length < 9) {
                        breakWith(readsText("The server's file service sent a reply that couldn't be read."));
                        return;
                    }
                    continue; // the data's length comes next
                }
                if (type != statusType || length < 5 + 4 || length > longestStatus) {
                    breakWith(readsText("The server's file service sent a reply that couldn't be read."));
                    return;
                }
                m_current = id;
                m_type = type;
                m_bodyLeft = length - 5;
                m_status.clear();
                m_have = 0;
                continue;
            }
            const quint32 dataLength = be32(m_head + 9);
            // Summed in 64 bits so that a huge data length can't wrap round to match. 32768 bytes
            // of data need a packet length of 32777.
            if (length != 9 + quint64(dataLength) || dataLength > read->second.length) {
                breakWith(readsText("The server's file service sent a reply that couldn't be read."));
                return;
            }
            m_have = 0;
            m_type = type;
            m_bodyLeft = dataLength;
            // An empty body has no byte to bring the loop to the code that ends a reply, so the
            // read is finished here.
            if (dataLength == 0) {
                finishData(id);
                continue;
            }
            m_current = id;
            continue;
        }
        const qsizetype n = std::min<qsizetype>(m_bodyLeft, size);
        if (m_type == dataType)
            deliver(m_inFlight.at(*m_current), data, n);
        else
            m_status.append(data, n);
        data += n;
        size -= n;
        m_bodyLeft -= quint32(n);
        if (m_bodyLeft > 0)
            continue;
        // Clearing the current id makes the next byte the start of a new head.
        const uint32_t id = *std::exchange(m_current, std::nullopt);
        if (m_type == dataType)
            finishData(id);
        else
            finishStatus(id, std::exchange(m_status, {}));
    }
}

// The sink is held by pointer, so it must live until it is replaced or taken away with null. Kept
// pieces go to it within this call, in the order they came, which need not be the order of their
// offsets.
void SftpReads::setSink(int fileId, Sink *sink)
{
    const auto found = m_files.find(fileId);
    if (found == m_files.end())
        return;
    File &file = found->second;
    file.sink = sink;
    if (!sink)
        return;
    while (!file.kept.empty() && !file.sinkError) {
        const Piece piece = std::move(file.kept.front());
        file.kept.pop_front();
        try {
            (*sink)(piece.offset, piece.bytes.constData(), piece.bytes.size());
        } catch (...) {
            file.sinkError = std::current_exception();
        }
    }
}

// The end alone is not enough: a read past the end may be answered before earlier ones. Kept bytes
// also count as unfinished until a sink takes them. An unknown file counts as finished, and
// failures have to be asked for separately.
bool SftpReads::finished(int fileId) const
{
    const auto found = m_files.find(fileId);
    if (found == m_files.end())
        return true;
    const File &file = found->second;
    return file.atEnd && file.inFlight == 0 && file.again.empty() && file.kept.empty();
}

std::optional<SftpReads::Failure> SftpReads::failure(int fileId) const
{
    const auto found = m_files.find(fileId);
    return found == m_files.end() ? std::nullopt : found->second.failure;
}

std::exception_ptr SftpReads::sinkError(int fileId) const
{
    const auto found = m_files.find(fileId);
    return found == m_files.end() ? nullptr : found->second.sinkError;
}
