// A terminal's output read from the daemon's own params form, and the Base64 under it.

#include "core/daemon/TerminalOutputLine.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

// Each row of the table is read on its own, and a failure prints that row's params. Rows that must
// be refused are as telling as the others: they pin the exact byte form that the reader takes.
TEST(TerminalOutputLine, ReadsTheDaemonsFormAndNothingElse)
{
    // The last three members are compared only where reads is true, so refused rows leave them at
    // their defaults.
    struct Case {
        const char *params;
        bool reads;
        const char *id = "";
        qint64 offset = 0;
        QByteArray bytes = {};
    };
    // The second offset is 2^53 + 1, which a double would round to 9007199254740992, so it shows
    // that the number is kept as a whole integer. In "aGl=" the l stands for 37, binary 100101;
    // one pad sign means its last two bits carry no data, and here they are 01 instead of 00.
    // "aGk=" ends in k, 36, binary 100100, and reads. Values with a zero byte are built with an
    // explicit length, since a plain C string would end there.
    const Case cases[] = {
        {R"({"terminal_id":"t-1a2b","offset":0,"data":"aGk="})", true, "t-1a2b", 0, "hi"},
        {R"({"terminal_id":"t","offset":9007199254740993,"data":"aGkh"})", true, "t", 9007199254740993, "hi!"},
        {R"({"terminal_id":"t","offset":12,"data":"aA=="})", true, "t", 12, "h"},
        {R"({"terminal_id":"t","offset":3,"data":""})", true, "t", 3, ""},
        {R"({"terminal_id":"t","offset":1,"data":"AP8="})", true, "t", 1, QByteArray("\x00\xff", 2)},
        // Another order, spaces, escapes or numbers JSON writes otherwise go the long way.
        {R"({"offset":0,"terminal_id":"t","data":"aGk="})", false},
        {R"({"terminal_id": "t","offset":0,"data":"aGk="})", false},
        {R"({"terminal_id":"t\"x","offset":0,"data":"aGk="})", false},
        {R"({"terminal_id":"t\u0041","offset":0,"data":"aGk="})", false},
        {R"({"terminal_id":"t","offset":01,"data":"aGk="})", false},
        {R"({"terminal_id":"t","offset":-1,"data":"aGk="})", false},
        {R"({"terminal_id":"t","offset":1.5,"data":"aGk="})", false},
        {R"({"terminal_id":"t","offset":99999999999999999999,"data":"aGk="})", false},
        {R"({"terminal_id":"t","offset":,"data":"aGk="})", false},
        {R"({"terminal_id":"t","offset":0,"data":"aGk=","more":1})", false},
        {R"({"terminal_id":"t","offset":0,"data":"aGk="}x)", false},
        // Data that is not standard, canonical Base64.
        {R"({"terminal_id":"t","offset":0,"data":"aGk"})", false},
        {R"({"terminal_id":"t","offset":0,"data":"aG-="})", false},
        {R"({"terminal_id":"t","offset":0,"data":"a\nk="})", false},
        {R"({"terminal_id":"t","offset":0,"data":"aGl="})", false},
        {R"({"terminal_id":"t","offset":0,"data":"aB=="})", false},
        {R"({"terminal_id":"t","offset":0,"data":"===="})", false},
        {R"({"terminal_id":"t","offset":0,"data":"a=k="})", false},
        {R"({"terminal_id":"t","offset":0,"data":"aGk=aGk="})", false},
        {R"({"terminal_id":"t","offset":0,"data":"aGk\u003d"})", false},
        // Text, for a client that asks for it: a JSON string, its escapes as JSON has them.
        {R"({"terminal_id":"t","offset":5,"text":"hi"})", true, "t", 5, "hi"},
        {R"({"terminal_id":"t","offset":5,"text":""})", true, "t", 5, ""},
        {R"({"terminal_id":"t","offset":0,"text":"café \"q\" \\ \/ \n\r\t\b\f"})", true, "t", 0,
         "caf\xc3\xa9 \"q\" \\ / \n\r\t\b\f"},
        {R"({"terminal_id":"t","offset":0,"text":"\u001b[0m\u00e9\u20ac\ud83d\ude00\u0000"})", true, "t", 0,
         QByteArray("\x1b[0m\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\x00", 14)},
        {R"({"terminal_id":"t","offset":0,"text":"ends in \\"})", true, "t", 0, "ends in \\"},
        {R"({"terminal_id":"t","offset":0,"text":"bare " quote"})", false},
        {"{\"terminal_id\":\"t\",\"offset\":0,\"text\":\"bare \x1b escape\"}", false},
        {R"({"terminal_id":"t","offset":0,"text":"open \"})", false},
        {R"({"terminal_id":"t","offset":0,"text":"\x41"})", false},
        {R"({"terminal_id":"t","offset":0,"text":"\u12"})", false},
        {R"({"terminal_id":"t","offset":0,"text":"\u12G4"})", false},
        {R"({"terminal_id":"t","offset":0,"text":"\ud83d alone"})", false},
        {R"({"terminal_id":"t","offset":0,"text":"\ude00 alone"})", false},
        {R"({"terminal_id":"t","offset":0,"text":"\ud83d\u0041"})", false},
        {R"({"terminal_id":"t","offset":0,"text":"hi","data":"aGk="})", false},
    };
    for (const Case &c : cases) {
        const auto got = TerminalOutputLine::read(QByteArrayView(c.params));
        // This has to stop the test on a mismatch: a row that wrongly reads has no expected values
        // worth comparing below.
        ASSERT_EQ(got.has_value(), c.reads) << c.params;
        // A row that was rightly refused holds no value, so the dereferences below must not be
        // reached.
        if (!got)
            continue;
        EXPECT_EQ(got->terminalId, QString::fromLatin1(c.id)) << c.params;
        EXPECT_EQ(got->offset, c.offset) << c.params;
        EXPECT_EQ(got->bytes, c.bytes) << c.params;
    }
}

