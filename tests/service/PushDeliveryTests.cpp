// A daemon's side of a push: the message a chat event gives, sealed to a device's push key and
// handed to the real gateway on loopback, then taken by the device's receiver and opened with
// that key only; the addresses a daemon refuses to send a target's secret to; and over TLS, only
// the certificate the address pins; a push a gateway could not take, kept and sent once it is back.

#include "ServiceRunner.h"

#include "vantled/chats/Chat.h"
#include "vantled/base/Clock.h"
#include "vantled/push/PushNotifier.h"
#include "vantled/push/PushOutbox.h"
#include "vantled/push/PushSender.h"
#include "vantled/push/PushPost.h"
#include "vantled/push/PushSeal.h"
#include "vantled/push/ServiceHttp.h"
#include "vantled/transport/TimerService.h"

#include <gtest/gtest.h>

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cctype>

using namespace service_test;

namespace {

// A device push key: its private half (DER) and its public point (X9.63).
struct DeviceKey {
    // Each instance draws a fresh P-256 pair, so two DeviceKey objects in one test stand for two
    // devices that cannot open each other's pushes.
    DeviceKey()
    {
        EVP_PKEY *key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
        unsigned char *der = nullptr;
        // Given a null pointer, i2d_PrivateKey allocates the buffer itself and returns its length.
        // The bytes are copied into privateDer before that buffer is freed.
        const int n = i2d_PrivateKey(key, &der);
        privateDer.assign(reinterpret_cast<char *>(der), size_t(n));
        OPENSSL_free(der);
        // An uncompressed P-256 point takes 65 bytes: the lead byte 0x04, then 32 for X and 32 for
        // Y. OpenSSL writes straight into this string, so it must have its full size before the
        // call.
        point.resize(65);
        size_t length = 0;
        EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_PUB_KEY, reinterpret_cast<unsigned char *>(point.data()),
                                        point.size(), &length);
        EVP_PKEY_free(key);
    }
    std::string privateDer, point;
};

// A null title leaves info.title as a new Chat has it, which is how the untitled case is made.
Chat chatTitled(const char *title)
{
    Chat chat;
    chat.info.id = "chat-1";
    if (title)
        chat.info.title = title;
    return chat;
}

// Builds an event whose fields are all texts, in the shape messageFor reads: "type" picks the
// rule, the other fields refine it.
json::Value event(std::initializer_list<std::pair<const char *, const char *>> fields)
{
    json::Value e = json::Value::object();
    for (const auto &[k, v] : fields)
        e.set(k, v);
    return e;
}

} // namespace

