// What vantled does with bad input from a client: the protocol's error, and the session (and
// every other client's) goes on. The rules both daemons share are in the conformance suite.

#include "DaemonRunner.h"

#include <gtest/gtest.h>

namespace {

using namespace vantled_test;

class DaemonProtocol : public ::testing::Test {
protected:
    TempFolder folder;
    DaemonProcess daemon{folder.path()};
    void SetUp() override { ASSERT_TRUE(daemon.listening()) << daemon.errors(); }
};

TEST_F(DaemonProtocol, BadLinesGetTheirErrorAndNeitherThisSessionNorAnotherStops)
{
    RawClient client(daemon.socket()), other(daemon.socket());
    client.hello();
    other.hello();
    struct Case {
        std::string line;
        int code;
    } cases[] = {
        {"this is not JSON", -32700},
        {"[1,2,3]", -32600},
        {R"({"jsonrpc":"2.0","id":{"x":1},"method":"sessions.list"})", -32600},
        {R"({"jsonrpc":"1.0","id":5,"method":"sessions.list"})", -32600},
        {R"({"jsonrpc":"2.0","id":6,"method":"sessions.list","params":[1]})", -32602},
        {R"({"jsonrpc":"2.0","id":7,"method":"session.attach","params":{"session_id":7}})", -32602},
        {R"({"jsonrpc":"2.0","id":8,"method":"session.attach","params":{"session_id":"s-none"}})", -32004},
        {R"({"jsonrpc":"2.0","id":9,"method":"browser.active"})", -32601},
        {"\"\xff\xfe\"", -32700},
    };
    for (const Case &c : cases) {
        client.sendLine(c.line);
        const auto answer = client.next();
        ASSERT_TRUE(answer) << c.line;
        EXPECT_EQ((*answer)["error"]["code"].asInt(), c.code) << c.line << " -> " << json::write(*answer);
    }
    // Far more than a line may hold: skipped to its end, answered, and the link stays usable.
    client.sendLine(std::string(65 * 1024 * 1024, 'x'));
    const auto huge = client.next(60000);
    ASSERT_TRUE(huge);
    EXPECT_EQ((*huge)["error"]["code"].asInt(), -32600);
    EXPECT_TRUE(client.call("sessions.list")["result"]["sessions"].isArray());
    EXPECT_TRUE(other.call("sessions.list")["result"]["sessions"].isArray());
}

TEST_F(DaemonProtocol, NotificationsAreCarriedOutButNeverAnswered)
{
    RawClient client(daemon.socket());
    client.hello();
    client.sendLine(R"({"jsonrpc":"2.0","method":"session.create","params":{"agent":"claude","cwd":"/"}})");
    std::vector<json::Value> before;
    const auto listed = client.replyTo(client.send("sessions.list"), &before);
    ASSERT_TRUE(listed);
    EXPECT_EQ((*listed)["result"]["sessions"].size(), 1u) << json::write(*listed);
    EXPECT_TRUE(before.empty()) << "nothing answered the notification: " << json::write(before.front());
}

} // namespace
