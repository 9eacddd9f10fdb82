// The relay between linked chats of two daemons, run as a program on loopback: a mailbox takes
// messages only from the senders its owner listed in a signed request; a signed sealed message
// left for a daemon's mailbox is handed over once to that daemon's signed collection, and forged,
// replayed, stale and oversized ones are refused, a restart notwithstanding; many
// large messages at once hold bounded memory; over TLS, the daemon's client leaves and collects
// only at the certificate the relay's address pins.

#include "PgCluster.h"
#include "ServiceRunner.h"

#include "common/Base64.h"
#include "vantled/push/ServiceHttp.h"

#include <sodium.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

using namespace service_test;

namespace {

// A daemon's relay signing key.
struct RelayKey {
    RelayKey() { crypto_sign_keypair(pub, sec); }
    std::string publicKey() const { return base64Encode(std::string_view(reinterpret_cast<const char *>(pub), sizeof pub)); }
    std::string sign(const std::string &text) const
    {
        unsigned char sig[crypto_sign_BYTES];
        crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char *>(text.data()), text.size(), sec);
        return base64Encode(std::string_view(reinterpret_cast<const char *>(sig), sizeof sig));
    }
    unsigned char pub[crypto_sign_PUBLICKEYBYTES];
    unsigned char sec[crypto_sign_SECRETKEYBYTES];
};

int64_t nowMillis()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::string message(const RelayKey &from, const std::string &to, const std::string &id, const std::string &sealed,
                    const std::string &signature = {})
{
    json::Value v = json::Value::object();
    v.set("to", to);
    v.set("from", from.publicKey());
    v.set("id", id);
    v.set("sealed", sealed);
    v.set("signature", signature.empty() ? from.sign("vantle-relay-v1\n" + to + "\n" + id + "\n" + sealed) : signature);
    return json::write(v);
}

// The owner's signed request that opens its mailbox for `peers`, made at `at`.
std::string mailbox(const RelayKey &owner, const std::vector<const RelayKey *> &peers, int64_t at = 0,
                    const RelayKey *signer = nullptr)
{
    if (!at)
        at = nowMillis();
    std::vector<std::string> keys;
    for (const RelayKey *peer : peers)
        keys.push_back(peer->publicKey());
    std::string text = "vantle-relay-v1\nMAILBOX\n" + owner.publicKey() + "\n" + std::to_string(at);
    json::Value list = json::Value::array();
    for (const std::string &key : keys) {
        text += "\n" + key;
        list.push(key);
    }
    json::Value v = json::Value::object();
    v.set("owner", owner.publicKey());
    v.set("peers", std::move(list));
    v.set("at", at);
    v.set("signature", (signer ? *signer : owner).sign(text));
    return json::write(v);
}

Reply openMailbox(uint16_t port, const std::string &body)
{
    return request(port, "POST", "/v1/relay/mailbox", body);
}

struct Relay : ::testing::Test {
    void SetUp() override
    {
        ASSERT_GE(sodium_init(), 0);
        ASSERT_TRUE(service->listening());
        // Beta takes messages from alpha.
        const Reply opened = openMailbox(service->port(), mailbox(beta, {&alpha}));
        ASSERT_EQ(opened.status, 200) << opened.body;
    }
    // Stopped and started again on the same data.
    void restart()
    {
        service.reset();
        service.emplace(folder.path());
        ASSERT_TRUE(service->listening());
    }
    Reply leave(const std::string &body) { return request(service->port(), "POST", "/v1/relay/messages", body); }
    Reply collect(const RelayKey &key, int64_t since, int64_t at = 0, const RelayKey *signer = nullptr)
    {
        const std::string target = "/v1/relay/messages?since=" + std::to_string(since);
        if (!at)
            at = nowMillis() + (++m_step);
        const std::string signature =
            (signer ? *signer : key).sign("vantle-relay-v1\nGET\n" + target + "\n" + std::to_string(at));
        return request(service->port(), "GET", target, {},
                       {{"X-Vantle-Relay-Key", key.publicKey()},
                        {"X-Vantle-Relay-Time", std::to_string(at)},
                        {"X-Vantle-Relay-Signature", signature}});
    }
    TempFolder folder;
    std::optional<ServiceProcess> service{std::in_place, folder.path()};
    RelayKey alpha, beta;
    int64_t m_step = 0;
};

} // namespace