TEST(PushDelivery, TheEventsThatNeedThePersonGiveAMessage)
{
    const Chat chat = chatTitled("Fix the tests");
    struct Case {
        const char *what;
        json::Value event;
        // Both are set or both are empty: nullopt means the event must give no push at all.
        std::optional<std::string> kind, body;
    };
    const std::vector<Case> cases = {
        {"an approval", event({{"type", "approval_request"}, {"title", "Run make"}}), "approval", "Asks for approval: Run make"},
        {"a question", event({{"type", "question"}, {"message", "Which folder?"}}), "question", "Asks: Which folder?"},
        {"a failed turn", event({{"type", "turn_end"}, {"stop_reason", "error"}}), "error", "The turn ended with an error."},
        {"a finished goal", event({{"type", "goal"}, {"state", "complete"}}), "goal", "Finished the goal."},
        {"a blocked goal", event({{"type", "goal"}, {"state", "blocked"}, {"message", "The agent needs you."}}), "goal",
         "The agent needs you."},
        {"a turn that ended well", event({{"type", "turn_end"}, {"stop_reason", "end_turn"}}), std::nullopt, std::nullopt},
        {"a running goal", event({{"type", "goal"}, {"state", "running"}}), std::nullopt, std::nullopt},
        {"a goal the person stopped", event({{"type", "goal"}, {"state", "stopped"}}), std::nullopt, std::nullopt},
        {"agent text", event({{"type", "agent_message_chunk"}}), std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        const auto message = PushNotifier::messageFor(chat, c.event, "build-box");
        // Whether there is a message is checked first. Past this line a message implies that the
        // row has a kind, and with it the body dereferenced below.
        ASSERT_EQ(message.has_value(), c.kind.has_value()) << c.what;
        if (!message)
            continue;
        EXPECT_EQ(message->kind, c.kind) << c.what;
        EXPECT_EQ(message->body, *c.body) << c.what;
        EXPECT_EQ(message->title, "build-box: Fix the tests") << c.what;
        EXPECT_EQ(message->server, "build-box") << c.what;
        EXPECT_EQ(message->sessionId, "chat-1") << c.what;
    }
    // An untitled chat, and a body too long for a push, cut on a character's edge.
    const std::string longText = std::string(598, 'x') + "\xC3\xA9\xC3\xA9";
    // The text is 598 + 2 + 2 = 602 bytes but only 600 characters, as each \xC3\xA9 is one
    // character of two bytes.
    const auto untitled = PushNotifier::messageFor(chatTitled(nullptr),
                                                   event({{"type", "question"}, {"message", longText.c_str()}}), "build-box");
    ASSERT_TRUE(untitled);
    EXPECT_EQ(untitled->title, "build-box: New chat");
    // The bound is in bytes, not characters, and the ellipsis counts towards it.
    EXPECT_LE(untitled->body.size(), PushNotifier::longestBody);
    // These three bytes are the UTF-8 form of one ellipsis, the mark that the text was cut.
    EXPECT_EQ(untitled->body.substr(untitled->body.size() - 3), "\xE2\x80\xA6");
}

TEST(PushDelivery, ADeviceThatNamedTheServerFindsItsNameInThePush)
{
    const auto message = PushNotifier::messageFor(chatTitled("Fix the tests"), event({{"type", "question"}}), "build-box");
    ASSERT_TRUE(message);
    // Takes the name as a JSON value rather than a string, so that a row can also put a number
    // where a text belongs.
    const auto push = [](const json::Value &server) {
        json::Value p = json::Value::object();
        p.set("gateway", "https://push.example");
        p.set("server", server);
        return p;
    };
    // The device's own name for the server wins only if it is a text, not empty and at most
    // longestServerName long. Otherwise the message keeps the name the daemon gave. The last row
    // is one character over, the shortest name to be refused for length.
    const struct {
        const char *what;
        json::Value push;
        std::string server;
    } cases[] = {
        {"named", push(json::Value("6F1C7A51-2B7E-4A52-9A37-3B8F0E6A1D42")), "6F1C7A51-2B7E-4A52-9A37-3B8F0E6A1D42"},
        {"not named", json::Value::object(), "build-box"},
        {"an empty name", push(json::Value("")), "build-box"},
        {"not a text", push(json::Value(int64_t(7))), "build-box"},
        {"too long a name", push(json::Value(std::string(PushNotifier::longestServerName + 1, 'x'))), "build-box"},
    };
    for (const auto &c : cases) {
        const PushMessage sent = PushNotifier::forDevice(*message, c.push);
        EXPECT_EQ(sent.server, c.server) << c.what;
        // Only the server field is replaced: the title was composed earlier and still shows the
        // daemon's name.
        EXPECT_EQ(sent.title, "build-box: Fix the tests") << c.what;
    }
}

TEST(PushDelivery, ASealedPushReachesItsReceiverThroughTheGatewayAndOnlyTheDeviceOpensIt)
{
    TempFolder folder;
    ServiceProcess service(folder.path());
    ASSERT_TRUE(service.listening());
    const std::string token(64, 'f');
    const Reply made = request(service.port(), "POST", "/v1/push/targets", R"({"apns_token":")" + token + R"("})");
    ASSERT_EQ(made.status, 200) << made.body;
    // The two credentials part here: the daemon sends with the secret the gateway made, while the
    // receiver polls with the token it registered.
    const std::string id = made.json()["target_id"].asString(), secret = made.json()["secret"].asString();

    DeviceKey device, other;
    const PushMessage sent{"build-box: Fix the tests", "Asks for approval: Run make", "chat-1", "build-box", "approval", {}};
    const auto sealed = sealPush(sent, device.point);
    ASSERT_TRUE(sealed);
    EXPECT_LE(sealed->size(), size_t(1024));
    const std::string gateway = "http://127.0.0.1:" + std::to_string(service.port()) + "/";
    std::string error;
    EXPECT_EQ(postPush({gateway, id, secret, *sealed}, &error), 200) << error;
    // The same delivery with a wrong secret gets the gateway's own 401, not 0, since the request
    // did reach it. It must leave nothing behind, which the count of one below confirms.
    EXPECT_EQ(postPush({gateway, id, "wrong-secret", *sealed}, &error), 401);

    // With timeout=0 the poll answers at once instead of waiting, and since=0 acknowledges
    // nothing.
    const Reply polled = request(service.port(), "GET", "/v1/push/targets/" + id + "/pushes?since=0&timeout=0", {},
                                 {{"Authorization", "Bearer " + token}});
    ASSERT_EQ(polled.status, 200);
    ASSERT_EQ(polled.json()["pushes"].size(), 1u);
    const std::string received = polled.json()["pushes"].asArray()[0]["sealed"].asString();
    // Opens what came back from the gateway rather than the local copy, so a change made to the
    // sealed text on the way would show here.
    const auto opened = openPush(received, device.privateDer);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->title, sent.title);
    EXPECT_EQ(opened->body, sent.body);
    EXPECT_EQ(opened->sessionId, sent.sessionId);
    EXPECT_EQ(opened->kind, sent.kind);
    EXPECT_FALSE(opened->requestId);
    EXPECT_FALSE(openPush(received, other.privateDer)) << "sealed to another device";
    // This string has the length and the lead byte of an uncompressed point, so a check of its
    // form alone would let it pass. It must be refused because its coordinates are not on the
    // curve.
    EXPECT_FALSE(sealPush(sent, std::string(65, '\x04'))) << "not a point";
}

