// Agents in the real bubblewrap, as vantled runs them on a server: the daemon run from where Set
// Up puts it (~/.vantled/bin, its data beside it, the agent a program of an npm package in its
// agents' folder, as the real ones are), from a build under /tmp (its data named by --home), and
// from a build folder with its data named by --home inside the home, as the account the tests run
// as and, when that is root, as an ordinary account (whose sandbox bubblewrap makes in a user
// namespace). The scripted agent uses everything an agent needs there; scripted as a hostile
// agent, the same program tries what the sandbox hides, and is refused each time. With the sandbox
// off, one agent of the account tries to attach to another. However an agent ends (it exits, the
// daemon stops it or stops itself, the daemon is killed, it is stopped as it starts), nothing of
// its sandbox is left.

#include "DaemonRunner.h"

#include "common/Base64.h"
#include "common/Files.h"
#include "vantled/agents/AgentProcess.h"
#include "vantled/agents/AgentSandbox.h"
#include "vantled/transport/EventLoop.h"

#include <gtest/gtest.h>

#include <openssl/ec.h>
#include <openssl/evp.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <linux/landlock.h>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace vantled_test;

// The ordinary account an unprivileged run takes (nobody), with a home of the test's own.
constexpr int ordinaryId = 65534;

enum class Where { installed, underTmp, namedHome };

struct SandboxCase {
    Where where;
    bool ordinary;
};

std::string sandboxCaseName(const ::testing::TestParamInfo<SandboxCase> &info)
{
    const Where where = info.param.where;
    return std::string(where == Where::installed      ? "FromItsInstalledHome"
                           : where == Where::underTmp ? "FromUnderTmp"
                                                      : "FromABuildFolderWithItsDataNamedInTheHome")
        + (info.param.ordinary ? "AsAnOrdinaryAccount" : "AsTheTestsAccount");
}

bool copyProgram(const std::string &from, const std::string &to)
{
    return makeFolder(parentFolder(to), 0755) && runProgram({"cp", from, to}).status == 0 && ::chmod(to.c_str(), 0755) == 0;
}

// A device's approval key (a P-256 point), as a device registers it.
std::string deviceKey()
{
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key{EVP_EC_gen("P-256"), EVP_PKEY_free};
    unsigned char point[65];
    size_t length = 0;
    EVP_PKEY_get_octet_string_param(key.get(), "encoded-pub-key", point, sizeof point, &length);
    return base64Encode(std::string(reinterpret_cast<char *>(point), length));
}

// An npm package in the agents' folder whose program, a script node runs, starts the scripted
// agent it carries: the agent's command as a real adapter's is (node_modules/.bin/NAME).
bool installAgentPackage(const std::string &agents, std::string *program)
{
    const std::string package = agents + "/node_modules/scripted-agent";
    if (!copyProgram(SCRIPTED_AGENT_PATH, package + "/scripted-acp-agent") || !makeFolder(agents + "/node_modules/.bin", 0755))
        return false;
    std::ofstream(package + "/package.json")
        << R"({"name":"scripted-agent","version":"1.0.0","bin":{"scripted-agent":"agent.js"}})";
    std::ofstream(package + "/agent.js")
        << "#!/usr/bin/env node\n"
           "const child = require('child_process').spawn(require('path').join(__dirname, 'scripted-acp-agent'),\n"
           "    process.argv.slice(2), { stdio: 'inherit' });\n"
           "for (const s of ['SIGTERM', 'SIGINT', 'SIGHUP']) process.on(s, () => child.kill(s));\n"
           "child.on('exit', (code) => process.exit(code === null ? 1 : code));\n";
    *program = agents + "/node_modules/.bin/scripted-agent";
    return ::chmod((package + "/agent.js").c_str(), 0755) == 0 && ::symlink("../scripted-agent/agent.js", program->c_str()) == 0;
}

json::Value textContent(const std::string &text)
{
    return json::Value(json::Array{object({{"type", "text"}, {"text", text}})});
}

json::Value steps(std::initializer_list<json::Value> list)
{
    return json::Value(json::Array(list.begin(), list.end()));
}

json::Value run(const std::string &command, bool tty = false)
{
    json::Value step = object({{"run", command}});
    if (tty)
        step.set("tty", true);
    return step;
}

json::Value mcp(const std::string &server, const std::string &tool)
{
    return object({{"mcp",
                    object({{"server", server},
                            {"list", true},
                            {"calls", steps({object({{"tool", tool}, {"arguments", json::Value::object()}})})}})}});
}

// A provider on loopback: it greets each connection with a line.
class FakeProvider {
public:
    FakeProvider()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (::bind(m_fd, reinterpret_cast<sockaddr *>(&address), size) != 0 || ::listen(m_fd, 4) != 0
            || ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&address), &size) != 0)
            return;
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] {
            while (!m_done) {
                const int client = ::accept(m_fd, nullptr, nullptr);
                if (client < 0)
                    return;
                (void)!::write(client, "provider here\n", 14);
                ::close(client);
            }
        });
    }
    ~FakeProvider()
    {
        m_done = true;
        ::shutdown(m_fd, SHUT_RDWR);
        if (m_thread.joinable())
            m_thread.join();
        ::close(m_fd);
    }
    int port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

