// The pipelined SFTP reads against a server played here: answers cut at any byte, short answers,
// answers out of order, failures, and replies that break the format.

#include "core/ssh/SftpReads.h"

#include <QRandomGenerator>
#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <stdexcept>

namespace {
// The number by which these tests name their file to the reads. It doesn't go over the wire: the
// requests carry handleBytes.
constexpr int fileId = 7;
const QByteArray handleBytes("h-1");

void put32(QByteArray &out, quint32 value)
{
    char b[4];
    qToBigEndian(value, reinterpret_cast<uchar *>(b));
    out.append(b, 4);
}

quint32 get32(const char *p)
{
    return qFromBigEndian<quint32>(reinterpret_cast<const uchar *>(p));
}

// The nine bytes beside the data are the type, the id and the data's own length. Three bytes of
// data give a packet length of 12 and 16 bytes in all.
QByteArray dataReply(quint32 id, const QByteArray &data)
{
    QByteArray out;
    put32(out, quint32(9 + data.size()));
    out.append(char(SftpReads::dataType));
    put32(out, id);
    put32(out, quint32(data.size()));
    return out + data;
}

// The body is built first so that its size can be written in front of it. For "End of file" that
// is 1 + 4 + 4 + 4 + 11 + 4 = 28, and the packet takes 32 bytes.
QByteArray statusReply(quint32 id, quint32 code, const QByteArray &message)
{
    QByteArray body;
    body.append(char(SftpReads::statusType));
    put32(body, id);
    put32(body, code);
    put32(body, quint32(message.size()));
    body.append(message);
    put32(body, 0); // language
    QByteArray out;
    put32(out, quint32(body.size()));
    return out + body;
}

struct Request {
    quint32 id = 0;
    QByteArray handle;
    quint64 offset = 0;
    quint32 length = 0;
};

// Splits what ask() returned into its READ requests and checks their form on the way. It expects
// whole packets and reads without bounds checks. The checks are EXPECTs because gtest's ASSERTs
// work only in functions that return void.
QList<Request> parseRequests(const QByteArray &bytes)
{
    QList<Request> requests;
    qsizetype at = 0;
    while (at < bytes.size()) {
        const quint32 length = get32(bytes.constData() + at);
        const char *p = bytes.constData() + at + 4;
        EXPECT_EQ(uchar(p[0]), 5u) << "a READ request";
        Request r;
        r.id = get32(p + 1);
        const quint32 handleLength = get32(p + 5);
        r.handle = QByteArray(p + 9, handleLength);
        r.offset = qFromBigEndian<quint64>(reinterpret_cast<const uchar *>(p + 9 + handleLength));
        r.length = get32(p + 17 + handleLength);
        // With the three-byte handle "h-1" the length is 24, so the next request starts 28 bytes
        // further on.
        EXPECT_EQ(length, 1 + 4 + 4 + handleLength + 8 + 4);
        requests.append(r);
        at += 4 + length;
    }
    return requests;
}

// Answers READ requests for one file as a server may: no more than `cap` bytes at once, and in
// the order asked or the other way round.
struct PlayedServer {
    QByteArray content;
    // The default is far above the sizes asked for here, so it cuts nothing short.
    quint32 cap = 1u << 30;
    // Turns round the requests of one answer() call only; separate calls are still answered in the
    // order they are made.
    bool reversed = false;
    int requests = 0;

    QByteArray answer(const QByteArray &asks)
    {
        QList<Request> requests = parseRequests(asks);
        // The local list hides the member of the same name, hence the explicit this.
        this->requests += int(requests.size());
        if (reversed)
            std::reverse(requests.begin(), requests.end());
        QByteArray out;
        for (const Request &r : requests) {
            EXPECT_EQ(r.handle, handleBytes);
            // This comes before the subtraction below, which therefore stays positive. A 1000-byte
            // file answers a longer read at 0 with its 1000 bytes and a read at 1000 with end of
            // file; an empty file gives end of file at once.
            if (r.offset >= quint64(content.size()))
                out += statusReply(r.id, SftpReads::endOfFile, "End of file");
            else
                out += dataReply(r.id,
                                 content.mid(qsizetype(r.offset),
                                             std::min<qsizetype>(
                                                 {qsizetype(r.length), qsizetype(cap), content.size() - qsizetype(r.offset)})));
        }
        return out;
    }
};

// Passes the bytes on in pieces as a channel might, the last one shorter if need be. `piece` must
// be above zero or the loop wouldn't advance; empty `bytes` lead to no take() at all.
void feed(SftpReads &reads, const QByteArray &bytes, qsizetype piece)
{
    for (qsizetype at = 0; at < bytes.size(); at += piece)
        reads.take(bytes.constData() + at, std::min(piece, bytes.size() - at));
}

QByteArray fileBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // The fixed seed gives the same bytes on every run, and their irregularity makes a block
    // written at the wrong offset show up in the comparison.
    QRandomGenerator generator(7);
    for (char &c : bytes)
        c = char(generator.bounded(256));
    return bytes;
}
} // namespace

