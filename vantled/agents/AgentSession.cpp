/*
 * Runs one chat's agent as a child process and speaks the Agent Client Protocol with it over
 * JSON-RPC. A prompt opens a turn; if no program runs, the path is launch, "initialize",
 * session/load or session/new, then session/prompt, with m_state going from stopped through
 * starting to ready. What the agent streams back becomes chat events, with its text joined into
 * batches, and finishTurn closes the turn and hands over to the hub's queue. Callbacks can arrive
 * late, so they check a copy of m_alive, the turn's token or m_state before they act. shutDown
 * ends the program but not the turn, so code that stops a program in mid-turn has to finish the
 * turn as well.
 */
#include "vantled/agents/AgentSession.h"

#include "vantled/agents/AcpMapping.h"
#include "vantled/agents/AgentFileAccess.h"
#include "vantled/agents/AgentLaunch.h"
#include "vantled/agents/AgentSandbox.h"
#include "vantled/agents/AgentTable.h"
#include "vantled/agents/ProviderReach.h"
#include "vantled/agents/RootRefusal.h"
#include "vantled/agents/TurnUsageRecord.h"
#include "vantled/agents/UsageModel.h"
#include "common/Log.h"
#include "common/Random.h"
#include "vantled/base/ChildDefaults.h"
#include "vantled/chats/ChatHub.h"
#include "common/Files.h"
#include "vantled/store/CredentialStore.h"
#include "vantled/store/JsonFile.h"
#include "vantled/store/Settings.h"
#include "vantled/store/UsageStore.h"
#include "vantled/base/Clock.h"
#include "vantled/base/Time.h"
#include "vantled/transport/EventLoop.h"

#include <algorithm>

#include <sys/stat.h>

namespace {

// Streamed text joined into one event at most.
constexpr size_t textBatchBytes = size_t(64) * 1024;

json::Value sessionSessionEvent(const char *type, const char *key, json::Value value)
{
    json::Value e = json::Value::object();
    e.set("type", type);
    e.set(key, std::move(value));
    return e;
}

// The current value of each option, by id.
std::map<std::string, json::Value> sessionCurrentValues(const json::Value &options)
{
    // Options whose id is not a string are left out, and when two share an id the later one's
    // value stands.
    std::map<std::string, json::Value> values;
    for (const json::Value &o : options.asArray())
        if (o["id"].isString())
            values[o["id"].asString()] = o["current_value"];
    return values;
}

// The last line that holds more than white space, or empty if there is none. For "warn\nError:
// x\n\n" the last such character is the x at 12 and the newline before it is at 4, so 8 characters
// from 5 on are kept: "Error: x".
std::string sessionLastLine(const std::string &text)
{
    size_t end = text.find_last_not_of("\r\n \t");
    if (end == std::string::npos)
        return {};
    const size_t start = text.rfind('\n', end);
    std::string line = text.substr(start == std::string::npos ? 0 : start + 1,
                                   end + 1 - (start == std::string::npos ? 0 : start + 1));
    // The limit counts bytes, and the ellipsis comes on top of it.
    if (line.size() > 300)
        line = line.substr(0, 300) + "…";
    return line;
}

} // namespace