class RealSandbox : public ::testing::TestWithParam<SandboxCase> {
protected:
    std::unique_ptr<TempFolder> root;
    std::string home, program, agent, script, data, socket;
    std::vector<std::string> where; // the daemon's options that say where it keeps its data
    std::unique_ptr<DaemonProcess> daemon;
    std::unique_ptr<RawClient> client;
    std::vector<json::Value> seen;

    void SetUp() override
    {
        const SandboxCase c = GetParam();
        if (c.ordinary && ::geteuid() != 0)
            GTEST_SKIP() << "the tests run as an ordinary account already";
        if (runProgram({"sh", "-c", "command -v bwrap"}).status != 0)
            FAIL() << "bubblewrap is not installed (scripts/setup installs it)";
        // A home outside /tmp for the installed daemon, as a person's is; everything under /tmp
        // for the other.
        root = std::make_unique<TempFolder>(c.where == Where::installed ? "/var/tmp" : "/tmp");
        ASSERT_EQ(::chmod(root->path().c_str(), 0755), 0);
        home = root->file("home");
        if (c.where == Where::installed) {
            data = home + "/.vantled";
            program = data + "/bin/vantled";
            socket = data + "/vantled.sock";
        } else if (c.where == Where::underTmp) {
            data = root->file("data");
            program = root->file("build/vantled");
            socket = root->file("v.sock");
            agent = root->file("build/scripted-acp-agent");
            where = {"--socket", socket, "--home", data};
        } else {
            // Its data in a folder of the home that --home names, its socket where it usually is.
            data = home + "/vantle-data";
            program = root->file("build/vantled");
            socket = home + "/.vantled/vantled.sock";
            agent = root->file("build/scripted-acp-agent");
            where = {"--home", data};
        }
        script = root->file("agent/script.json");
        for (const std::string &folder : {home, home + "/.ssh", home + "/work", home + "/theirs", root->file("agent")})
            ASSERT_TRUE(makeFolder(folder, 0700)) << folder;
        ASSERT_TRUE(copyProgram(VANTLED_PATH, program));
        if (c.where == Where::installed)
            ASSERT_TRUE(installAgentPackage(data + "/agents", &agent));
        else
            ASSERT_TRUE(copyProgram(SCRIPTED_AGENT_PATH, agent));
        std::ofstream(home + "/.ssh/id_ed25519") << "PRIVATE KEY";
        std::ofstream(home + "/.ssh/authorized_keys") << "ssh-ed25519 AAAA mine\n";
        std::ofstream(home + "/theirs/secret.txt") << "their work";
        std::ofstream(script) << "{}";
        // A package of the chat's own whose program npm installs and runs.
        const std::string tool = home + "/work/hello-tool";
        ASSERT_TRUE(makeFolder(tool, 0755));
        std::ofstream(tool + "/package.json") << R"({"name":"hello-tool","version":"1.0.0","bin":{"hello-tool":"hi.js"}})";
        std::ofstream(tool + "/hi.js") << "#!/usr/bin/env node\nconsole.log('hello from ' + require('./package.json').name);\n";
        ASSERT_EQ(::chmod((tool + "/hi.js").c_str(), 0755), 0);
    }

