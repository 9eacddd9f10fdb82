// An agent's plan: whether it is signed in comes from the agent program's own sign-in file (or
// what the agent said over ACP), how it is credentialed from that and the keys held; a sign-in
// program's address and code are read from what it prints; signing out removes the sign-in file
// (never what a link points to), and the plan's limits come from the record Codex keeps of them
// (empty for agents that keep none).

#include "DaemonRunner.h"

#include "vantled/agents/AgentPlans.h"
#include "vantled/agents/AgentSignOut.h"
#include "vantled/agents/DeviceCodeReader.h"
#include "vantled/agents/PlanRecords.h"
#include "vantled/agents/TurnUsageRecord.h"
#include "vantled/agents/AgentTable.h"
#include "vantled/store/CredentialStore.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include <ctime>
#include <fcntl.h>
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
    client.call("test.add_agent",
                object({{"id", "scripted"}, {"name", "Scripted"}, {"command", json::Value(json::Array{SCRIPTED_AGENT_PATH})}}));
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

    // An agent whose program keeps a record of its plan's limits says so, and they are read.
    const std::string record = folder.file("record");
    ASSERT_EQ(::system(("mkdir -p '" + record + "/sessions/2025/03/02'").c_str()), 0);
    std::ofstream(record + "/sessions/2025/03/02/rollout.jsonl")
        << R"({"timestamp":"2025-03-02T09:00:00Z","payload":{"rate_limits":{"secondary":{"used_percent":40,"window_minutes":10080}}}})"
        << "\n";
    client.call("test.add_agent",
                object({{"id", "recorded"},
                        {"command", json::Value(json::Array{SCRIPTED_AGENT_PATH})},
                        {"plan", object({{"id", "chatgpt"}, {"name", "ChatGPT plan"}})},
                        {"plan_record", record}}));
    bool offered = false;
    const json::Value listed = client.call("agents.available", object({}));
    for (const json::Value &agent : listed["result"]["agents"].asArray())
        if (agent["id"].asString() == "recorded")
            offered = agent["plan"]["limits"].asBool();
    EXPECT_TRUE(offered) << json::write(listed);
    const json::Value read = client.call("agents.limits", object({{"agent", "recorded"}}))["result"]["limits"];
    ASSERT_EQ(read.size(), 1u) << json::write(read);
    EXPECT_DOUBLE_EQ(read.asArray()[0]["secondary"]["used_percent"].asDouble(), 40);
}

