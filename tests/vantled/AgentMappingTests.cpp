// The agent runtime's pieces on their own: ACP updates as chat events, the person's message as
// ACP content, modes as permissions, permission asks as approvals, and the agent's file requests
// kept inside the chat's folder.

#include "vantled/agents/AcpMapping.h"
#include "vantled/agents/AgentFileAccess.h"
#include "vantled/agents/AgentSandbox.h"
#include "vantled/agents/AgentTable.h"
#include "vantled/agents/ProviderReach.h"
#include "vantled/agents/RootRefusal.h"
#include "vantled/agents/UsageModel.h"
#include "common/Files.h"

#include "DaemonRunner.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Reads a test's JSON literal. A literal that does not parse is reported as a failure with its
// text and becomes a default value, so the test goes on instead of dereferencing an empty result.
json::Value parsed(const std::string &text)
{
    auto v = json::parse(text);
    EXPECT_TRUE(v) << text;
    return v ? *v : json::Value();
}

TEST(AcpMapping, EachUpdateKindBecomesItsEventAndOddUpdatesBecomeNone)
{
    // Broken parts and broken updates are treated differently. A location without a path, a
    // content item of unknown type or a plan entry without content is dropped and the rest of the
    // event kept, while a tool call without an id or a usage count that is not a number gives no
    // event. Line breaks and outer blanks in a title are folded, so a name stays on one line.
    const struct {
        const char *update;
        const char *event; // "" for none
    } cases[] = {
        {R"({"sessionUpdate":"agent_message_chunk","content":{"type":"text","text":"Hi"}})",
         R"({"type":"agent_message","text":"Hi"})"},
        {R"({"sessionUpdate":"agent_thought_chunk","content":{"type":"text","text":"hmm"}})",
         R"({"type":"agent_thought","text":"hmm"})"},
        {R"({"sessionUpdate":"tool_call","toolCallId":"t1","title":"Edit a.txt","kind":"edit","status":"pending",
            "rawInput":{"filePath":"/w/a.txt"},"locations":[{"path":"/w/a.txt","line":3},{"nopath":1}],
            "content":[{"type":"diff","path":"/w/a.txt","oldText":"a","newText":"b"},
                       {"type":"content","content":{"type":"text","text":"done"}},{"type":"mystery"}]})",
         R"({"type":"tool_call","tool_call_id":"t1","title":"Edit a.txt","kind":"edit","status":"pending",
            "raw_input":{"filePath":"/w/a.txt"},
            "content":[{"type":"diff","path":"/w/a.txt","old_text":"a","new_text":"b"},
                       {"type":"content","content":{"type":"text","text":"done"}}],
            "locations":[{"path":"/w/a.txt","line":3}]})"},
        {R"({"sessionUpdate":"tool_call_update","toolCallId":"t1","status":"completed","rawOutput":"ok"})",
         R"({"type":"tool_call_update","tool_call_id":"t1","status":"completed","raw_output":"ok"})"},
        {R"({"sessionUpdate":"plan","entries":[{"content":"Read","priority":"high","status":"completed"},{"bad":1}]})",
         R"({"type":"plan","entries":[{"content":"Read","status":"completed","priority":"high"}]})"},
        {R"({"sessionUpdate":"available_commands_update","availableCommands":[{"name":"init","description":"Set up","input":{"hint":"what"}}]})",
         R"({"type":"commands","commands":[{"name":"init","description":"Set up","input":{"hint":"what"}}]})"},
        {R"({"sessionUpdate":"current_mode_update","currentModeId":"acceptEdits"})",
         R"({"type":"permissions","permissions":"auto"})"},
        {R"({"sessionUpdate":"usage_update","used":1200,"size":200000,"cost":{"amount":0.25,"currency":"USD"}})",
         R"({"type":"usage","used":1200,"size":200000,"cost":{"amount":0.25,"currency":"USD"}})"},
        {R"({"sessionUpdate":"session_info_update","title":"Fix the build","updatedAt":"2025-10-01T10:00:00Z"})",
         R"({"type":"title","title":"Fix the build","by":"agent"})"},
        {R"({"sessionUpdate":"session_info_update","title":"  Fix\nthe build \t"})",
         R"({"type":"title","title":"Fix the build","by":"agent"})"},
        // Session information without a name, or with an empty one, names nothing.
        {R"({"sessionUpdate":"session_info_update","title":null,"_meta":{"x":1}})", ""},
        {R"({"sessionUpdate":"session_info_update","title":"   "})", ""},
        // The person's own words come back as their message already; unknown kinds and broken
        // updates give nothing.
        {R"({"sessionUpdate":"user_message_chunk","content":{"type":"text","text":"me"}})", ""},
        {R"({"sessionUpdate":"weather_report","sky":"blue"})", ""},
        {R"({"sessionUpdate":"agent_message_chunk","content":{"type":"image","data":"AA=="}})", ""},
        {R"({"sessionUpdate":"tool_call","title":"no id"})", ""},
        {R"({"sessionUpdate":"current_mode_update","currentModeId":"plan"})", ""},
        {R"({"sessionUpdate":"usage_update","used":"lots"})", ""},
        {R"("not an object")", ""},
    };
    for (const auto &c : cases) {
        const auto event = acp::eventFor(parsed(c.update));
        // The expected text is parsed and written again, so both sides have the same layout and
        // the line breaks inside the literals do not matter. "none" stands for no event on both
        // sides, which also makes a wrongly missing event readable in the failure.
        const std::string expected = std::string(c.event).empty() ? std::string("none") : json::write(parsed(c.event));
        EXPECT_EQ(event ? json::write(*event) : std::string("none"), expected) << c.update;
    }
}