TEST(PushDelivery, ATargetsSecretGoesOnlyWhereItIsSafe)
{
    struct Case {
        const char *what;
        PushDelivery delivery;
    };
    // The fields are gateway, target id, secret and sealed text. A line break in the secret would
    // end the Authorization header and start another one, and "../" in the id would lead the
    // request to another route.
    const std::vector<Case> cases = {
        {"plain http off loopback", {"http://192.0.2.1:8080/", "abc", "secret", "eA=="}},
        {"another scheme", {"ftp://127.0.0.1/", "abc", "secret", "eA=="}},
        {"a secret that would end the header", {"http://127.0.0.1:9/", "abc", "sec\r\nX-Evil: 1", "eA=="}},
        {"a target id that is a path", {"http://127.0.0.1:9/", "../../v1/account", "secret", "eA=="}},
        {"a malformed pin", {"https://127.0.0.1:9/#sha256:12", "abc", "secret", "eA=="}},
    };
    for (const Case &c : cases) {
        std::string error;
        // A status of 0 means that no HTTP answer was had, so the error text is the caller's only
        // word on the reason.
        EXPECT_EQ(postPush(c.delivery, &error), 0) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

TEST(PushDelivery, OverTlsThePushGoesOnlyToTheCertificateTheAddressPins)
{
    TempFolder folder;
    // The services started with the folder alone are spoken to over plain http; this one is
    // reached over https and has a certificate to pin.
    ServiceProcess service(folder.path(), {"--address", "127.0.0.1"});
    ASSERT_TRUE(service.listening());
    // rfind with position 0 can match only at the start, which makes this a test for the prefix.
    ASSERT_EQ(service.pin().rfind("sha256:", 0), 0u) << service.pin();
    const std::string base = "https://127.0.0.1:" + std::to_string(service.port()) + "/";
    std::string wrong = service.pin();
    // Changes the last digit to another valid one: a pin ending in "0" ends in "1", and one ending
    // in "a" ends in "0". The pin stays well formed, so it is refused for not matching and not for
    // its shape.
    wrong.back() = wrong.back() == '0' ? '1' : '0';
    std::string upper = service.pin();
    // Starts at 7, the length of "sha256:", so that only the digits change case. The unsigned char
    // parameter keeps toupper within the range it is defined for.
    std::transform(upper.begin() + 7, upper.end(), upper.begin() + 7, [](unsigned char c) { return char(std::toupper(c)); });

    // The target is made through the daemon's own client, over the pinned connection.
    std::string error;
    // The pin travels as the fragment of the address, after the "#". The path has no leading slash
    // because base already ends in one.
    const ServiceAnswer made = serviceExchange(base + "#" + service.pin(), "POST", "v1/push/targets",
                                               {{"Content-Type", "application/json"}},
                                               R"({"apns_token":")" + std::string(64, 'e') + R"("})", &error);
    ASSERT_EQ(made.status, 200) << error;
    const auto target = json::parse(made.body);
    ASSERT_TRUE(target);
    const std::string id = (*target)["target_id"].asString(), secret = (*target)["secret"].asString();

    struct Case {
        const char *what;
        std::string gateway;
        int status;
        // Compared only in rows whose status is 0; for a delivered push the text is not looked at.
        const char *error;
    };
    const std::vector<Case> cases = {
        {"the service's pin", base + "#" + service.pin(), 200, ""},
        {"the pin in capitals", base + "#" + upper, 200, ""},
        {"another certificate's pin", base + "#" + wrong, 0, "the service's certificate is not the pinned one"},
        {"no pin: a self-signed certificate no CA vouches for", base, 0,
         "the service's certificate is not signed by a CA this system trusts"},
    };
    for (const Case &c : cases) {
        // The string is shared by all rows, so it is emptied to keep one row's reason from passing
        // for the next one's.
        error.clear();
        // The id and the secret are right in every row, which leaves the address to decide the
        // outcome.
        const int status = postPush({c.gateway, id, secret, "eA=="}, &error);
        EXPECT_EQ(status, c.status) << c.what << ": " << error;
        if (!c.status) {
            EXPECT_EQ(error, c.error) << c.what;
        }
    }
    // Only the pushes sent under the right pin arrived.
    const ServiceAnswer polled = serviceExchange(base + "#" + service.pin(), "GET",
                                                 "v1/push/targets/" + id + "/pushes?since=0&timeout=0",
                                                 {{"Authorization", "Bearer " + std::string(64, 'e')}}, {}, &error);
    ASSERT_EQ(polled.status, 200) << error;
    const auto pushes = json::parse(polled.body);
    ASSERT_TRUE(pushes);
    // Two of the four rows expect 200, the pin as given and the pin in capitals, hence two pushes.
    EXPECT_EQ((*pushes)["pushes"].size(), 2u);
}

TEST(PushDelivery, APushTheGatewayCouldNotTakeIsSentOnceWhenItIsBack)
{
    TempFolder folder;
    const std::string token(64, 'a');
    std::string id, secret;
    uint16_t port = 0;
    {
        // This service lives only to the end of the block. The port, id and secret are declared
        // outside it because the push must be sent to the same target once the service has gone.
        ServiceProcess first(folder.path());
        ASSERT_TRUE(first.listening());
        port = first.port();
        const Reply made = request(port, "POST", "/v1/push/targets", R"({"apns_token":")" + token + R"("})");
        ASSERT_EQ(made.status, 200) << made.body;
        id = made.json()["target_id"].asString();
        secret = made.json()["secret"].asString();
    }
    // The gateway is down: the push is kept, and kept again while it stays down.
    ManualClock clock;
    TimerService timers(clock);
    PushSender sender(timers, clock);
    int tries = 0;
    // Wraps the real postPush, so the tries are counted while the requests still go over the
    // network.
    sender.post = [&tries](const PushDelivery &d, std::string *error) {
        ++tries;
        return postPush(d, error);
    };
    // Runs the work in place on the calling thread. A try is therefore over when send or runDue
    // returns, and the counts below can be read without waiting.
    sender.runAside = [](std::function<void()> fn) { fn(); };
    DeviceKey device;
    const PushMessage sent{"build-box: Fix the tests", "Asks for approval: Run make", "chat-1", "build-box", "approval", {}};
    const auto sealed = sealPush(sent, device.point);
    ASSERT_TRUE(sealed);
    const std::string gateway = "http://127.0.0.1:" + std::to_string(port) + "/";
    sender.send({gateway, id, secret, *sealed, "chat-1"});
    EXPECT_EQ(tries, 1);
    EXPECT_EQ(sender.keptCount(), 1u);
    clock.advance(PushSender::firstRetryMs);
    // Moving the clock starts nothing by itself; a due retry goes out only when the timers are
    // run.
    timers.runDue();
    EXPECT_EQ(tries, 2);
    EXPECT_EQ(sender.keptCount(), 1u);
    // Tries back off: nothing goes before twice the first wait.
    clock.advance(PushSender::firstRetryMs);
    // With F for firstRetryMs, the tries so far went at 0 and F. The clock now stands at 2F, only
    // F after the second try, and the wait has doubled to 2F.
    timers.runDue();
    EXPECT_EQ(tries, 2);

    // Back on the same address, with the same data: the next try delivers it, and no later one repeats it.
    ServiceProcess again(folder.path(), {"--plain", "--port", std::to_string(port)});
    ASSERT_TRUE(again.listening());
    // Each step is the longest wait there is, so the first round already brings the third try. The
    // other three rounds are there to reveal a repeat.
    for (int i = 0; i < 4; ++i) {
        clock.advance(PushSender::longestRetryMs);
        timers.runDue();
    }
    EXPECT_EQ(tries, 3);
    EXPECT_EQ(sender.keptCount(), 0u);
    // A nextDue of -1 means that no timer is set: the sender drops its retry timer once nothing is
    // kept.
    EXPECT_EQ(timers.nextDue(), -1) << "nothing left to try";

    // A push the gateway refuses (a wrong secret) is not kept.
    sender.send({gateway, id, "wrong-secret", *sealed, "chat-1"});
    // The gateway answered this one with a refusal, unlike the silence it gave while down, so
    // trying again would bring the same result.
    EXPECT_EQ(sender.keptCount(), 0u);

    const Reply polled = request(port, "GET", "/v1/push/targets/" + id + "/pushes?since=0&timeout=0", {},
                                 {{"Authorization", "Bearer " + token}});
    ASSERT_EQ(polled.status, 200) << polled.body;
    // Three tries went out for the first push and one for the refused push, yet exactly one was
    // stored.
    ASSERT_EQ(polled.json()["pushes"].size(), 1u);
    const auto opened = openPush(polled.json()["pushes"].asArray()[0]["sealed"].asString(), device.privateDer);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->body, sent.body);
}

TEST(PushDelivery, KeptPushesAreBoundedPerChatAndByAge)
{
    // The sealed text serves as a label here, to tell which pushes were kept.
    const auto push = [](const char *target, const char *chat, const char *sealed) {
        return PushDelivery{"http://127.0.0.1:9/", target, "secret", sealed, chat};
    };
    PushOutbox outbox;
    const int64_t start = 1'000'000;
    // Five for one chat of one target: the newest three stay, whatever order they come back in.
    for (int i : {0, 1, 4, 3, 2})
        outbox.keep({push("t1", "chat-a", std::to_string(i).c_str()), start + i});
    // The bound of three counts a target and a chat together: another chat of t1, or chat-a of
    // another target, has its own room.
    outbox.keep({push("t1", "chat-b", "b"), start});
    outbox.keep({push("t2", "chat-a", "other device"), start});
    // This one is older than the three already kept for its chat, so it is the one to go although
    // it came last. That leaves 3 + 1 + 1 = 5.
    outbox.keep({push("t1", "chat-a", "old"), start - PushOutbox::longestMs});
    EXPECT_EQ(outbox.size(), 5u);

    std::vector<std::string> taken;
    for (const auto &k : outbox.takeAll(start + 10))
        taken.push_back(k.delivery.sealed);
    // Sorted by the time each push was made, not by when it was kept: 4, 3, 2 went in and 2, 3, 4
    // come out. The first two share the time start and stay in the order they arrived.
    EXPECT_EQ(taken, (std::vector<std::string>{"b", "other device", "2", "3", "4"})) << "oldest first";
    EXPECT_TRUE(outbox.empty());

    // None older than a day is sent again.
    outbox.keep({push("t1", "chat-a", "young"), start});
    outbox.keep({push("t1", "chat-b", "stale"), start - 10});
    // At this moment "young" is exactly longestMs old and still goes, while "stale" is 10 ms past
    // it and is dropped. The limit itself is included.
    const auto young = outbox.takeAll(start + PushOutbox::longestMs);
    ASSERT_EQ(young.size(), 1u);
    EXPECT_EQ(young[0].delivery.sealed, "young");

    // Many chats at once: the oldest go past the bound.
    for (size_t i = 0; i < PushOutbox::most + 10; ++i)
        outbox.keep({push("t1", ("chat-" + std::to_string(i)).c_str(), "x"), start + int64_t(i)});
    // Each push has a chat of its own, so the bound per chat plays no part and only the total one
    // acts.
    EXPECT_EQ(outbox.size(), PushOutbox::most);
    // Ten more than the bound went in with rising times, so chat-0 to chat-9 were dropped and
    // chat-10 is now the oldest.
    EXPECT_EQ(outbox.takeAll(start).front().delivery.chatId, "chat-10");

    const struct {
        int status;
        bool again;
    } answers[] = {{0, true}, {500, true}, {503, true}, {429, true}, {408, true}, {401, false}, {404, false}, {400, false}};
    // No answer, a server error, 429 and 408 may pass with time. With 400, 401 and 404 the same
    // request would be refused again.
    for (const auto &a : answers)
        EXPECT_EQ(PushOutbox::worthAnotherTry(a.status), a.again) << a.status;
}