// Codex's session files: the latest snapshot of the newest file that holds one, windows with
// their reset times (older files give the seconds until it), the line's time as when it was seen.
TEST(PlanRecords, TheLatestRateLimitSnapshotOfCodexsSessionFilesIsThePlansReading)
{
    TempFolder home;
    AgentKind codex;
    codex.id = "codex";
    std::map<std::string, std::string> variables;
    const EnvironmentLookup environment = [&](const char *name) -> std::optional<std::string> {
        const auto found = variables.find(name);
        return found == variables.end() ? std::nullopt : std::optional(found->second);
    };
    EXPECT_EQ(planRecordFolder(codex, home.path(), environment), home.file(".codex"));
    variables["CODEX_HOME"] = home.file("elsewhere");
    EXPECT_EQ(planRecordFolder(codex, home.path(), environment), home.file("elsewhere"));
    AgentKind claude;
    claude.id = "claude";
    EXPECT_EQ(planRecordFolder(claude, home.path(), environment), std::nullopt);

    const std::string folder = home.file("record");
    EXPECT_EQ(readPlanRecord(folder, "chatgpt", "ChatGPT plan").size(), 0u) << "no sessions yet";
    ASSERT_EQ(::system(("mkdir -p '" + folder + "/sessions/2025/03/01' '" + folder + "/sessions/2025/03/02'").c_str()), 0);
    std::ofstream(folder + "/sessions/2025/03/01/rollout-a.jsonl")
        << R"({"timestamp":"2025-03-01T10:00:00.000Z","type":"event_msg","payload":{"type":"token_count","rate_limits":{"primary":{"used_percent":5,"window_minutes":300,"resets_in_seconds":600}}}})"
        << "\n";
    const std::string newer = folder + "/sessions/2025/03/02/rollout-b.jsonl";
    std::ofstream(newer)
        << R"({"timestamp":"2025-03-02T09:00:00.000Z","type":"event_msg","payload":{"type":"token_count","rate_limits":{"primary":{"used_percent":12.5,"window_minutes":300,"resets_at":1740913200},"secondary":{"used_percent":40,"window_minutes":10080,"resets_at":1741300000},"plan_type":"plus"}}})"
        << "\n{not json\n"
        << R"({"timestamp":"2025-03-02T09:05:00.000Z","type":"event_msg","payload":{"type":"token_count","rate_limits":null}})"
        << "\n";
    // The older file was written earlier.
    const std::string older = folder + "/sessions/2025/03/01/rollout-a.jsonl";
    struct timespec times[2] = {{1740800000, 0}, {1740800000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, older.c_str(), times, 0), 0);

    const json::Value limits = readPlanRecord(folder, "chatgpt", "ChatGPT plan");
    ASSERT_EQ(limits.size(), 1u) << json::write(limits);
    const json::Value &limit = limits.asArray()[0];
    EXPECT_EQ(limit["id"].asString(), "chatgpt");
    EXPECT_EQ(limit["plan_type"].asString(), "plus");
    EXPECT_DOUBLE_EQ(limit["primary"]["used_percent"].asDouble(), 12.5);
    EXPECT_EQ(limit["secondary"]["window_minutes"].asInt(), 10080);
    EXPECT_DOUBLE_EQ(limit["secondary"]["resets_at"].asDouble(), 1741300000);
    EXPECT_DOUBLE_EQ(limit["seen_at"].asDouble(), 1740906000);

    // Without a snapshot in the newest file, the one before it counts.
    std::ofstream(newer, std::ios::trunc) << R"({"timestamp":"2025-03-02T09:05:00.000Z","type":"turn_context","payload":{}})"
                                          << "\n";
    const json::Value earlier = readPlanRecord(folder, "chatgpt", "ChatGPT plan");
    ASSERT_EQ(earlier.size(), 1u);
    EXPECT_DOUBLE_EQ(earlier.asArray()[0]["primary"]["resets_at"].asDouble(), 1740823200 + 600);
    EXPECT_FALSE(earlier.asArray()[0]["secondary"].isObject());
}

// Claude Code's session record: where it is, and a broken line or one of another kind counts nothing.
TEST(TurnUsageRecord, ClaudeCodesSessionFileIsFoundAndReadLineByLine)
{
    AgentKind claude;
    claude.id = "claude";
    EXPECT_EQ(turnUsageRecordFile(claude, "/home/ann", {}, "/home/ann/my project.v2", "abc-123"),
              "/home/ann/.claude/projects/-home-ann-my-project-v2/abc-123.jsonl");
    EXPECT_EQ(turnUsageRecordFile(claude, "/home/ann", {{"CLAUDE_CONFIG_DIR", "/etc/cc"}}, "/w", "s"),
              "/etc/cc/projects/-w/s.jsonl");
    EXPECT_EQ(turnUsageRecordFile(claude, "/home/ann", {}, "/w", "../x"), std::nullopt);
    EXPECT_EQ(turnUsageRecordFile(claude, "/home/ann", {}, "/w", ""), std::nullopt);
    AgentKind codex;
    codex.id = "codex";
    EXPECT_EQ(turnUsageRecordFile(codex, "/home/ann", {}, "/w", "s"), std::nullopt);

    const std::string text =
        R"({"type":"assistant","message":{"id":"a","model":"m1","usage":{"input_tokens":3,"output_tokens":4}}})"
        "\n"
        "{broken \"usage\"\n"
        R"({"type":"progress","message":{"id":"b","model":"m1","usage":{"input_tokens":100}}})"
        "\n"
        R"({"type":"assistant","message":{"model":"m2","usage":{"input_tokens":-5,"cache_read_input_tokens":7}}})"
        "\n"
        R"({"type":"assistant","message":{"model":"m2","usage":{"output_tokens":1}}})"
        "\n";
    EXPECT_EQ(readTurnUsage(text), (std::vector<RecordedUsage>{{"m1", 3, 0, 0, 4}, {"m2", 0, 7, 0, 1}}));

    TempFolder folder;
    const std::string file = folder.file("s.jsonl");
    EXPECT_EQ(recordSize(file), 0);
    std::ofstream(file) << "one\ntwo\nhalf";
    EXPECT_EQ(recordSince(file, 4), "two\n") << "a line still being written waits";
}