TEST(SftpReads, AFileComesWholeHoweverTheAnswersAreCutOrOrdered)
{
    struct Case {
        const char *name;
        qsizetype size;
        quint32 cap;
        bool reversed;
        qsizetype piece; // how the channel cuts the bytes
        bool sinkLate;   // the first answers come with no one to take them
    };
    // The sizes a few bytes past a round number end in a short read: 3 * requestLength + 17 leaves
    // 17 bytes for the fourth. The small caps make the server answer less than was asked, so the
    // rest of a range has to be asked for again.
    const Case cases[] = {
        {"empty file", 0, 1u << 30, false, 4096, false},
        {"smaller than one request", 1000, 1u << 30, false, 1, false},
        {"many requests, cut at every byte", 3 * SftpReads::requestLength + 17, 1u << 30, false, 1, false},
        {"packets of 32 KB and a bit", 20 * 1024 * 1024 + 5, 1u << 30, false, 32768 + 5, false},
        {"a server that answers 255 KB at most", 5 * 1024 * 1024 + 3, 261120, false, 4096, false},
        {"a server that answers 10 KB at most", 700 * 1024, 10000, false, 32768, false},
        {"answers the other way round", 9 * 1024 * 1024 + 1, 1u << 30, true, 65536, false},
        {"kept until a sink comes", 2 * 1024 * 1024 + 9, 100000, true, 4096, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PlayedServer server;
        server.content = fileBytes(c.size);
        server.cap = c.cap;
        server.reversed = c.reversed;
        SftpReads reads;
        reads.add(fileId, handleBytes);
        QByteArray written;
        quint64 delivered = 0;
        // Pieces may come in any order, so the buffer grows to the furthest end seen and each
        // piece is copied to its own offset. Bytes delivered twice would leave the content right,
        // which is why they are also counted.
        SftpReads::Sink sink = [&](quint64 offset, const char *data, qsizetype size) {
            if (written.size() < qsizetype(offset) + size)
                written.resize(qsizetype(offset) + size);
            std::memcpy(written.data() + offset, data, size_t(size));
            delivered += quint64(size);
        };
        if (!c.sinkLate)
            reads.setSink(fileId, &sink);
        int rounds = 0;
        // The limit turns reads that never finish into a failed assertion below instead of a hang.
        while (!reads.finished(fileId) && rounds++ < 10000) {
            const QByteArray asks = reads.ask(fileId);
            // Each round answers everything it was asked, so nothing is left in flight when the
            // next begins. An empty ask before the file is finished would then mean a standstill,
            // also while the answers are being kept for a late sink.
            ASSERT_FALSE(asks.isEmpty() && reads.idle()) << "nothing in flight and nothing asked for";
            EXPECT_LE(parseRequests(asks).size(), qsizetype(SftpReads::mostReadsInFlight));
            feed(reads, server.answer(asks), c.piece);
            EXPECT_TRUE(reads.idle());
            // The condition of the loop has already counted this round, so the sink arrives after
            // two rounds of answers. What they brought must still reach it, or `delivered` falls
            // short.
            if (c.sinkLate && rounds == 2)
                reads.setSink(fileId, &sink);
        }
        ASSERT_TRUE(reads.finished(fileId));
        EXPECT_FALSE(reads.broken());
        EXPECT_FALSE(reads.failure(fileId));
        EXPECT_EQ(delivered, quint64(c.size)) << "every byte once";
        EXPECT_TRUE(written == server.content);
    }
}

TEST(SftpReads, ManyRequestsAreInFlightAtOnce)
{
    SftpReads reads;
    reads.add(fileId, handleBytes);
    const QList<Request> first = parseRequests(reads.ask(fileId));
    ASSERT_FALSE(first.isEmpty());
    quint64 asked = 0;
    // The first ask covers the file from its start without gaps or overlaps, in reads of full
    // length, though the file's size is not yet known.
    for (qsizetype i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i].offset, quint64(i) * SftpReads::requestLength);
        EXPECT_EQ(first[i].length, SftpReads::requestLength);
        asked += first[i].length;
    }
    // Requests go out whole, so their sum may pass the limit by part of the last one but must not
    // stay below it.
    EXPECT_GE(asked, reads.bytesInFlight());
    // Full: nothing more until an answer comes.
    EXPECT_TRUE(reads.ask(fileId).isEmpty());
    // One full answer makes room for one more request, which starts where the first batch ended.
    // The size passed is the 13 bytes in front of the data plus the data; the temporary packet
    // lives until the call returns.
    reads.take(dataReply(first[0].id, QByteArray(int(SftpReads::requestLength), 'x')).constData(),
               qsizetype(9 + 4 + SftpReads::requestLength));
    const QList<Request> next = parseRequests(reads.ask(fileId));
    ASSERT_EQ(next.size(), 1);
    EXPECT_EQ(next[0].offset, quint64(first.size()) * SftpReads::requestLength);
}

