// When the account logic commits a turn, on the manual clock: a turn that answers nobody yet (a
// device began to wait) commits with the next turn, or a moment later; which heads it vouches
// for, to send a large body; and whom a change wakes, and what that costs the store.

#include "ManualScheduler.h"
#include "ServiceRunner.h"

#include "service/account/AccountService.h"
#include "common/Json.h"
#include "service/routes/Router.h"
#include "service/storage/SqliteAccountStore.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <thread>
#include <memory>
#include <optional>
#include <vector>

using namespace service_test;

namespace {

// The SQLite store, counting its commits.
class CountingStore final : public svc::AccountStore {
public:
    explicit CountingStore(std::unique_ptr<svc::SqliteAccountStore> store) : m(std::move(store)) {}
    int commits = 0;
    // Reads of devices, one by one and by account.
    int deviceReads = 0;
    int accountDeviceReads = 0;
    // Whether it lets the next turn begin while one commit is out, as the PostgreSQL store does.
    bool overlaps = false;
    bool mayOverlap(size_t out) const override { return overlaps ? out < 3 : out == 0; }
    bool commit() override
    {
        ++commits;
        return m->commit();
    }
    std::optional<svc::AccountRecord> accountByEmail(const std::string &e) override { return m->accountByEmail(e); }
    std::optional<svc::AccountRecord> account(int64_t id) override { return m->account(id); }
    int64_t insertAccount(const svc::AccountRecord &a) override { return m->insertAccount(a); }
    void updateAccount(const svc::AccountRecord &a) override { m->updateAccount(a); }
    void deleteAccount(int64_t id) override { m->deleteAccount(id); }
    std::optional<svc::DeviceRecord> device(const std::string &id) override
    {
        ++deviceReads;
        return m->device(id);
    }
    std::vector<svc::DeviceRecord> devices(int64_t a) override
    {
        ++accountDeviceReads;
        return m->devices(a);
    }
    void insertDevice(const svc::DeviceRecord &d) override { m->insertDevice(d); }
    void updateDevice(const svc::DeviceRecord &d) override { m->updateDevice(d); }
    void updateDeviceCounter(const svc::DeviceRecord &d) override { m->updateDeviceCounter(d); }
    int64_t putItem(int64_t a, const std::string &k, const std::string &id, const std::optional<std::string> &b) override
    {
        return m->putItem(a, k, id, b);
    }
    std::vector<svc::ItemRecord> itemsSince(int64_t a, int64_t s, size_t l) override { return m->itemsSince(a, s, l); }
    std::optional<svc::ItemRecord> item(int64_t a, const std::string &k, const std::string &id) override
    {
        return m->item(a, k, id);
    }
    std::optional<svc::OfferRecord> offer(const std::string &id) override { return m->offer(id); }
    void insertOffer(const svc::OfferRecord &o) override { m->insertOffer(o); }
    void updateOffer(const svc::OfferRecord &o) override { m->updateOffer(o); }
    void deleteOffer(const std::string &id) override { m->deleteOffer(id); }
    void deleteExpiredOffers(int64_t now) override { m->deleteExpiredOffers(now); }
    std::optional<svc::KeyRequestRecord> keyRequest(const std::string &id) override { return m->keyRequest(id); }
    std::vector<svc::KeyRequestRecord> keyRequests(int64_t a) override { return m->keyRequests(a); }
    void insertKeyRequest(const svc::KeyRequestRecord &r) override { m->insertKeyRequest(r); }
    void updateKeyRequest(const svc::KeyRequestRecord &r) override { m->updateKeyRequest(r); }

private:
    std::unique_ptr<svc::SqliteAccountStore> m;
};

struct TurnClock : ::testing::Test {
    void SetUp() override
    {
        ASSERT_GE(sodium_init(), 0);
        std::string error;
        auto sqlite = svc::SqliteAccountStore::open(folder.path() + "/accounts.db", &error);
        ASSERT_TRUE(sqlite) << error;
        store = std::make_unique<CountingStore>(std::move(sqlite));
        accounts = std::make_unique<svc::AccountService>(*store, clock, svc::AccountOptions{});
        router = std::make_unique<svc::Router>(*accounts, folder.path());
    }
    void TearDown() override
    {
        router.reset();
        accounts.reset();
    }
    // Hands a request to the service (signed by `device` unless it is null) and runs what is due now.
    std::shared_ptr<Answers> send(Device *device, const std::string &method, const std::string &target,
                                  const std::string &body = {})
    {
        auto answers = hand(device, method, target, body);
        clock.advance(0);
        return answers;
    }
    // Hands a request to the service and leaves it there: requests handed before the clock moves
    // are read in one pass of the loop.
    std::shared_ptr<Answers> hand(Device *device, const std::string &method, const std::string &target,
                                  const std::string &body = {})
    {
        svc::HttpRequest r;
        r.method = method;
        r.target = target;
        r.path = target.substr(0, target.find('?'));
        r.query = target.find('?') == std::string::npos ? "" : target.substr(target.find('?') + 1);
        r.body = body;
        r.remote = "127.0.0.1";
        if (device)
            for (auto [name, value] : device->sign(method, target, body)) {
                std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
                r.headers.emplace_back(name, value);
            }
        auto answers = std::make_shared<Answers>();
        router->handle(std::move(r), answers);
        return answers;
    }

