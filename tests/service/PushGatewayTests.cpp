// The push gateway and the catalogues of vantle-service run as a program on loopback: targets made
// and kept current, sealed pushes held for their receiver's long poll and handed over once, the
// credentials each step takes, and the price and looks files with their ETags.

#include "ServiceRunner.h"

#include "common/Files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

using namespace service_test;

namespace {

// Two receivers' tokens, long enough for the gateway to take; "short" below is refused with 400.
const std::string tokenA = std::string(40, 'a');
const std::string tokenB = std::string(40, 'b');

// The token is put into the JSON as it stands, without escaping, so it must hold no quote or
// backslash.
std::string targetBody(const std::string &token)
{
    return R"({"apns_token":")" + token + R"(","environment":"production"})";
}

std::string sealedBody(const std::string &sealed)
{
    return R"({"sealed":")" + sealed + R"("})";
}

// GoogleTest makes a new fixture for each test, so each has its own folder and its own service
// process, and no target carries over.
struct Gateway : ::testing::Test {
    void SetUp() override { ASSERT_TRUE(service.listening()); }
    uint16_t port() const { return service.port(); }

    struct Target {
        std::string id, secret;
    };
    // Uses EXPECT rather than ASSERT because an ASSERT can only be used in a function that returns
    // void.
    Target make(const std::string &token)
    {
        const Reply r = request(port(), "POST", "/v1/push/targets", targetBody(token), {{"Content-Type", "application/json"}});
        EXPECT_EQ(r.status, 200) << r.body;
        return {r.json()["target_id"].asString(), r.json()["secret"].asString()};
    }
    // The bearer is passed apart from the target, so that a test can send to one target with
    // another one's credential.
    Reply send(const Target &t, const std::string &bearer, const std::string &sealed)
    {
        return request(port(), "POST", "/v1/push/targets/" + t.id + "/pushes", sealedBody(sealed),
                       {{"Authorization", "Bearer " + bearer}});
    }
    // A poll does two things: it acknowledges the pushes up to since, which are then gone for
    // good, and it returns those after it. With the default timeout of 0 it answers at once.
    Reply poll(const Target &t, const std::string &token, int64_t since, int timeout = 0)
    {
        return request(port(), "GET",
                       "/v1/push/targets/" + t.id + "/pushes?since=" + std::to_string(since)
                           + "&timeout=" + std::to_string(timeout),
                       {}, {{"Authorization", "Bearer " + token}});
    }

    // Must stay declared before service, whose initialiser reads its path. Members are destroyed
    // in reverse, so the process also ends before its folder goes.
    TempFolder folder;
    ServiceProcess service{folder.path()};
};

} // namespace