TEST(AcpMapping, AHugeToolOutputIsCutOnACharacterBoundaryAndMarkedTrimmed)
{
    // Each accented letter takes two bytes, and the single "x" put in front below shifts them all
    // by one. With an even limit a plain byte cut would then split a letter: at 4 bytes it would
    // keep x, one letter and half of the next, so the right cut is 3 bytes.
    std::string accents;
    while (accents.size() < acp::keptToolText + 10)
        accents += "\xc3\xa9";
    json::Value item = json::Value::object();
    item.set("type", "diff");
    item.set("path", "/w/a");
    item.set("newText", "x" + accents);
    json::Value call = json::Value::object();
    call.set("toolCallId", "t");
    call.set("content", json::Value(json::Array{item}));
    const json::Value fields = acp::toolCallFields(call);
    // The mark sits on the call's fields, beside content, and not on the item whose text was cut.
    EXPECT_TRUE(fields["trimmed"].asBool());
    const std::string &cut = fields["content"].asArray()[0]["new_text"].asString();
    EXPECT_LE(cut.size(), acp::keptToolText);
    // A half letter left at the end would not be valid UTF-8, and the parser is relied on to
    // refuse it.
    EXPECT_TRUE(json::parse(json::quoted(cut))) << "still UTF-8";
}

TEST(AcpMapping, MessagePartsBecomeContentBlocksAndModesFollowPermissionsBothWays)
{
    // A file with a path becomes a link the agent can open, while a file that comes as data is
    // embedded under an attachment URI made from its name. The audio part has no counterpart and
    // is dropped without spoiling the others, so five parts give four blocks.
    const auto blocks = acp::promptBlocks(parsed(R"([{"type":"text","text":"look"},
        {"type":"image","mime_type":"image/png","data":"iVBO"},
        {"type":"file","name":"a.txt","mime_type":"text/plain","path":"/w/a.txt"},
        {"type":"file","name":"b.bin","mime_type":"application/octet-stream","data":"AAEC"},
        {"type":"audio"}])"));
    EXPECT_EQ(json::write(blocks),
              json::write(parsed(R"([{"type":"text","text":"look"},{"type":"image","mimeType":"image/png","data":"iVBO"},
        {"type":"resource_link","uri":"file:///w/a.txt","name":"a.txt","mimeType":"text/plain"},
        {"type":"resource","resource":{"uri":"attachment:///b.bin","mimeType":"application/octet-stream","blob":"AAEC"}}])")));

    // The two lists name their modes differently, so modeFor has to choose among the modes the
    // agent offers: "auto" is acceptEdits in the first list and a mode of the same name in the
    // second.
    const std::vector<std::string> claudeModes{"default", "acceptEdits", "plan", "bypassPermissions"};
    const std::vector<std::string> codexModes{"read-only", "auto", "full-access"};
    EXPECT_EQ(acp::modeFor("ask", claudeModes), "default");
    EXPECT_EQ(acp::modeFor("auto", claudeModes), "acceptEdits");
    EXPECT_EQ(acp::modeFor("full", codexModes), "full-access");
    // An agent that offers no mode for the permission gets none, rather than the nearest one it
    // has.
    EXPECT_FALSE(acp::modeFor("full", {"plan"}));
    // Going from mode to permission and back must end at the same mode. The dereference also
    // requires that each of these modes has a permission at all.
    for (const auto &mode : codexModes)
        EXPECT_EQ(acp::modeFor(*acp::permissionsFor(mode), codexModes), mode);
}

TEST(AcpMapping, APermissionAskBecomesASignedApprovalWhoseHashCoversWhatIsShown)
{
    const json::Value ask = parsed(R"({"sessionId":"s","toolCall":{"toolCallId":"t1","title":"Run rm -rf build","kind":"execute",
        "rawInput":{"command":"rm -rf build"}},"options":[{"optionId":"allow","name":"Allow","kind":"allow_once"},
        {"optionId":"no","name":"Reject","kind":"reject_once"}]})");
    // The approval takes its id from the caller and everything shown to the person from the ask.
    // The agent's optionId is renamed to id on the way, and that id is what permissionOutcome
    // later hands back.
    const json::Value approval = acp::approvalFor("p-1", ask);
    EXPECT_EQ(approval["approval_id"].asString(), "p-1");
    EXPECT_EQ(approval["tool_call_id"].asString(), "t1");
    EXPECT_EQ(approval["title"].asString(), "Run rm -rf build");
    EXPECT_EQ(approval["kind"].asString(), "execute");
    EXPECT_EQ(approval["options"].size(), 2u);
    EXPECT_EQ(approval["options"].asArray()[1]["id"].asString(), "no");
    EXPECT_TRUE(approval["signature_required"].asBool());
    // 64 characters is a 32-byte digest written in hex.
    EXPECT_EQ(approval["action_hash"].asString().size(), 64u);

    json::Value otherCommand = ask;
    // The positions follow the order of the literal above: member 1 of the ask is toolCall, after
    // sessionId, and member 3 of that is rawInput, after the id, title and kind. Reordering the
    // literal would change the wrong member. The title still says "rm -rf build", so only the raw
    // command can make the hash differ.
    otherCommand.members()[1].second.members()[3].second.set("command", "rm -rf /");
    EXPECT_NE(acp::approvalFor("p-1", otherCommand)["action_hash"], approval["action_hash"]);

    EXPECT_EQ(json::write(acp::permissionOutcome(std::string("allow"))),
              R"({"outcome":{"outcome":"selected","optionId":"allow"}})");
    // No choice is answered as cancelled, a reply of its own, and not as one of the reject
    // options.
    EXPECT_EQ(json::write(acp::permissionOutcome(std::nullopt)), R"({"outcome":{"outcome":"cancelled"}})");
}