    TempFolder folder;
    ManualScheduler clock;
    std::unique_ptr<CountingStore> store;
    std::unique_ptr<svc::AccountService> accounts;
    std::unique_ptr<svc::Router> router;
};

std::string putBody(const std::string &id)
{
    json::Value v = json::Value::object();
    v.set("kind", "snippet");
    v.set("id", id);
    v.set("body", bytes64(16, 'x'));
    return json::write(v);
}

} // namespace

TEST_F(TurnClock, AWaitsCounterCommitsWithTheNextTurnOrAMomentLater)
{
    const std::string auth = bytes64(32, 'a');
    Device a, b;
    auto made = send(nullptr, "POST", "/v1/accounts", accountBody("me@example.org", auth, a));
    ASSERT_EQ(made->got.size(), 1u);
    a.id = json::parse(made->got[0].body)->find("device")->asString();
    auto in = send(nullptr, "POST", "/v1/signin", accountBody("me@example.org", auth, b, "Second"));
    ASSERT_EQ(in->got.size(), 1u) << "answered once committed";
    b.id = json::parse(in->got[0].body)->find("device")->asString();
    // Each device signs one request: a device's later ones have their signatures checked on worker
    // threads, which this clock does not take posts from.
    Device c;
    auto third = send(nullptr, "POST", "/v1/signin", accountBody("me@example.org", auth, c, "Third"));
    ASSERT_EQ(third->got.size(), 1u);
    c.id = json::parse(third->got[0].body)->find("device")->asString();

    // B begins to wait: nothing to answer, so no commit yet.
    int commits = store->commits;
    auto waiting = send(&b, "GET", "/v1/wait?since=0&timeout=30");
    EXPECT_EQ(store->commits, commits);
    EXPECT_TRUE(waiting->got.empty());
    // A's put a moment later wakes B: one commit keeps B's counter and the put, then both answers leave.
    clock.advance(5);
    auto put = send(&a, "POST", "/v1/items/put", putBody("S1"));
    EXPECT_EQ(store->commits, commits + 1);
    ASSERT_EQ(put->got.size(), 1u);
    EXPECT_EQ(put->got[0].status, 200) << put->got[0].body;
    ASSERT_EQ(waiting->got.size(), 1u);
    EXPECT_EQ(json::parse(waiting->got[0].body)->find("changed")->asBool(), true);

    // C begins to wait and nothing else comes: its counter is kept 20 ms later, and it still waits.
    commits = store->commits;
    waiting = send(&c, "GET", "/v1/wait?since=1&timeout=30");
    clock.advance(19);
    EXPECT_EQ(store->commits, commits);
    clock.advance(1);
    EXPECT_EQ(store->commits, commits + 1);
    EXPECT_TRUE(waiting->got.empty());
    // C's wait ends when its time is up.
    clock.advance(30 * 1000);
    ASSERT_EQ(waiting->got.size(), 1u);
    EXPECT_EQ(json::parse(waiting->got[0].body)->find("changed")->asBool(), false);
}

