// Sealed pushes opened with this device's push key, and what the receiver shows for each.

#include "core/Errors.h"
#include "core/Json.h"
#include "core/keys/HardwareSigner.h"
#include "core/push/PushCrypto.h"
#include "core/push/PushRewrite.h"

#include <gtest/gtest.h>

using PushCrypto::Message;

namespace {

// Seals messages to a device's public key, opens them with its signer, and turns an opened or
// unopenable push into the notification shown. The message built here is the common starting
// point: tests copy it and change the server, title or session, so a different result comes from
// that change.
Message chatMessage()
{
    return Message{QStringLiteral("build-box: Fix the tests"),
                   QStringLiteral("Wants to run: make check"),
                   QStringLiteral("chat-7"),
                   QStringLiteral("build-box"),
                   QStringLiteral("approval"),
                   std::nullopt};
}

} // namespace

TEST(PushCrypto, OnlyTheDeviceKeyOpensAnUnchangedPush)
{
    const auto device = SecureEnclaveSigner::generate();
    const auto other = SecureEnclaveSigner::generate();
    const Message sent = chatMessage();
    // Sealing takes the public key alone; the private half is needed only to open. The result is
    // Base64 text, which is why the bytes are decoded below before they are changed.
    const QByteArray sealed = PushCrypto::seal(sent, device->publicKeyX963());
    EXPECT_EQ(PushCrypto::open(sealed, *device), sent);
    EXPECT_FALSE(sealed.contains("make check"));
    // Two seals of one message share nothing readable.
    EXPECT_NE(PushCrypto::seal(sent, device->publicKeyX963()), sealed);

    // The wrong key must end in an error, not in a message with garbled fields.
    EXPECT_THROW(PushCrypto::open(sealed, *other), DecodeError) << "sealed to another device";
    QByteArray raw = QByteArray::fromBase64(sealed);
    // Each turn flips one bit in a fresh copy, so changes do not add up, and encodes it again, so
    // the refusal is not about the Base64. The last position follows the real length.
    for (const int at : {0, 10, 70, int(raw.size()) - 1}) {
        QByteArray changed = raw;
        changed[at] = char(changed[at] ^ 0x01);
        EXPECT_THROW(PushCrypto::open(changed.toBase64(), *device), DecodeError) << "byte " << at << " changed";
    }
    // The 40 bytes are encoded again and decode well, so it is the missing rest that must be
    // refused.
    EXPECT_THROW(PushCrypto::open(raw.left(40).toBase64(), *device), DecodeError) << "cut short";
    EXPECT_THROW(PushCrypto::open("not base64 at all!", *device), DecodeError);
    // 65 bytes starting with 4 is the form of an uncompressed P-256 point, so length and prefix
    // look right and the coordinates themselves must be checked.
    EXPECT_THROW(PushCrypto::seal(sent, QByteArray(65, '\x04')), DecodeError) << "not a point on the curve";
}

