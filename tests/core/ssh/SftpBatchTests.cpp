// The batch of SFTP requests against a server played here: answers cut at any byte reach their
// own requests, an abandoned open's handle is closed, and replies that break the format break the
// batch without reading past what came.

#include "core/ssh/SftpBatch.h"

#include <QtEndian>

#include <gtest/gtest.h>

namespace {
// A packet starts with a four-byte length and a one-byte type, so its id sits five bytes in.
// Nothing checks the size: `packets` must hold at least nine bytes from `at`.
quint32 idAt(const QByteArray &packets, qsizetype at)
{
    return qFromBigEndian<quint32>(reinterpret_cast<const uchar *>(packets.constData() + at + 5));
}

// The length counts the type, the id and the body but not its own four bytes. With the body
// stringBody("H1"), six bytes, the length says 11 and the packet takes 15.
QByteArray reply(uint8_t type, quint32 id, const QByteArray &body)
{
    QByteArray out;
    SftpBatch::appendU32(out, quint32(5 + body.size()));
    out.append(char(type));
    SftpBatch::appendU32(out, id);
    return out + body;
}

QByteArray stringBody(const QByteArray &s)
{
    QByteArray out;
    SftpBatch::appendString(out, s);
    return out;
}
} // namespace

TEST(SftpBatch, AnswersCutAtAnyByteReachTheirOwnRequests)
{
    // The stream below is 71 bytes: pieces of 1 cut inside every field, pieces of 3 straddle field
    // edges, and 1000 brings both answers in a single take.
    for (const qsizetype piece : {qsizetype(1), qsizetype(3), qsizetype(1000)}) {
        SCOPED_TRACE(piece);
        SftpBatch batch;
        QList<SftpBatch::Answer> first, second;
        batch.send(SftpBatch::open, stringBody("/a"), [&](const SftpBatch::Answer &a) { first.append(a); });
        batch.send(SftpBatch::readdir, stringBody("h"), [&](const SftpBatch::Answer &a) { second.append(a); });
        const QByteArray sent = batch.takeOutgoing();
        // The open takes 15 bytes and the readdir 14, as "h" is a byte shorter than "/a". This
        // must hold before the second id is read at offset 15.
        ASSERT_EQ(sent.size(), 2 * (4 + 1 + 4 + 4 + 2) - 1);
        const quint32 openId = idAt(sent, 0), readdirId = idAt(sent, 15);
        EXPECT_NE(openId, readdirId);

        // A name with its attributes (size, permissions of a link), then the open's handle.
        QByteArray names;
        SftpBatch::appendU32(names, 1);
        SftpBatch::appendString(names, "to-a");
        SftpBatch::appendString(names, "lrwxrwxrwx to-a");
        // Flag 0x1 announces the eight-byte size and 0x4 the four-byte permissions. The values
        // have to follow in that order, with nothing between them for the flags left unset.
        SftpBatch::appendU32(names, 0x1 | 0x4);
        SftpBatch::appendU64(names, 5);
        SftpBatch::appendU32(names, 0120777);
        // The readdir was asked second but is answered first, so a batch that matched answers by
        // order instead of by id would hand them to the wrong callbacks.
        const QByteArray stream = reply(SftpBatch::nameAnswer, readdirId, names)
            + reply(SftpBatch::handleAnswer, openId, stringBody("H1"));
        for (qsizetype at = 0; at < stream.size(); at += piece)
            batch.take(stream.constData() + at, std::min(piece, stream.size() - at));
        EXPECT_TRUE(batch.idle());
        EXPECT_FALSE(batch.broken());
        ASSERT_EQ(first.size(), 1);
        EXPECT_EQ(SftpBatch::handle(first[0]), QByteArray("H1"));
        ASSERT_EQ(second.size(), 1);
        const std::optional<QList<SftpBatch::Name>> read = SftpBatch::names(second[0]);
        ASSERT_TRUE(read && read->size() == 1);
        EXPECT_EQ(read->at(0).name, QByteArray("to-a"));
        EXPECT_EQ(read->at(0).attributes.size, 5u);
        EXPECT_EQ(read->at(0).attributes.permissions, 0120777u);
    }
}

TEST(SftpBatch, AnAbandonedOpenClosesTheHandleItBrings)
{
    SftpBatch batch;
    bool told = false;
    batch.send(SftpBatch::open, stringBody("/a"), [&](const SftpBatch::Answer &) { told = true; });
    const quint32 id = idAt(batch.takeOutgoing(), 0);
    // The open is already on its way, so the server may still hand out a handle. The caller must
    // hear nothing of it, yet someone has to close it.
    batch.abandon();
    const QByteArray answer = reply(SftpBatch::handleAnswer, id, stringBody("H9"));
    batch.take(answer.constData(), answer.size());
    EXPECT_FALSE(told);
    const QByteArray closing = batch.takeOutgoing();
    // Nine bytes are the length, type and id of one packet. The type is read at index 4 next, so a
    // shorter result has to end the test here.
    ASSERT_GE(closing.size(), 9);
    EXPECT_EQ(uint8_t(closing[4]), SftpBatch::close);
    EXPECT_TRUE(closing.endsWith(stringBody("H9")));
    EXPECT_FALSE(batch.idle()); // the close waits for its own answer
}

TEST(SftpBatch, RepliesThatBreakTheFormatBreakTheBatch)
{
    struct Case {
        const char *what;
        std::function<QByteArray(quint32 id)> stream;
        // True where the framing or the id is wrong, so the stream can't be followed any further.
        // False where the packet is whole and only its body lies: the callback still gets the
        // answer, and the batch goes on.
        bool breaks;
    };
    QByteArray tooMany;
    SftpBatch::appendU32(tooMany, 0x10000000); // more names than the answer could hold
    QByteArray attributesCut;
    SftpBatch::appendU32(attributesCut, 1);
    SftpBatch::appendString(attributesCut, "a");
    SftpBatch::appendString(attributesCut, "a");
    SftpBatch::appendU32(attributesCut, 0x1); // a size that never comes
    // Byte strings with zeros inside need their explicit size, or they would end at the first
    // zero. The length of 2 leaves room for a type and one more byte, where a type and an id take
    // five.
    const QList<Case> cases = {
        {"a reply to no request", [](quint32 id) { return reply(SftpBatch::statusAnswer, id + 1, QByteArray(8, 0)); }, true},
        {"a length past the longest answer", [](quint32) { return QByteArray("\x7f\xff\xff\xff", 4); }, true},
        {"a length too short for an id", [](quint32) { return QByteArray("\x00\x00\x00\x02\x65\x00", 6); }, true},
        {"more names than fit", [&](quint32 id) { return reply(SftpBatch::nameAnswer, id, tooMany); }, false},
        {"attributes cut short", [&](quint32 id) { return reply(SftpBatch::nameAnswer, id, attributesCut); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SftpBatch batch;
        std::optional<SftpBatch::Answer> got;
        batch.send(SftpBatch::readdir, stringBody("h"), [&](const SftpBatch::Answer &a) { got = a; });
        // The id is known only once the request is sent, so each case builds its bytes from it
        // here.
        const QByteArray stream = c.stream(idAt(batch.takeOutgoing(), 0));
        batch.take(stream.constData(), stream.size());
        EXPECT_EQ(bool(batch.broken()), c.breaks);
        if (!c.breaks) {
            // The answer comes, and reads as no names at all.
            ASSERT_TRUE(got);
            EXPECT_FALSE(SftpBatch::names(*got));
        }
    }
}