TEST_F(TurnClock, ATurnCommitsWithoutWaitingForSignaturesStillBeingChecked)
{
    const std::string auth = bytes64(32, 'a');
    Device a;
    auto made = send(nullptr, "POST", "/v1/accounts", accountBody("me@example.org", auth, a));
    ASSERT_EQ(made->got.size(), 1u);
    a.id = json::parse(made->got[0].body)->find("device")->asString();
    Device putters[2];
    for (Device &d : putters) {
        auto in = send(nullptr, "POST", "/v1/signin", accountBody("me@example.org", auth, d, "Putter"));
        ASSERT_EQ(in->got.size(), 1u);
        d.id = json::parse(in->got[0].body)->find("device")->asString();
    }
    // A device's first signed request is checked on the loop, its later ones on a worker thread.
    ASSERT_EQ(send(&a, "GET", "/v1/devices")->got.size(), 1u);

    for (const bool overlaps : {false, true}) {
        Device &b = putters[overlaps];
        SCOPED_TRACE(overlaps ? "the next turn may overlap" : "one commit at a time");
        store->overlaps = overlaps;
        clock.takePosts = false;
        auto checking = send(&a, "GET", "/v1/devices");
        ASSERT_TRUE(clock.awaitPosts(1));
        ASSERT_EQ(clock.waitingPosts(), 1u) << "the check came back to the loop";
        EXPECT_TRUE(checking->got.empty());
        // B's put (its first signed request) is served while A's check is still out.
        const int commits = store->commits;
        auto put = send(&b, "POST", "/v1/items/put", putBody(overlaps ? "S2" : "S1"));
        EXPECT_EQ(store->commits, commits + 1) << "committed at once; A's request goes with the next turn";
        ASSERT_EQ(put->got.size(), 1u);
        EXPECT_EQ(put->got[0].status, 200) << put->got[0].body;
        EXPECT_TRUE(checking->got.empty());
        clock.takePosts = true;
        clock.advance(0);
        ASSERT_EQ(checking->got.size(), 1u);
        EXPECT_EQ(checking->got[0].status, 200) << checking->got[0].body;
        EXPECT_EQ(store->commits, commits + 2) << "A's request has a commit of its own";
    }
}