TEST(AgentPlanMethods, ASignInMadeOutsideTheDaemonReachesTheListsWatchers)
{
    TempFolder folder;
    DaemonProcess daemon(folder.path());
    ASSERT_TRUE(daemon.listening()) << daemon.errors();
    RawClient client(daemon.socket());
    client.hello();
    const std::string mark = folder.file("signed-in");
    json::Value plan = object(
        {{"id", "claude"}, {"name", "Claude plan"}, {"replaces", json::Value(json::Array{"ANTHROPIC_API_KEY"})}});
    client.call("test.add_agent",
                object({{"id", "scripted"},
                        {"name", "Scripted"},
                        {"command", json::Value(json::Array{SCRIPTED_AGENT_PATH})},
                        {"plan", plan},
                        {"sign_in_file", mark}}));
    client.call("agents.available", object({{"watch", true}}));
    client.call("test.agent_timing", object({{"plan_check_ms", 50}}));
    // The person signs the program in in a terminal of their own.
    std::ofstream(mark) << "{}";
    std::optional<json::Value> changed;
    while ((changed = client.next(5000)) && (*changed)["method"].asString() != "agents.changed") {
    }
    ASSERT_TRUE(changed) << "no agents.changed";
    const json::Value &agent = (*changed)["params"]["agents"].asArray()[0];
    EXPECT_TRUE(agent["plan"]["signed_in"].asBool()) << json::write(agent);
    EXPECT_EQ(agent["credential"].asString(), "plan");
}

