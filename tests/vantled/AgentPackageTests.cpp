// The real agent programs, installed from the npm registry into a temporary prefix by vantled
// itself: each starts, completes ACP's initialize, says which models it offers or that it needs a
// sign-in, and a prompt without any key ends asking for one. No model is ever called (no key is
// set, and the agents' home is an empty folder). Opt-in: they run only with
// VANTLED_AGENT_PACKAGES=1 and a reachable registry, and skip saying why otherwise.

#include "DaemonRunner.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using namespace vantled_test;

// Why the package tests cannot run here; empty when they can.
std::string packageTestsBlocked()
{
    const char *wanted = std::getenv("VANTLED_AGENT_PACKAGES");
    if (!wanted || std::string(wanted) != "1")
        return "set VANTLED_AGENT_PACKAGES=1 to install and start the real agent packages";
    const RunResult ping = runProgram({"npm", "ping"}, {}, 30000);
    if (ping.status != 0)
        return "npm cannot reach its registry: " + ping.err;
    return {};
}

class AgentPackages : public ::testing::TestWithParam<const char *> {
protected:
    void SetUp() override
    {
        const std::string blocked = packageTestsBlocked();
        if (!blocked.empty())
            GTEST_SKIP() << blocked;
    }
};

TEST_P(AgentPackages, InstallsStartsListsItsModelsAndAsksToSignIn)
{
    const std::string agent = GetParam();
    TempFolder folder;
    // The agents see an empty home and no key.
    const std::string home = folder.file("home");
    ASSERT_EQ(runProgram({"mkdir", "-p", home}).status, 0);
    const char *oldHome = std::getenv("HOME");
    const std::string savedHome = oldHome ? oldHome : "";
    ::setenv("HOME", home.c_str(), 1);
    for (const char *key : {"ANTHROPIC_API_KEY", "OPENAI_API_KEY", "CODEX_API_KEY", "OPENROUTER_API_KEY"})
        ::unsetenv(key);
    DaemonProcess daemon(folder.path(), {});
    ::setenv("HOME", savedHome.c_str(), 1);
    ASSERT_TRUE(daemon.listening()) << daemon.errors();
    RawClient client(daemon.socket());
    client.hello();

    const auto installed = client.replyTo(client.send("agents.update", object({{"agent", agent}})), nullptr, 15 * 60 * 1000);
    ASSERT_TRUE(installed);
    ASSERT_TRUE((*installed)["result"]["agent"]["installed"].asBool()) << json::write(*installed);
    EXPECT_FALSE((*installed)["result"]["version"].asString().empty());

    const auto options = client.replyTo(client.send("agents.options", object({{"agent", agent}})), nullptr, 120000);
    ASSERT_TRUE(options);
    const json::Value &result = (*options)["result"];
    ASSERT_TRUE(result.isObject()) << json::write(*options) << daemon.errors();
    EXPECT_EQ(result["reason"].asString().find("did not start"), std::string::npos) << json::write(result);
    if (result["signed_in"].asBool()) {
        bool models = false;
        for (const auto &option : result["config"].asArray())
            models |= option["id"].asString() == "model" && option["options"].size() > 0;
        EXPECT_TRUE(models) << json::write(result);
    } else {
        // "Sign-in needed." where the agent says so in ACP's terms; some agents only fail.
        EXPECT_FALSE(result["reason"].asString().empty()) << json::write(result);
        std::printf("%s is not signed in: %s\n", agent.c_str(), result["reason"].asString().c_str());
    }

    // A prompt without a key ends with an error and no reply (asking for a sign-in, or saying
    // the agent's service cannot be reached without one).
    const std::string chat =
        client.call("session.create", object({{"agent", agent}, {"cwd", home}}))["result"]["session"]["id"].asString();
    client.call("session.attach", object({{"session_id", chat}}));
    json::Value content = json::Value::array();
    content.push(object({{"type", "text"}, {"text", "Say hi."}}));
    client.call("session.prompt", object({{"session_id", chat}, {"content", content}}));
    std::string errorText, stopReason;
    bool replied = false;
    while (auto m = client.next(180000)) {
        const auto &e = (*m)["params"]["event"];
        if (e["type"].asString() == "error")
            errorText = e["kind"].asString() + ": " + e["message"].asString();
        replied |= e["type"].asString() == "agent_message";
        if (e["type"].asString() == "turn_end") {
            stopReason = e["stop_reason"].asString();
            break;
        }
    }
    EXPECT_EQ(stopReason, "error");
    EXPECT_FALSE(errorText.empty());
    EXPECT_FALSE(replied);
    std::printf("%s without a key: %s\n", agent.c_str(), errorText.c_str());
}

INSTANTIATE_TEST_SUITE_P(Real, AgentPackages, ::testing::Values("claude", "codex", "opencode"));

} // namespace