TEST_F(TurnClock, ALargeBodyIsVouchedForByAKnownDevicesCounterNotYetSeenAndUsesUpNothing)
{
    using Sender = svc::RequestHandler::Sender;
    const std::string auth = bytes64(32, 'a');
    Device a, b;
    auto made = send(nullptr, "POST", "/v1/accounts", accountBody("me@example.org", auth, a));
    ASSERT_EQ(made->got.size(), 1u);
    a.id = json::parse(made->got[0].body)->find("device")->asString();
    auto in = send(nullptr, "POST", "/v1/signin", accountBody("me@example.org", auth, b, "Second"));
    ASSERT_EQ(in->got.size(), 1u);
    b.id = json::parse(in->got[0].body)->find("device")->asString();

    const auto lower = [](std::vector<std::pair<std::string, std::string>> headers) {
        for (auto &[name, value] : headers)
            std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        return headers;
    };
    const auto request = [&](const std::string &target, const std::vector<std::pair<std::string, std::string>> &headers,
                             const std::string &body) {
        svc::HttpRequest r;
        r.method = "POST";
        r.target = r.path = target;
        r.headers = lower(headers);
        r.body = body;
        r.remote = "127.0.0.1";
        return r;
    };
    const auto vouched = [&](const svc::HttpRequest &head) {
        std::optional<Sender> sender;
        router->vouch(head, [&](Sender s) { sender = s; });
        clock.advance(0);
        return sender;
    };

    const std::string body = putBody("large");
    const auto headers = a.sign("POST", "/v1/items/put", body);
    EXPECT_EQ(vouched(request("/v1/items/put", headers, {})), Sender::device);
    // The request then sent with those headers is taken: the vouch noted no counter.
    auto put = std::make_shared<Answers>();
    router->handle(request("/v1/items/put", headers, body), put);
    clock.advance(0);
    ASSERT_EQ(put->got.size(), 1u);
    EXPECT_EQ(put->got[0].status, 200) << put->got[0].body;

    struct Case {
        const char *what;
        std::string target;
        std::vector<std::pair<std::string, std::string>> headers;
        Sender sender;
    };
    auto unknown = headers, malformed = headers;
    unknown[0].second = std::string(32, 'f');
    malformed[1].second = "1x";
    const std::vector<Case> cases = {
        {"its counter, now seen", "/v1/items/put", headers, Sender::nobody},
        {"no signature", "/v1/devices/remove", {}, Sender::nobody},
        {"a device nobody has", "/v1/items/put", unknown, Sender::nobody},
        {"a malformed counter", "/v1/items/put", malformed, Sender::nobody},
    };
    for (const Case &c : cases)
        EXPECT_EQ(vouched(request(c.target, c.headers, {})), c.sender) << c.what;

    // A device signed out is still vouched for: its request then hears that it was signed out.
    auto out = std::make_shared<Answers>();
    const auto signOut = b.sign("POST", "/v1/signout", "{}");
    router->handle(request("/v1/signout", signOut, "{}"), out);
    clock.advance(0);
    ASSERT_EQ(out->got.size(), 1u);
    ASSERT_EQ(out->got[0].status, 200) << out->got[0].body;
    EXPECT_EQ(vouched(request("/v1/items/put", b.sign("POST", "/v1/items/put", body), {})), Sender::device);
}

