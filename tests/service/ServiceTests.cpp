// vantle-service run as a program on loopback: the account's life, its security rules, bad input,
// clients without an account and crash safety, on each of its databases; and instances sharing
// one PostgreSQL database.

#include "PgCluster.h"
#include "ServiceRunner.h"

#include "service/storage/PgConnection.h"

#include <sodium.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <map>
#include <mutex>
#include <fstream>
#include <optional>
#include <set>
#include <thread>

#include <pwd.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace service_test;

namespace {

const std::string authA = bytes64(32, 'a');

// The serve options that put the accounts in `backend`'s database: SQLite in the data folder, or
// a new database in the test program's throwaway PostgreSQL cluster. Skips the test when
// PostgreSQL is not installed.
std::optional<std::vector<std::string>> databaseOptions(const std::string &backend)
{
    if (backend == "sqlite")
        return std::vector<std::string>{"--plain"};
    std::string why;
    PgCluster *cluster = PgCluster::shared(&why);
    if (!cluster)
        return std::nullopt;
    const std::string address = cluster->newDatabase();
    if (address.empty())
        return std::nullopt;
    return std::vector<std::string>{"--plain", "--database", address};
}

std::string item(const std::string &id)
{
    json::Value v = json::Value::object();
    v.set("kind", "server");
    v.set("id", id);
    v.set("body", bytes64(40, 'x'));
    return json::write(v);
}

// The head of a device removal that announces a body of 250 MB.
std::string removalHead(const std::vector<std::pair<std::string, std::string>> &headers)
{
    std::string text = "POST /v1/devices/remove HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n";
    for (const auto &[name, value] : headers)
        text += name + ": " + value + "\r\n";
    return text + "Content-Length: 262144000\r\n\r\n";
}

std::string backendName(const ::testing::TestParamInfo<const char *> &info)
{
    return info.param;
}

// Skips the test when PostgreSQL is not installed; fails it when it is but gives no database.
#define SKIP_WITHOUT_POSTGRESQL(options)                                                                            \
    do {                                                                                                            \
        if (!(options)) {                                                                                           \
            std::string why;                                                                                        \
            PgCluster::shared(&why);                                                                                \
            if (!PgCluster::installed())                                                                            \
                GTEST_SKIP() << "no PostgreSQL for this test: " << why;                                             \
            FAIL() << "PostgreSQL is installed, but gave no database: " << (why.empty() ? "createdb failed" : why); \
        }                                                                                                           \
    } while (false)

struct Running : ::testing::TestWithParam<const char *> {
    void SetUp() override
    {
        ASSERT_GE(sodium_init(), 0);
        options = databaseOptions(GetParam());
        SKIP_WITHOUT_POSTGRESQL(options);
        service.emplace(folder.path(), *options);
        ASSERT_TRUE(service->listening());
    }
    uint16_t port() const { return service->port(); }

    // Makes an account with `device` as its first device.
    void create(Device &device, const std::string &email = "me@example.org")
    {
        const Reply made = request(port(), "POST", "/v1/accounts", accountBody(email, authA, device));
        ASSERT_EQ(made.status, 200) << made.body;
        device.id = made.json()["device"].asString();
    }
    void signIn(Device &device, const std::string &email = "me@example.org")
    {
        const Reply in = request(port(), "POST", "/v1/signin", accountBody(email, authA, device, "Second"));
        ASSERT_EQ(in.status, 200) << in.body;
        device.id = in.json()["device"].asString();
        device.epoch = in.json()["epoch"].asInt();
    }
    static std::string item(const std::string &kind, const std::string &id, const std::string &body)
    {
        json::Value v = json::Value::object();
        v.set("kind", kind);
        v.set("id", id);
        v.set("body", body);
        return json::write(v);
    }