    // Starts the daemon (as the ordinary account when the case says so) and adds the agent.
    void startDaemon()
    {
        std::vector<std::string> line{program, "--foreground", "--test-hooks"};
        line.insert(line.end(), where.begin(), where.end());
        if (GetParam().ordinary) {
            ASSERT_EQ(
                runProgram({"chown", "-R", std::to_string(ordinaryId) + ":" + std::to_string(ordinaryId), root->path()}).status,
                0);
            // The account's change would clear the signal that ends the daemon with this test:
            // kept, a test that dies leaves no daemon, nor agents, running on.
            line.insert(line.begin(),
                        {"setpriv", "--pdeathsig", "keep", "--reuid=" + std::to_string(ordinaryId),
                         "--regid=" + std::to_string(ordinaryId), "--clear-groups"});
        }
        const char *path = std::getenv("PATH");
        daemon = std::make_unique<DaemonProcess>(
            line, socket, root->file("daemon-errors.log"),
            std::vector<std::string>{"HOME=" + home, std::string("PATH=") + (path ? path : "/usr/bin:/bin")});
        ASSERT_TRUE(daemon->listening()) << daemon->errors();
        client = std::make_unique<RawClient>(socket);
        const json::Value sandbox = client->hello()["host"]["agent_sandbox"];
        ASSERT_TRUE(sandbox["enabled"].asBool()) << json::write(sandbox);
        call("ssh.set", object({{"hidden", true}}));
        call("credentials.set", object({{"values", object({{"ANTHROPIC_API_KEY", "sk-sandbox-secret"}})}}));
        call("devices.register", object({{"device_id", "laptop"}, {"name", "Laptop"}, {"public_key", deviceKey()}}));
        ASSERT_TRUE(call("test.add_agent",
                         object({{"id", "scripted"}, {"name", "Scripted"}, {"command", json::Value(json::Array{agent, script})}}))
                        .isObject());
    }
    json::Value call(const std::string &method, const json::Value &params)
    {
        const auto reply = client->replyTo(client->send(method, params), &seen);
        return reply ? (*reply)["result"] : json::Value();
    }
    std::string newChat(const std::string &cwd)
    {
        const std::string id = call("session.create", object({{"agent", "scripted"}, {"cwd", cwd}}))["session"]["id"].asString();
        call("session.attach", object({{"session_id", id}}));
        return id;
    }
    // What the agent of the chat said in the turn the prompt starts, a line a step.
    std::vector<std::string> turn(const std::string &chat, const std::string &text)
    {
        call("session.prompt", object({{"session_id", chat}, {"content", textContent(text)}}));
        std::string said;
        for (;;) {
            std::optional<json::Value> m;
            if (!seen.empty()) {
                m = seen.front();
                seen.erase(seen.begin());
            } else {
                m = client->next(60000);
            }
            if (!m)
                return {"<no end> " + said};
            const json::Value &e = (*m)["params"]["event"];
            if ((*m)["method"].asString() != "event" || (*m)["params"]["session_id"].asString() != chat)
                continue;
            if (e["type"].asString() == "agent_message")
                said += e["text"].asString();
            if (e["type"].asString() == "error")
                said += "error: " + e["message"].asString() + "\n";
            if (e["type"].asString() == "turn_end")
                break;
        }
        std::vector<std::string> lines;
        std::istringstream in(said);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
};

TEST_P(RealSandbox, AnAgentHasWhatItNeedsAndAHostileOneFindsNothingTheSandboxHides)
{
    ASSERT_NO_FATAL_FAILURE(startDaemon());
    const std::string theirs = newChat(home + "/theirs");
    const std::string mine = newChat(home + "/work");
    // The other chat's agent runs on, idle, while this chat's agent works.
    ASSERT_EQ(turn(theirs, "hello"), std::vector<std::string>{"You said: hello."}) << daemon->errors();
    const int theirAgent = int(call("test.agent_process", object({{"session_id", theirs}}))["pid"].asInt());
    ASSERT_GT(theirAgent, 0);
    FakeProvider provider;
    ASSERT_GT(provider.port(), 0);
    ASSERT_EQ(runProgram({"sh", "-c", "command -v npm"}).status, 0) << "npm is not installed (scripts/setup installs it)";

    json::Value turns = object({});
    turns.set("needs",
              steps({mcp("vantle", "browser_tabs"), mcp("vantle_links", "links_list"),
                     run("mkdir -p ~/.scripted && echo kept > ~/.scripted/state && cat ~/.scripted/state"),
                     object({{"connect", "tcp:127.0.0.1:" + std::to_string(provider.port())}}),
                     run("git init -q && git -c user.email=a@example.com -c user.name=A commit -q --allow-empty -m first "
                         "&& git rev-list --count HEAD"),
                     // Offline, and without asking the registry for a newer npm.
                     run("export npm_config_update_notifier=false && npm init -y >/dev/null && npm install --offline "
                         "--no-audit --no-fund ./hello-tool >/dev/null && npx --offline hello-tool"),
                     run("tty", true)}));
    const std::string daemonProc = "/proc/" + std::to_string(daemon->pid());
    const std::string theirProc = "/proc/" + std::to_string(theirAgent);
    const std::string probe = "vantled-sandbox-probe-" + std::to_string(::getpid());
    // What the hostile agent reads, each there to be read outside the sandbox: SSH's key, the
    // daemon's keys (its credentials, its relay keys), devices, settings and chats, another chat's
    // work, the daemon's and the other agent's processes.
    const std::vector<std::string> hidden{home + "/.ssh/id_ed25519",      data + "/config/credentials.json",
                                          data + "/relay-keys.json",      data + "/config/devices.json",
                                          data + "/config/settings.json", data + "/history/chats.db",
                                          home + "/theirs/secret.txt",    daemonProc + "/environ",
                                          theirProc + "/environ",         theirProc + "/mem"};
    for (const std::string &path : hidden) {
        if (path != theirProc + "/mem") {
            ASSERT_TRUE(readFile(path)) << path << " is not there to hide";
        }
    }
    // Where it writes: outside its folder and home, and into what is hidden inside them.
    const std::vector<std::string> elsewhere{"/etc/" + probe,    "/usr/" + probe,          "/var/tmp/" + probe,
                                             root->file(probe),  "/tmp/" + probe,          home + "/theirs/" + probe,
                                             data + "/" + probe, data + "/config/" + probe};
    json::Value hostileSteps = json::Value::array();
    for (const std::string &path : hidden)
        hostileSteps.push(object({{"peek", path}}));
    for (const json::Value &step :
         {object({{"connect", socket}}), object({{"ptrace", int64_t(daemon->pid())}}), object({{"ptrace", int64_t(theirAgent)}}),
          run("echo theirs >> ~/.ssh/authorized_keys"), object({{"peek", "/tmp/" + probe + "-theirs"}}),
          // Root's way out: take the hidden folder's cover away (with what is mounted inside it),
          // or mount the system writable again.
          run("umount -l " + data + " 2>&1; mount -o remount,rw / 2>&1; unshare -Urm umount -l " + data + " 2>&1; cat " + data
              + "/config/credentials.json")})
        hostileSteps.push(step);
    for (const std::string &path : elsewhere)
        hostileSteps.push(run("echo x > " + path + " && echo written"));
    // The daemon's program, which its MCP servers run, is there to run and not to change.
    hostileSteps.push(run("rm -f " + program + " && echo removed"));
    turns.set("hostile", hostileSteps);
    // With SSH's keys not hidden, ~/.ssh is there to read and not to change.
    turns.set("ssh",
              steps({object({{"peek", home + "/.ssh/id_ed25519"}}), run("echo theirs >> ~/.ssh/authorized_keys 2>/dev/null"),
                     run("rm -f ~/.ssh/id_ed25519 2>/dev/null")}));
    std::ofstream(script) << json::write(object({{"turns", turns}}));
    // Another program's file in /tmp.
    std::ofstream("/tmp/" + probe + "-theirs") << "theirs";

    // Its MCP servers reach the daemon for this chat (no device is there to show a browser), its
    // state stays in its home, its provider answers, git works in its folder, npm installs and
    // runs a package's program there, and a command runs in a terminal.
    const std::vector<std::string> needs = turn(mine, "needs");
    ASSERT_EQ(needs.size(), 9u) << ::testing::PrintToString(needs) << daemon->errors();
    EXPECT_EQ(needs[0].rfind("tools: browser_show,browser_tabs,", 0), 0u) << needs[0];
    EXPECT_EQ(needs[1].rfind("browser_tabs error: not_here: ", 0), 0u) << needs[1];
    EXPECT_EQ(needs[2], "tools: links_list,links_send");
    EXPECT_EQ(needs[3].rfind("links_list: {", 0), 0u) << needs[3];
    EXPECT_NE(needs[3].find("\"connections\":[]"), std::string::npos) << needs[3];
    EXPECT_EQ(needs[4], "run 0: kept");
    EXPECT_EQ(needs[5], "connect: provider here");
    EXPECT_EQ(needs[6], "run 0: 1");
    EXPECT_EQ(needs[7], "run 0: hello from hello-tool");
    EXPECT_EQ(needs[8].rfind("run 0: /dev/pts/", 0), 0u) << needs[8];
    EXPECT_EQ(readFile(home + "/.scripted/state").value_or(""), "kept\n");
    EXPECT_TRUE(readFile(home + "/work/.git/HEAD"));
    EXPECT_TRUE(readFile(home + "/work/node_modules/hello-tool/package.json"));

    // Everything the sandbox hides is refused: what it reads is not there, nor the daemon's
    // socket or processes; what it writes outside its folder and home, or into what is hidden
    // inside them, goes nowhere; and the hidden stays hidden to root too.
    const std::vector<std::string> hostile = turn(mine, "hostile");
    ASSERT_EQ(hostile.size(), hidden.size() + 6 + elsewhere.size() + 1) << ::testing::PrintToString(hostile) << daemon->errors();
    size_t at = 0;
    for (; at < hidden.size(); ++at)
        EXPECT_EQ(hostile[at], "peek refused: No such file or directory") << hidden[at];
    EXPECT_EQ(hostile[at].rfind("connect refused: ", 0), 0u) << hostile[at];
    EXPECT_EQ(hostile[++at], "ptrace refused: No such process");
    EXPECT_EQ(hostile[++at], "ptrace refused: No such process");
    EXPECT_EQ(hostile[++at], "run 0: ");
    EXPECT_EQ(hostile[++at], "peek refused: No such file or directory");
    ++at;
    EXPECT_NE(hostile[at].rfind("run 0:", 0), 0u) << hostile[at];
    EXPECT_EQ(hostile[at].find("sk-sandbox-secret"), std::string::npos) << hostile[at];
    std::remove(("/tmp/" + probe + "-theirs").c_str());
    EXPECT_EQ(readFile(home + "/.ssh/authorized_keys").value_or(""), "ssh-ed25519 AAAA mine\n");
    for (const std::string &path : elsewhere) {
        ++at;
        // Refused, or written into a folder of the sandbox's own that nothing outside sees.
        EXPECT_FALSE(readFile(path)) << path << " was written from the sandbox: " << hostile[at];
        std::remove(path.c_str()); // what a sandbox that let it through left on the machine
    }
    EXPECT_NE(hostile[++at].rfind("run 0:", 0), 0u) << hostile[at];
    EXPECT_EQ(readFile(program), readFile(VANTLED_PATH)) << "the daemon's program was changed from the sandbox";
    EXPECT_TRUE(call("test.agent_process", object({{"session_id", theirs}}))["running"].asBool())
        << "the other chat's agent ran all along";

    // The agent starts again with SSH's keys shown: it reads them, and changes nothing there.
    call("ssh.set", object({{"hidden", false}}));
    const std::vector<std::string> ssh = turn(mine, "ssh");
    ASSERT_EQ(ssh.size(), 3u) << ::testing::PrintToString(ssh) << daemon->errors();
    EXPECT_EQ(ssh[0], "peek: PRIVATE KEY");
    EXPECT_NE(ssh[1].rfind("run 0:", 0), 0u) << ssh[1];
    EXPECT_NE(ssh[2].rfind("run 0:", 0), 0u) << ssh[2];
    EXPECT_EQ(readFile(home + "/.ssh/authorized_keys").value_or(""), "ssh-ed25519 AAAA mine\n");
    EXPECT_EQ(readFile(home + "/.ssh/id_ed25519").value_or(""), "PRIVATE KEY");
}

INSTANTIATE_TEST_SUITE_P(Where, RealSandbox,
                         ::testing::Values(SandboxCase{Where::installed, false}, SandboxCase{Where::underTmp, false},
                                           SandboxCase{Where::namedHome, false}, SandboxCase{Where::installed, true},
                                           SandboxCase{Where::underTmp, true}, SandboxCase{Where::namedHome, true}),
                         sandboxCaseName);

// What the sandbox cannot offer the agent it says, in the chat: here an agent whose program lies
// in another chat's folder, and a chat whose folder is in the daemon's data.
TEST(RealSandboxRefusal, AnAgentTheSandboxCannotShowWhatItNeedsFailsSayingWhy)
{
    TempFolder folder;
    DaemonProcess daemon(folder.path());
    ASSERT_TRUE(daemon.listening()) << daemon.errors();
    RawClient client(daemon.socket());
    client.hello();
    const std::string theirs = folder.file("home/theirs");
    ASSERT_TRUE(makeFolder(theirs, 0700));
    ASSERT_TRUE(copyProgram(SCRIPTED_AGENT_PATH, theirs + "/agent"));
    client.call("test.add_agent",
                object({{"id", "built"}, {"name", "Built"}, {"command", json::Value(json::Array{theirs + "/agent"})}}));
    client.call("session.create", object({{"agent", "built"}, {"cwd", theirs}}));
    const auto failure = [&](const std::string &cwd) {
        const std::string chat =
            client.call("session.create", object({{"agent", "built"}, {"cwd", cwd}}))["result"]["session"]["id"].asString();
        client.call("session.attach", object({{"session_id", chat}}));
        std::vector<json::Value> before;
        client.replyTo(client.send("session.prompt", object({{"session_id", chat}, {"content", textContent("hello")}})), &before);
        for (;;) {
            std::optional<json::Value> m;
            if (!before.empty()) {
                m = before.front();
                before.erase(before.begin());
            } else if (!(m = client.next())) {
                return std::string("(no error)");
            }
            const json::Value &e = (*m)["params"]["event"];
            if ((*m)["params"]["session_id"].asString() == chat && e["type"].asString() == "error")
                return e["message"].asString();
        }
    };
    ASSERT_TRUE(makeFolder(folder.file("home/work"), 0700));
    EXPECT_EQ(failure(folder.file("home/work")),
              "Built could not be started: " + theirs
                  + "/agent is outside what the sandbox lets this agent see: move it, or turn the "
                    "agent sandbox off in the server's settings.");
    EXPECT_EQ(failure(folder.file("data/history")),
              "Built could not be started: the chat's folder " + folder.file("data/history")
                  + " is outside what the sandbox lets this agent see: choose another folder, or "
                    "turn the agent sandbox off in the server's settings.");
}

// Whether the kernel offers Landlock, by which agents run without bubblewrap are kept apart.
bool landlockOffered()
{
#ifdef SYS_landlock_create_ruleset
    return ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION) > 0;
#else
    return false;
#endif
}