TEST_F(TurnClock, AnItemsChangeWakesTheAccountsWaitersWithoutReadingItsDevicesAndDropsThoseThatHungUp)
{
    const std::string auth = bytes64(32, 'a');
    Device a;
    auto made = send(nullptr, "POST", "/v1/accounts", accountBody("me@example.org", auth, a));
    ASSERT_EQ(made->got.size(), 1u);
    a.id = json::parse(made->got[0].body)->find("device")->asString();
    // More than one slice of answers: the first go with the put's turn, the rest once it was kept.
    constexpr size_t many = 150;
    std::vector<Device> devices(many);
    Device ahead;
    // Each sign-in wakes the account's waiters: everyone signs in before anyone waits.
    std::vector<Device *> everyone = {&ahead};
    for (Device &d : devices)
        everyone.push_back(&d);
    for (Device *d : everyone) {
        auto in = send(nullptr, "POST", "/v1/signin", accountBody("me@example.org", auth, *d, "Waiter"));
        ASSERT_EQ(in->got.size(), 1u);
        d->id = json::parse(in->got[0].body)->find("device")->asString();
    }
    std::vector<std::shared_ptr<Answers>> waits;
    for (Device &d : devices) {
        waits.push_back(send(&d, "GET", "/v1/wait?since=0&timeout=60"));
        ASSERT_TRUE(waits.back()->got.empty());
        ASSERT_TRUE(waits.back()->hangUp) << "a wait asks to hear of its client hanging up";
    }
    // One device already holds a cursor past the put to come: the put is no news to it.
    auto aheadWait = send(&ahead, "GET", "/v1/wait?since=5&timeout=60");
    ASSERT_EQ(accounts->waiting(), many + 1);

    // The first waiter hangs up: it waits no longer, without the clock moving, and hears nothing.
    waits[0]->hangUp();
    EXPECT_EQ(accounts->waiting(), many);

    const int deviceReads = store->deviceReads, accountDeviceReads = store->accountDeviceReads;
    auto put = send(&a, "POST", "/v1/items/put", putBody("S1"));
    ASSERT_EQ(put->got.size(), 1u);
    EXPECT_EQ(put->got[0].status, 200) << put->got[0].body;
    EXPECT_LE(store->deviceReads - deviceReads, 1) << "the putting device's own, whatever the number of waiters";
    EXPECT_EQ(store->accountDeviceReads - accountDeviceReads, 0) << "an item's change leaves the devices as they were";
    EXPECT_TRUE(waits[0]->got.empty());
    for (size_t i = 1; i < many; ++i) {
        ASSERT_EQ(waits[i]->got.size(), 1u) << i;
        EXPECT_EQ(waits[i]->got[0].status, 200);
        const auto answer = json::parse(waits[i]->got[0].body);
        EXPECT_TRUE(answer->find("changed")->asBool());
        EXPECT_EQ(answer->find("cursor")->asInt(), 1);
    }
    EXPECT_TRUE(aheadWait->got.empty());
    EXPECT_EQ(accounts->waiting(), 1u);

    // Two devices wait again and one of them signs out (its signature is checked on a worker
    // thread): the sign-out wakes every waiter, its own wait with the refusal.
    auto other = send(&devices[1], "GET", "/v1/wait?since=1&timeout=60");
    auto own = send(&devices[2], "GET", "/v1/wait?since=1&timeout=60");
    clock.runUntil([&] { return accounts->waiting() >= 3; });
    ASSERT_EQ(accounts->waiting(), 3u) << "both wait again";
    const auto served = [&](const std::shared_ptr<Answers> &answers) {
        return clock.runUntil([&] { return !answers->got.empty(); });
    };
    const int readsBefore = store->accountDeviceReads;
    ASSERT_TRUE(served(send(&devices[2], "POST", "/v1/signout", "{}")));
    ASSERT_TRUE(served(other) && served(own) && served(aheadWait));
    EXPECT_EQ(other->got[0].status, 200) << other->got[0].body;
    EXPECT_EQ(aheadWait->got[0].status, 200) << aheadWait->got[0].body;
    EXPECT_EQ(own->got[0].status, 401);
    EXPECT_EQ(json::parse(own->got[0].body)->find("message")->asString(), "This device was signed out of your account.");
    EXPECT_EQ(accounts->waiting(), 0u);
    EXPECT_EQ(store->accountDeviceReads - readsBefore, 1) << "one read of the devices, however many wait";

    // A shorter wait begun after a longer one still ends on its own time, and the longer on its.
    auto longer = send(&devices[3], "GET", "/v1/wait?since=1&timeout=60");
    auto shorter = send(&devices[4], "GET", "/v1/wait?since=1&timeout=10");
    clock.runUntil([&] { return accounts->waiting() >= 2; });
    ASSERT_EQ(accounts->waiting(), 2u);
    clock.advance(10 * 1000);
    ASSERT_EQ(shorter->got.size(), 1u);
    EXPECT_FALSE(json::parse(shorter->got[0].body)->find("changed")->asBool());
    EXPECT_TRUE(longer->got.empty());
    clock.advance(50 * 1000);
    ASSERT_EQ(longer->got.size(), 1u);
    EXPECT_FALSE(json::parse(longer->got[0].body)->find("changed")->asBool());
}