TEST(AgentFiles, TheAgentReadsAndWritesInsideTheChatsFolderOnly)
{
    // The chat's folder is "work", and "secret" lies beside it in the same temporary folder. Two
    // links inside the chat's folder lead out again: "link" straight to the secret file and "up"
    // to the parent folder, so a path can begin inside and still end outside.
    vantled_test::TempFolder folder;
    const std::string work = folder.file("work");
    ASSERT_TRUE(makeFolder(work + "/src", 0700));
    std::string error;
    ASSERT_TRUE(writeFileAtomically(work + "/src/a.txt", "one\ntwo\nthree\n", 0640, &error));
    ASSERT_TRUE(writeFileAtomically(folder.file("secret"), "key", 0600, &error));
    ASSERT_EQ(::symlink(folder.file("secret").c_str(), (work + "/link").c_str()), 0);
    ASSERT_EQ(::symlink(folder.path().c_str(), (work + "/up").c_str()), 0);

    // A line or limit of 0 leaves that field out of the request, so the plain call reads the whole
    // file.
    const auto read = [&](const std::string &path, int line = 0, int limit = 0) {
        json::Value p = json::Value::object();
        p.set("path", path);
        if (line)
            p.set("line", line);
        if (limit)
            p.set("limit", limit);
        return agent_files::readText(agent_files::Scope{work}, p);
    };
    EXPECT_EQ(read(work + "/src/a.txt").result["content"].asString(), "one\ntwo\nthree\n");
    EXPECT_EQ(read(work + "/src/a.txt", 2, 1).result["content"].asString(), "two\n");
    // Comparing the beginning of the path would not be enough here: the link and the ".." path
    // both start with the chat's folder. The relative path names a file that does exist in that
    // folder and is refused all the same, so paths have to be absolute.
    for (const std::string &outside :
         {folder.file("secret"), work + "/link", work + "/../secret", std::string("src/a.txt"), std::string("/etc/passwd")})
        EXPECT_FALSE(read(outside).ok) << outside;

    const auto write = [&](const std::string &path, const std::string &content) {
        json::Value p = json::Value::object();
        p.set("path", path);
        p.set("content", content);
        return agent_files::writeText(agent_files::Scope{work}, p);
    };
    EXPECT_TRUE(write(work + "/src/a.txt", "new").ok);
    EXPECT_EQ(readFile(work + "/src/a.txt"), "new");
    struct stat st {};
    ::stat((work + "/src/a.txt").c_str(), &st);
    // The file was made with mode 0640. Replacing it with a new file of some default mode would
    // pass the content check above and fail here.
    EXPECT_EQ(st.st_mode & 0777, 0640u) << "the file keeps its mode";
    EXPECT_TRUE(write(work + "/src/b.txt", "made").ok);
    // Besides the ways out of the folder, this covers a path inside it whose parent does not
    // exist: the write fails and "missing" is not created for it.
    for (const std::string &outside : {folder.file("made"), work + "/up/made", work + "/link", work + "/missing/x"})
        EXPECT_FALSE(write(outside, "x").ok) << outside;
    // A refused write must also leave nothing behind. The secret is unchanged although "link"
    // points at it, and "made" was not created, neither by its own path nor through "up", which
    // names the same file.
    EXPECT_EQ(readFile(folder.file("secret")), "key");
    EXPECT_FALSE(readFile(folder.file("made")));
}

} // namespace