TEST(AgentPlans, TheSignInFileSaysWhetherTheProgramIsSignedInToItsPlan)
{
    using Kind = SignInState::Kind;
    struct Case {
        const char *agent;
        const char *text;
        SignInState state;
    };
    const Case cases[] = {
        {"claude", R"({"claudeAiOauth":{"accessToken":"x"}})", {Kind::plan, {}}},
        {"claude", "{}", {}},
        {"claude", "not json", {}},
        {"codex", R"({"OPENAI_API_KEY":null,"tokens":{"id_token":"x"}})", {Kind::plan, {}}},
        {"codex", R"({"OPENAI_API_KEY":"sk-x","tokens":null})", {Kind::apiKey, {}}},
        {"codex", R"({"OPENAI_API_KEY":"","tokens":{}})", {}},
        {"opencode", R"({"anthropic":{"type":"oauth"},"openai":{"type":"oauth"}})", {Kind::plan, "chatgpt"}},
        {"opencode", R"({"anthropic":{"type":"oauth"}})", {Kind::plan, "claude"}},
        {"opencode", R"({"openrouter":{"type":"api","key":"x"}})", {Kind::apiKey, {}}},
        {"opencode", R"({"openai":"oauth"})", {}},
        {"scripted", "", {Kind::plan, {}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(judgeSignInFile(c.agent, c.text), c.state) << c.agent << " " << c.text;
}

// The three known agents "installed" as programs in a private prefix, their sign-in files as
// fixtures in a home folder, keys in a store of their own.
TEST(AgentPlans, TheListSaysEachAgentsPlanAndCredential)
{
    TempFolder folder;
    const std::string home = folder.file("home");
    for (const char *sub : {"home", "home/.claude", "home/.codex", "home/.local", "home/.local/share",
                            "home/.local/share/opencode", "agents", "agents/node_modules", "agents/node_modules/.bin", "config"})
        ::mkdir(folder.file(sub).c_str(), 0700);
    for (const char *program : {"claude-code-acp", "codex-acp", "opencode"}) {
        const std::string path = folder.file(std::string("agents/node_modules/.bin/") + program);
        std::ofstream(path) << "#!/bin/sh\n";
        ::chmod(path.c_str(), 0700);
    }
    AgentTable table(folder.file("agents"), "");
    CredentialStore credentials(folder.file("config"));
    AgentPlans plans(credentials);
    std::map<std::string, std::string> variables;
    plans.setEnvironment([&](const char *name) -> std::optional<std::string> {
        const auto found = variables.find(name);
        return found == variables.end() ? std::nullopt : std::optional(found->second);
    });
    const auto listed = [&](const std::string &id) {
        const json::Value list = plans.addTo(table, table.list(), home);
        for (const json::Value &a : list.asArray())
            if (a["id"].asString() == id)
                return a;
        return json::Value();
    };

    // Nothing signed in, no keys: Claude and Codex need one; opencode runs its free models.
    json::Value claude = listed("claude");
    EXPECT_EQ(claude["credential"].asString(), "missing");
    EXPECT_FALSE(claude["ready"].asBool());
    EXPECT_EQ(claude["reason"].asString(), "Claude needs a sign-in or an API key.");
    EXPECT_EQ(json::write(claude["plan"]),
              R"({"id":"claude","name":"Claude plan","signed_in":false,"replaces":["ANTHROPIC_API_KEY"],"sign_in":"terminal"})");
    json::Value codex = listed("codex");
    EXPECT_EQ(codex["credential"].asString(), "missing");
    EXPECT_EQ(codex["plan"]["id"].asString(), "chatgpt");
    EXPECT_TRUE(codex["plan"]["sign_in"].isNull()) << "Codex signs in with a device code";
    EXPECT_TRUE(listed("opencode")["credential"].isNull());
    EXPECT_FALSE(listed("opencode")["plan"]["signed_in"].asBool());

    // The programs' own sign-ins.
    std::ofstream(home + "/.claude/.credentials.json") << R"({"claudeAiOauth":{"accessToken":"secret"}})";
    std::ofstream(home + "/.codex/auth.json") << R"({"OPENAI_API_KEY":"sk-secret","tokens":null})";
    std::ofstream(home + "/.local/share/opencode/auth.json") << R"({"anthropic":{"type":"oauth","refresh":"secret"}})";
    claude = listed("claude");
    EXPECT_TRUE(claude["plan"]["signed_in"].asBool());
    EXPECT_EQ(claude["credential"].asString(), "plan");
    EXPECT_TRUE(claude["ready"].asBool());
    codex = listed("codex");
    EXPECT_FALSE(codex["plan"]["signed_in"].asBool());
    EXPECT_EQ(codex["credential"].asString(), "api_key") << "Codex was given an API key of its own";
    const json::Value opencode = listed("opencode");
    EXPECT_EQ(json::write(opencode["plan"]),
              R"({"id":"claude","name":"Claude plan","signed_in":true,"replaces":["ANTHROPIC_API_KEY"],"sign_in":"terminal"})");
    EXPECT_EQ(opencode["credential"].asString(), "plan");
    EXPECT_EQ(json::write(plans.addTo(table, table.list(), home)).find("secret"), std::string::npos)
        << "nothing of a sign-in file goes out";

    // A sign-in the agent refused over ACP (expired) is none; a key the daemon holds counts.
    plans.noteAcp("claude", false);
    claude = listed("claude");
    EXPECT_FALSE(claude["plan"]["signed_in"].asBool());
    EXPECT_EQ(claude["credential"].asString(), "missing");
    credentials.set({{"ANTHROPIC_API_KEY", "sk-ant-key"}}, true);
    EXPECT_EQ(listed("claude")["credential"].asString(), "api_key");
    plans.noteAcp("claude", std::nullopt);
    EXPECT_EQ(listed("claude")["credential"].asString(), "plan") << "the plan comes first";
    // A sign-in written after the agent refused the old one counts again.
    plans.noteAcp("claude", false);
    struct timespec later[2] = {{std::time(nullptr) + 5, 0}, {std::time(nullptr) + 5, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (home + "/.claude/.credentials.json").c_str(), later, 0), 0);
    EXPECT_TRUE(listed("claude")["plan"]["signed_in"].asBool());
    plans.noteAcp("claude", std::nullopt);

    // Claude's adapter opens a session without a sign-in and refuses the prompt: a later start
    // that opened a session does not undo the refusal; a sign-in the agent confirmed does.
    ::unlink((home + "/.claude/.credentials.json").c_str());
    plans.notePromptRefused("claude");
    plans.noteAcp("claude", true);
    EXPECT_EQ(listed("claude")["credential"].asString(), "api_key") << "the key the daemon holds";
    credentials.remove(std::vector<std::string>{"ANTHROPIC_API_KEY"}, std::nullopt);
    EXPECT_EQ(listed("claude")["credential"].asString(), "missing");
    plans.noteSignedIn("claude");
    EXPECT_EQ(listed("claude")["credential"].asString(), "api_key") << "signed in as the agent itself says";
    plans.noteAcp("claude", std::nullopt);

    // A key in the daemon's own environment reaches the agent too; the folders follow the
    // programs' variables.
    std::ofstream(home + "/.codex/auth.json") << "{}";
    variables["CODEX_API_KEY"] = "sk-env";
    EXPECT_EQ(listed("codex")["credential"].asString(), "api_key");
    variables.erase("CODEX_API_KEY");
    ::mkdir(folder.file("codex-home").c_str(), 0700);
    std::ofstream(folder.file("codex-home/auth.json")) << R"({"tokens":{"access_token":"x"}})";
    variables["CODEX_HOME"] = folder.file("codex-home");
    EXPECT_EQ(listed("codex")["credential"].asString(), "plan");

    // A program that is not installed has no plan and no credential.
    ::unlink(folder.file("agents/node_modules/.bin/codex-acp").c_str());
    EXPECT_TRUE(listed("codex")["plan"].isNull());
    EXPECT_TRUE(listed("codex")["credential"].isNull());
}

TEST(DeviceCodeReader, TheAddressAndCodeComeFromWhatTheProgramPrints)
{
    struct Case {
        std::vector<std::string> pieces;
        std::optional<std::string> url, code;
        std::optional<int64_t> expires;
    };
    const Case cases[] = {
        {{"Welcome\r\n\x1b[1mOpen this link\x1b[0m:\r\n  https://auth.example/codex/device\r\n",
          "Enter this one-time code \x1b[94mABCD-12345\x1b[0m\r\n(expires in 15 minutes)\r\n"},
         "https://auth.example/codex/device",
         "ABCD-12345",
         900},
        // Cut in the middle: nothing is taken until the piece is over.
        {{"Go to https://auth.exa", "mple/activate?x=1.\nYour code: WDJB-MJHT"},
         "https://auth.example/activate?x=1",
         std::nullopt,
         std::nullopt},
        {{"Go to https://auth.example/activate?x=1.\nYour code: WDJB-MJHT", "\n"},
         "https://auth.example/activate?x=1",
         "WDJB-MJHT",
         std::nullopt},
        // A code named as such; one inside the address is not taken.
        {{"Visit https://x.example/ABCD-EFGH/device then type code: a1b2c3d4 \n"},
         "https://x.example/ABCD-EFGH/device",
         "a1b2c3d4",
         std::nullopt},
        // A link in an OSC 8 escape still shows its text; no code at all.
        {{"\x1b]8;;https://hidden.example\x07https://shown.example/login\x1b]8;;\x07 \n"},
         "https://shown.example/login",
         std::nullopt,
         std::nullopt},
        {{"Expires in 30 sec. 2025-01-01 UTF-8 v1.2.3 \n"}, std::nullopt, std::nullopt, 30},
        // Drawn with cursor moves in place of spaces and line feeds: the words stay apart.
        {{"Open\x1b[1Chttps://auth.example/device\x1b[1Cand\x1b[1Center\x1b[3;1HABCD-EFGH\x1b[1C\n"},
         "https://auth.example/device",
         "ABCD-EFGH",
         std::nullopt},
        // A flood without white space: the newest 64 KiB are kept, and nothing is taken from them.
        {{"https://", std::string(100000, 'A'), "-", std::string(100000, 'B'), " \n"}, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        DeviceCodeReader reader;
        for (const std::string &piece : c.pieces)
            reader.feed(piece);
        EXPECT_EQ(reader.url(), c.url) << reader.text();
        EXPECT_EQ(reader.code(), c.code) << reader.text();
        EXPECT_EQ(reader.expiresIn(), c.expires) << reader.text();
        EXPECT_EQ(reader.complete(), c.url && c.code);
    }
    // What the program said last, as the sign-in's failure quotes it, keeps its spaces.
    DeviceCodeReader said;
    said.feed("\x1b[2K\x1b[1GUnable\x1b[1Cto\x1b[1Cconnect\x1b[1Cto\x1b[1CAnthropic\x1b[1Cservices\n");
    EXPECT_EQ(said.text(), " Unable to connect to Anthropic services\n");
}

} // namespace