TEST_F(TurnClock, AWaitSentAgainInThePassOfAPutHearsOfItInEitherOrder)
{
    const std::string auth = bytes64(32, 'a');
    Device owner;
    auto made = send(nullptr, "POST", "/v1/accounts", accountBody("me@example.org", auth, owner));
    ASSERT_EQ(made->got.size(), 1u);
    int64_t cursor = 0;
    for (const bool putFirst : {true, false}) {
        SCOPED_TRACE(putFirst ? "the put is served first" : "the wait is served first");
        // Fresh devices: each one's first signed request is checked on the loop, so both are
        // served in the one pass.
        Device putter, waiter;
        for (Device *d : {&putter, &waiter}) {
            auto in = send(nullptr, "POST", "/v1/signin", accountBody("me@example.org", auth, *d, "Device"));
            ASSERT_EQ(in->got.size(), 1u);
            d->id = json::parse(in->got[0].body)->find("device")->asString();
        }
        const std::string waitTarget = "/v1/wait?since=" + std::to_string(cursor) + "&timeout=60";
        std::shared_ptr<Answers> put, wait;
        if (putFirst) {
            put = hand(&putter, "POST", "/v1/items/put", putBody("S" + std::to_string(cursor)));
            wait = hand(&waiter, "GET", waitTarget);
        } else {
            wait = hand(&waiter, "GET", waitTarget);
            put = hand(&putter, "POST", "/v1/items/put", putBody("S" + std::to_string(cursor)));
        }
        clock.advance(0);
        ASSERT_EQ(put->got.size(), 1u);
        ASSERT_EQ(put->got[0].status, 200) << put->got[0].body;
        const int64_t putAt = json::parse(put->got[0].body)->find("cursor")->asInt();
        EXPECT_GT(putAt, cursor);
        ASSERT_EQ(wait->got.size(), 1u) << "the wait does not sleep through the put";
        EXPECT_EQ(wait->got[0].status, 200) << wait->got[0].body;
        const auto answer = json::parse(wait->got[0].body);
        EXPECT_TRUE(answer->find("changed")->asBool());
        EXPECT_EQ(answer->find("cursor")->asInt(), putAt);
        EXPECT_EQ(accounts->waiting(), 0u);
        cursor = putAt;
    }
}

TEST_F(TurnClock, AHerdsAnswersLeaveAfterThoseOfOtherRequestsOfTheTurn)
{
    const std::string auth = bytes64(32, 'a');
    Device owner, putter, reader;
    auto made = send(nullptr, "POST", "/v1/accounts", accountBody("me@example.org", auth, owner));
    ASSERT_EQ(made->got.size(), 1u);
    // More waiters than go in one slice with the put's turn.
    std::vector<Device> waiters(40);
    std::vector<Device *> everyone = {&putter, &reader};
    for (Device &d : waiters)
        everyone.push_back(&d);
    for (Device *d : everyone) {
        auto in = send(nullptr, "POST", "/v1/signin", accountBody("me@example.org", auth, *d, "Device"));
        ASSERT_EQ(in->got.size(), 1u);
        d->id = json::parse(in->got[0].body)->find("device")->asString();
    }
    auto order = std::make_shared<std::vector<const Answers *>>();
    std::vector<std::shared_ptr<Answers>> waits;
    for (Device &d : waiters) {
        waits.push_back(send(&d, "GET", "/v1/wait?since=0&timeout=60"));
        waits.back()->order = order;
    }
    // The put wakes the herd; another device's request is read in the same pass, after it.
    auto put = hand(&putter, "POST", "/v1/items/put", putBody("S1"));
    auto info = hand(&reader, "GET", "/v1/account");
    put->order = info->order = order;
    clock.advance(0);
    ASSERT_EQ(order->size(), waiters.size() + 2) << "every request answered";
    ASSERT_EQ(info->got.size(), 1u);
    EXPECT_EQ(info->got[0].status, 200) << info->got[0].body;
    const auto at = [&](const Answers *a) { return std::find(order->begin(), order->end(), a) - order->begin(); };
    EXPECT_LT(at(put.get()), 2) << "the put's answer leaves first";
    EXPECT_LT(at(info.get()), 2) << "so does the other device's, before the herd's";
    for (const auto &w : waits) {
        ASSERT_EQ(w->got.size(), 1u);
        EXPECT_EQ(w->got[0].status, 200);
    }
}