namespace {

// The sandbox of a chat of Ann's in /home/ann/work, with a chat of hers in /home/ann/other, the
// daemon run from a build folder under /tmp, its data and socket in ~/.vantled.
AgentSandboxPlan annsPlan(const std::string &cwd)
{
    AgentSandboxPlan plan;
    plan.bubblewrap = "/usr/bin/bwrap";
    plan.confine = true;
    plan.hideSsh = true;
    plan.home = "/home/ann";
    plan.dataFolder = "/home/ann/.vantled";
    plan.agentsFolder = "/home/ann/.vantled/agents";
    plan.cwd = cwd;
    plan.daemonSocket = "/home/ann/.vantled/vantled.sock";
    // One entry for each way another chat's folder can lie: beside this chat's, inside it, at the
    // home itself, and outside the home. Hiding the inner one or the home would take away files
    // this chat needs, so the list cannot simply be hidden entry by entry.
    plan.otherChatFolders = {"/home/ann/other", "/home/ann/work/sub", "/home/ann", "/srv"};
    // Both lists name files under places the sandbox covers, /tmp and the data folder, so each has
    // to be mounted back by itself. Its neighbours stay hidden.
    plan.daemonFiles = {"/tmp/clone/build/vantled/vantled", "/home/ann/.vantled/browser.sock"};
    plan.agentFiles = {"/tmp/clone/build/tests/scripted-acp-agent", "/tmp/vantled-test-1/script.json"};
    plan.runtimeFolder = "/run/user/1000";
    plan.nameService = {"/run/systemd/resolve"};
    return plan;
}

// Joins the words with single spaces for comparing and for failure messages. Nothing is quoted, so
// the result is not meant to be run by a shell.
std::string sandboxLine(const std::vector<std::string> &line)
{
    std::string out;
    for (const auto &word : line)
        out += (out.empty() ? "" : " ") + word;
    return out;
}

TEST(AgentSandboxes, OffTheAgentHasTheSystemAsItIsInAProcessNamespaceOfItsOwnAndOnNoCapability)
{
    const std::vector<std::string> agent{"/home/ann/.vantled/agents/node_modules/.bin/codex-acp"};
    AgentSandboxPlan plan = annsPlan("/home/ann/work");
    const std::string on = sandboxLine(sandboxedCommand(plan, agent).argv);
    // rfind with start 0 gives 0 only when the text begins with these words. The rest of the
    // confined line depends on the plan's folders and is judged by its effect in a later test.
    EXPECT_EQ(
        on.rfind(
            "/usr/bin/bwrap --die-with-parent --new-session --unshare-pid --info-fd 3 --unshare-ipc --cap-drop ALL --ro-bind / / ",
            0),
        0u)
        << on;
    // Without confinement the root is mounted writable, and the separate IPC namespace and the
    // dropped capabilities are gone, as are the mounts over other chats and the daemon's data.
    // Hiding SSH is a switch of its own and still puts an empty folder over .ssh.
    plan.confine = false;
    EXPECT_EQ(
        sandboxLine(sandboxedCommand(plan, agent).argv),
        "/usr/bin/bwrap --die-with-parent --new-session --unshare-pid --info-fd 3 --bind / / --dev-bind /dev /dev --proc /proc "
        "--tmpfs /home/ann/.ssh --chdir /home/ann/work -- /home/ann/.vantled/agents/node_modules/.bin/codex-acp");
    plan.hideSsh = false;
    EXPECT_EQ(
        sandboxLine(sandboxedCommand(plan, agent).argv),
        "/usr/bin/bwrap --die-with-parent --new-session --unshare-pid --info-fd 3 --bind / / --dev-bind /dev /dev --proc /proc "
        "--chdir /home/ann/work -- /home/ann/.vantled/agents/node_modules/.bin/codex-acp");
    // No bubblewrap: the agent as it is.
    plan.bubblewrap.clear();
    EXPECT_EQ(sandboxedCommand(plan, agent).argv, agent);
}

} // namespace

