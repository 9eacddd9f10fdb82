// The push gateway's timed rules on a manual clock: a receiver's long poll ends empty when its
// time is up, a newer poll of the same receiver takes the older one's place, and a push nobody
// took expires after a day; the oldest go once too many wait.

#include "ManualScheduler.h"
#include "ServiceRunner.h"

#include "service/base/ServiceError.h"
#include "service/push/PushGateway.h"
#include "service/storage/SqlitePushStore.h"

#include <gtest/gtest.h>

#include <map>

using namespace service_test;

namespace {

struct GatewayClock : ::testing::Test {
    void SetUp() override
    {
        std::string error;
        store = svc::SqlitePushStore::open(folder.path() + "/pushes.db", &error);
        ASSERT_TRUE(store) << error;
        gateway = std::make_unique<svc::PushGateway>(*store, clock);
        const json::Value made = gateway->createTarget(*json::parse(R"({"apns_token":")" + token + R"("})"));
        id = made["target_id"].asString();
        secretHeader = "Bearer " + made["secret"].asString();
    }
    void send(const std::string &sealed)
    {
        json::Value body = json::Value::object();
        body.set("sealed", sealed);
        gateway->send(id, &secretHeader, body);
    }
    std::shared_ptr<Answers> poll(int64_t since, int64_t timeout)
    {
        auto answers = std::make_shared<Answers>();
        gateway->wait(id, &tokenHeader, since, timeout, answers);
        return answers;
    }
    static size_t pushesIn(const svc::HttpResponse &r) { return json::parse(r.body)->operator[]("pushes").size(); }

    TempFolder folder;
    ManualScheduler clock;
    std::unique_ptr<svc::SqlitePushStore> store;
    std::unique_ptr<svc::PushGateway> gateway;
    const std::string token = std::string(48, 't');
    const std::string tokenHeader = "Bearer " + token;
    std::string id, secretHeader;
};

} // namespace

TEST_F(GatewayClock, APollEndsEmptyWhenItsTimeIsUpAndANewerOneTakesItsPlace)
{
    auto first = poll(0, 30);
    EXPECT_TRUE(first->got.empty());
    clock.advance(29'000);
    EXPECT_TRUE(first->got.empty());
    auto second = poll(0, 30);
    ASSERT_EQ(first->got.size(), 1u) << "the older poll ends as the newer one begins";
    EXPECT_EQ(pushesIn(first->got[0]), 0u);
    EXPECT_EQ(gateway->waiting(), 1u);
    clock.advance(30'000);
    ASSERT_EQ(second->got.size(), 1u);
    EXPECT_EQ(second->got[0].status, 200);
    EXPECT_EQ(pushesIn(second->got[0]), 0u);
    EXPECT_EQ(gateway->waiting(), 0u);

    // A poll asking for longer than the gateway allows ends at its limit.
    auto greedy = poll(0, 100000);
    clock.advance(svc::PushGateway::longestWaitSeconds * 1000 - 1);
    EXPECT_TRUE(greedy->got.empty());
    clock.advance(1);
    EXPECT_EQ(greedy->got.size(), 1u);
}

TEST_F(GatewayClock, OneAddressMakesAtMostTwentyTargetsAnHour)
{
    const json::Value body = *json::parse(R"({"apns_token":")" + token + R"("})");
    for (int i = 0; i < svc::PushGateway::targetsPerAddress; ++i)
        gateway->createTarget(body, "192.0.2.7");
    try {
        gateway->createTarget(body, "192.0.2.7");
        ADD_FAILURE() << "a twenty-first target in the hour";
    } catch (const svc::ServiceError &e) {
        EXPECT_EQ(e.status(), 429);
    }
    EXPECT_NO_THROW(gateway->createTarget(body, "192.0.2.8")) << "another address";
    clock.advance(60 * 60 * 1000);
    EXPECT_NO_THROW(gateway->createTarget(body, "192.0.2.7")) << "an hour later";
}

TEST_F(GatewayClock, APushNobodyTookExpiresAfterADayAndTheOldestGoWhenTooManyWait)
{
    send("b25l");
    clock.advance(svc::PushGateway::pushLifetimeMillis - 1);
    EXPECT_EQ(pushesIn(poll(0, 0)->got.at(0)), 1u);
    clock.advance(1);
    EXPECT_EQ(pushesIn(poll(0, 0)->got.at(0)), 0u);

    for (size_t i = 0; i < svc::PushGateway::heldPerTarget + 5; ++i)
        send("eA==");
    EXPECT_EQ(store->pushCount(id), svc::PushGateway::heldPerTarget);
    const auto answer = json::parse(poll(0, 0)->got.at(0).body);
    ASSERT_EQ((*answer)["pushes"].size(), svc::PushGateway::pushesPerAnswer);
    // The oldest kept is the sixth of the burst (the expired one was swept, the first five dropped).
    const int64_t first = (*answer)["pushes"].asArray()[0]["id"].asInt();
    EXPECT_EQ(first, 2 + 5);
}