    TempFolder folder;
    std::optional<std::vector<std::string>> options;
    std::optional<ServiceProcess> service;
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Databases, Running, ::testing::Values("sqlite", "postgresql"), backendName);

TEST_P(Running, ItemsTravelBetweenDevicesAndWakeAWaitingOne)
{
    Device a, b;
    create(a);
    signIn(b);

    // B waits; A's put wakes it.
    auto waiting = std::async(std::launch::async, [&] {
        const auto start = std::chrono::steady_clock::now();
        Reply r = b.call(port(), "GET", "/v1/wait?since=0&timeout=20");
        return std::make_pair(r, std::chrono::steady_clock::now() - start);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const Reply put = a.call(port(), "POST", "/v1/items/put", item("server", "S1", bytes64(40, 'x')));
    ASSERT_EQ(put.status, 200) << put.body;
    const auto [woken, took] = waiting.get();
    ASSERT_EQ(woken.status, 200) << woken.body;
    EXPECT_TRUE(woken.json()["changed"].asBool());
    EXPECT_LT(took, std::chrono::seconds(15)) << "woken by the put, not at the end of its 20 s";

    const Reply pulled = b.call(port(), "GET", "/v1/pull?since=0");
    ASSERT_EQ(pulled.status, 200) << pulled.body;
    const json::Value p = pulled.json();
    ASSERT_EQ(p["items"].size(), 1u);
    EXPECT_EQ(p["items"].asArray()[0]["id"].asString(), "S1");
    EXPECT_EQ(p["items"].asArray()[0]["body"].asString(), bytes64(40, 'x'));
    ASSERT_EQ(p["devices"].size(), 2u);
    const int64_t cursor = p["cursor"].asInt();

    // A delete reaches B as an item without a body, and only what changed since the cursor comes.
    ASSERT_EQ(a.call(port(), "POST", "/v1/items/delete", R"({"kind":"server","id":"S1"})").status, 200);
    const json::Value after = b.call(port(), "GET", "/v1/pull?since=" + std::to_string(cursor)).json();
    ASSERT_EQ(after["items"].size(), 1u);
    EXPECT_TRUE(after["items"].asArray()[0]["body"].isNull());
    // A device that holds a cursor above the account's is given the account's.
    const json::Value ahead = b.call(port(), "GET", "/v1/pull?since=" + std::to_string(cursor + 1000)).json();
    EXPECT_EQ(ahead["items"].size(), 0u);
    EXPECT_EQ(ahead["cursor"].asInt(), after["cursor"].asInt());

    // A wait with nothing new ends when its time is up.
    const Reply quiet = b.call(port(), "GET", "/v1/wait?since=" + std::to_string(after["cursor"].asInt()) + "&timeout=1");
    EXPECT_FALSE(quiet.json()["changed"].asBool());
}

TEST_P(Running, RemovingADeviceRotatesTheKeyAndSignsItOut)
{
    Device a, b, c;
    create(a);
    signIn(b);
    signIn(c);
    ASSERT_EQ(a.call(port(), "POST", "/v1/items/put", item("server", "S1", bytes64(40, '1'))).status, 200);
    const int64_t cursor = a.call(port(), "GET", "/v1/pull").json()["cursor"].asInt();

    json::Value removal = json::Value::object();
    removal.set("device", b.id);
    removal.set("authKey", authA);
    removal.set("cursor", cursor);
    removal.set("wrappedKey", bytes64(72, 'n'));
    json::Value items = json::Value::array();
    json::Value resealed = json::Value::object();
    resealed.set("kind", "server");
    resealed.set("id", "S1");
    resealed.set("body", bytes64(40, '2'));
    items.push(resealed);

    // Leaving an item out, a wrong password or a stale cursor changes nothing.
    removal.set("items", json::Value::array());
    EXPECT_EQ(a.call(port(), "POST", "/v1/devices/remove", json::write(removal)).status, 400);
    removal.set("items", items);
    removal.set("authKey", bytes64(32, 'z'));
    EXPECT_EQ(a.call(port(), "POST", "/v1/devices/remove", json::write(removal)).error(), "not_accepted");
    removal.set("authKey", authA);
    removal.set("cursor", cursor - 1);
    EXPECT_EQ(a.call(port(), "POST", "/v1/devices/remove", json::write(removal)).error(), "changed");
    removal.set("cursor", cursor);

    const Reply removed = a.call(port(), "POST", "/v1/devices/remove", json::write(removal));
    ASSERT_EQ(removed.status, 200) << removed.body;
    a.epoch = removed.json()["epoch"].asInt();
    EXPECT_EQ(a.epoch, 2);

    const Reply gone = b.call(port(), "GET", "/v1/pull");
    EXPECT_EQ(gone.status, 401);
    EXPECT_EQ(gone.error(), "signed_out");
    EXPECT_NE(gone.json()["message"].asString().find("removed"), std::string::npos);

    // C still belongs, but its key is outdated until it unlocks with the new one.
    EXPECT_EQ(c.call(port(), "GET", "/v1/pull").error(), "key_changed");
    const json::Value info = c.call(port(), "GET", "/v1/account").json();
    EXPECT_EQ(info["epoch"].asInt(), 2);
    EXPECT_EQ(info["wrappedKey"].asString(), bytes64(72, 'n'));
    c.epoch = 2;
    const json::Value pulled = c.call(port(), "GET", "/v1/pull").json();
    ASSERT_EQ(pulled["items"].size(), 1u);
    EXPECT_EQ(pulled["items"].asArray()[0]["body"].asString(), bytes64(40, '2'));
    EXPECT_EQ(pulled["devices"].size(), 2u);
}

TEST_P(Running, RefusesReplaysForgeriesAndStrangers)
{
    Device a;
    create(a);
    const auto headers = a.sign("GET", "/v1/pull", "");
    EXPECT_EQ(request(port(), "GET", "/v1/pull", "", headers).status, 200);
    EXPECT_EQ(request(port(), "GET", "/v1/pull", "", headers).error(), "replayed");

    // Requests signed side by side may arrive out of order, each once.
    const auto first = a.sign("GET", "/v1/devices", "");
    const auto second = a.sign("GET", "/v1/devices", "");
    EXPECT_EQ(request(port(), "GET", "/v1/devices", "", second).status, 200);
    EXPECT_EQ(request(port(), "GET", "/v1/devices", "", first).status, 200);
    EXPECT_EQ(request(port(), "GET", "/v1/devices", "", first).error(), "replayed");

    // The signature covers the body and the target.
    const std::string body = item("server", "S1", bytes64(8, 'x'));
    const auto signedPut = a.sign("POST", "/v1/items/put", body);
    EXPECT_EQ(request(port(), "POST", "/v1/items/put", item("server", "S2", bytes64(8, 'x')), signedPut).error(),
              "bad_signature");
    EXPECT_EQ(request(port(), "GET", "/v1/pull?since=5", "", a.sign("GET", "/v1/pull", "")).error(), "bad_signature");

    // Another key cannot speak for this device; an unknown device and no signature are refused.
    Device stranger;
    stranger.id = a.id;
    EXPECT_EQ(stranger.call(port(), "GET", "/v1/pull").error(), "bad_signature");
    stranger.id = "0123456789abcdef0123456789abcdef";
    EXPECT_EQ(stranger.call(port(), "GET", "/v1/pull").error(), "signed_out");
    EXPECT_EQ(request(port(), "GET", "/v1/pull").error(), "unsigned");
}

// Signatures of devices the service knows are checked on worker threads; the counter is still
// taken once, however many connections bring the same request at once.
TEST_P(Running, ARequestBroughtOnManyConnectionsAtOnceIsAcceptedOnce)
{
    Device a;
    create(a);
    ASSERT_EQ(a.call(port(), "GET", "/v1/pull").status, 200);
    // Other devices of the account keep putting meanwhile, so that the copies come while other
    // turns' commits are out.
    std::vector<Device> others(4);
    for (Device &d : others)
        signIn(d);
    std::atomic<bool> stop = false;
    std::atomic<int> otherPuts = 0;
    std::vector<std::thread> writers;
    for (size_t d = 0; d < others.size(); ++d)
        writers.emplace_back([&, d] {
            for (int i = 0; !stop; ++i)
                if (others[d]
                        .call(port(), "POST", "/v1/items/put",
                              item("snippet", "o" + std::to_string(d) + "-" + std::to_string(i), bytes64(8, 'o')))
                        .status
                    == 200)
                    ++otherPuts;
        });
    std::set<std::string> accepted;
    for (int round = 0; round < 8; ++round) {
        const std::string id = "P" + std::to_string(round);
        const std::string body = item("server", id, bytes64(8, 'x'));
        const auto headers = a.sign("POST", "/v1/items/put", body);
        // Signed for another body, and sent with this one.
        const auto forged = a.sign("POST", "/v1/items/put", item("server", id, bytes64(8, 'y')));
        std::atomic<int> ready = 0;
        constexpr int copies = 6;
        auto send = [&](const auto &signedWith) {
            ++ready;
            while (ready < copies + 1) {
            }
            return request(port(), "POST", "/v1/items/put", body, signedWith);
        };
        std::vector<std::future<Reply>> replies;
        for (int i = 0; i < copies; ++i)
            replies.push_back(std::async(std::launch::async, send, headers));
        auto forgery = std::async(std::launch::async, send, forged);
        int taken = 0;
        for (auto &reply : replies) {
            const Reply r = reply.get();
            if (r.status == 200)
                ++taken;
            else
                EXPECT_EQ(r.error(), "replayed") << round << ": " << r.body;
        }
        EXPECT_EQ(taken, 1) << round;
        EXPECT_EQ(forgery.get().error(), "bad_signature") << round;
        if (taken == 1)
            accepted.insert(id);
    }
    // A request of no device is served while the puts go on.
    Device late;
    const Reply in = request(port(), "POST", "/v1/signin", accountBody("me@example.org", authA, late, "Late"));
    EXPECT_EQ(in.status, 200) << in.body;
    stop = true;
    for (std::thread &t : writers)
        t.join();
    EXPECT_GT(otherPuts, 0);
    std::set<std::string> kept;
    for (int64_t since = 0;;) {
        const Reply pulled = a.call(port(), "GET", "/v1/pull?since=" + std::to_string(since));
        ASSERT_EQ(pulled.status, 200) << pulled.body;
        const json::Value page = pulled.json();
        for (const auto &it : page["items"].asArray())
            if (it["kind"].asString() == "server")
                kept.insert(it["id"].asString());
        since = page["cursor"].asInt();
        if (!page["more"].asBool())
            break;
    }
    EXPECT_EQ(kept, accepted);
}

TEST_P(Running, WrongPasswordsAreLimitedPerAccount)
{
    Device a, b;
    create(a);
    for (int i = 0; i < 10; ++i) {
        const Reply wrong = request(port(), "POST", "/v1/signin", accountBody("me@example.org", bytes64(32, 'q'), b));
        ASSERT_EQ(wrong.error(), "not_accepted") << i;
    }
    // Now even the right password waits, so guessing cannot go on.
    const Reply limited = request(port(), "POST", "/v1/signin", accountBody("me@example.org", authA, b));
    EXPECT_EQ(limited.status, 429);
    EXPECT_NE(limited.json()["message"].asString().find("minutes"), std::string::npos);
    // Another account is not held back by it.
    Device c;
    create(c, "other@example.org");
    EXPECT_EQ(request(port(), "POST", "/v1/signin", accountBody("other@example.org", authA, b)).status, 200);
    // An unknown address answers like a known one.
    const json::Value unknown = request(port(), "POST", "/v1/account/params", R"({"email":"nobody@example.org"})").json();
    EXPECT_EQ(unknown["salt"].asString().size(), 24u);
}

TEST_P(Running, PairingIsApprovedOnceAndHandedOverOnce)
{
    Device a, newcomer;
    create(a);
    json::Value offerBody = json::Value::object();
    offerBody.set("boxKey", bytes64(32, 'b'));
    offerBody.set("deviceKey", newcomer.publicKey());
    offerBody.set("name", "Laptop");
    offerBody.set("platform", "linux");
    const Reply offered = request(port(), "POST", "/v1/pairing", json::write(offerBody));
    ASSERT_EQ(offered.status, 200) << offered.body;
    const std::string offer = offered.json()["offer"].asString();

    json::Value poll = json::Value::object();
    poll.set("offer", offer);
    poll.set("signature", newcomer.signText("vantle-pairing-poll\n" + offer));
    EXPECT_EQ(request(port(), "POST", "/v1/pairing/poll", json::write(poll)).json()["status"].asString(), "open");
    json::Value forged = poll;
    forged.set("signature", a.signText("vantle-pairing-poll\n" + offer));
    EXPECT_EQ(request(port(), "POST", "/v1/pairing/poll", json::write(forged)).error(), "bad_signature");

    const std::string approve = "{\"offer\":\"" + offer + "\",\"sealed\":\"" + bytes64(100, 'k') + "\"}";
    const Reply approved = a.call(port(), "POST", "/v1/pairing/approve", approve);
    ASSERT_EQ(approved.status, 200) << approved.body;
    const Reply twice = a.call(port(), "POST", "/v1/pairing/approve", approve);
    EXPECT_EQ(twice.status, 410);
    EXPECT_NE(twice.json()["message"].asString().find("used"), std::string::npos);

    const json::Value handed = request(port(), "POST", "/v1/pairing/poll", json::write(poll)).json();
    EXPECT_EQ(handed["status"].asString(), "approved");
    EXPECT_EQ(handed["sealed"].asString(), bytes64(100, 'k'));
    EXPECT_EQ(request(port(), "POST", "/v1/pairing/poll", json::write(poll)).status, 404);

    newcomer.id = handed["device"].asString();
    EXPECT_EQ(newcomer.call(port(), "GET", "/v1/devices").json()["devices"].size(), 2u);
}

TEST_P(Running, RecoveryCodeWorksOnceAndDeletionSignsEveryoneOut)
{
    Device a, b, lost;
    create(a);
    signIn(b);
    json::Value code = json::Value::object();
    code.set("authKey", authA);
    code.set("recoveryAuth", bytes64(32, 'r'));
    code.set("recoveryPublic", bytes64(32, 'p'));
    code.set("recoverySealed", bytes64(80, 'k'));
    ASSERT_EQ(a.call(port(), "POST", "/v1/recovery-code", json::write(code)).status, 200);

    json::Value recover = json::parse(accountBody("ME@example.org", bytes64(32, 'n'), lost, "Recovered")).value();
    recover.set("recoveryAuth", bytes64(32, 'x'));
    EXPECT_NE(request(port(), "POST", "/v1/recover/key", json::write(recover))
                  .json()["message"]
                  .asString()
                  .find("Wrong email or recovery code"),
              std::string::npos);
    recover.set("recoveryAuth", bytes64(32, 'r'));
    const Reply key = request(port(), "POST", "/v1/recover/key", json::write(recover));
    EXPECT_EQ(key.json()["recoverySealed"].asString(), bytes64(80, 'k'));
    const Reply recovered = request(port(), "POST", "/v1/recover", json::write(recover));
    ASSERT_EQ(recovered.status, 200) << recovered.body;
    const Reply again = request(port(), "POST", "/v1/recover", json::write(recover));
    EXPECT_EQ(again.status, 410);
    EXPECT_NE(again.json()["message"].asString().find("used"), std::string::npos);

    // The new password holds; the old one no longer does.
    Device later;
    EXPECT_EQ(request(port(), "POST", "/v1/signin", accountBody("me@example.org", authA, later)).status, 401);
    EXPECT_EQ(request(port(), "POST", "/v1/signin", accountBody("me@example.org", bytes64(32, 'n'), later)).status, 200);

    const std::string deletion = "{\"authKey\":\"" + bytes64(32, 'n') + "\"}";
    ASSERT_EQ(a.call(port(), "POST", "/v1/account/delete", deletion).status, 200);
    const Reply out = b.call(port(), "GET", "/v1/pull");
    EXPECT_EQ(out.error(), "signed_out");
    EXPECT_NE(out.json()["message"].asString().find("deleted"), std::string::npos);
    // The address is free again.
    Device fresh;
    EXPECT_EQ(request(port(), "POST", "/v1/accounts", accountBody("me@example.org", authA, fresh)).status, 200);
}

TEST_P(Running, BadInputGetsAClearErrorAndTheServiceGoesOn)
{
    Device a;
    create(a);
    struct Case {
        const char *what;
        std::string method, target, body;
        int status;
    };
    const std::vector<Case> cases = {
        {"malformed JSON", "POST", "/v1/signin", "{\"email\":", 400},
        {"not an object", "POST", "/v1/signin", "[1,2]", 400},
        {"wrong type", "POST", "/v1/signin", R"({"email":5,"authKey":"x"})", 400},
        {"not a key", "POST", "/v1/signin", R"({"email":"me@example.org","authKey":"!!","device":{}})", 400},
        {"deep nesting", "POST", "/v1/signin", std::string(100, '[') + std::string(100, ']'), 400},
        {"unknown route", "GET", "/v1/nothing", "", 404},
        {"unknown method", "DELETE", "/v1/pull", "", 405},
    };
    for (const Case &c : cases) {
        const Reply r = request(port(), c.method, c.target, c.body);
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body;
        EXPECT_FALSE(r.error().empty()) << c.what;
    }
    // An item over its cap, and a body over the request cap announced in its head.
    EXPECT_EQ(a.call(port(), "POST", "/v1/items/put", item("server", "big", bytes64(300 * 1024, 'x'))).status, 400);
    const std::string bigHead = "POST /v1/signin HTTP/1.1\r\nHost: x\r\nContent-Length: 5000000\r\n\r\n";
    EXPECT_NE(rawExchange(port(), bigHead).find("413"), std::string::npos);
    EXPECT_NE(rawExchange(port(), "NOT HTTP AT ALL\r\n\r\n").find("400"), std::string::npos);

    EXPECT_EQ(a.call(port(), "GET", "/v1/devices").status, 200);
}

TEST_P(Running, LargeBodiesFromStrangersAreRefusedFromTheirHeadsAndHoldNoMemory)
{
    Device a;
    create(a);
    ASSERT_EQ(a.call(port(), "GET", "/v1/devices").status, 200); // its counter 1 is used

    // Answered from the head alone: the service waits for none of the body.
    struct Case {
        const char *what;
        std::vector<std::pair<std::string, std::string>> headers;
    };
    const std::string someSignature = bytes64(64, 's');
    const std::vector<Case> cases = {
        {"no signature", {}},
        {"a device nobody has",
         {{"X-Vantle-Device", std::string(32, 'f')},
          {"X-Vantle-Counter", "1"},
          {"X-Vantle-Epoch", "1"},
          {"X-Vantle-Signature", someSignature}}},
        {"a known device's counter seen before",
         {{"X-Vantle-Device", a.id}, {"X-Vantle-Counter", "1"}, {"X-Vantle-Epoch", "1"}, {"X-Vantle-Signature", someSignature}}},
        {"malformed signature headers",
         {{"X-Vantle-Device", a.id},
          {"X-Vantle-Counter", "many"},
          {"X-Vantle-Epoch", "1"},
          {"X-Vantle-Signature", someSignature}}},
    };
    for (const Case &c : cases) {
        const std::string answer = rawExchange(port(), removalHead(c.headers), 5000);
        EXPECT_EQ(answer.rfind("HTTP/1.1 401", 0), 0u) << c.what << ": " << answer;
        EXPECT_NE(answer.find("\"unsigned\""), std::string::npos) << c.what;
    }

    // Twenty strangers at once, each sending megabytes of what it announced.
    const long before = rssKiB(service->pid());
    std::atomic<bool> sending = true;
    std::atomic<long> peak = before;
    std::thread watch([&] {
        while (sending) {
            peak = std::max(peak.load(), rssKiB(service->pid()));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    std::vector<std::thread> strangers;
    for (int i = 0; i < 20; ++i)
        strangers.emplace_back([&] {
            const int fd = connectTo(port());
            if (fd < 0)
                return;
            const timeval wait{3, 0};
            setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
            std::string bytes = removalHead({});
            send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            const std::string chunk(64 * 1024, 'x');
            for (size_t sent = 0; sent < 12 * 1024 * 1024; sent += chunk.size())
                if (send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL) <= 0)
                    break;
            close(fd);
        });
    for (std::thread &t : strangers)
        t.join();
    sending = false;
    watch.join();
    // Held, the bodies would be 240 MB.
    EXPECT_LT(peak - before, 64 * 1024) << "resident memory grew from " << before << " KiB to " << peak << " KiB";

    // A device of an account is served as before, its large bodies too.
    EXPECT_EQ(a.call(port(), "POST", "/v1/items/put", item("snippet", "large", bytes64(200 * 1024, 'x'))).status, 200);
    EXPECT_EQ(a.call(port(), "GET", "/v1/devices").status, 200);
    EXPECT_TRUE(service->running());
}

TEST_P(Running, NothingAcknowledgedIsLostWhenKilled)
{
    service.reset();
    // Eight devices put side by side, so turns of the service commit several puts at once (and, on
    // PostgreSQL, several turns' commits are out at once).
    std::vector<Device> devices(8);
    std::mutex mutex;
    std::vector<std::string> acknowledged;
    std::map<std::string, int64_t> numbers; // each acknowledged put's cursor
    {
        ServiceProcess first(folder.path(), *options);
        ASSERT_TRUE(first.listening());
        const Reply made = request(first.port(), "POST", "/v1/accounts", accountBody("me@example.org", authA, devices[0]));
        devices[0].id = made.json()["device"].asString();
        for (size_t d = 1; d < devices.size(); ++d) {
            const Reply in = request(first.port(), "POST", "/v1/signin", accountBody("me@example.org", authA, devices[d]));
            devices[d].id = in.json()["device"].asString();
        }
        std::atomic<bool> stop = false;
        std::vector<std::thread> writers;
        for (size_t d = 0; d < devices.size(); ++d)
            writers.emplace_back([&, d] {
                for (int i = 0; !stop; ++i) {
                    const std::string id = "item-" + std::to_string(d) + "-" + std::to_string(i);
                    json::Value v = json::Value::object();
                    v.set("kind", "snippet");
                    v.set("id", id);
                    v.set("body", bytes64(64, 'x'));
                    const Reply r = devices[d].call(first.port(), "POST", "/v1/items/put", json::write(v));
                    if (r.status != 200)
                        break;
                    std::lock_guard lock(mutex);
                    acknowledged.push_back(id);
                    numbers[id] = r.json()["cursor"].asInt();
                }
            });
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        first.kill();
        stop = true;
        for (std::thread &t : writers)
            t.join();
    }
    ASSERT_GT(acknowledged.size(), 10u);
    ServiceProcess restarted(folder.path(), *options);
    ASSERT_TRUE(restarted.listening());
    // Kept, in the order of the numbers they were acknowledged with (a pull gives the changes in
    // the order of their numbers), each number given once, and each device's puts numbered in the
    // order it sent them.
    std::map<std::string, size_t> place;
    for (int64_t since = 0;;) {
        const Reply pulled = devices[0].call(restarted.port(), "GET", "/v1/pull?since=" + std::to_string(since));
        ASSERT_EQ(pulled.status, 200) << pulled.body;
        const json::Value page = pulled.json();
        for (const json::Value &item : page["items"].asArray())
            place.emplace(item["id"].asString(), place.size());
        since = page["cursor"].asInt();
        if (!page["more"].asBool())
            break;
    }
    std::map<int64_t, std::string> byNumber;
    std::map<size_t, int64_t> lastOfDevice;
    for (const std::string &id : acknowledged) {
        ASSERT_TRUE(place.count(id)) << id;
        EXPECT_TRUE(byNumber.emplace(numbers[id], id).second) << id << " got a number given before";
        const size_t device = std::stoul(id.substr(5));
        EXPECT_GT(numbers[id], lastOfDevice[device]) << id;
        lastOfDevice[device] = numbers[id];
    }
    long last = -1;
    for (const auto &[number, id] : byNumber) {
        EXPECT_GT(long(place[id]), last) << id << " (" << number << ") is not where its number puts it";
        last = long(place[id]);
    }
}

TEST(SharedDatabase, InstancesWakeEachOthersWaitingDevices)
{
    ASSERT_GE(sodium_init(), 0);
    const auto options = databaseOptions("postgresql");
    SKIP_WITHOUT_POSTGRESQL(options);
    TempFolder folderOne, folderTwo;
    ServiceProcess one(folderOne.path(), *options), two(folderTwo.path(), *options);
    ASSERT_TRUE(one.listening());
    ASSERT_TRUE(two.listening());

    Device a, b;
    const Reply made = request(one.port(), "POST", "/v1/accounts", accountBody("me@example.org", authA, a));
    ASSERT_EQ(made.status, 200) << made.body;
    a.id = made.json()["device"].asString();
    const Reply in = request(two.port(), "POST", "/v1/signin", accountBody("me@example.org", authA, b, "Second"));
    ASSERT_EQ(in.status, 200) << in.body;
    b.id = in.json()["device"].asString();

    // A put through one instance wakes a device waiting on the other, both ways round.
    struct Leg {
        Device &waiter;
        uint16_t waitPort;
        Device &writer;
        uint16_t writePort;
        const char *item;
    };
    int64_t cursor = 0;
    for (const Leg &leg : {Leg{b, two.port(), a, one.port(), "S1"}, Leg{a, one.port(), b, two.port(), "S2"}}) {
        auto waiting = std::async(std::launch::async, [&] {
            const auto start = std::chrono::steady_clock::now();
            Reply r = leg.waiter.call(leg.waitPort, "GET", "/v1/wait?since=" + std::to_string(cursor) + "&timeout=20");
            return std::make_pair(r, std::chrono::steady_clock::now() - start);
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        json::Value v = json::Value::object();
        v.set("kind", "server");
        v.set("id", leg.item);
        v.set("body", bytes64(40, 'x'));
        const Reply put = leg.writer.call(leg.writePort, "POST", "/v1/items/put", json::write(v));
        ASSERT_EQ(put.status, 200) << put.body;
        const auto [woken, took] = waiting.get();
        ASSERT_EQ(woken.status, 200) << woken.body;
        EXPECT_TRUE(woken.json()["changed"].asBool()) << leg.item;
        EXPECT_LT(took, std::chrono::seconds(15)) << leg.item << ": woken by the put, not at the end of its 20 s";
        const json::Value pulled = leg.waiter.call(leg.waitPort, "GET", "/v1/pull?since=" + std::to_string(cursor)).json();
        ASSERT_EQ(pulled["items"].size(), 1u) << leg.item;
        EXPECT_EQ(pulled["items"].asArray()[0]["id"].asString(), leg.item);
        cursor = pulled["cursor"].asInt();
    }
    // Both see the same two devices.
    EXPECT_EQ(a.call(two.port(), "GET", "/v1/devices").json()["devices"].size(), 2u);
}

TEST(SharedDatabase, ARequestReplayedToEachInstanceIsAcceptedOnce)
{
    ASSERT_GE(sodium_init(), 0);
    const auto options = databaseOptions("postgresql");
    SKIP_WITHOUT_POSTGRESQL(options);
    TempFolder folderOne, folderTwo;
    ServiceProcess one(folderOne.path(), *options), two(folderTwo.path(), *options);
    ASSERT_TRUE(one.listening());
    ASSERT_TRUE(two.listening());
    Device a;
    const Reply made = request(one.port(), "POST", "/v1/accounts", accountBody("me@example.org", authA, a));
    ASSERT_EQ(made.status, 200) << made.body;
    a.id = made.json()["device"].asString();

    // The same signed request reaches both at once, again and again: one takes it, the other
    // hears it was already received, or (when both served it from the device's row as they knew
    // it) is told to try again, and then hears it was received.
    for (int round = 0; round < 30; ++round) {
        const auto headers = a.sign("POST", "/v1/items/put", item("R" + std::to_string(round)));
        std::atomic<int> ready = 0;
        auto send = [&](uint16_t port) {
            ++ready;
            while (ready < 2) {
            }
            return request(port, "POST", "/v1/items/put", item("R" + std::to_string(round)), headers);
        };
        auto first = std::async(std::launch::async, send, one.port());
        auto second = std::async(std::launch::async, send, two.port());
        const Reply r1 = first.get(), r2 = second.get();
        EXPECT_EQ((r1.status == 200) + (r2.status == 200), 1) << round << ": " << r1.body << " / " << r2.body;
        for (const auto &[r, port] : {std::pair{&r1, one.port()}, std::pair{&r2, two.port()}})
            if (r->status != 200) {
                Reply again = *r;
                if (again.error() == "unavailable")
                    again = request(port, "POST", "/v1/items/put", item("R" + std::to_string(round)), headers);
                EXPECT_EQ(again.error(), "replayed") << round << ": " << r->body << " / " << again.body;
            }
    }
}

TEST(SharedDatabase, APairingOfferIsApprovedOnceAcrossInstances)
{
    ASSERT_GE(sodium_init(), 0);
    const auto options = databaseOptions("postgresql");
    SKIP_WITHOUT_POSTGRESQL(options);
    TempFolder folderOne, folderTwo;
    ServiceProcess one(folderOne.path(), *options), two(folderTwo.path(), *options);
    ASSERT_TRUE(one.listening());
    ASSERT_TRUE(two.listening());
    Device a, b;
    const Reply made = request(one.port(), "POST", "/v1/accounts", accountBody("me@example.org", authA, a));
    ASSERT_EQ(made.status, 200) << made.body;
    a.id = made.json()["device"].asString();
    const Reply in = request(two.port(), "POST", "/v1/signin", accountBody("me@example.org", authA, b, "Second"));
    ASSERT_EQ(in.status, 200) << in.body;
    b.id = in.json()["device"].asString();

    // Two devices of the account approve one offer at once, each through its own instance.
    for (int round = 0; round < 10; ++round) {
        Device newcomer;
        json::Value offerBody = json::Value::object();
        offerBody.set("boxKey", bytes64(32, 'b'));
        offerBody.set("deviceKey", newcomer.publicKey());
        offerBody.set("name", "Laptop");
        offerBody.set("platform", "linux");
        const Reply offered = request(one.port(), "POST", "/v1/pairing", json::write(offerBody));
        ASSERT_EQ(offered.status, 200) << offered.body;
        const std::string approve = "{\"offer\":\"" + offered.json()["offer"].asString() + "\",\"sealed\":\"" + bytes64(100, 'k')
            + "\"}";
        const auto byA = a.sign("POST", "/v1/pairing/approve", approve);
        const auto byB = b.sign("POST", "/v1/pairing/approve", approve);
        std::atomic<int> ready = 0;
        auto send = [&](uint16_t port, const std::vector<std::pair<std::string, std::string>> &headers) {
            ++ready;
            while (ready < 2) {
            }
            return request(port, "POST", "/v1/pairing/approve", approve, headers);
        };
        auto first = std::async(std::launch::async, send, one.port(), byA);
        auto second = std::async(std::launch::async, send, two.port(), byB);
        const Reply r1 = first.get(), r2 = second.get();
        EXPECT_EQ((r1.status == 200) + (r2.status == 200), 1) << round << ": " << r1.body << " / " << r2.body;
    }
    EXPECT_EQ(a.call(one.port(), "GET", "/v1/devices").json()["devices"].size(), 12u);
}

TEST(SharedDatabase, ALostDatabaseConnectionFailsClearlyAndIsMadeAnew)
{
    ASSERT_GE(sodium_init(), 0);
    const auto options = databaseOptions("postgresql");
    SKIP_WITHOUT_POSTGRESQL(options);
    TempFolder folder;
    ServiceProcess service(folder.path(), *options);
    ASSERT_TRUE(service.listening());
    Device a;
    const Reply made = request(service.port(), "POST", "/v1/accounts", accountBody("me@example.org", authA, a));
    ASSERT_EQ(made.status, 200) << made.body;
    a.id = made.json()["device"].asString();

    // The database ends every connection of the service (as a restart of the server would).
    std::string error;
    auto admin = svc::PgConnection::connect(options->back(), &error);
    ASSERT_TRUE(admin) << error;
    admin->exec("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = current_database()"
                " AND pid <> pg_backend_pid()");

    // Puts answer "unavailable" until the service has connected again; none is called done that
    // was not kept.
    std::set<std::string> done;
    int refused = 0;
    for (int i = 0; i < 6; ++i) {
        const std::string id = "S" + std::to_string(i);
        const Reply put = a.call(service.port(), "POST", "/v1/items/put", item(id));
        if (put.status == 200)
            done.insert(id);
        else {
            EXPECT_EQ(put.status, 503) << put.body;
            EXPECT_EQ(put.error(), "unavailable");
            ++refused;
        }
    }
    EXPECT_GE(refused, 1);
    ASSERT_GE(done.size(), 4u) << "the service connects again";
    std::set<std::string> kept;
    const json::Value pulled = a.call(service.port(), "GET", "/v1/pull").json();
    for (const json::Value &it : pulled["items"].asArray())
        kept.insert(it["id"].asString());
    EXPECT_EQ(kept, done);
}

TEST(Service, ConfirmationMailGoesThroughTheOperatorsProgram)
{
    ASSERT_GE(sodium_init(), 0);
    TempFolder folder;
    // A stand-in for sendmail that keeps what it is given.
    const std::string mail = folder.path() + "/mail.txt", program = folder.path() + "/sendmail";
    FILE *script = fopen(program.c_str(), "w");
    fprintf(script, "#!/bin/sh\ncat > '%s'\n", mail.c_str());
    fclose(script);
    chmod(program.c_str(), 0700);
    ServiceProcess service(folder.path() + "/data", {"--plain", "--sendmail", program});
    ASSERT_TRUE(service.listening());
    Device a;
    const Reply made = request(service.port(), "POST", "/v1/accounts", accountBody("me@example.org", authA, a));
    a.id = made.json()["device"].asString();
    EXPECT_FALSE(a.call(service.port(), "GET", "/v1/account").json()["emailConfirmed"].asBool());

    std::ifstream in(mail);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.rfind("To: me@example.org\n", 0), 0u) << text;
    const size_t link = text.find("/v1/confirm?token=");
    ASSERT_NE(link, std::string::npos) << text;
    EXPECT_NE(text.find("http://127.0.0.1:" + std::to_string(service.port()) + "/v1/confirm"), std::string::npos);
    const std::string target = text.substr(link, text.find('\n', link) - link);
    std::string wrong = target;
    wrong.back() = wrong.back() == '0' ? '1' : '0';
    EXPECT_EQ(request(service.port(), "GET", wrong).status, 404);
    EXPECT_EQ(request(service.port(), "GET", target).status, 200);
    EXPECT_EQ(request(service.port(), "GET", target).status, 404) << "a link confirms once";
    EXPECT_TRUE(a.call(service.port(), "GET", "/v1/account").json()["emailConfirmed"].asBool());
    EXPECT_TRUE(a.call(service.port(), "POST", "/v1/account/confirmation", "{}").json()["confirmed"].asBool());
}

TEST(Service, ServesTlsWithAPinnedCertificateAndPlainOnlyOnLoopback)
{
    TempFolder folder;
    std::string pin;
    {
        ServiceProcess tls(folder.path(), {"--address", "127.0.0.1"});
        ASSERT_TRUE(tls.listening());
        pin = tls.pin();
        EXPECT_EQ(pin.rfind("sha256:", 0), 0u);
        EXPECT_EQ(pin.size(), 7u + 64u);
        // Plain HTTP to the TLS port gets no HTTP answer.
        EXPECT_EQ(request(tls.port(), "GET", "/v1/app-status").status, 0);
    }
    // The certificate stays across starts, and show-pin reads it.
    const std::string command = std::string(VANTLE_SERVICE_PATH) + " show-pin --data " + folder.path();
    FILE *out = popen(command.c_str(), "r");
    char line[128] = {};
    ASSERT_TRUE(fgets(line, sizeof line, out));
    pclose(out);
    EXPECT_EQ(std::string(line), pin + "\n");

    ServiceProcess plainOutside(folder.path(), {"--plain", "--address", "0.0.0.0"});
    EXPECT_FALSE(plainOutside.listening());
}

// install-service writes a user unit under HOME; as root it would write the system's, so under
// root the test runs it as "nobody" with a HOME of its own.
TEST(Service, InstallServiceKeepsDatabasePasswordsOutOfTheUnit)
{
    TempFolder home;
    const passwd *nobody = geteuid() == 0 ? getpwnam("nobody") : nullptr;
    // "nobody" runs a copy of the service in its home: the build may be in a folder only its owner
    // enters (a clone in a home of mode 0700).
    std::string program = VANTLE_SERVICE_PATH;
    if (geteuid() == 0) {
        ASSERT_TRUE(nobody && chown(home.path().c_str(), nobody->pw_uid, nobody->pw_gid) == 0);
        program = home.path() + "/vantle-service";
        {
            std::ifstream from(VANTLE_SERVICE_PATH, std::ios::binary);
            std::ofstream to(program, std::ios::binary);
            to << from.rdbuf();
        }
        ASSERT_EQ(chmod(program.c_str(), 0755), 0);
    }
    auto install = [&](const std::string &database) {
        const pid_t pid = fork();
        if (pid == 0) {
            if (nobody && (setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0))
                _exit(126);
            setenv("HOME", home.path().c_str(), 1);
            const int quiet = open("/dev/null", O_WRONLY);
            dup2(quiet, 1);
            dup2(quiet, 2);
            execl(program.c_str(), program.c_str(), "install-service", "--plain", "--database", database.c_str(),
                  static_cast<char *>(nullptr));
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    const std::string unit = home.path() + "/.config/systemd/user/vantle-service.service";
    for (const char *withPassword :
         {"postgresql://svc:s3cret@db.example.org/vantle", "postgresql://svc@db.example.org/vantle?password=s3cret"}) {
        EXPECT_EQ(install(withPassword), 2) << withPassword;
        EXPECT_NE(access(unit.c_str(), F_OK), 0) << withPassword;
    }
    // A socket folder's "%2F" stays literal for systemd.
    ASSERT_EQ(install("postgresql://svc@/vantle?host=%2Frun%2Fpostgresql"), 0);
    std::ifstream in(unit);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find(" --database postgresql://svc@/vantle?host=%%2Frun%%2Fpostgresql\n"), std::string::npos) << text;
    // The descriptors the service's connection limit needs.
    EXPECT_NE(text.find("\nLimitNOFILE=32768\n"), std::string::npos) << text;
}