TEST_F(Gateway, APushIsHeldForItsReceiverAndHandedOverOnce)
{
    const Target t = make(tokenA);
    ASSERT_FALSE(t.id.empty());
    ASSERT_GE(t.secret.size(), 32u);

    // A receiver waiting hears of the push as it arrives.
    auto waiting = std::async(std::launch::async, [&] { return poll(t, tokenA, 0, 20); });
    // Gives the poll time to reach the gateway, so that the push finds it waiting. If the poll
    // came later it would still get the push, which is held.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_EQ(send(t, t.secret, "c2SdfVVdOY5vAM==").status, 200);
    // The poll may wait 20 seconds, so an answer within 10 shows that the push ended it and not
    // its timeout.
    ASSERT_EQ(waiting.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    const Reply first = waiting.get();
    ASSERT_EQ(first.status, 200) << first.body;
    const json::Value pushes = first.json()["pushes"];
    ASSERT_EQ(pushes.size(), 1u);
    EXPECT_EQ(pushes.asArray()[0]["sealed"].asString(), "c2SdfVVdOY5vAM==");
    const int64_t cursor = first.json()["cursor"].asInt();

    // Until acknowledged it is handed out again; once acknowledged, never.
    EXPECT_EQ(poll(t, tokenA, 0).json()["pushes"].size(), 1u);
    ASSERT_EQ(send(t, t.secret, "dHdv").status, 200);
    // Passing the cursor of the first answer acknowledges the first push and asks for what came
    // after it, so only the second is returned.
    const Reply next = poll(t, tokenA, cursor);
    ASSERT_EQ(next.json()["pushes"].size(), 1u);
    EXPECT_EQ(next.json()["pushes"].asArray()[0]["sealed"].asString(), "dHdv");
    EXPECT_EQ(poll(t, tokenA, 0).json()["pushes"].size(), 1u) << "the acknowledged one is gone";
    EXPECT_EQ(poll(t, tokenA, next.json()["cursor"].asInt()).json()["pushes"].size(), 0u);
}

TEST_F(Gateway, EachStepTakesOnlyItsOwnCredential)
{
    const Target a = make(tokenA);
    const Target b = make(tokenB);
    ASSERT_NE(a.id, b.id);
    ASSERT_NE(a.secret, b.secret);

    struct Case {
        const char *what;
        Reply reply;
        int status;
    };
    // The requests are sent while this list is built, in order from top to bottom; the loop below
    // only compares their replies. An unknown target gets the same 401 as a wrong secret, so the
    // status does not tell a caller which ids exist.
    const std::vector<Case> cases = {
        {"send with another target's secret", send(a, b.secret, "eA=="), 401},
        {"send with the receiver's token", send(a, tokenA, "eA=="), 401},
        {"send without a credential", request(port(), "POST", "/v1/push/targets/" + a.id + "/pushes", sealedBody("eA==")), 401},
        {"send to an unknown target", send(Target{"0123", a.secret}, a.secret, "eA=="), 401},
        {"poll with the target's secret", poll(a, a.secret, 0), 401},
        {"poll with another receiver's token", poll(a, tokenB, 0), 401},
        {"update with another target's secret",
         request(port(), "PUT", "/v1/push/targets/" + a.id, targetBody(tokenA), {{"Authorization", "Bearer " + b.secret}}), 401},
        {"a token too short to be one", request(port(), "POST", "/v1/push/targets", targetBody("short")), 400},
        {"a token with a space", request(port(), "POST", "/v1/push/targets", targetBody(std::string(40, 'c') + " x")), 400},
        {"not Base64", send(a, a.secret, "not base64!"), 400},
        {"an oversized push", send(a, a.secret, bytes64(4000, 'x')), 413},
        {"GET on the targets", request(port(), "GET", "/v1/push/targets"), 405},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.reply.status, c.status) << c.what << ": " << c.reply.body;
        EXPECT_FALSE(c.reply.error().empty()) << c.what;
    }
    // A body over the route's cap is refused from its head.
    const std::string bigHead = "POST /v1/push/targets/" + a.id + "/pushes HTTP/1.1\r\nHost: x\r\nContent-Length: 100000\r\n\r\n";
    EXPECT_NE(rawExchange(port(), bigHead).find("413"), std::string::npos);
    // Nothing of the refused ones was kept.
    EXPECT_EQ(poll(a, tokenA, 0).json()["pushes"].size(), 0u);
}

TEST_F(Gateway, AnUpdateKeepsTheTargetAndANewReceiverGetsNothingOfTheOld)
{
    const Target t = make(tokenA);
    ASSERT_EQ(send(t, t.secret, "b2xk").status, 200);
    // The same receiver again (every start of the app updates): what waits stays.
    EXPECT_EQ(
        request(port(), "PUT", "/v1/push/targets/" + t.id, targetBody(tokenA), {{"Authorization", "Bearer " + t.secret}}).status,
        200);
    // Polling with since=0 acknowledges nothing, so this push is still held when the receiver
    // changes below. The empty answer to tokenB then shows that the change dropped it.
    EXPECT_EQ(poll(t, tokenA, 0).json()["pushes"].size(), 1u);
    // Another receiver: the old token no longer polls, and the new one starts empty.
    EXPECT_EQ(
        request(port(), "PUT", "/v1/push/targets/" + t.id, targetBody(tokenB), {{"Authorization", "Bearer " + t.secret}}).status,
        200);
    EXPECT_EQ(poll(t, tokenA, 0).status, 401);
    const Reply fresh = poll(t, tokenB, 0);
    ASSERT_EQ(fresh.status, 200);
    EXPECT_EQ(fresh.json()["pushes"].size(), 0u);
    // The secret daemons hold still sends.
    EXPECT_EQ(send(t, t.secret, "bmV3").status, 200);
    // One and not two: the push sent before the change has not come back.
    EXPECT_EQ(poll(t, tokenB, 0).json()["pushes"].size(), 1u);
}