namespace {

// Relative paths do not count as folders here. A link that leads to a folder does, since stat
// follows it.
bool sessionIsFolder(const std::string &path)
{
    struct stat info {};
    return !path.empty() && path[0] == '/' && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

// Rewrites the launch `how` so that it runs under bubblewrap as the settings say. launch() runs
// the result, and launchedForOtherSettings() builds it again to compare its argv with that of the
// running program. Whatever alters the argv here therefore costs a running agent its process: with
// the sandbox on, another chat that starts using a new folder can be enough.
AgentProcess::Launch confinedLaunch(const AgentContext &context, const AgentKind &kind, const AgentProcess::Launch &how,
                                    const std::string &chatId)
{
    AgentProcess::Launch confined = how;
    // Without settings there is no plan to make, and the launch goes out as it came.
    if (!context.settings)
        return confined;
    // Paths are resolved before they enter the plan because sandboxedCommand compares them as
    // text: /home/a covers /home/a/x but not /home/ab, and a path still written through a link
    // would not match the folder it leads to.
    AgentSandboxPlan plan;
    plan.bubblewrap = context.bubblewrap;
    plan.confine = context.settings->sandboxEnabled();
    plan.hideSsh = context.settings->sshHidden();
    plan.home = sandboxCanonical(context.home);
    plan.dataFolder = sandboxCanonical(context.dataFolder);
    plan.agentsFolder = sandboxCanonical(context.table.prefix());
    plan.cwd = sandboxCanonical(how.cwd);
    plan.daemonSocket = sandboxCanonical(context.daemonSocket);
    // Another daemon of the account may keep its data in the usual place.
    if (const std::string usual = sandboxCanonical(context.home + "/.vantled");
        sessionIsFolder(usual) && usual != plan.dataFolder)
        plan.daemonFolders.push_back(usual);
    // The folders the other chats work in, as they are now (one that does not exist yet has
    // nothing to hide, and nothing is made for it).
    for (const Chat *chat : context.hub.registry().all())
        if (chat->info.id != chatId && sessionIsFolder(chat->info.cwd))
            plan.otherChatFolders.push_back(sandboxCanonical(chat->info.cwd));
    // These are mounted after the hidden folders, so they stay visible even when they lie inside
    // one.
    for (const std::string &file : context.sandboxVisible)
        plan.daemonFiles.push_back(sandboxCanonical(file));
    // The agent's own PATH is searched, not the daemon's, since that is what "env" will use
    // inside. Without a PATH, an interpreter given by its bare name is not found and adds nothing
    // to the list.
    const auto path = how.env.find("PATH");
    plan.agentFiles = commandFiles(how.argv, path == how.env.end() ? std::string() : path->second);
    // A runtime folder that does not exist is left out, so no mount is asked for on it.
    if (const auto runtime = how.env.find("XDG_RUNTIME_DIR"); runtime != how.env.end() && sessionIsFolder(runtime->second))
        plan.runtimeFolder = sandboxCanonical(runtime->second);
    // Where /etc/resolv.conf leads into /run (systemd-resolved's folder, NetworkManager's), and
    // resolved's own folder, which its name service module asks.
    for (const std::string &folder : {parentFolder(sandboxCanonical("/etc/resolv.conf")), std::string("/run/systemd/resolve")})
        if (folder.rfind("/run/", 0) == 0 && sessionIsFolder(folder)
            && std::find(plan.nameService.begin(), plan.nameService.end(), folder) == plan.nameService.end())
            plan.nameService.push_back(folder);
    // Either the command line or `unseen` comes back filled. In the second case argv is empty, and
    // the launch carries the sentence for the person in `refused` instead.
    const SandboxedCommand command = sandboxedCommand(plan, how.argv);
    confined.argv = command.argv;
    if (!command.unseen.empty())
        confined.refused = sandboxUnseenMessage(command.unseen, plan.cwd);
    // Without bubblewrap the kernel's Landlock keeps other agents from attaching to it.
    confined.ownDomain = plan.bubblewrap.empty();
    // Set just when the command line holds "--info-fd" with this number, which sandboxedCommand
    // adds whenever it uses bubblewrap.
    if (!plan.bubblewrap.empty() && !confined.argv.empty())
        confined.sandboxInfoFd = sandboxInfoFd;
    // The variable counts on a sandbox that is really there, so both the setting and bubblewrap
    // are required. It goes into the confined copy alone: launch() remembers the environment of
    // `how`, which is also what launchedForOtherSettings compares.
    const std::string told = sandboxedRootVariable(kind, context.root, plan.confine && !plan.bubblewrap.empty());
    if (!told.empty())
        confined.env[told] = "1";
    return confined;
}

// Nothing is started here; the first prompt does that.
AgentSession::AgentSession(AgentContext &context, std::string chatId)
    : m_context(context),
      m_chatId(std::move(chatId)),
      m_idle(context.loop.timers()),
      m_cancelWait(context.loop.timers()),
      m_startWait(context.loop.timers()),
      m_quiet(context.loop.timers())
{}

// The flag goes down first: posted calls and replies that still hold a copy of it then return
// before they touch this object.
AgentSession::~AgentSession()
{
    *m_alive = false;
    m_peer.reset();
    m_process.reset();
}

// Looked up by id at each use rather than kept as a pointer, because the chat can be gone by the
// time a callback runs. Callers have to handle null.
Chat *AgentSession::chat() const
{
    return m_context.hub.find(m_chatId);
}

// Tells whether the running program was started for something other than what the chat now asks.
// The plain fields are compared first; only if they match is the whole launch worked out again. A
// chat that is gone, an agent missing from the table or one that gives no launch counts as no
// change, so the program is left running.
bool AgentSession::launchedForOtherSettings() const
{
    const Chat *c = chat();
    if (!c)
        return false;
    if (c->info.agent != m_launchedAgent || c->info.cwd != m_launchedCwd || !(c->info.keys == m_launchedKeys))
        return true;
    const AgentKind *kind = m_context.table.find(c->info.agent);
    if (!kind)
        return false;
    const auto how = agentLaunch(m_context.table, m_context.credentials, *kind, c->info.cwd, c->info.keys);
    // The argv shows what the fields above do not, such as the sandbox being switched off: under
    // bubblewrap the words "--ro-bind / /" become "--bind / /".
    return how && (how->env != m_launchedEnv || confinedLaunch(m_context, *kind, *how, m_chatId).argv != m_launchedLine);
}

// What the agent may reach when it asks the daemon to read or write a file for it. The daemon does
// that work outside the sandbox, so the mounts do not apply and the hidden folders have to be
// listed here again.
agent_files::Scope AgentSession::fileScope() const
{
    agent_files::Scope scope;
    // The folder the program was started in, which can differ from the chat's present one until
    // the turn ends.
    scope.folder = m_launchedCwd;
    // With a umask of 022 this gives 0666 & ~022 = 0644.
    scope.newFileMode = 0666 & ~userUmask();
    // The daemon's own data is never the agent's, whatever the chat's folder; nor are the SSH
    // keys when they are hidden from agents.
    scope.hidden.push_back(m_context.dataFolder);
    if (m_context.settings && m_context.settings->sshHidden() && !m_context.home.empty())
        scope.hidden.push_back(m_context.home + "/.ssh");
    return scope;
}

// Falls back to "/" when the chat is gone.
std::string AgentSession::cwd() const
{
    const Chat *c = chat();
    return c ? c->info.cwd : std::string("/");
}

// Text that is still waiting goes out first, so that events reach the chat in the order the agent
// produced them.
void AgentSession::emit(json::Value event)
{
    flushText();
    m_context.hub.emit(m_chatId, std::move(event));
}

// Sends the joined text as one event. m_textType describes all of m_text, which is why
// onNotification calls this before it changes the type. It goes straight to the hub, since emit()
// would lead back here.
void AgentSession::flushText()
{
    if (m_text.empty())
        return;
    json::Value event = json::Value::object();
    event.set("type", m_textType);
    event.set("text", std::move(m_text));
    // A moved-from string has no specified content, so it is emptied explicitly before new text is
    // added.
    m_text.clear();
    m_context.hub.emit(m_chatId, std::move(event));
}

// Opens a turn. What follows depends on the state: a ready program gets the prompt now, a stopped
// one is launched, and one that is still starting needs nothing here, because sessionOpened sends
// the stored prompt.
void AgentSession::prompt(const Prompt &prompt)
{
    m_idle.stop();
    // The chat moved to another agent, folder or keys, or a key it reads changed, since the
    // program started: a new program, which reads them.
    if (m_state != State::stopped && launchedForOtherSettings())
        shutDown();
    m_turnActive = true;
    m_promptSent = false;
    m_cancelled = false;
    m_problemTold = false;
    // Replies and timers remember the token of their turn. If turn 4's answer arrives during turn
    // 5, the tokens differ and it is dropped.
    ++m_turnToken;
    m_prompt = prompt;
    // The agent reports its cost as a running total, so a turn's own cost is the difference: 0.30
    // at the start and 0.42 at the end make 0.12. This has to come after the shutDown above, which
    // sets the total back to zero.
    m_costAtStart = m_cost;
    if (m_state == State::ready) {
        sendPrompt();
    } else if (m_state == State::stopped) {
        // Started in the loop's next turn, after the message and the status are out.
        const auto alive = m_alive;
        // If the turn is cancelled or replaced before the loop gets to this call, the checks fail
        // and no program is started.
        const uint64_t token = m_turnToken;
        m_context.loop.post([this, alive, token] {
            if (*alive && token == m_turnToken && m_turnActive && m_state == State::stopped)
                launch();
        });
    }
}

// Starts the program, connects a peer to it and sends "initialize"; the reply leads on to
// initialized(). When it can't start, the turn is failed with the reason and the state stays
// stopped, so the next prompt tries again.
void AgentSession::launch()
{
    Chat *c = chat();
    if (!c)
        return;
    const AgentKind *kind = m_context.table.find(c->info.agent);
    if (!kind) {
        failTurn("This server has no agent named \"" + c->info.agent + "\".");
        return;
    }
    const auto how = agentLaunch(m_context.table, m_context.credentials, *kind, c->info.cwd, c->info.keys);
    if (!how) {
        failTurn(kind->name + " is not installed on this server.");
        return;
    }
    // Kept beside `how`, as both are remembered below: the environment from `how`, the argv from
    // here.
    const AgentProcess::Launch confined = confinedLaunch(m_context, *kind, *how, m_chatId);
    m_process = std::make_unique<AgentProcess>(m_context.loop);
    std::string error;
    const int fd = m_process->start(confined, &error);
    if (fd < 0) {
        m_process.reset();
        failTurn(kind->name + " could not be started: " + error);
        return;
    }
    VLOG_INFO("started %s for %s (process %d)", kind->id.c_str(), m_chatId.c_str(), int(m_process->pid()));
    // What this program was started with. Later steps use these values rather than the chat's,
    // which may change while it runs, and launchedForOtherSettings compares the two.
    m_launchedAgent = c->info.agent;
    m_launchedCwd = c->info.cwd;
    m_launchedKeys = c->info.keys;
    m_launchedEnv = how->env;
    m_launchedLine = confined.argv;
    JsonRpcPeer::Handlers h;
    h.request = [this](const json::Value &id, const std::string &method, const json::Value &params) {
        onRequest(id, method, params);
    };
    h.notification = [this](const std::string &method, const json::Value &params) { onNotification(method, params); };
    h.problem = [this](const std::string &what) { onProblem(what); };
    h.closed = [this] { onClosed(); };
    m_peer = std::make_unique<JsonRpcPeer>(m_context.loop, fd, std::move(h));
    // Set before the timer and the request below, whose callbacks do nothing in any other state.
    m_state = State::starting;
    if (m_context.agentStarted)
        m_context.agentStarted(m_chatId);
    // One wait covers the whole start, from "initialize" through loading or creating the session;
    // sessionOpened stops it.
    m_startWait.start(m_context.startWaitMs, [this] {
        if (m_state != State::starting)
            return;
        VLOG_WARN("the agent of %s did not start in time; stopping it", m_chatId.c_str());
        failTurn("The agent did not start in time.");
        shutDown();
    });

    // The agent is told what onRequest can serve: reading and writing text files, but no
    // terminals.
    json::Value fs = json::Value::object();
    fs.set("readTextFile", true);
    fs.set("writeTextFile", true);
    json::Value capabilities = json::Value::object();
    capabilities.set("fs", std::move(fs));
    capabilities.set("terminal", false);
    json::Value info = json::Value::object();
    info.set("name", "vantled");
    info.set("title", "Vantle");
    info.set("version", m_context.version);
    json::Value params = json::Value::object();
    params.set("protocolVersion", acp::protocolVersion);
    params.set("clientCapabilities", std::move(capabilities));
    params.set("clientInfo", std::move(info));
    const auto alive = m_alive;
    m_peer->request("initialize", std::move(params), [this, alive](const json::Value *result, const JsonRpcPeer::Error *error) {
        if (!*alive || m_state != State::starting)
            return;
        if (error && !m_peer->open())
            return; // the agent stopped: onClosed tells why
        if (error) {
            failTurn("The agent did not start: " + error->message);
            shutDown();
            return;
        }
        initialized(*result);
    });
}

// A version that is absent or not an integer is let through; an integer other than ours ends the
// turn and the program.
void AgentSession::initialized(const json::Value &result)
{
    if (result["protocolVersion"].isInteger() && result["protocolVersion"].asInt() != acp::protocolVersion) {
        failTurn("The agent speaks another version of the Agent Client Protocol ("
                 + std::to_string(result["protocolVersion"].asInt()) + ").");
        shutDown();
        return;
    }
    // Decides in openSession whether an earlier session may be loaded or a new one is needed.
    m_canLoad = result["agentCapabilities"]["loadSession"].asBool();
    openSession();
}

// Takes up the chat's earlier session when it was made by the same agent in the same folder and
// the agent can load sessions. A chat moved from /a to /b gets a new session without a notice,
// since `known` is false; if just the loading is impossible, the chat is told that the agent
// starts afresh.
void AgentSession::openSession()
{
    const json::Value &stored = m_context.sessionIds.value()[m_chatId];
    const bool known = stored["session_id"].isString() && stored["agent"].asString() == m_launchedAgent
        && stored["cwd"].asString() == m_launchedCwd;
    if (!known || !m_canLoad) {
        newSession(known);
        return;
    }
    json::Value params = json::Value::object();
    params.set("sessionId", stored["session_id"]);
    params.set("cwd", m_launchedCwd);
    params.set("mcpServers", m_context.mcpServers ? m_context.mcpServers(m_chatId) : json::Value::array());
    // While it loads a session the agent sends the old conversation again as updates. The chat
    // already has those events, so onNotification drops updates as long as this is set.
    m_loading = true;
    const std::string id = stored["session_id"].asString();
    const auto alive = m_alive;
    m_peer->request("session/load", std::move(params),
                    [this, alive, id](const json::Value *result, const JsonRpcPeer::Error *error) {
                        if (!*alive || m_state != State::starting)
                            return;
                        // Cleared before the outcome is looked at, so that updates count again
                        // whether this session or a new one is used.
                        m_loading = false;
                        if (error && !m_peer->open())
                            return;
                        if (error) {
                            newSession(true);
                            return;
                        }
                        json::Value opened = *result;
                        // sessionOpened reads the id from the answer, so the id we asked for is
                        // put into it.
                        opened.set("sessionId", id);
                        sessionOpened(opened);
                    });
}

// `afresh` says the chat had a session that could not be taken up, which the person is told about
// once the new one is open.
void AgentSession::newSession(bool afresh)
{
    json::Value params = json::Value::object();
    params.set("cwd", m_launchedCwd);
    params.set("mcpServers", m_context.mcpServers ? m_context.mcpServers(m_chatId) : json::Value::array());
    const auto alive = m_alive;
    m_peer->request("session/new", std::move(params),
                    [this, alive, afresh](const json::Value *result, const JsonRpcPeer::Error *error) {
                        if (!*alive || m_state != State::starting)
                            return;
                        if (error && !m_peer->open())
                            return;
                        if (error) {
                            // An agent that will not run as root says so on standard error; -32000: the agent
                            // wants its user signed in first.
                            const bool refusedRoot = failRefusedRoot(m_process ? m_process->errorTailNow() : std::string());
                            // failRefusedRoot has then already told the chat and ended the turn,
                            // so the agent's own words go to the log alone.
                            if (refusedRoot)
                                VLOG_DEBUG("the agent of %s answered session/new: %s", m_chatId.c_str(), error->message.c_str());
                            else if (error->code == -32000)
                                failTurn("Sign in to the agent, or give it an API key, to use it here.", true);
                            else
                                failTurn("The agent could not open a session: " + error->message);
                            shutDown();
                            return;
                        }
                        if (!(*result)["sessionId"].isString()) {
                            failTurn("The agent opened a session without an id.");
                            shutDown();
                            return;
                        }
                        // Sent before sessionOpened, which may send the waiting prompt: the notice
                        // then stands ahead of the answer.
                        if (afresh) {
                            json::Value notice = json::Value::object();
                            notice.set("type", "notice");
                            notice.set("level", "info");
                            notice.set("text", "The agent started afresh: it does not remember the earlier turns of this chat.");
                            emit(std::move(notice));
                        }
                        sessionOpened(*result);
                    });
}

// Both ways of opening a session end here. It stores the session, takes over the agent's modes and
// options, brings them in line with the chat's settings and then sends the prompt that waited for
// the start.
void AgentSession::sessionOpened(const json::Value &result)
{
    m_sessionId = result["sessionId"].asString();
    json::Value stored = json::Value::object();
    stored.set("agent", m_launchedAgent);
    stored.set("session_id", m_sessionId);
    stored.set("cwd", m_launchedCwd);
    // Saved at once, so that a later program for this chat can load the session, for example after
    // this one was stopped for being idle.
    m_context.sessionIds.value().set(m_chatId, std::move(stored));
    m_context.sessionIds.save();

    m_modes.clear();
    for (const json::Value &mode : result["modes"]["availableModes"].asArray())
        if (mode["id"].isString())
            m_modes.push_back(mode["id"].asString());
    m_currentMode = result["modes"]["currentModeId"].asString();
    m_startWait.stop();
    // Such an agent lists models but no general options, and applyConfig then sets the model by a
    // method of its own.
    m_modelsOnly = !result["configOptions"].isArray() && result["models"].isObject();
    m_agentConfig = acp::configOptions(result["configOptions"], result["models"]);
    // Must come before applyPermissions below, which does nothing unless the state is ready.
    m_state = State::ready;

    if (Chat *c = chat()) {
        // The values asked for before the agent listed its options, then those the chat holds.
        json::Value wanted = json::Value::object();
        for (const auto &[id, value] : sessionCurrentValues(c->info.config))
            if (!value.isNull())
                wanted.set(id, value);
        // These replace the chat's value for the same id: with model "a" in its config and "b" in
        // wantedConfig, "b" is looked for.
        for (const auto &[id, value] : c->info.wantedConfig.asObject())
            wanted.set(id, value);
        // Starts from what the agent offers now and takes over a wanted value only where it is
        // among that option's choices. A model that is no longer offered thus leaves the agent's
        // own current value in place.
        json::Value config = m_agentConfig;
        for (json::Value &option : config.elements())
            if (const json::Value *want = wanted.find(option["id"].asString()))
                for (const json::Value &choice : option["options"].asArray())
                    if (choice["value"] == *want)
                        option.set("current_value", *want);
        // Works on the agent's list in m_agentConfig, while `config` holds the wanted values; the
        // event below shows the chat those values without waiting for the agent's replies.
        applyConfig(config);
        if (!(config == c->info.config))
            emit(sessionSessionEvent("config", "options", config));
        applyPermissions();
    }
    // Last, so that the requests for options and mode are sent ahead of the prompt. If the turn
    // has ended meanwhile, the program just stands ready.
    if (m_turnActive && !m_promptSent)
        sendPrompt();
}

// Sends one request for each option whose wanted value differs from the agent's. Options the agent
// does not list and values that are not strings are passed over.
void AgentSession::applyConfig(const json::Value &wanted)
{
    const auto have = sessionCurrentValues(m_agentConfig);
    for (const auto &[id, value] : sessionCurrentValues(wanted)) {
        const auto found = have.find(id);
        if (found == have.end() || found->second == value || !value.isString())
            continue;
        json::Value params = json::Value::object();
        params.set("sessionId", m_sessionId);
        std::string method = "session/set_config_option";
        if (id == "model" && m_modelsOnly) {
            method = "session/set_model";
            params.set("modelId", value);
        } else {
            params.set("configId", id);
            params.set("value", value);
        }
        const auto alive = m_alive;
        m_peer->request(
            method, std::move(params), [this, alive, method](const json::Value *result, const JsonRpcPeer::Error *error) {
                if (!*alive)
                    return;
                if (error) {
                    VLOG_WARN("%s refused by the agent of %s: %s", method.c_str(), m_chatId.c_str(), error->message.c_str());
                    return;
                }
                // Changing one option can change what others offer, so a full list in the reply
                // replaces ours, and the chat hears of it if it differs from what it holds.
                if ((*result)["configOptions"].isArray()) {
                    m_agentConfig = acp::configOptions((*result)["configOptions"]);
                    Chat *c = chat();
                    if (c && !(m_agentConfig == c->info.config))
                        emit(sessionSessionEvent("config", "options", m_agentConfig));
                }
            });
        // Noted without waiting for the reply: a second call made meanwhile finds the values equal
        // and does not send the request again.
        for (json::Value &option : m_agentConfig.elements())
            if (option["id"].asString() == id)
                option.set("current_value", value);
    }
}

// Switches the agent to the mode that fits the chat's permissions. If none of its modes fits, or
// it is already in that one, nothing is sent.
void AgentSession::applyPermissions()
{
    Chat *c = chat();
    if (!c || m_state != State::ready)
        return;
    const auto mode = acp::modeFor(c->info.permissions, m_modes);
    if (!mode || *mode == m_currentMode)
        return;
    // Taken as current before the reply, so that calling this again does not repeat the request.
    m_currentMode = *mode;
    json::Value params = json::Value::object();
    params.set("sessionId", m_sessionId);
    params.set("modeId", *mode);
    const auto alive = m_alive;
    m_peer->request("session/set_mode", std::move(params), [this, alive](const json::Value *, const JsonRpcPeer::Error *error) {
        if (*alive && error)
            VLOG_WARN("the agent of %s refused its mode: %s", m_chatId.c_str(), error->message.c_str());
    });
}

// Permissions and options are passed to the running program; a different agent, folder, key or
// sandbox needs a new one.
void AgentSession::settingsChanged()
{
    Chat *c = chat();
    if (!c || m_state == State::stopped)
        return;
    // A new agent, folder or keys need a new program; it starts with the next prompt.
    if (launchedForOtherSettings()) {
        // During a turn the program is left to finish its work; finishTurn makes the same
        // comparison and stops it then.
        if (!m_turnActive)
            shutDown();
        return;
    }
    // A program that is still starting is left alone, since sessionOpened reads the chat's
    // settings itself.
    if (m_state != State::ready)
        return;
    applyPermissions();
    applyConfig(c->info.config);
}

// Sends the stored prompt. It needs an open session, so it is called from prompt() when the state
// is ready, or at the end of sessionOpened.
void AgentSession::sendPrompt()
{
    Chat *c = chat();
    if (!c || !m_prompt)
        return;
    // From here on cancel() has to ask the agent to stop, and finishTurn records usage.
    m_promptSent = true;
    m_reach.reset();
    m_usageRecord.reset();
    if (const AgentKind *kind = m_context.table.find(m_launchedAgent))
        m_usageRecord = turnUsageRecordFile(*kind, m_context.home, m_launchedEnv, m_launchedCwd, m_sessionId);
    // The size before the turn marks where its own records will begin: with 1200 bytes there now,
    // recordUsage reads from 1200 on and leaves out earlier turns.
    m_recordOffset = m_usageRecord ? recordSize(*m_usageRecord) : 0;
    // Runs out if the agent shows no work in this time. onNotification and onRequest stop it at
    // the first sign of any.
    m_quiet.start(m_context.providerWaitMs, [this] { checkProvider(); });
    json::Value params = json::Value::object();
    params.set("sessionId", m_sessionId);
    params.set("prompt",
               m_prompt->source == "peer" && m_prompt->from.isObject() ? acp::peerPromptBlocks(m_prompt->content, m_prompt->from)
                                                                       : acp::promptBlocks(m_prompt->content));
    const uint64_t token = m_turnToken;
    const auto alive = m_alive;
    m_peer->request(
        "session/prompt", std::move(params), [this, alive, token](const json::Value *result, const JsonRpcPeer::Error *error) {
            if (!*alive || token != m_turnToken || !m_turnActive)
                return;
            // Looked at before the error and the result, because a cancelled turn may be answered
            // with either and should still end as cancelled.
            if (m_cancelled) {
                finishTurn("cancelled");
            } else if (error) {
                // A peer that closed reports the crash itself.
                if (m_peer && m_peer->open()) {
                    // A provider it could not reach is told in the same words as the daemon's own check.
                    const AgentKind *kind = m_context.table.find(m_launchedAgent);
                    // The error's data is searched along with its message, since the cause may
                    // stand in either.
                    const auto unreachable = kind ? unreachableReport(kind->name, error->message + " " + json::write(error->data))
                                                  : std::nullopt;
                    failTurn(error->code == -32000 ? "Sign in to the agent, or give it an API key, to use it here."
                                 : unreachable     ? *unreachable
                                                   : "The agent failed: " + error->message,
                             error->code == -32000);
                }
            } else {
                const std::string reason = (*result)["stopReason"].asString();
                // An answer without a stop reason counts as a normal end.
                finishTurn(reason.empty() ? "end_turn" : reason, (*result)["usage"]);
            }
        });
}

// Ends the turn in one of two ways. If the prompt was sent, the agent is asked to stop and its
// answer to session/prompt ends the turn, with a timer in case none comes. Otherwise there is no
// answer to wait for, and the turn ends in the loop's next round.
void AgentSession::cancel()
{
    if (!m_turnActive)
        return;
    m_cancelled = true;
    // An agent that waits for a permission may not get round to stopping, so its open questions
    // are answered first.
    answerAsks();
    if (m_state == State::ready && m_promptSent) {
        json::Value params = json::Value::object();
        params.set("sessionId", m_sessionId);
        m_peer->notify("session/cancel", std::move(params));
        const uint64_t token = m_turnToken;
        m_cancelWait.start(m_context.cancelWaitMs, [this, token] {
            if (token != m_turnToken || !m_turnActive)
                return;
            // An agent that does not stop when asked is stuck: it goes, and the next prompt
            // starts it again.
            VLOG_WARN("the agent of %s did not stop its turn when asked; stopping it", m_chatId.c_str());
            // The program goes before the turn is finished: finishTurn may start the next turn at
            // once, and that one has to find the state stopped to launch a new program.
            shutDown();
            finishTurn("cancelled");
        });
        return;
    }
    // Still starting: the start is given up, and the next prompt starts the agent again.
    if (m_state == State::starting)
        shutDown();
    // Posted, so that the turn does not end inside the caller's own call. The token keeps it from
    // ending a later turn instead.
    const auto alive = m_alive;
    const uint64_t token = m_turnToken;
    m_context.loop.post([this, alive, token] {
        if (*alive && token == m_turnToken && m_turnActive)
            finishTurn("cancelled");
    });
}

// Answers the permission requests still open with no choice made. The map is emptied before the
// replies go out, and without a peer the requests are simply forgotten.
void AgentSession::answerAsks()
{
    auto asks = std::move(m_asks);
    m_asks.clear();
    if (!m_peer)
        return;
    for (const auto &[approvalId, requestId] : asks)
        m_peer->respond(requestId, acp::permissionOutcome(std::nullopt));
}

// An approval that is unknown or already answered is ignored. The entry is erased after the reply,
// as a JSON-RPC request gets one response.
void AgentSession::approvalAnswered(const std::string &approvalId, const std::string &optionId)
{
    const auto found = m_asks.find(approvalId);
    if (found == m_asks.end() || !m_peer)
        return;
    m_peer->respond(found->second, acp::permissionOutcome(optionId));
    m_asks.erase(found);
}

// Writes the turn's tokens and cost to the usage store: one entry from the agent's own counts, or
// one for each part found in the program's record.
void AgentSession::recordUsage(const json::Value &usage)
{
    const Chat *c = chat();
    if (!c || !m_context.usage)
        return;
    UsageStore::Entry entry;
    // This is the chat's id, not the id of the agent's session.
    entry.sessionId = m_chatId;
    entry.title = c->info.title.value_or(std::string());
    entry.day = utcDay(m_context.hub.clock().wallMillis());
    entry.agent = c->info.agent;
    if (const AgentKind *kind = m_context.table.find(m_launchedAgent))
        entry.billing = usageBilling(*kind, m_launchedEnv);
    entry.turns = 1;
    // Left unset when the total did not rise, for instance because the agent reports no cost.
    if (m_cost > m_costAtStart)
        entry.cost = m_cost - m_costAtStart;
    // The counts the agent reported with its answer; else those its program recorded, per model
    // that answered (the turn and the cost go with the first). When the chat's model is an alias,
    // the record also tells which model answered.
    std::vector<RecordedUsage> recorded;
    if (m_usageRecord && (!usage.isObject() || modelChoiceIsAlias(c->info.config)))
        recorded = readTurnUsage(recordSince(*m_usageRecord, m_recordOffset));
    entry.model = usageModel(c->info.config, recorded.empty() ? std::string() : recorded.front().model);
    // Counts in the agent's answer win over the record, which then serves to name the model. With
    // neither, the turn is still entered.
    if (usage.isObject() || recorded.empty()) {
        entry.inputTokens = usage["inputTokens"].asInt();
        entry.outputTokens = usage["outputTokens"].asInt();
        entry.cacheReadTokens = usage["cachedReadTokens"].asInt();
        entry.cacheWriteTokens = usage["cachedWriteTokens"].asInt();
        entry.reasoningTokens = usage["thoughtTokens"].asInt();
        m_context.usage->record(entry);
        return;
    }
    for (const RecordedUsage &part : recorded) {
        // A part without a model name keeps the one before it, or for the first part the one
        // worked out above.
        if (!part.model.empty())
            entry.model = part.model;
        entry.inputTokens = part.inputTokens;
        entry.cacheReadTokens = part.cacheReadTokens;
        entry.cacheWriteTokens = part.cacheWriteTokens;
        entry.outputTokens = part.outputTokens;
        m_context.usage->record(entry);
        // With two models in the record, the first entry has 1 turn and the cost, the second 0
        // turns and no cost, so the sums still show one turn.
        entry.turns = 0;
        entry.cost.reset();
    }
}

// Every way a turn can end comes through here, and the order matters. Waiting text goes out first,
// usage is recorded while m_promptSent still tells whether there was any, then the turn's state is
// cleared. The hub is told last, because it may call prompt() again from there.
void AgentSession::finishTurn(const std::string &stopReason, const json::Value &usage)
{
    flushText();
    if (m_promptSent)
        recordUsage(usage);
    // From now on late replies and timers of this turn return without effect.
    m_turnActive = false;
    m_promptSent = false;
    m_prompt.reset();
    m_cancelWait.stop();
    m_quiet.stop();
    m_reach.reset();
    answerAsks();
    // A program whose settings changed during the turn goes now; the next prompt starts another.
    if (m_state != State::stopped && launchedForOtherSettings())
        shutDown();
    // A program kept for the next prompt is stopped once it has been idle long enough. prompt()
    // stops this timer, and the check covers a turn that has begun.
    if (m_state != State::stopped) {
        const auto alive = m_alive;
        m_idle.start(m_context.idleMs, [this, alive] {
            if (*alive && !m_turnActive)
                shutDown();
        });
    }
    // May start the next turn at once (the queue).
    m_context.hub.turns().endTurn(m_chatId, stopReason);
}

// Called when the agent has been silent since the prompt was sent. The daemon tries to reach the
// agent's provider itself, and the turn is failed only if that does not work. Without a known
// endpoint the turn simply goes on.
void AgentSession::checkProvider()
{
    if (!m_turnActive || !m_promptSent || m_cancelled)
        return;
    const AgentKind *kind = m_context.table.find(m_launchedAgent);
    if (!kind)
        return;
    const Chat *c = chat();
    const auto endpoint = providerEndpoint(*kind, m_launchedEnv, c ? chosenModel(c->info.config) : std::string());
    if (!endpoint)
        return;
    const auto alive = m_alive;
    const uint64_t token = m_turnToken;
    // Copied, since the callback runs after this method has returned.
    const std::string agentName = kind->name, where = endpoint->name;
    // Held in m_reach so that any sign of work, or the end of the turn, can drop the check by
    // resetting it. An empty `problem` means the provider was reached, and the turn goes on
    // waiting.
    m_reach = std::make_unique<ReachCheck>(
        m_context.loop, *endpoint, m_context.providerCheckMs, m_context.table.agentPath(),
        [this, alive, token, agentName, where](const std::string &problem) {
            if (!*alive || token != m_turnToken || !m_turnActive || m_cancelled || problem.empty())
                return;
            VLOG_WARN("the agent of %s has no answer and can't reach %s: %s", m_chatId.c_str(), where.c_str(), problem.c_str());
            if (m_peer && m_peer->open()) {
                json::Value params = json::Value::object();
                params.set("sessionId", m_sessionId);
                m_peer->notify("session/cancel", std::move(params));
            }
            failTurn(unreachableSentence(agentName, where, problem));
            // It may go on retrying inside: the next prompt starts a new program.
            shutDown();
        });
}

// Tells the chat what went wrong and ends the turn with "error". Without an active turn it does
// nothing, so a failure noticed after the end is not reported again.
void AgentSession::failTurn(const std::string &message, bool needsCredential)
{
    if (!m_turnActive)
        return;
    json::Value error = json::Value::object();
    error.set("type", "error");
    error.set("message", message);
    std::string refusedBy;
    if (needsCredential) {
        // Before the first launch no agent is noted yet, and the chat's own is named instead.
        refusedBy = m_launchedAgent.empty() && chat() ? chat()->info.agent : m_launchedAgent;
        error.set("kind", "needs_credential");
        error.set("agent", refusedBy);
    }
    emit(std::move(error));
    // A program refused for want of a sign-in may keep what it read at its start; the next prompt,
    // after a sign-in or a key, starts a new one.
    if (needsCredential)
        shutDown();
    finishTurn("error");
    // Told after the turn is over, and only for a refused sign-in.
    if (!refusedBy.empty() && m_context.signInRefused)
        m_context.signInRefused(refusedBy);
}

// Turns an update of the agent's session into a chat event. Message and thought text is gathered
// and sent in batches; the other kinds go out at once, after the text before them.
void AgentSession::onNotification(const std::string &method, const json::Value &params)
{
    if (method != "session/update" || m_loading)
        return;
    // m_sessionId is empty until a session is open, so updates that name a session before then are
    // dropped too.
    if (params["sessionId"].asString() != m_sessionId)
        return;
    const json::Value &update = params["update"];
    auto event = acp::eventFor(update);
    if (!event) {
        VLOG_DEBUG("skipped an update of kind \"%s\" from the agent of %s", update["sessionUpdate"].asString().c_str(),
                   m_chatId.c_str());
        return;
    }
    const std::string &type = (*event)["type"].asString();
    // Work from the agent (not the commands or modes it lists as its session opens): its provider
    // answers.
    if (type == "agent_message" || type == "agent_thought" || type == "tool_call" || type == "tool_call_update"
        || type == "plan") {
        m_quiet.stop();
        m_reach.reset();
    }
    Chat *c = chat();
    if (!c)
        return;
    if (type == "agent_message" || type == "agent_thought") {
        // Thoughts and messages are not mixed in one event: a change of type sends what was
        // gathered so far.
        if (type != m_textType)
            flushText();
        m_textType = type;
        m_text += (*event)["text"].asString();
        if (m_text.size() >= textBatchBytes)
            flushText();
        // One flush is posted at a time. Pieces read in the same round of the loop, such as "Hel"
        // and "lo", go out together as "Hello", while a lone piece waits no longer than the next
        // round.
        if (!m_flushPosted) {
            m_flushPosted = true;
            const auto alive = m_alive;
            m_context.loop.post([this, alive] {
                if (!*alive)
                    return;
                m_flushPosted = false;
                flushText();
            });
        }
        return;
    }
    flushText();
    // Kept for recordUsage, which takes the turn's cost from the difference.
    if (type == "usage" && (*event)["cost"]["amount"].isNumber())
        m_cost = (*event)["cost"]["amount"].asDouble();
    if (type == "permissions") {
        // Noted even when no event follows: two modes may stand for the same permissions, and
        // applyPermissions has to know the real one.
        m_currentMode = update["currentModeId"].asString();
        if ((*event)["permissions"].asString() == c->info.permissions)
            return;
    } else if (type == "config") {
        // Likewise kept up to date for applyConfig, even if the chat already shows the same
        // options.
        m_agentConfig = (*event)["options"];
        if (m_agentConfig == c->info.config)
            return;
    } else if (type == "title") {
        // The agent names a chat the person has not named (or names it anew), never one they did.
        if ((c->info.title && !c->info.titledByAgent) || c->info.title == (*event)["title"].asString())
            return;
    }
    m_context.hub.emit(*c, std::move(*event));
}

// Answers what the agent asks of the daemon. File requests are served at once; a permission
// request stays open in m_asks until the person answers or the turn ends.
void AgentSession::onRequest(const json::Value &id, const std::string &method, const json::Value &params)
{
    flushText();
    // The second test matters before a session is open: an empty id in the request would otherwise
    // match the empty m_sessionId. -32602 is JSON-RPC's code for invalid parameters.
    if (params["sessionId"].asString() != m_sessionId || m_sessionId.empty()) {
        m_peer->respondError(id, -32602, "No such session.");
        return;
    }
    // A request is a sign of work as well, so the provider need not be checked.
    m_quiet.stop();
    m_reach.reset();
    if (method == "session/request_permission") {
        Chat *c = chat();
        // With no chat to ask, or a turn being cancelled, the agent gets its answer right away and
        // is not left waiting.
        if (!c || m_cancelled) {
            m_peer->respond(id, acp::permissionOutcome(std::nullopt));
            return;
        }
        const std::string approvalId = "p-" + randomHex(8);
        // Noted before the chat is asked, so that approvalAnswered finds the request however soon
        // the answer comes.
        m_asks[approvalId] = id;
        m_context.hub.asks().requestApproval(*c, acp::approvalFor(approvalId, params));
        return;
    }
    if (method == "fs/read_text_file" || method == "fs/write_text_file") {
        const agent_files::Scope scope = fileScope();
        const auto outcome = method == "fs/read_text_file" ? agent_files::readText(scope, params)
                                                           : agent_files::writeText(scope, params);
        if (outcome.ok)
            m_peer->respond(id, outcome.result);
        else
            m_peer->respondError(id, outcome.code, outcome.message);
        return;
    }
    // -32601 is JSON-RPC's code for a method that does not exist.
    m_peer->respondError(id, -32601, "This client does not offer " + method + ".");
}

// Each problem is logged, but the chat is told of the first one in a turn only, so that an agent
// that keeps sending unreadable lines does not fill it.
void AgentSession::onProblem(const std::string &what)
{
    VLOG_WARN("the agent of %s sent %s; skipped", m_chatId.c_str(), what.c_str());
    if (!m_turnActive || m_problemTold)
        return;
    m_problemTold = true;
    json::Value error = json::Value::object();
    error.set("type", "error");
    error.set("message", "The agent sent something that could not be read (" + what + "); it was skipped.");
    emit(std::move(error));
}

// The agent's end of the connection is gone. The reason is put together from its exit status and
// the last line of its standard error, then the program is cleared away and a running turn is
// ended.
void AgentSession::onClosed()
{
    flushText();
    int status = 0;
    bool exited = false;
    // Waits up to 50 times 2 ms, so 100 ms in all, for the exit status. The loop stands still
    // meanwhile, which is why the wait is short.
    for (int i = 0; i < 50 && m_process && !(exited = m_process->reap(&status)); ++i)
        ::usleep(2000); // a program that closed its output is normally exiting
    std::string why = exited ? "The agent " + AgentProcess::describe(status) + "." : std::string("The agent closed its output.");
    if (m_peer && m_peer->overflowed())
        why = "The agent read nothing of what was sent to it (more than 64 MiB waited), so it was stopped.";
    // Has to be read before shutDown, which destroys the process object.
    const std::string errors = m_process ? m_process->errorTail() : std::string();
    const std::string tail = sessionLastLine(errors);
    if (!tail.empty())
        why += " It said: " + tail;
    VLOG_WARN("the agent of %s stopped: %s", m_chatId.c_str(), why.c_str());
    const bool wasTurn = m_turnActive;
    const bool wasCancelled = m_cancelled;
    // Dropped without a reply, as the program that asked is no longer listening.
    m_asks.clear();
    // Before the turn is ended, so that a next turn started from there finds the state stopped and
    // launches a new program.
    shutDown();
    if (wasTurn) {
        if (wasCancelled)
            finishTurn("cancelled");
        else if (!failRefusedRoot(errors))
            failTurn("The agent stopped unexpectedly. " + why);
    }
}

// Checks whether the agent's standard error says that it will not run as root. If so, it tells the
// chat, ends the turn itself and returns true, and the caller must not fail the turn again. On
// false nothing has been done.
bool AgentSession::failRefusedRoot(const std::string &errors)
{
    const AgentKind *kind = m_context.table.find(m_launchedAgent);
    if (!kind || !m_turnActive)
        return false;
    const bool on = m_context.settings && m_context.settings->sandboxEnabled();
    const auto refusal = rootRefusal(*kind, errors, !m_context.bubblewrap.empty(), on);
    if (!refusal)
        return false;
    VLOG_WARN("%s refused to run as root for %s (%s)", kind->id.c_str(), m_chatId.c_str(), refusal->fix.c_str());
    json::Value error = json::Value::object();
    error.set("type", "error");
    error.set("kind", "root_refused");
    error.set("agent", kind->id);
    error.set("fix", refusal->fix);
    error.set("message", refusal->message);
    emit(std::move(error));
    finishTurn("error");
    return true;
}

// Stops the program and forgets its session; it may be called in any state, also twice. The turn
// stays as it is, for the caller to end. The m_launched values are kept, because failRefusedRoot
// and finishTurn still read them afterwards.
void AgentSession::shutDown()
{
    m_idle.stop();
    m_startWait.stop();
    m_quiet.stop();
    // Set early, so that replies and timers that check the state find the program stopped.
    m_state = State::stopped;
    m_loading = false;
    m_sessionId.clear();
    // The next program counts its cost from zero.
    m_cost = m_costAtStart = 0;
    // Needs the peer, so it comes before the peer is closed.
    answerAsks();
    if (m_peer) {
        // The peer may be in the middle of a call of its own: it goes in the next turn.
        m_peer->close();
        // The posted call holds the peer and does nothing else: once the loop has run and dropped
        // it, the peer is destroyed, outside any of its own calls.
        std::shared_ptr<JsonRpcPeer> doomed(std::move(m_peer));
        m_context.loop.post([doomed] {});
    }
    if (m_process)
        m_process->stop();
    m_process.reset();
}

// Ends the program whether or not a turn is running. A running turn ends as cancelled, after the
// program is gone, for the same reason as in cancel().
void AgentSession::stop()
{
    if (m_turnActive) {
        m_cancelled = true;
        shutDown();
        finishTurn("cancelled");
        return;
    }
    shutDown();
}