namespace {

TEST(AgentTables, AnAgentIsFoundInTheSharedPrefix)
{
    vantled_test::TempFolder folder;
    std::string error;
    const std::string prefix = folder.file("agents");
    // Lays out what npm would leave: the program under .bin, which command() finds, and the
    // package's own package.json, which version() reads. An ASSERT in a lambda leaves only the
    // lambda, so after a failed step the test itself still goes on.
    const auto install = [&](const std::string &at, const std::string &version) {
        ASSERT_TRUE(makeFolder(at + "/node_modules/.bin", 0700));
        ASSERT_TRUE(makeFolder(at + "/node_modules/@zed-industries/claude-code-acp", 0700));
        ASSERT_TRUE(writeFileAtomically(at + "/node_modules/.bin/claude-code-acp", "#!/bin/sh\n", 0700, &error)) << error;
        ASSERT_TRUE(writeFileAtomically(at + "/node_modules/@zed-industries/claude-code-acp/package.json",
                                        "{\"version\": \"" + version + "\"}", 0600, &error))
            << error;
    };
    // The table is made once, before anything is installed, and the same object is asked again
    // after each install. Its answers must therefore follow the disk; a remembered miss would fail
    // the last two checks.
    AgentTable table(prefix, "");
    const AgentKind *claude = table.find("claude");
    ASSERT_NE(claude, nullptr);
    EXPECT_FALSE(table.command(*claude));

    // A folder of the agent's own under the prefix is not where agents live.
    install(prefix + "/claude", "0.16.2");
    EXPECT_FALSE(table.command(*claude));
    EXPECT_FALSE(table.version(*claude));
    // Set Up's install and the daemon's own updates share the prefix.
    install(prefix, "0.17.0");
    EXPECT_EQ(table.command(*claude)->front(), prefix + "/node_modules/.bin/claude-code-acp");
    EXPECT_EQ(table.version(*claude), "0.17.0");
}

// What the agent finds at `path` inside bubblewrap: the mount that covers it last decides, as it
// does in the kernel ("hidden", "read-only", "writable"; "outside" when no mount covers it).
std::string seenInSandbox(const std::vector<std::string> &line, const std::string &path)
{
    // The added slash keeps /home/ann/work from covering /home/ann/workshop. The root needs its
    // own test, since "/" with a slash added would match no ordinary path.
    const auto covers = [&](const std::string &target) {
        return target == "/" || path == target || path.rfind(target + "/", 0) == 0;
    };
    std::string seen = "outside";
    // Words after "--" are the agent's own command and are not mounts. The loop does not stop at
    // the first match, because a later mount lies over an earlier one: a read-only root, then an
    // empty folder over .vantled, then its agents folder mounted again gives "read-only" for a
    // program in there.
    for (size_t i = 0; i < line.size() && line[i] != "--"; ++i) {
        const std::string &word = line[i];
        // --tmpfs is followed by its target alone, the binds by a source and then a target, hence
        // i + 1 here and i + 2 below. Other mounts, such as --dev-bind and --proc, are not
        // followed, so this answer is not meant for paths under /dev or /proc.
        if (word == "--tmpfs" && covers(line[i + 1]))
            seen = "hidden";
        else if ((word == "--ro-bind" || word == "--ro-bind-try") && covers(line[i + 2]))
            seen = line[i + 1] == "/dev/null" ? "hidden" : "read-only";
        else if (word == "--bind" && covers(line[i + 2]))
            seen = "writable";
    }
    return seen;
}

TEST(AgentSandboxes, WhateverTheChatsFolderTheDaemonsDataOtherChatsAndHiddenKeysStayHidden)
{
    const std::vector<std::string> agent{"/tmp/clone/build/tests/scripted-acp-agent", "/tmp/vantled-test-1/script.json"};
    // Each case names the chat's folder, a path, and how the agent must find that path. hideSsh
    // comes last with a default, so only the case that leaves SSH visible has to mention it.
    struct Case {
        std::string cwd, path, seen;
        bool hideSsh = true;
    } cases[] = {
        {"/home/ann", "/home/ann/.vantled/config/credentials.json", "hidden"},
        {"/home/ann", "/home/ann/.ssh/id_ed25519", "hidden"},
        // SSH not hidden: the keys are read, but no key is added to let anyone in.
        {"/home/ann", "/home/ann/.ssh/authorized_keys", "read-only", false},
        {"/home/ann", "/home/ann/.vantled/agents/node_modules/.bin/codex-acp", "read-only"},
        {"/home/ann", "/home/ann/notes.txt", "writable"},
        {"/", "/home/ann/.vantled/history/chats.db", "hidden"},
        {"/", "/etc/passwd", "writable"},
        {"/home/ann/work", "/home/ann/work/a.c", "writable"},
        {"/home/ann/work", "/usr/bin/ls", "read-only"},
        // The daemon's program and its tool socket, for the MCP servers the agent starts, wherever
        // they are; never its own socket.
        {"/home/ann", "/tmp/clone/build/vantled/vantled", "read-only"},
        {"/home/ann", "/home/ann/.vantled/browser.sock", "read-only"},
        {"/home/ann", "/home/ann/.vantled/browser-requests.json", "hidden"},
        {"/home/ann", "/home/ann/.vantled/vantled.sock", "hidden"},
        // The agent's program and script, where only the private /tmp covers them.
        {"/home/ann/work", "/tmp/clone/build/tests/scripted-acp-agent", "read-only"},
        {"/home/ann/work", "/tmp/vantled-test-1/script.json", "read-only"},
        {"/home/ann/work", "/tmp/clone/build/tests/other-program", "hidden"},
        // A private /tmp and /run, whatever the chat's folder, but for the name service's folder
        // (no bus nor a manager of services outside the sandbox, no other program's sockets).
        {"/", "/tmp/.X11-unix/X0", "hidden"},
        {"/", "/run/user/1000/bus", "hidden"},
        {"/home/ann", "/run/dbus/system_bus_socket", "hidden"},
        {"/home/ann", "/run/systemd/resolve/stub-resolv.conf", "read-only"},
        {"/tmp/scratch", "/tmp/scratch/a.c", "writable"},
        // Another chat's folder, but for one that holds the home, or lies inside this chat's
        // folder; one that holds this chat's folder but for this chat's own.
        {"/home/ann/work", "/home/ann/other/secret.txt", "hidden"},
        {"/home/ann/work", "/home/ann/work/sub/a.c", "writable"},
        {"/home/ann/work", "/home/ann/notes.txt", "writable"},
        {"/home/ann/work", "/srv/site/index.html", "hidden"},
        {"/srv/site", "/srv/site/index.html", "writable"},
        {"/srv/site", "/home/ann/other/secret.txt", "hidden"},
        {"/home/ann/other/deeper", "/home/ann/other/secret.txt", "hidden"},
        {"/home/ann/other/deeper", "/home/ann/other/deeper/a.c", "writable"},
    };
    for (const Case &c : cases) {
        AgentSandboxPlan plan = annsPlan(c.cwd);
        plan.hideSsh = c.hideSsh;
        const SandboxedCommand command = sandboxedCommand(plan, agent);
        // A refused plan gives an empty command line, and on that each path would read as
        // "outside". Checking this first names the real cause.
        ASSERT_EQ(command.unseen, "") << c.cwd;
        EXPECT_EQ(seenInSandbox(command.argv, c.path), c.seen) << c.path << " in a chat of " << c.cwd;
    }
}

// What the agent needs but the sandbox hides is not offered: the agent does not start, and the
// sentence names it.
TEST(AgentSandboxes, AnAgentThatNeedsWhatIsHiddenDoesNotStart)
{
    // An empty unseen means the agent starts. /tmp/agent does start although /tmp is private,
    // since a needed file there is mounted back, and so does the agents folder inside the hidden
    // data folder. Needed files under the rest of the data folder, another chat's folder or .ssh
    // are reported and not mounted back.
    struct Case {
        std::string cwd, needed, unseen;
    } cases[] = {
        {"/home/ann/work", "/home/ann/.vantled/config/agent.json", "/home/ann/.vantled/config/agent.json"},
        {"/home/ann/work", "/home/ann/other/agent", "/home/ann/other/agent"},
        {"/home/ann/work", "/home/ann/.ssh/agent", "/home/ann/.ssh/agent"},
        // A chat whose folder is hidden: the daemon's data, or SSH's hidden folder.
        {"/home/ann/.vantled", "/usr/bin/agent", "/home/ann/.vantled"},
        {"/home/ann/.vantled/config", "/usr/bin/agent", "/home/ann/.vantled/config"},
        {"/home/ann/.ssh", "/usr/bin/agent", "/home/ann/.ssh"},
        {"/home/ann/work", "/tmp/agent", ""},
        {"/home/ann/work", "/home/ann/.vantled/agents/node_modules", ""},
    };
    for (const Case &c : cases) {
        AgentSandboxPlan plan = annsPlan(c.cwd);
        plan.agentFiles = {c.needed};
        const SandboxedCommand command = sandboxedCommand(plan, {c.needed});
        EXPECT_EQ(command.unseen, c.unseen) << c.needed << " in a chat of " << c.cwd;
        // The line is empty exactly when something is unseen, so a caller that overlooks unseen
        // has no command to start by mistake.
        EXPECT_EQ(command.argv.empty(), !c.unseen.empty());
    }
    EXPECT_EQ(sandboxUnseenMessage("/home/ann/other/agent", "/home/ann/work"),
              "/home/ann/other/agent is outside what the sandbox lets this agent see: move it, or turn the agent sandbox off "
              "in the server's settings.");
}

// The files a command needs: a package's program brings its node_modules folder and the
// interpreter its first line names on the search path; a file its words name comes too.
TEST(AgentSandboxes, ACommandNeedsItsProgramItsInterpreterAndTheFilesItNames)
{
    vantled_test::TempFolder folder;
    std::string error;
    const std::string prefix = folder.file("prefix");
    ASSERT_TRUE(makeFolder(prefix + "/node_modules/.bin", 0700));
    ASSERT_TRUE(makeFolder(prefix + "/node_modules/pkg/dist", 0700));
    ASSERT_TRUE(makeFolder(folder.file("bin"), 0700));
    // The first line runs env with -S and options, so the interpreter to find is node, not env and
    // not "-S". The file's real place is pkg/dist, and the command below reaches it only through
    // the link in .bin.
    ASSERT_TRUE(
        writeFileAtomically(prefix + "/node_modules/pkg/dist/index.js", "#!/usr/bin/env -S node --no-warnings\n", 0700, &error));
    // The target is relative to the folder the link is in: from node_modules/.bin,
    // "../pkg/dist/index.js" is node_modules/pkg/dist/index.js.
    ASSERT_EQ(::symlink("../pkg/dist/index.js", (prefix + "/node_modules/.bin/pkg").c_str()), 0);
    // An empty file will do, since node is only looked up and not run, but it keeps its execute
    // permission as a program on the search path would.
    ASSERT_TRUE(writeFileAtomically(folder.file("bin/node"), "", 0700, &error));
    ASSERT_TRUE(writeFileAtomically(folder.file("script.json"), "{}", 0600, &error));
    // The temporary folder may itself be reached through a link. Files found by following links
    // are therefore compared under the resolved path, and files taken as they were named under
    // folder.path().
    const std::string real = sandboxCanonical(folder.path());
    // The first search folder does not exist and must be passed over for the second. Among the
    // words, "acp" is a plain argument and "/nonexistent" names no file, so neither may end up in
    // the list.
    const auto files = commandFiles({prefix + "/node_modules/.bin/pkg", "acp", folder.file("script.json"), "/nonexistent"},
                                    "/nowhere:" + folder.file("bin"));
    const auto has = [&](const std::string &path) { return std::find(files.begin(), files.end(), path) != files.end(); };
    // Both ends of the link are needed: the name the command uses, and the file it leads to with
    // the node_modules folder around it. With one of them missing in the sandbox the program could
    // not be started or could not load its packages.
    EXPECT_TRUE(has(prefix + "/node_modules/.bin/pkg"));
    EXPECT_TRUE(has(real + "/prefix/node_modules/pkg/dist/index.js"));
    EXPECT_TRUE(has(real + "/prefix/node_modules"));
    EXPECT_TRUE(has(folder.file("bin/node")));
    EXPECT_TRUE(has(folder.file("script.json")));
    EXPECT_FALSE(has("/nonexistent"));
    EXPECT_FALSE(has("acp"));
}

} // namespace