TEST_F(Relay, AMessageIsHandedOverOnceToTheDaemonItIsFor)
{
    const Reply left = leave(message(alpha, beta.publicKey(), "m1", "c2VhbGVk"));
    ASSERT_EQ(left.status, 200) << left.body;
    EXPECT_FALSE(left.json()["duplicate"].asBool());

    EXPECT_EQ(collect(alpha, 0).json()["messages"].size(), 0u) << "another daemon's mailbox";
    const Reply got = collect(beta, 0);
    ASSERT_EQ(got.status, 200) << got.body;
    ASSERT_EQ(got.json()["messages"].size(), 1u);
    const json::Value m = got.json()["messages"].asArray()[0];
    EXPECT_EQ(m["id"].asString(), "m1");
    EXPECT_EQ(m["from"].asString(), alpha.publicKey());
    EXPECT_EQ(m["sealed"].asString(), "c2VhbGVk");
    // The receiver checks the sender's signature itself: it travels with the message.
    EXPECT_EQ(m["signature"].asString(), alpha.sign("vantle-relay-v1\n" + beta.publicKey() + "\nm1\nc2VhbGVk"));

    // Acknowledged, it is gone; left again (a retry or a replay), it is not delivered again.
    const int64_t cursor = got.json()["cursor"].asInt();
    EXPECT_EQ(collect(beta, cursor).json()["messages"].size(), 0u);
    const Reply again = leave(message(alpha, beta.publicKey(), "m1", "c2VhbGVk"));
    ASSERT_EQ(again.status, 200);
    EXPECT_TRUE(again.json()["duplicate"].asBool());
    EXPECT_EQ(collect(beta, 0).json()["messages"].size(), 0u);
}

TEST_F(Relay, AMailboxTakesMessagesOnlyFromTheSendersItsOwnerListed)
{
    // A hundred senders nobody listed, each to beta's mailbox or to a mailbox of its own naming:
    // none is taken, and nothing waits for anyone.
    std::vector<RelayKey> strangers(100);
    for (size_t i = 0; i < strangers.size(); ++i) {
        const RelayKey &to = i % 2 ? beta : strangers[(i + 1) % strangers.size()];
        const Reply left = leave(message(strangers[i], to.publicKey(), "s" + std::to_string(i), bytes64(64 * 1024, 's')));
        ASSERT_EQ(left.status, 403) << i << ": " << left.body;
        EXPECT_EQ(left.error(), "unknown_sender") << i;
    }
    EXPECT_EQ(collect(beta, 0).json()["messages"].size(), 0u);
    EXPECT_EQ(collect(strangers[1], 0).json()["messages"].size(), 0u);

    // The listed peer's message is delivered.
    ASSERT_EQ(leave(message(alpha, beta.publicKey(), "m1", "c2VhbGVk")).status, 200);
    const Reply got = collect(beta, 0);
    ASSERT_EQ(got.json()["messages"].size(), 1u) << got.body;
    EXPECT_EQ(got.json()["messages"].asArray()[0]["from"].asString(), alpha.publicKey());

    // Only the owner lists, each list once and fresh; a later list replaces the earlier.
    const RelayKey mallory;
    const int64_t at = nowMillis() + 2000;
    struct Case {
        const char *what;
        Reply reply;
        int status;
    };
    const std::vector<Case> cases = {
        {"a list signed by another key", openMailbox(service->port(), mailbox(beta, {&alpha, &mallory}, 0, &mallory)), 403},
        {"a stale list", openMailbox(service->port(), mailbox(beta, {&mallory}, nowMillis() - 10 * 60 * 1000)), 401},
        {"a list with a peer that is no key",
         openMailbox(service->port(),
                     R"({"owner":")" + beta.publicKey() + R"(","peers":["bm90IGEga2V5"],"at":1,"signature":"eA=="})"),
         400},
        {"the owner's list without alpha", openMailbox(service->port(), mailbox(beta, {&mallory}, at)), 200},
        {"that list replayed", openMailbox(service->port(), mailbox(beta, {&mallory}, at)), 401},
        {"an older list", openMailbox(service->port(), mailbox(beta, {&alpha}, at - 1)), 401},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.reply.status, c.status) << c.what << ": " << c.reply.body;
    EXPECT_EQ(leave(message(alpha, beta.publicKey(), "m2", "c2VhbGVk")).error(), "unknown_sender") << "alpha is no longer listed";
    EXPECT_EQ(leave(message(mallory, beta.publicKey(), "m3", "c2VhbGVk")).status, 200);
}