// A link played on a clock of the test's own: each answer comes a round trip after its request,
// and no sooner than the link's rate lets it follow the one before. What a file keeps in flight
// grows to what the link holds (its rate times its round trip) and not much past it, and never
// falls below the least.
TEST(SftpReads, WhatIsInFlightGrowsToWhatTheLinkHoldsAndNoFurther)
{
    struct Case {
        const char *name;
        // One byte per microsecond is 1 MB/s, so rate times round trip gives the bytes the link
        // holds: 26.2 * 80000 is about 2.1 million, and 1000 * 80000 is 80 million, well past the
        // ceiling.
        double bytesPerUs; // the link's rate
        qint64 roundTripUs;
        quint64 endsAtLeast; // what a file keeps in flight by the end
        quint64 endsAtMost;
        quint64 holdsAtMost; // the most it keeps at any time (its growth overshoots by a round trip's)
    };
    constexpr quint64 ceiling = 16 * 1024 * 1024;
    constexpr quint64 least = SftpReads::leastBytesInFlight;
    const Case cases[] = {
        // 25 MiB/s across 80 ms holds 2.1 MB: no more than the least, and a little.
        {"25 MiB/s, 80 ms", 26.2, 80000, least, least, least + 2 * SftpReads::queuedAtMost},
        // 100 MB/s across 80 ms holds 8 MB.
        {"100 MB/s, 80 ms", 100, 80000, 8000000, 9600000, 10400000},
        // Faster than anything in flight can fill: up to the channel's window.
        {"1 GB/s, 80 ms", 1000, 80000, ceiling, ceiling, ceiling},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        qint64 now = 0;
        SftpReads reads;
        // The clock reads `now` by reference, so the reads see time move only when the loop below
        // moves it, and the outcome doesn't depend on the machine's speed.
        reads.setClock([&now] { return now; });
        reads.setBytesInFlight(ceiling);
        reads.add(fileId, handleBytes);
        EXPECT_EQ(reads.bytesInFlight(fileId), least);
        struct Sent {
            Request request;
            qint64 at;
        };
        std::deque<Sent> sent;
        // When the link finished bringing the previous answer; the next one can't overlap it.
        qint64 lastDone = 0;
        quint64 most = 0;
        for (int answered = 0; answered < 2000; ++answered) {
            for (const Request &r : parseRequests(reads.ask(fileId)))
                sent.push_back({r, now});
            // With nothing on its way no answer could ever come, so the reads must have asked for
            // more by now.
            ASSERT_FALSE(sent.empty());
            const Sent oldest = sent.front();
            sent.pop_front();
            // The later of two times: a round trip after the request, or the previous answer's end
            // plus this one's own time on the link. At 100 bytes per microsecond, 50,000 bytes
            // asked for at 0 take 500: if the previous answer ended at 80,000, this one comes at
            // 80,500.
            lastDone = std::max(oldest.at + c.roundTripUs, lastDone + qint64(double(oldest.request.length) / c.bytesPerUs));
            // Time moves before the answer is fed, so that the reads find its arrival time on the
            // clock when they take it.
            now = lastDone;
            feed(reads, dataReply(oldest.request.id, QByteArray(qsizetype(oldest.request.length), 'x')), 65536);
            // Looked at after each answer, because an overshoot in the middle of the run may be
            // gone by its end.
            most = std::max(most, reads.bytesInFlight(fileId));
            ASSERT_GE(reads.bytesInFlight(fileId), least);
        }
        EXPECT_GE(reads.bytesInFlight(fileId), c.endsAtLeast);
        EXPECT_LE(reads.bytesInFlight(fileId), c.endsAtMost);
        EXPECT_LE(most, c.holdsAtMost);
    }
}

TEST(SftpReads, AFailedReadNamesTheServersCodeAndWords)
{
    SftpReads reads;
    reads.add(fileId, handleBytes);
    const QList<Request> asked = parseRequests(reads.ask(fileId));
    ASSERT_GE(asked.size(), 2);
    // Every request in flight gets its refusal, not just the first; otherwise the reads couldn't
    // be idle at the end.
    QByteArray replies = statusReply(asked[0].id, 3, "Permission denied");
    for (qsizetype i = 1; i < asked.size(); ++i)
        replies += statusReply(asked[i].id, 3, "Permission denied");
    // Pieces of five bytes split the code and the message, so both have to be put together again
    // before they are reported.
    feed(reads, replies, 5);
    const std::optional<SftpReads::Failure> failure = reads.failure(fileId);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code, 3);
    EXPECT_EQ(failure->message, QStringLiteral("Permission denied"));
    // Failed and finished are separate: a loop that waits for finished() alone would not end on a
    // failed file.
    EXPECT_FALSE(reads.finished(fileId));
    EXPECT_TRUE(reads.idle());
    EXPECT_TRUE(reads.ask(fileId).isEmpty()) << "a failed file asks for nothing more";
}