namespace {

// Claude Code as known, refusing root as its adapter's program does, and what the person is told
// to do by how the server's sandbox stands.
TEST(RootRefusals, TheRefusalIsRecognisedAndTheFixFollowsTheSandbox)
{
    // The pointer goes into the list known() hands out and is used to the end of the test, so that
    // list has to outlast the loop.
    const AgentKind *claude = nullptr;
    for (const AgentKind &kind : AgentTable::known())
        if (kind.id == "claude")
            claude = &kind;
    ASSERT_NE(claude, nullptr);
    // The same agent without a variable for telling it that it runs in a sandbox. Turning the
    // sandbox on would not change its refusal, so even with bubblewrap installed and the sandbox
    // off the advice is an ordinary login.
    AgentKind silent = *claude;
    silent.sandboxVariable.clear();
    // The refusal comes with other error output after it, so it has to be found within the text
    // and not by comparing the whole.
    const std::string said = "--dangerously-skip-permissions cannot be used with root/sudo privileges for security reasons\n\n"
                             "Error handling request {\n  jsonrpc: '2.0',\n  method: 'session/new'\n}";
    // The advice is the next step still open: install the sandbox while it is missing, whatever
    // the setting; turn it on when it is installed but off; and use an ordinary login when both
    // are done and the agent still refuses. Empty or unrelated errors give no refusal.
    struct Case {
        const AgentKind *kind;
        std::string errors;
        bool installed, on;
        std::string fix; // empty: not a refusal
    } cases[] = {
        {claude, said, false, true, "install_sandbox"},
        {claude, said, true, false, "turn_on_sandbox"},
        {claude, said, false, false, "install_sandbox"},
        {claude, said, true, true, "ordinary_login"},
        {&silent, said, true, false, "ordinary_login"},
        {claude, "Error: connect ECONNREFUSED\n", true, false, ""},
        {claude, "", true, true, ""},
    };
    for (const Case &c : cases) {
        const auto refusal = rootRefusal(*c.kind, c.errors, c.installed, c.on);
        EXPECT_EQ(refusal ? refusal->fix : std::string(), c.fix) << c.errors << " " << c.installed << c.on;
        if (refusal) {
            EXPECT_EQ(refusal->message.rfind("Claude won't run as root", 0), 0u) << refusal->message;
        }
    }
    // Codex and opencode run as root as they are: nothing to recognise, nothing to tell them.
    for (const AgentKind &kind : AgentTable::known()) {
        // The variable is given only when both conditions hold. With either one false even Claude
        // gets none, so the agent is not told of a sandbox it does not run in.
        EXPECT_EQ(sandboxedRootVariable(kind, true, true), kind.id == "claude" ? "IS_SANDBOX" : "") << kind.id;
        EXPECT_EQ(sandboxedRootVariable(kind, false, true), "") << kind.id;
        EXPECT_EQ(sandboxedRootVariable(kind, true, false), "") << kind.id;
        if (kind.id != "claude") {
            // The text is the very one recognised for Claude, so the answer depends on the agent's
            // kind as well as on the words.
            EXPECT_FALSE(rootRefusal(kind, said, false, false)) << kind.id;
        }
    }
}

} // namespace

