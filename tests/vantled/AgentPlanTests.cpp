// An agent's plan: signing out removes the agent program's own sign-in file from its folder
// (never what a link points to), and the plan's limits come back empty, as no agent reports them.

#include "DaemonRunner.h"

#include "agents/AgentSignOut.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace vantled_test;

bool exists(const std::string &path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

void write(const std::string &path)
{
    std::ofstream(path) << R"({"token":"secret"})";
}

TEST(AgentSignOut, EachAgentsSignInFileGoesFromTheFolderItsProgramReads)
{
    TempFolder home;
    std::map<std::string, std::string> variables;
    const EnvironmentLookup environment = [&](const char *name) -> std::optional<std::string> {
        const auto found = variables.find(name);
        return found == variables.end() ? std::nullopt : std::optional(found->second);
    };
    struct Case {
        const char *agent;
        const char *file;
    };
    for (const Case c : {Case{"claude", "/.claude/.credentials.json"}, Case{"codex", "/.codex/auth.json"},
                         Case{"opencode", "/.local/share/opencode/auth.json"}})
        EXPECT_EQ(agentCredentialFiles(c.agent, home.path(), environment), std::vector<std::string>{home.path() + c.file})
            << c.agent;
    EXPECT_TRUE(agentCredentialFiles("scripted", home.path(), environment).empty());
    EXPECT_TRUE(agentCredentialFiles("claude", "relative/home", environment).empty());

    // The programs' own variables move the folder; one that is not absolute is not followed.
    variables["CODEX_HOME"] = home.file("codex-home");
    variables["CLAUDE_CONFIG_DIR"] = "../elsewhere";
    EXPECT_EQ(agentCredentialFiles("codex", home.path(), environment)[0], home.file("codex-home/auth.json"));
    EXPECT_EQ(agentCredentialFiles("claude", home.path(), environment)[0], home.file(".claude/.credentials.json"));

    ::mkdir(home.file("codex-home").c_str(), 0700);
    write(home.file("codex-home/auth.json"));
    write(home.file("codex-home/config.toml"));
    AgentSignOut out = signOutAgent("codex", home.path(), environment);
    EXPECT_TRUE(out.error.empty()) << out.error;
    EXPECT_EQ(out.removed, std::vector<std::string>{home.file("codex-home/auth.json")});
    EXPECT_FALSE(exists(home.file("codex-home/auth.json")));
    EXPECT_TRUE(exists(home.file("codex-home/config.toml"))) << "only the sign-in goes";

    // Signed out already: nothing to do, no error.
    out = signOutAgent("codex", home.path(), environment);
    EXPECT_TRUE(out.removed.empty());
    EXPECT_TRUE(out.error.empty());

    // A sign-in file that is a link: the link goes, its target stays.
    ::mkdir(home.file(".claude").c_str(), 0700);
    write(home.file("kept.json"));
    ASSERT_EQ(::symlink(home.file("kept.json").c_str(), home.file(".claude/.credentials.json").c_str()), 0);
    out = signOutAgent("claude", home.path(), environment);
    EXPECT_FALSE(exists(home.file(".claude/.credentials.json")));
    EXPECT_TRUE(exists(home.file("kept.json")));

    // What cannot be removed is said.
    ::mkdir(home.file(".local").c_str(), 0700);
    ::mkdir(home.file(".local/share").c_str(), 0700);
    ::mkdir(home.file(".local/share/opencode").c_str(), 0700);
    ::mkdir(home.file(".local/share/opencode/auth.json").c_str(), 0700);
    out = signOutAgent("opencode", home.path(), environment);
    EXPECT_NE(out.error.find("Cannot remove"), std::string::npos);
}

TEST(AgentPlanMethods, LogoutAndLimitsAnswerForKnownAgentsOnly)
{
    TempFolder folder;
    DaemonProcess daemon(folder.path());
    ASSERT_TRUE(daemon.listening()) << daemon.errors();
    RawClient client(daemon.socket());
    client.hello();
    // A test agent keeps no sign-in of a program: signing it out changes no file of this account.
    client.call("test.add_agent", object({{"id", "scripted"}, {"name", "Scripted"},
                                          {"command", json::Value(json::Array{SCRIPTED_AGENT_PATH})}}));
    client.call("agents.available", object({{"watch", true}}));
    std::vector<json::Value> before;
    const auto logout = client.replyTo(client.send("agents.logout", object({{"agent", "scripted"}})), &before);
    ASSERT_TRUE(logout);
    EXPECT_TRUE((*logout)["result"].isObject());
    const auto changed = client.next(5000);
    ASSERT_TRUE(changed);
    EXPECT_EQ((*changed)["method"].asString(), "agents.changed");

    const json::Value limits = client.call("agents.limits", object({{"agent", "scripted"}}));
    ASSERT_TRUE(limits["result"]["limits"].isArray());
    EXPECT_EQ(limits["result"]["limits"].size(), 0u);
    for (const char *method : {"agents.logout", "agents.limits"})
        EXPECT_EQ(client.call(method, object({{"agent", "nobody"}}))["error"]["code"].asInt(), -32004) << method;
}

} // namespace