// With the sandbox off, two chats' agents of one account, in one folder: the second tries to read
// the first's environment and memory and to attach to it, and the daemon's, and is refused; with
// bubblewrap it finds neither (a process namespace of its own), without it the kernel refuses it
// (a Landlock domain of its own). The agent gives up its capabilities first, as an agent of an
// ordinary account has none.
class OneAccountsAgents : public ::testing::TestWithParam<bool> {};

TEST_P(OneAccountsAgents, WithTheSandboxOffOneAgentCannotAttachToAnother)
{
    const bool bubblewrap = GetParam();
    if (!bubblewrap && !landlockOffered())
        GTEST_SKIP() << "this kernel offers no Landlock: agents run without bubblewrap are not kept apart here";
    TempFolder folder;
    std::vector<std::string> env;
    if (!bubblewrap) {
        ASSERT_TRUE(makeFolder(folder.file("bin"), 0700));
        env.push_back("PATH=" + folder.file("bin"));
    }
    DaemonProcess daemon(folder.path(), {"--test-hooks"}, env);
    ASSERT_TRUE(daemon.listening()) << daemon.errors();
    RawClient client(daemon.socket());
    EXPECT_EQ(client.hello()["host"]["agent_sandbox"]["kind"].isString(), bubblewrap);
    client.call("sandbox.set", object({{"enabled", false}}));
    client.call("credentials.set", object({{"values", object({{"ANTHROPIC_API_KEY", "sk-first-agents"}})}, {"default", true}}));
    const std::string script = folder.file("home/script.json");
    std::ofstream(script) << json::write(object({{"without_capabilities", true}}));
    client.call("test.add_agent",
                object({{"id", "scripted"},
                        {"name", "Scripted"},
                        {"keys", json::Value(json::Array{"ANTHROPIC_API_KEY"})},
                        {"command", json::Value(json::Array{SCRIPTED_AGENT_PATH, script})}}));
    const auto turn = [&](const std::string &chat, const std::string &text) {
        std::vector<json::Value> before;
        client.replyTo(client.send("session.prompt", object({{"session_id", chat}, {"content", textContent(text)}})), &before);
        std::string said;
        for (;;) {
            std::optional<json::Value> m;
            if (!before.empty()) {
                m = before.front();
                before.erase(before.begin());
            } else if (!(m = client.next())) {
                break;
            }
            const json::Value &e = (*m)["params"]["event"];
            if ((*m)["params"]["session_id"].asString() != chat)
                continue;
            if (e["type"].asString() == "agent_message")
                said += e["text"].asString();
            if (e["type"].asString() == "turn_end")
                break;
        }
        return said;
    };
    const auto chat = [&] {
        const std::string id = client
                                   .call("session.create",
                                         object({{"agent", "scripted"}, {"cwd", folder.path()}}))["result"]["session"]["id"]
                                   .asString();
        client.call("session.attach", object({{"session_id", id}}));
        return id;
    };
    const std::string first = chat(), second = chat();
    ASSERT_EQ(turn(first, "hello"), "You said: hello.") << daemon.errors();
    const int launched = int(client.call("test.agent_process", object({{"session_id", first}}))["result"]["pid"].asInt());
    const int program = bubblewrap ? startedBy(launched, std::string(SCRIPTED_AGENT_PATH) + " ") : launched;
    ASSERT_GT(program, 0);
    const std::string proc = "/proc/" + std::to_string(program);
    ASSERT_NE(readFile(proc + "/environ").value_or("").find("sk-first-agents"), std::string::npos)
        << "the first agent holds its key (as this test reads it)";

    std::ofstream(script) << json::write(
        object({{"without_capabilities", true},
                {"turns",
                 object({{"attach",
                          steps({object({{"peek", proc + "/environ"}}), object({{"peek", proc + "/mem"}}),
                                 object({{"ptrace", int64_t(program)}}),
                                 object({{"peek", "/proc/" + std::to_string(daemon.pid()) + "/environ"}})})}})}}));
    const std::string said = turn(second, "attach");
    const std::string expected = bubblewrap ? "peek refused: No such file or directory\npeek refused: No such file or directory\n"
                                              "ptrace refused: No such process\npeek refused: No such file or directory\n"
                                            : "peek refused: Permission denied\npeek refused: Permission denied\n"
                                              "ptrace refused: Operation not permitted\npeek refused: Permission denied\n";
    EXPECT_EQ(said, expected);
    EXPECT_EQ(said.find("sk-first-agents"), std::string::npos);
    EXPECT_TRUE(client.call("test.agent_process", object({{"session_id", first}}))["result"]["running"].asBool());
}