TEST_F(Relay, ForgedReplayedStaleAndOversizedRequestsAreRefused)
{
    const RelayKey mallory;
    struct Case {
        const char *what;
        Reply reply;
        int status;
    };
    const int64_t at = nowMillis() + 1000;
    const Reply first = collect(beta, 0, at);
    ASSERT_EQ(first.status, 200);
    const std::vector<Case> cases = {
        {"a message signed by another key than its sender's",
         leave(
             message(alpha, beta.publicKey(), "m2", "eA==", mallory.sign("vantle-relay-v1\n" + beta.publicKey() + "\nm2\neA=="))),
         403},
        {"a signature over another message", leave(message(alpha, beta.publicKey(), "m3", "eA==", alpha.sign("other"))), 403},
        {"a mailbox that is no key", leave(message(alpha, "bm90IGEga2V5", "m4", "eA==")), 400},
        {"an id that is a path", leave(message(alpha, beta.publicKey(), "../m5", "eA==")), 400},
        {"a message past the largest part", leave(message(alpha, beta.publicKey(), "m6", bytes64(9 * 1024 * 1024 + 16, 'x'))),
         413},
        {"a collection replayed", collect(beta, 0, at), 401},
        {"a collection older than the last", collect(beta, 0, at - 10), 401},
        {"a stale collection", collect(beta, 0, nowMillis() - 10 * 60 * 1000), 401},
        {"a collection signed by another key", collect(beta, 0, 0, &mallory), 401},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.reply.status, c.status) << c.what << ": " << c.reply.body;
        EXPECT_FALSE(c.reply.error().empty()) << c.what;
    }
    EXPECT_EQ(collect(beta, 0).json()["messages"].size(), 0u) << "nothing refused was kept";

    // A body announced past the cap is refused from its head, before any of it is read.
    const std::string bigHead =
        "POST /v1/relay/messages HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: 40000000\r\n\r\n";
    EXPECT_NE(rawExchange(service->port(), bigHead).find("413"), std::string::npos);
}

