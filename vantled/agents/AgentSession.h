#pragma once

// One chat's agent: the program started on the chat's first prompt (in the chat's folder, with
// the chat's keys in its environment), the ACP session opened in it (or loaded again after a
// restart, where the agent can), and the turns run through it. What the agent reports becomes the
// chat's events; its permission asks become approvals; an agent that stops mid-turn ends the turn
// with an error and is started again on the next prompt. It stops when idle for a while.

#include "vantled/agents/AgentFileAccess.h"
#include "vantled/agents/AgentProcess.h"
#include "vantled/agents/JsonRpcPeer.h"
#include "common/Json.h"
#include "vantled/chats/Prompt.h"
#include "vantled/transport/TimerService.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class AgentTable;
class ChatHub;
class CredentialStore;
class EventLoop;
class JsonFile;
class ReachCheck;
class Settings;
class UsageStore;
struct AgentKind;
struct Chat;

struct AgentContext {
    ChatHub &hub;
    EventLoop &loop;
    AgentTable &table;
    CredentialStore &credentials;
    JsonFile &sessionIds; // chat id -> {agent, session_id, cwd}
    UsageStore *usage;
    std::string version;
    int64_t idleMs = 30 * 60 * 1000;
    // How long a cancelled turn waits for the agent to say it stopped.
    int64_t cancelWaitMs = 10 * 1000;
    // How long an agent may take to start and open its session.
    int64_t startWaitMs = 2 * 60 * 1000;
    // How long a prompt may go without a word from the agent before the daemon checks that the
    // agent's provider can be reached; and how long that check waits for a connection.
    int64_t providerWaitMs = 20 * 1000;
    int providerCheckMs = 5 * 1000;
    // How often the agents' sign-in files are looked at for a sign-in or sign-out made outside
    // the daemon.
    int64_t planCheckMs = 30 * 1000;
    // Starts the next look after a new interval (set by the plan methods).
    std::function<void()> planCheckChanged;
    // An agent ended a turn wanting a sign-in or an API key: the plan methods count it as not
    // signed in and tell the list's watchers (an agent may open a session and refuse only its
    // first prompt).
    std::function<void(const std::string &agent)> signInRefused;
    // The sandbox: the switches (none: never), the bwrap program, the home and data folders.
    const Settings *settings = nullptr;
    std::string bubblewrap, home, dataFolder;
    // The agents run as root (the daemon's own user); a test may say so of another user.
    bool root = false;
    // The MCP servers a chat's agent session is given (ACP's `mcpServers`): the chat's browser
    // tools; none when unset. `sandboxVisible`: what the agent must reach to run them (the
    // daemon's program and its tool socket), wherever they are. `daemonSocket`: the daemon's own
    // socket, which no agent reaches.
    std::function<json::Value(const std::string &chatId)> mcpServers;
    std::vector<std::string> sandboxVisible;
    std::string daemonSocket;
    // A chat's agent program started: the others see whether what their sandbox hides changed.
    std::function<void(const std::string &chatId)> agentStarted;
};

// `how` run as the context's sandbox says (for a chat, `chatId`'s, `how.cwd` is its folder):
// inside bubblewrap, in the sandbox when it is on, else in a process namespace of its own (with
// ~/.ssh hidden when SSH is); in a Landlock domain of its own without bubblewrap; and an agent run
// as root in the sandbox told it is confined, in the way it reads. A launch the sandbox cannot
// offer what it needs is refused, saying why.
AgentProcess::Launch confinedLaunch(const AgentContext &context, const AgentKind &kind, const AgentProcess::Launch &how,
                                    const std::string &chatId = {});

class AgentSession {
public:
    AgentSession(AgentContext &context, std::string chatId);
    ~AgentSession();

    void prompt(const Prompt &prompt);
    void cancel();
    void approvalAnswered(const std::string &approvalId, const std::string &optionId);
    void settingsChanged();
    // Stops the agent program (idle, chat closed); a running turn ends as cancelled.
    void stop();
    bool running() const { return m_state != State::stopped; }
    bool turnActive() const { return m_turnActive; }
    // The agent's process id while it runs.
    int pid() const { return m_process ? m_process->pid() : -1; }
    // What of the server the agent's file requests (and its tools') may reach: the folder the
    // program was started in, less the daemon's data and the SSH keys when they are hidden.
    agent_files::Scope fileScope() const;

private:
    enum class State { stopped, starting, ready };

    Chat *chat() const;
    void launch();
    void initialized(const json::Value &result);
    void openSession();
    void newSession(bool afresh);
    void sessionOpened(const json::Value &result);
    void sendPrompt();
    void onNotification(const std::string &method, const json::Value &params);
    void onRequest(const json::Value &id, const std::string &method, const json::Value &params);
    void onProblem(const std::string &what);
    void onClosed();
    void shutDown();
    void failTurn(const std::string &message, bool needsCredential = false);
    // Ends the turn saying the agent refused to run as root, when what it wrote on standard error
    // (`errors`) says so; false when it does not.
    bool failRefusedRoot(const std::string &errors);
    // The prompt has had no answer for a while: a provider the agent cannot reach ends the turn,
    // naming it.
    void checkProvider();
    void finishTurn(const std::string &stopReason, const json::Value &usage = json::Value());
    // Adds the turn's tokens and the cost the agent reported since it began to the usage store.
    void recordUsage(const json::Value &usage);
    void answerAsks();
    void applyPermissions();
    void applyConfig(const json::Value &wanted);
    void emit(json::Value event);
    // Streamed text waits to be joined with the chunks that came with it in the same turn of
    // the loop; it goes out before anything else the agent says.
    void flushText();
    std::string cwd() const;
    // Whether the running program was started for another agent, folder, keys or key values than
    // the chat's now, or in another sandbox than it would get now (the switches, or the other
    // chats' folders it hides, changed).
    bool launchedForOtherSettings() const;

    AgentContext &m_context;
    const std::string m_chatId;
    State m_state = State::stopped;
    std::unique_ptr<AgentProcess> m_process;
    std::unique_ptr<JsonRpcPeer> m_peer;
    std::string m_sessionId;
    std::string m_launchedAgent, m_launchedCwd;
    json::Value m_launchedKeys;
    // The environment the program was started with: a key given since (a new default for one of
    // its variables, a key removed) needs a new program.
    std::map<std::string, std::string> m_launchedEnv;
    std::vector<std::string> m_launchedLine; // its command line, sandbox and all
    bool m_canLoad = false;
    bool m_loading = false;
    std::vector<std::string> m_modes;
    std::string m_currentMode;
    json::Value m_agentConfig = json::Value::array(); // the options as the agent last said
    bool m_modelsOnly = false;                        // the model option stands for ACP's model list, set by session/set_model
    // The running turn.
    bool m_turnActive = false;
    bool m_promptSent = false;
    bool m_cancelled = false;
    bool m_problemTold = false;
    uint64_t m_turnToken = 0;
    std::optional<Prompt> m_prompt;
    double m_costAtStart = 0; // the session's cost as the agent reported it when the turn began
    double m_cost = 0;
    // The agent program's own record of the session's usage, and where this turn's lines begin.
    std::optional<std::string> m_usageRecord;
    int64_t m_recordOffset = 0;
    std::map<std::string, json::Value> m_asks; // approval id -> the agent's request id
    std::string m_textType;                    // "agent_message" or "agent_thought" while text waits
    std::string m_text;
    bool m_flushPosted = false;
    Timer m_idle;
    Timer m_cancelWait;
    Timer m_startWait;
    Timer m_quiet; // from the prompt to the agent's first word
    std::unique_ptr<ReachCheck> m_reach;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