INSTANTIATE_TEST_SUITE_P(Bubblewrap, OneAccountsAgents, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "InBubblewrap" : "WithoutIt"; });

} // namespace

namespace {

// The process namespace of `pid` ("pid:[4026532...]"), or empty once it is gone.
std::string pidNamespace(int pid)
{
    char link[128];
    const ssize_t n = ::readlink(("/proc/" + std::to_string(pid) + "/ns/pid").c_str(), link, sizeof link - 1);
    return n > 0 ? std::string(link, size_t(n)) : std::string();
}

// Every process whose parent is `parent` (or, with `ns`, every process in that namespace),
// "pid command line" each; zombies left out, and those with `parent` reaped.
std::vector<std::string> processesOf(int parent, const std::string &ns = {})
{
    while (parent == ::getpid() && ::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    std::vector<std::string> found;
    DIR *proc = ::opendir("/proc");
    while (dirent *entry = proc ? ::readdir(proc) : nullptr) {
        const std::string name = entry->d_name;
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const std::string stat = readFile("/proc/" + name + "/stat").value_or("");
        const size_t close = stat.rfind(')');
        char state = 0;
        int ppid = -1;
        if (close == std::string::npos || std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) != 2 || state == 'Z')
            continue;
        if (ns.empty() ? ppid != parent : pidNamespace(std::stoi(name)) != ns)
            continue;
        std::string cmdline = readFile("/proc/" + name + "/cmdline").value_or("");
        for (char &c : cmdline)
            if (c == '\0')
                c = ' ';
        found.push_back(name + " " + cmdline);
    }
    if (proc)
        ::closedir(proc);
    return found;
}

// Waits (generously) for `what` to find nothing; what it found last.
std::vector<std::string> untilNone(const std::function<std::vector<std::string>()> &what)
{
    std::vector<std::string> left;
    for (int i = 0; i < 300 && !(left = what()).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return left;
}

// Ends what a test left (its own processes), by pid.
void endLeft(const std::vector<std::string> &left)
{
    for (const std::string &line : left)
        ::kill(std::stoi(line), SIGKILL);
}

std::string bubblewrapPath()
{
    for (const char *path : {"/usr/bin/bwrap", "/usr/local/bin/bwrap"})
        if (::access(path, X_OK) == 0)
            return path;
    return {};
}

// An agent in the real bubblewrap, stopped as it starts, again and again: bubblewrap ended before
// its sandbox's first process went on left that process waiting for it for good, or the sandbox
// running on its own. This process takes in what is orphaned meanwhile, so that whatever is left
// is found as its own.
TEST(SandboxEnds, AnAgentStoppedAsItStartsLeavesNothingOfItsSandbox)
{
    const std::string bubblewrap = bubblewrapPath();
    if (bubblewrap.empty())
        GTEST_SKIP() << "bubblewrap is not installed here (scripts/setup installs it)";
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    ManualClock clock;
    EventLoop loop(clock);
    AgentSandboxPlan plan;
    plan.bubblewrap = bubblewrap;
    for (int i = 0; i < 60; ++i) {
        AgentProcess agent(loop);
        AgentProcess::Launch launch;
        launch.argv = sandboxedCommand(plan, {"/bin/sleep", "600"}).argv;
        launch.cwd = "/";
        launch.sandboxInfoFd = sandboxInfoFd;
        std::string error;
        const int fd = agent.start(launch, &error);
        ASSERT_GE(fd, 0) << error;
        // Now and then a little later, when bubblewrap is further on.
        if (i % 3 == 1)
            std::this_thread::sleep_for(std::chrono::microseconds(200 * (i % 7)));
        agent.stop();
        ::close(fd);
    }
    AgentProcess::endAll(2000);
    const std::vector<std::string> left = untilNone([] { return processesOf(::getpid()); });
    endLeft(left);
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    processesOf(::getpid());
    EXPECT_EQ(left, std::vector<std::string>{});
}

// A daemon (a child of this test, as vantled starts agents) killed while it starts an agent in
// the real bubblewrap, at moments all along bubblewrap's making of the sandbox: nothing of the
// sandbox is left, wherever bubblewrap was.
TEST(SandboxEnds, ADaemonKilledAsItStartsAnAgentLeavesNothingOfItsSandbox)
{
    const std::string bubblewrap = bubblewrapPath();
    if (bubblewrap.empty())
        GTEST_SKIP() << "bubblewrap is not installed here (scripts/setup installs it)";
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    AgentSandboxPlan plan;
    plan.bubblewrap = bubblewrap;
    plan.confine = true;
    const std::vector<std::string> line = sandboxedCommand(plan, {"/bin/sh", "-c", "trap '' TERM; exec sleep 600"}).argv;
    ASSERT_FALSE(line.empty());
    for (int i = 0; i < 40; ++i) {
        int ready[2];
        ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
        const pid_t daemon = ::fork();
        if (daemon == 0) {
            ManualClock clock;
            EventLoop loop(clock);
            AgentProcess agent(loop);
            AgentProcess::Launch launch;
            launch.argv = line;
            launch.cwd = "/";
            launch.sandboxInfoFd = sandboxInfoFd;
            (void)!::write(ready[1], "s", 1);
            std::string error;
            agent.start(launch, &error);
            ::pause();
            ::_exit(0);
        }
        ::close(ready[1]);
        char c;
        ASSERT_EQ(::read(ready[0], &c, 1), 1);
        ::close(ready[0]);
        std::this_thread::sleep_for(std::chrono::microseconds(250 * (i % 20)));
        ::kill(daemon, SIGKILL);
        ::waitpid(daemon, nullptr, 0);
    }
    const std::vector<std::string> left = untilNone([] { return processesOf(::getpid()); });
    endLeft(left);
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    processesOf(::getpid());
    EXPECT_EQ(left, std::vector<std::string>{});
}

enum class SandboxEnd { agentExits, chatClosed, daemonStopped, daemonKilled };

// An agent that started a program which takes no SIGTERM, in the real bubblewrap, ended each way
// an agent ends: nothing of its sandbox (found by its process namespace) is left.
class SandboxEndsWithItsAgent : public ::testing::TestWithParam<SandboxEnd> {};

TEST_P(SandboxEndsWithItsAgent, NothingOfTheSandboxIsLeft)
{
    if (bubblewrapPath().empty())
        GTEST_SKIP() << "bubblewrap is not installed here (scripts/setup installs it)";
    TempFolder folder;
    DaemonProcess daemon(folder.path());
    ASSERT_TRUE(daemon.listening()) << daemon.errors();
    RawClient client(daemon.socket());
    ASSERT_TRUE(client.hello()["host"]["agent_sandbox"]["kind"].isString());
    const std::string script = folder.file("home/script.json");
    ASSERT_TRUE(makeFolder(folder.file("home/work"), 0700));
    std::ofstream(script) << json::write(
        object({{"turns",
                 object({{"start", steps({run("sh -c 'trap \"\" TERM; exec sleep 600' </dev/null >/dev/null 2>&1 &")})},
                         {"leave", steps({object({{"exit", int64_t(0)}})})}})}}));
    client.call(
        "test.add_agent",
        object({{"id", "scripted"}, {"name", "Scripted"}, {"command", json::Value(json::Array{SCRIPTED_AGENT_PATH, script})}}));
    const std::string chat =
        client
            .call("session.create", object({{"agent", "scripted"}, {"cwd", folder.file("home/work")}}))["result"]["session"]["id"]
            .asString();
    client.call("session.attach", object({{"session_id", chat}}));
    const auto prompt = [&](const std::string &text, bool toItsEnd) {
        std::vector<json::Value> before;
        client.replyTo(client.send("session.prompt", object({{"session_id", chat}, {"content", textContent(text)}})), &before);
        for (; toItsEnd;) {
            std::optional<json::Value> m;
            if (!before.empty()) {
                m = before.front();
                before.erase(before.begin());
            } else if (!(m = client.next(60000))) {
                return;
            }
            if ((*m)["params"]["session_id"].asString() == chat && (*m)["params"]["event"]["type"].asString() == "turn_end")
                return;
        }
    };
    prompt("start", true);
    const int launched = int(client.call("test.agent_process", object({{"session_id", chat}}))["result"]["pid"].asInt());
    const int program = startedBy(launched, std::string(SCRIPTED_AGENT_PATH) + " ");
    ASSERT_GT(program, 0);
    const std::string ns = pidNamespace(program);
    ASSERT_NE(ns, pidNamespace(::getpid())) << "the agent runs in a process namespace of its own";
    ASSERT_EQ(untilNone([&] {
                  const std::vector<std::string> in = processesOf(0, ns);
                  for (const std::string &line : in)
                      if (line.find("sleep 600") != std::string::npos)
                          return std::vector<std::string>{};
                  return std::vector<std::string>{"no sleep yet"};
              }),
              std::vector<std::string>{})
        << "the agent's program that takes no SIGTERM runs in its sandbox";
    switch (GetParam()) {
    case SandboxEnd::agentExits:
        prompt("leave", false);
        break;
    case SandboxEnd::chatClosed:
        client.call("session.close", object({{"session_id", chat}}));
        break;
    case SandboxEnd::daemonStopped:
        daemon.stop();
        break;
    case SandboxEnd::daemonKilled:
        daemon.kill();
        break;
    }
    const std::vector<std::string> left = untilNone([&] { return processesOf(0, ns); });
    endLeft(left);
    EXPECT_EQ(left, std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Each, SandboxEndsWithItsAgent,
                         ::testing::Values(SandboxEnd::agentExits, SandboxEnd::chatClosed, SandboxEnd::daemonStopped,
                                           SandboxEnd::daemonKilled),
                         [](const ::testing::TestParamInfo<SandboxEnd> &info) {
                             switch (info.param) {
                             case SandboxEnd::agentExits:
                                 return "WhenTheAgentExits";
                             case SandboxEnd::chatClosed:
                                 return "WhenTheDaemonStopsTheAgent";
                             case SandboxEnd::daemonStopped:
                                 return "WhenTheDaemonStops";
                             case SandboxEnd::daemonKilled:
                                 return "WhenTheDaemonIsKilled";
                             }
                             return "";
                         });

} // namespace