TEST(SftpReads, WhatASinkThrowsStopsTheFileWithoutLeavingTheCallback)
{
    SftpReads reads;
    reads.add(fileId, handleBytes);
    int calls = 0;
    // Throws on its first call. The count shows whether later answers still reach a sink that has
    // already failed.
    SftpReads::Sink sink = [&](quint64, const char *, qsizetype) {
        ++calls;
        throw std::runtime_error("disk full");
    };
    reads.setSink(fileId, &sink);
    const QList<Request> asked = parseRequests(reads.ask(fileId));
    QByteArray replies;
    for (const Request &r : asked)
        replies += dataReply(r.id, QByteArray(int(r.length), 'y'));
    // The exception must not pass through take(), as the bytes after it still hold answers to
    // other requests. It is kept for the caller to collect afterwards.
    EXPECT_NO_THROW(feed(reads, replies, 40000));
    EXPECT_EQ(calls, 1);
    ASSERT_TRUE(reads.sinkError(fileId));
    // Rethrowing shows that the kept exception still has its own type.
    EXPECT_THROW(std::rethrow_exception(reads.sinkError(fileId)), std::runtime_error);
    EXPECT_TRUE(reads.idle()) << "the other answers are still taken off the channel";
    EXPECT_TRUE(reads.ask(fileId).isEmpty());
}

TEST(SftpReads, RepliesThatBreakTheFormatBreakTheReadsAndNothingElse)
{
    struct Case {
        const char *name;
        std::function<QByteArray(const Request &)> reply;
    };
    // Takes the length apart from what follows it, so that a packet can claim a size it doesn't
    // have.
    const auto raw = [](quint32 length, uchar type, quint32 id, const QByteArray &rest) {
        QByteArray out;
        put32(out, length);
        out.append(char(type));
        put32(out, id);
        return out + rest;
    };
    const Case cases[] = {
        {"an id never asked for", [](const Request &r) { return dataReply(r.id + 1000, "abc"); }},
        {"more data than asked for", [](const Request &r) { return dataReply(r.id, QByteArray(int(r.length) + 1, 'z')); }},
        {"a data length that disagrees with the packet's",
         [&](const Request &r) {
             // The packet's length leaves 50 bytes for data while the data's own length says 100.
             // Believing the inner one would read 50 bytes past the packet.
             QByteArray rest;
             put32(rest, 100);
             return raw(9 + 50, SftpReads::dataType, r.id, rest + QByteArray(50, 'q'));
         }},
        {"a packet too short for data", [&](const Request &r) { return raw(5, SftpReads::dataType, r.id, QByteArray(8, 'q')); }},
        {"a status longer than any",
         [&](const Request &r) { return raw(0x7fffffff, SftpReads::statusType, r.id, QByteArray(64, 'q')); }},
        {"a status too short for its code",
         [&](const Request &r) { return raw(6, SftpReads::statusType, r.id, QByteArray(1, 'q')); }},
        {"an answer of another kind", [&](const Request &r) { return raw(9, 102, r.id, QByteArray(4, 'q')); }},
    };
    // The short packets claim 5 bytes, where the head of a data answer takes 9, and 6, which
    // leaves one byte of a four-byte status code. The status of 0x7fffffff bytes has to be refused
    // by its length alone, since the rest never comes and waiting for it would stall the reads.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SftpReads reads;
        reads.add(fileId, handleBytes);
        quint64 delivered = 0;
        SftpReads::Sink sink = [&](quint64, const char *, qsizetype size) { delivered += quint64(size); };
        reads.setSink(fileId, &sink);
        const QList<Request> asked = parseRequests(reads.ask(fileId));
        ASSERT_FALSE(asked.isEmpty());
        // A well-formed answer to the same request follows the bad one. It must not reach the
        // sink: once the format is broken, there is no telling where a packet starts.
        feed(reads, c.reply(asked[0]) + dataReply(asked[0].id, "after"), 3);
        ASSERT_TRUE(reads.broken());
        EXPECT_FALSE(reads.broken()->isEmpty());
        // Holds for the answer with one byte too many as well: not even the part that was asked
        // for is delivered.
        EXPECT_EQ(delivered, 0u);
        EXPECT_TRUE(reads.ask(fileId).isEmpty());
        // Later bytes are dropped, never read as replies.
        reads.take("garbage", 7);
        EXPECT_TRUE(reads.broken());
    }
}