// The model usage is counted under, from the options and model lists agents send on session/new.
TEST(UsageModel, AnAliasIsCountedUnderTheModelItStandsFor)
{
    // The J in the raw string's delimiter is needed because the text itself contains a parenthesis
    // followed by a quote, as in "Default (recommended)", which would end a plain raw string
    // there.
    const char *defaultModels = R"J({"currentModelId": "default", "availableModels": [
        {"modelId": "default", "name": "Default (recommended)", "description": "Use the default model (currently Opus 4.5) · Most capable"},
        {"modelId": "sonnet", "name": "Sonnet", "description": "Sonnet 4.5 · Everyday tasks"}]})J";
    // Three sources, in order: a recorded model wins over an alias; otherwise the alias's
    // description is searched for "(currently X)"; otherwise the choice stays as it is. The
    // parenthesis has to be closed, so "Most capable (currently" names nothing. The sonnet case
    // carries such a description too, but its choice is not an alias, so the description is not
    // used.
    const struct {
        const char *name;
        const char *configOptions;
        const char *models;
        std::string recorded;
        std::string model;
        bool alias;
    } cases[] = {
        {"a named choice", R"J([{"id": "model", "name": "Model", "type": "select", "currentValue": "claude-sonnet-4-5",
           "options": [{"value": "claude-sonnet-4-5", "name": "Sonnet 4.5"}]}])J",
         "null", "", "claude-sonnet-4-5", false},
        {"the default alias names its model", "null", defaultModels, "", "Opus 4.5", true},
        {"the record names the model that answered", "null", defaultModels, "claude-opus-4-5-20251101",
         "claude-opus-4-5-20251101", true},
        {"an alias chosen among options", R"J([{"id": "model", "name": "Model", "type": "select", "currentValue": "auto",
           "options": [{"value": "auto", "name": "Default", "description": "Picks for you (currently gpt-5.1)"}]}])J",
         "null", "", "gpt-5.1", true},
        {"an alias that names nothing stays", R"J([{"id": "model", "name": "Model", "type": "select", "currentValue": "default",
           "options": [{"value": "default", "name": "Default (recommended)", "description": "Most capable (currently"}]}])J",
         "null", "", "default", true},
        {"a choice the agent did not list",
         R"J([{"id": "model", "name": "Model", "type": "select", "currentValue": "default", "options": []}])J", "null", "",
         "default", true},
        {"a model picked by name", "null", R"J({"currentModelId": "sonnet", "availableModels": [
           {"modelId": "sonnet", "name": "Sonnet", "description": "Use the default model (currently Opus 4.5)"}]})J",
         "", "sonnet", false},
        {"no model option", R"J([{"id": "mode", "name": "Mode", "type": "select", "currentValue": "ask", "options": []}])J",
         "null", "", "", false},
    };
    for (const auto &c : cases) {
        // An agent may send options or a model list, and the other is null. configOptions turns
        // both into one form, so the two functions below need not know which it was.
        const json::Value config = acp::configOptions(parsed(c.configOptions), parsed(c.models));
        EXPECT_EQ(usageModel(config, c.recorded), c.model) << c.name;
        // The flag tells of the choice, not of the result: it stays true when the alias was
        // resolved to a real model.
        EXPECT_EQ(modelChoiceIsAlias(config), c.alias) << c.name;
    }
}