TEST(PushCrypto, AMessageWithoutItsOptionalPartsOpensWithNone)
{
    const auto device = SecureEnclaveSigner::generate();
    // The four optional parts must come back unset; an empty string in their place would not
    // compare equal.
    const Message bare{QStringLiteral("t"), QStringLiteral("b"), std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    EXPECT_EQ(PushCrypto::open(PushCrypto::seal(bare, device->publicKeyX963()), *device), bare);
}

TEST(PushRewrite, EachKindOfPushIsShownAsThisDeviceNamesIt)
{
    const QUuid known = QUuid::fromString(QStringLiteral("{6f1c7a51-2b7e-4a52-9a37-3b8f0e6a1d42}"));
    // Two servers on one host: the daemons share a host name.
    const QUuid sameHost = QUuid::fromString(QStringLiteral("{9a1c7a51-2b7e-4a52-9a37-3b8f0e6a1d42}"));
    // Keyed by server id, with the host name a push may carry and the name this device shows. Both
    // entries match build-box; the cases below expect Builder for it, whose id also comes first in
    // the object's sorted keys.
    const QJsonObject names{{uuidText(known),
                             QJsonObject{{QStringLiteral("hostname"), QStringLiteral("build-box")},
                                         {QStringLiteral("name"), QStringLiteral("Builder")}}},
                            {uuidText(sameHost),
                             QJsonObject{{QStringLiteral("hostname"), QStringLiteral("build-box")},
                                         {QStringLiteral("name"), QStringLiteral("Tester")}}}};
    const QString keyKind = Message::keyRequest();
    // What a push should turn into; a message of nullopt stands for one that could not be opened.
    struct Case {
        const char *what;
        std::optional<Message> message;
        QString title, body, thread;
        QHash<QString, QString> userInfo;
    };
    Message unknownServer = chatMessage();
    unknownServer.server = QStringLiteral("elsewhere");
    // The prefix matches no known host, so the title is expected back word for word.
    unknownServer.title = QStringLiteral("elsewhere: Deploy");
    Message byID = chatMessage();
    // The id is lowered here while the names are keyed by uuidText as it comes, so the match must
    // not hang on letter case. The title still starts with the host name, and that prefix must
    // become Tester, not Builder.
    byID.server = uuidText(sameHost).toLower();
    Message byUnknownID = chatMessage();
    // A new random id is not among the names, so the title stays and the thread is the id as sent.
    byUnknownID.server = uuidText(QUuid::createUuid());
    Message noSession = chatMessage();
    noSession.sessionID.reset();
    Message noServer = chatMessage();
    // The title still starts with build-box, but without a server field it must not be renamed,
    // and the thread stays empty.
    noServer.server.reset();
    const Message keyRequest{
        QStringLiteral("Key request"), QStringLiteral("Laptop asks for a key"), std::nullopt, std::nullopt, keyKind,
        QStringLiteral("req-1")};
    Message keyWithoutId = keyRequest;
    // The kind still says key request. The session set next shows which way the push goes: the
    // result carries session_id and no kind.
    keyWithoutId.requestID.reset();
    keyWithoutId.sessionID = QStringLiteral("chat-9");

    // For a known server the host prefix of the title gives way to the local name, as in
    // "build-box: Fix the tests" to "Builder: Fix the tests", and the thread is the server's id.
    // An unknown server gives its own text as the thread, and a key request uses one fixed thread.
    const std::vector<Case> cases = {
        {"a chat on a known server",
         chatMessage(),
         QStringLiteral("Builder: Fix the tests"),
         QStringLiteral("Wants to run: make check"),
         uuidText(known),
         {{QStringLiteral("session_id"), QStringLiteral("chat-7")}}},
        {"a chat on a server named by its id, which shares its host",
         byID,
         QStringLiteral("Tester: Fix the tests"),
         QStringLiteral("Wants to run: make check"),
         uuidText(sameHost),
         {{QStringLiteral("session_id"), QStringLiteral("chat-7")}}},
        {"a chat on a server named by an id this device does not know",
         byUnknownID,
         QStringLiteral("build-box: Fix the tests"),
         QStringLiteral("Wants to run: make check"),
         *byUnknownID.server,
         {{QStringLiteral("session_id"), QStringLiteral("chat-7")}}},
        {"a chat on a server this device does not know",
         unknownServer,
         QStringLiteral("elsewhere: Deploy"),
         QStringLiteral("Wants to run: make check"),
         QStringLiteral("elsewhere"),
         {{QStringLiteral("session_id"), QStringLiteral("chat-7")}}},
        {"a chat push without a session",
         noSession,
         QStringLiteral("Builder: Fix the tests"),
         QStringLiteral("Wants to run: make check"),
         uuidText(known),
         {}},
        {"a chat push naming no server",
         noServer,
         QStringLiteral("build-box: Fix the tests"),
         QStringLiteral("Wants to run: make check"),
         QString(),
         {{QStringLiteral("session_id"), QStringLiteral("chat-7")}}},
        {"a key request",
         keyRequest,
         QStringLiteral("Key request"),
         QStringLiteral("Laptop asks for a key"),
         QStringLiteral("key-requests"),
         {{QStringLiteral("kind"), keyKind}, {QStringLiteral("request_id"), QStringLiteral("req-1")}}},
        {"a key-request kind without a request id is a chat push",
         keyWithoutId,
         QStringLiteral("Key request"),
         QStringLiteral("Laptop asks for a key"),
         QString(),
         {{QStringLiteral("session_id"), QStringLiteral("chat-9")}}},
        {"a push that could not be opened",
         std::nullopt,
         PushRewrite::unopenedTitle(),
         PushRewrite::unopenedBody(),
         QString(),
         {}},
    };
    for (const Case &c : cases) {
        // Title, body, thread and user info must be the same either way; the flag is just passed
        // through.
        for (const bool quiet : {false, true}) {
            const DesktopNotification n = PushRewrite::notification(c.message, names, quiet);
            EXPECT_EQ(n.title, c.title) << c.what;
            EXPECT_EQ(n.body, c.body) << c.what;
            EXPECT_EQ(n.thread, c.thread) << c.what;
            // The whole hash is compared, so an extra entry fails as well as a missing one.
            EXPECT_EQ(n.userInfo, c.userInfo) << c.what;
            EXPECT_EQ(n.quiet, quiet) << c.what;
        }
    }
}