TEST_F(Gateway, PushesOutliveARestart)
{
    const Target t = make(tokenA);
    ASSERT_EQ(send(t, t.secret, "a2VwdA==").status, 200);
    service.kill();
    // Opened on the same folder, the only thing the two processes share, so whatever it knows of
    // the target was stored there.
    ServiceProcess again(folder.path());
    ASSERT_TRUE(again.listening());
    // Written out rather than done with poll, which asks the port of the fixture's own service,
    // the one just killed.
    const Reply r = request(again.port(), "GET", "/v1/push/targets/" + t.id + "/pushes?since=0&timeout=0", {},
                            {{"Authorization", "Bearer " + tokenA}});
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(r.json()["pushes"].size(), 1u);
}

TEST_F(Gateway, CataloguesAnswerWithETagsAndNotModified)
{
    EXPECT_EQ(request(port(), "GET", "/v1/prices").status, 404) << "no catalogue until the operator puts one";

    std::string error;
    // The file is put in place while the service runs, and the next request must find it without a
    // restart.
    ASSERT_TRUE(writeFileAtomically(folder.path() + "/prices.json", R"({"currency":"USD","models":[]})", 0644, &error));
    const Reply first = request(port(), "GET", "/v1/prices");
    ASSERT_EQ(first.status, 200);
    EXPECT_EQ(first.body, R"({"currency":"USD","models":[]})");
    const std::string tag = first.header("ETag");
    // 34 characters are 32 of the tag and its two quotes.
    ASSERT_EQ(tag.size(), 34u) << first.head;
    EXPECT_EQ(tag.front(), '"');

    const Reply same = request(port(), "GET", "/v1/prices", {}, {{"If-None-Match", tag}});
    EXPECT_EQ(same.status, 304);
    EXPECT_TRUE(same.body.empty());
    // A 304 has no body but repeats the tag, so the client can go on using it for its stored copy.
    EXPECT_EQ(same.header("ETag"), tag);
    // If-None-Match may hold a list, and one match is enough. The W/ mark of a weak tag is ignored
    // in the comparison, as HTTP sets out for this header.
    EXPECT_EQ(request(port(), "GET", "/v1/prices", {}, {{"If-None-Match", "\"other\", W/" + tag}}).status, 304);
    EXPECT_EQ(request(port(), "GET", "/v1/prices", {}, {{"If-None-Match", "\"other\""}}).status, 200);

    // A new catalogue has a new tag, and the old one no longer matches.
    ASSERT_TRUE(writeFileAtomically(folder.path() + "/prices.json", R"({"currency":"EUR","models":[]})", 0644, &error));
    const Reply changed = request(port(), "GET", "/v1/prices", {}, {{"If-None-Match", tag}});
    EXPECT_EQ(changed.status, 200);
    // USD and EUR make files of equal length, so a tag drawn from the size alone would not change
    // here.
    EXPECT_NE(changed.header("ETag"), tag);

    // The looks files are served byte for byte.
    ASSERT_TRUE(makeFolder(folder.path() + "/looks", 0755));
    ASSERT_TRUE(writeFileAtomically(folder.path() + "/looks/looks.json", "{\"schema\":1}\n", 0644, &error));
    ASSERT_TRUE(writeFileAtomically(folder.path() + "/looks/looks.json.sig", "c2ln\n", 0644, &error));
    // The newline at the end counts: a body that was parsed and written anew, or trimmed, would
    // lose it.
    EXPECT_EQ(request(port(), "GET", "/looks/looks.json").body, "{\"schema\":1}\n");
    EXPECT_EQ(request(port(), "GET", "/looks/looks.json.sig").body, "c2ln\n");
}