TEST(ProviderReach, OpenCodesProviderIsTheOneOfItsModel)
{
    // Returns a copy, so the result does not depend on the list. An id that is not in it gives an
    // empty kind, and the checks below would then fail.
    const auto known = [](const std::string &id) {
        for (const AgentKind &kind : AgentTable::known())
            if (kind.id == id)
                return kind;
        return AgentKind{};
    };
    const AgentKind opencode = known("opencode");
    const auto where = [&](const std::string &model, const std::map<std::string, std::string> &env = {}) {
        const auto endpoint = providerEndpoint(opencode, env, model);
        return endpoint ? endpoint->host + ":" + std::to_string(endpoint->port) : std::string("none");
    };
    // The provider is what stands before the first slash, compared without regard to case:
    // "OpenRouter/qwen/qwen3-coder" belongs to openrouter, and the second slash is part of the
    // model's name. A bare "anthropic" has no slash and so names no provider.
    EXPECT_EQ(where("anthropic/claude-sonnet-4-5"), "api.anthropic.com:443");
    EXPECT_EQ(where("OpenRouter/qwen/qwen3-coder"), "openrouter.ai:443");
    EXPECT_EQ(where("opencode/grok-code"), "opencode.ai:443");
    // A provider whose address is not known, or no model chosen: nothing is claimed.
    EXPECT_EQ(where("lmstudio/local-model"), "none");
    EXPECT_EQ(where(""), "none");
    EXPECT_EQ(where("anthropic"), "none");
    // Through the proxy the agent is given, as for every agent.
    EXPECT_EQ(where("openai/gpt-5", {{"HTTPS_PROXY", "http://proxy.lan:3128"}}), "proxy.lan:3128");

    // The option is picked by what it is, not by its place: the mode option comes first and its
    // "build" must not be taken for a model. With no options at all the answer is an empty string,
    // for which where("") above found no endpoint.
    const json::Value config = *json::parse(
        R"([{"id":"mode","category":"mode","current_value":"build"},{"id":"model","category":"model","current_value":"groq/llama"}])");
    EXPECT_EQ(chosenModel(config), "groq/llama");
    EXPECT_EQ(chosenModel(json::Value::array()), "");
}

TEST(ProviderReach, AnAgentsOwnReportOfAFailedConnectionIsToldInThePlainWords)
{
    const struct {
        const char *report;
        const char *told;
    } cases[] = {
        {"getaddrinfo ENOTFOUND api.anthropic.com",
         "OpenCode can't reach api.anthropic.com (its name could not be looked up). Check this server's network or proxy, then "
         "send your message again."},
        {R"(Internal error {"message":"Cannot connect to API: getaddrinfo EAI_AGAIN openrouter.ai"})",
         "OpenCode can't reach openrouter.ai (its name could not be looked up). Check this server's network or proxy, then send "
         "your message again."},
        {"request failed: connect ECONNREFUSED 10.0.0.7:443.",
         "OpenCode can't reach 10.0.0.7:443 (Connection refused). Check this server's network or proxy, then send your message "
         "again."},
        {"connect ETIMEDOUT 1.2.3.4:443",
         "OpenCode can't reach 1.2.3.4:443 (Connection timed out). Check this server's network or "
         "proxy, then send your message again."},
        // Other failures keep their own words.
        {"Rate limit exceeded", nullptr},
        {"the file ENOTFOUND.txt", nullptr},
        {"getaddrinfo ENOTFOUND ", nullptr},
    };
    for (const auto &c : cases) {
        const auto told = unreachableReport("OpenCode", c.report);
        // A null told means the report is left to its own words. It is compared as "none", because
        // building a string from a null pointer is undefined.
        EXPECT_EQ(told.value_or("none"), c.told ? std::string(c.told) : std::string("none")) << c.report;
    }
}