TEST_F(Relay, LargeMessagesFromManySendersAtOnceShareABoundedPartOfMemory)
{
#if defined(__SANITIZE_ADDRESS__)
    // The service's resident memory is AddressSanitizer's too (its shadow and the quarantine of
    // freed blocks), so the bound says nothing there; the ordinary build holds it.
    GTEST_SKIP() << "memory bounds are measured in the ordinary build";
#endif
    // Forty senders at once, each with 12 MB: held together, 480 MB.
    constexpr size_t size = 12 * 1024 * 1024;
    const long before = rssKiB(service->pid());
    std::atomic<bool> sending = true;
    std::atomic<long> peak = before;
    std::thread watch([&] {
        while (sending) {
            peak = std::max(peak.load(), rssKiB(service->pid()));
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    std::atomic<int> busy = 0, read = 0;
    std::vector<std::thread> senders;
    for (int i = 0; i < 40; ++i)
        senders.emplace_back([&] {
            const std::string head = "POST /v1/relay/messages HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                                     "Content-Length: "
                + std::to_string(size) + "\r\n\r\n";
            const std::string answer = rawExchange(service->port(), head + std::string(size, 'x'), 20000);
            busy += answer.rfind("HTTP/1.1 503", 0) == 0;
            read += answer.rfind("HTTP/1.1 400", 0) == 0; // read whole: not a message
        });
    for (std::thread &t : senders)
        t.join();
    sending = false;
    watch.join();
    EXPECT_LT(peak - before, 200 * 1024) << "resident memory grew from " << before << " KiB to " << peak << " KiB";
    EXPECT_GT(read, 0);
    EXPECT_GT(busy, 0) << "all forty were taken in at once (" << read << " read)";
    // It goes on: a message is taken as ever.
    EXPECT_EQ(leave(message(alpha, beta.publicKey(), "after", "c2VhbGVk")).status, 200);
}

TEST_F(Relay, ARestartForgetsNoMessageOrCollectionAlreadyTaken)
{
    ASSERT_EQ(leave(message(alpha, beta.publicKey(), "m1", "c2VhbGVk")).status, 200);
    const int64_t at = nowMillis() + 1000;
    const Reply got = collect(beta, 0, at);
    ASSERT_EQ(got.json()["messages"].size(), 1u);
    const int64_t cursor = got.json()["cursor"].asInt();
    const int64_t acknowledgedAt = at + 1;
    ASSERT_EQ(collect(beta, cursor, acknowledgedAt).status, 200);
    restart();
    // Replayed after the restart: the collections are refused, the message is the one taken.
    EXPECT_EQ(collect(beta, 0, at).error(), "replayed");
    EXPECT_EQ(collect(beta, cursor, acknowledgedAt).error(), "replayed");
    const Reply again = leave(message(alpha, beta.publicKey(), "m1", "c2VhbGVk"));
    ASSERT_EQ(again.status, 200) << again.body;
    EXPECT_TRUE(again.json()["duplicate"].asBool());
    const Reply after = collect(beta, 0, acknowledgedAt + 1);
    ASSERT_EQ(after.status, 200) << after.body;
    EXPECT_EQ(after.json()["messages"].size(), 0u);
}

TEST_F(Relay, FilePartsAreTakenAndCollectedOverSeveralBoundedAnswers)
{
    // Three parts of a message with files, each a sealed file of about 7 MB (as an 8 MB file is
    // about 11 MB): one answer holds no more than its budget, so they come two and one.
    const std::string big = bytes64(5 * 1024 * 1024 + 512 * 1024, 'f');
    ASSERT_GT(big.size(), 7u * 1024 * 1024);
    for (const char *id : {"m-1.f0", "m-1.f1", "m-1.f2"}) {
        const Reply left = leave(message(alpha, beta.publicKey(), id, big));
        ASSERT_EQ(left.status, 200) << id << ": " << left.body;
    }
    ASSERT_EQ(leave(message(alpha, beta.publicKey(), "m-1", "aGVhZA==")).status, 200);

    std::vector<std::string> ids;
    int64_t cursor = 0;
    int answers = 0;
    for (; answers < 6; ++answers) {
        const Reply got = collect(beta, cursor);
        ASSERT_EQ(got.status, 200) << got.body.substr(0, 200);
        const json::Value answer = got.json();
        if (answer["messages"].size() == 0)
            break;
        size_t bytes = 0;
        for (const json::Value &m : answer["messages"].asArray()) {
            ids.push_back(m["id"].asString());
            bytes += m["sealed"].asString().size();
            if (m["id"].asString() != "m-1") {
                EXPECT_EQ(m["sealed"].asString(), big) << m["id"].asString();
            }
        }
        EXPECT_LE(bytes, 16u * 1024 * 1024);
        cursor = answer["cursor"].asInt();
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"m-1.f0", "m-1.f1", "m-1.f2", "m-1"}));
    EXPECT_EQ(answers, 2) << "two parts, then the last part with the message";
}

TEST(RelayOnPostgreSql, InstancesSharingADatabaseHandOverWhatAnyOfThemTook)
{
    ASSERT_GE(sodium_init(), 0);
    std::string why;
    PgCluster *cluster = PgCluster::shared(&why);
    if (!cluster && !PgCluster::installed())
        GTEST_SKIP() << "no PostgreSQL for this test: " << why;
    ASSERT_TRUE(cluster) << why;
    const std::string database = cluster->newDatabase();
    ASSERT_FALSE(database.empty());
    TempFolder oneData, otherData;
    ServiceProcess one(oneData.path(), {"--plain", "--database", database});
    ServiceProcess other(otherData.path(), {"--plain", "--database", database});
    ASSERT_TRUE(one.listening());
    ASSERT_TRUE(other.listening());
    RelayKey alpha, beta;
    // Opened through one instance, the mailbox takes alpha's messages through either.
    ASSERT_EQ(openMailbox(one.port(), mailbox(beta, {&alpha})).status, 200);
    int64_t step = 0;
    const auto collect = [&](ServiceProcess &at, int64_t since, int64_t time = 0) {
        const std::string target = "/v1/relay/messages?since=" + std::to_string(since);
        if (!time)
            time = nowMillis() + (++step);
        return request(
            at.port(), "GET", target, {},
            {{"X-Vantle-Relay-Key", beta.publicKey()},
             {"X-Vantle-Relay-Time", std::to_string(time)},
             {"X-Vantle-Relay-Signature", beta.sign("vantle-relay-v1\nGET\n" + target + "\n" + std::to_string(time))}});
    };

    // Two files' parts and their message left through one instance, collected through the
    // other: the parts are too large for one answer together.
    const std::string part = bytes64(8 * 1024 * 1024, 'p');
    for (const char *id : {"m-1.f0", "m-1.f1"})
        ASSERT_EQ(request(one.port(), "POST", "/v1/relay/messages", message(alpha, beta.publicKey(), id, part)).status, 200);
    ASSERT_EQ(request(one.port(), "POST", "/v1/relay/messages", message(alpha, beta.publicKey(), "m-1", "aGVhZA==")).status, 200);
    const Reply first = collect(other, 0);
    ASSERT_EQ(first.status, 200) << first.body.substr(0, 200);
    ASSERT_EQ(first.json()["messages"].size(), 1u);
    EXPECT_EQ(first.json()["messages"].asArray()[0]["id"].asString(), "m-1.f0");
    EXPECT_EQ(first.json()["messages"].asArray()[0]["sealed"].asString(), part);
    const Reply got = collect(other, first.json()["cursor"].asInt());
    ASSERT_EQ(got.status, 200) << got.body.substr(0, 200);
    const json::Value answer = got.json();
    ASSERT_EQ(answer["messages"].size(), 2u);
    EXPECT_EQ(answer["messages"].asArray()[0]["id"].asString(), "m-1.f1");
    EXPECT_EQ(answer["messages"].asArray()[1]["id"].asString(), "m-1");

    // Acknowledged through one, it is gone from both; left again through either, it is the one
    // already taken.
    const int64_t cursor = answer["cursor"].asInt();
    EXPECT_EQ(collect(other, cursor).json()["messages"].size(), 0u);
    EXPECT_EQ(collect(one, 0).json()["messages"].size(), 0u);
    const Reply again = request(other.port(), "POST", "/v1/relay/messages", message(alpha, beta.publicKey(), "m-1", "aGVhZA=="));
    ASSERT_EQ(again.status, 200) << again.body;
    EXPECT_TRUE(again.json()["duplicate"].asBool());
    EXPECT_EQ(again.json()["seq"].asInt(), cursor);

    // A collecting request one instance took is a replay at the other.
    const int64_t time = nowMillis() + (++step) + 1000;
    ASSERT_EQ(collect(one, cursor, time).status, 200);
    EXPECT_EQ(collect(other, cursor, time).error(), "replayed");
}

TEST(RelayOverTls, TheDaemonsClientLeavesAndCollectsOnlyAtThePinnedCertificate)
{
    ASSERT_GE(sodium_init(), 0);
    TempFolder folder;
    ServiceProcess service(folder.path(), {"--address", "127.0.0.1"});
    ASSERT_TRUE(service.listening());
    // As a link names the relay: the service address with its pin, no trailing "/".
    const std::string base = "https://127.0.0.1:" + std::to_string(service.port());
    std::string wrongPin = service.pin();
    wrongPin.back() = wrongPin.back() == 'a' ? 'b' : 'a';
    const std::string pinned = base + "/#" + service.pin(), wrong = base + "/#" + wrongPin;
    RelayKey alpha, beta;
    const auto leave = [&](const std::string &relay, const std::string &id, std::string *error) {
        return serviceExchange(relay, "POST", "v1/relay/messages", {{"Content-Type", "application/json"}},
                               message(alpha, beta.publicKey(), id, "c2VhbGVk"), error);
    };
    const auto collect = [&](const std::string &relay, std::string *error) {
        const int64_t at = nowMillis();
        const std::string query = "v1/relay/messages?since=0";
        return serviceExchange(
            relay, "GET", query,
            {{"X-Vantle-Relay-Key", beta.publicKey()},
             {"X-Vantle-Relay-Time", std::to_string(at)},
             {"X-Vantle-Relay-Signature", beta.sign("vantle-relay-v1\nGET\n/" + query + "\n" + std::to_string(at))}},
            {}, error);
    };

    std::string error;
    ASSERT_EQ(serviceExchange(pinned, "POST", "v1/relay/mailbox", {{"Content-Type", "application/json"}}, mailbox(beta, {&alpha}),
                              &error)
                  .status,
              200)
        << error;
    const ServiceAnswer refused = leave(wrong, "m-wrong", &error);
    EXPECT_EQ(refused.status, 0);
    EXPECT_EQ(error, "the service's certificate is not the pinned one");
    error.clear();
    const ServiceAnswer unpinned = leave(base + "/", "m-unpinned", &error);
    EXPECT_EQ(unpinned.status, 0);
    EXPECT_EQ(error, "the service's certificate is not signed by a CA this system trusts");
    error.clear();
    const ServiceAnswer left = leave(pinned, "m-pinned", &error);
    ASSERT_EQ(left.status, 200) << error << left.body;

    error.clear();
    EXPECT_EQ(collect(wrong, &error).status, 0);
    EXPECT_EQ(error, "the service's certificate is not the pinned one");
    const ServiceAnswer got = collect(pinned, &error);
    ASSERT_EQ(got.status, 200) << error << got.body;
    const auto answer = json::parse(got.body);
    ASSERT_TRUE(answer);
    ASSERT_EQ((*answer)["messages"].size(), 1u) << got.body;
    EXPECT_EQ((*answer)["messages"].asArray()[0]["id"].asString(), "m-pinned");
}