TEST(TerminalOutputLine, WhatItWritesReadsBackForEveryLength)
{
    // The fixed seed gives the same bytes on every run, so a failing length can be reproduced.
    QRandomGenerator random(7);
    // Lengths 0 to 199 cover each remainder modulo 3, and so Base64 with no, one and two pad
    // signs, as well as empty data.
    for (int size = 0; size < 200; ++size) {
        QByteArray bytes(size, Qt::Uninitialized);
        // The array starts uninitialized, so each byte has to be set here. The bound is exclusive,
        // which gives 0 to 255, including zero bytes and bytes above 127.
        for (char &b : bytes)
            b = char(random.bounded(256));
        // The offset changes with the length, 0, 1000, 2000 and so on, so a stale or constant
        // offset would show.
        const QByteArray params = TerminalOutputLine::write(QStringLiteral("t-9f"), size * 1000, bytes);
        const auto got = TerminalOutputLine::read(params);
        ASSERT_TRUE(got) << params.constData();
        EXPECT_EQ(got->bytes, bytes);
        EXPECT_EQ(got->offset, size * 1000);
        // The decoder agrees with Qt's on every length.
        QByteArray decoded;
        // The Base64 is made by Qt rather than by write, so this checks the decoder apart from the
        // writer it is paired with.
        ASSERT_TRUE(base64::decode(bytes.toBase64(), decoded));
        EXPECT_EQ(decoded, QByteArray::fromBase64(bytes.toBase64()));
    }
    // An id that must be escaped is written as JSON, which the short way then leaves alone.
    const QByteArray odd = TerminalOutputLine::write(QStringLiteral("a\"b\\c\n"), 0, "x");
    EXPECT_EQ(odd, R"({"terminal_id":"a\"b\\c\u000a","offset":0,"data":"eA=="})");
    // The text is valid JSON, yet the reader must refuse it rather than hand back an id with its
    // escapes still in it.
    EXPECT_FALSE(TerminalOutputLine::read(odd));
}

} // namespace
