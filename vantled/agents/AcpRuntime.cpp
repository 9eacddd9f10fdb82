/*
 * Routes chat events to whichever runtime runs the chat: the fallback, when other() picks it, or
 * the chat's own AgentSession held in m_sessions. The first prompt makes a session, later calls
 * find it by chat id, and chatRemoved destroys it together with its saved session id. Changes that
 * affect how agents are started are passed to the sessions through settingsChanged. A process can
 * also be traced back to its chat by climbing the process tree.
 */
#include "vantled/agents/AcpRuntime.h"

#include "vantled/chats/ChatHub.h"

#include <fstream>
#include <sstream>

namespace {

// The parent of a process, from /proc/PID/stat ("pid (name) state ppid ..."; the name may hold
// spaces and parentheses, so the fields are read after its last parenthesis); -1 when unknown.
int parentProcess(int pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return -1;
    // For "42 (a) b) S 7" this reads " S 7", giving state "S" and parent 7. A process that has
    // ended leaves an empty text, which the check above already turned into -1.
    std::istringstream rest(stat.substr(close + 1));
    std::string state;
    int parent = -1;
    if (!(rest >> state >> parent))
        return -1;
    return parent;
}

} // namespace

// Members are initialised in the order the class declares them, so the table and the session ids
// must stay declared before the context that is built from them. The sessions are declared last
// and so are destroyed first, while the context still exists.
AcpRuntime::AcpRuntime(ChatHub &hub, EventLoop &loop, CredentialStore &credentials, UsageStore &usage,
                       const std::string &dataFolder, std::string version, std::string path)
    : m_hub(hub),
      m_table(dataFolder + "/agents", std::move(path)),
      m_sessionIds(dataFolder + "/config/agent-sessions.json", 0600),
      m_context{hub, loop, m_table, credentials, m_sessionIds, &usage, std::move(version)},
      m_plans(credentials)
{
    // A chat's agent starting in its folder hides that folder from the agents started after; the
    // running ones that see it go once idle, to start again hiding it.
    m_context.agentStarted = [this](const std::string &chatId) {
        // The chat that just started is left out, or its own start would count as a change to
        // itself. A slot can be null because startTurn adds it to the map before the session is
        // built.
        for (const auto &[id, session] : m_sessions)
            if (id != chatId && session)
                session->settingsChanged();
    };
}

void AcpRuntime::sandboxChanged()
{
    for (const auto &[id, session] : m_sessions)
        if (session)
            session->settingsChanged();
}

AcpRuntime::~AcpRuntime() = default;

// The map keeps ownership: the pointer is valid until chatRemoved erases the chat, so don't hold
// on to it.
AgentSession *AcpRuntime::session(const std::string &chatId) const
{
    const auto found = m_sessions.find(chatId);
    return found == m_sessions.end() ? nullptr : found->second.get();
}

std::optional<std::string> AcpRuntime::chatOfProcess(int pid) const
{
    std::map<int, std::string> agents;
    for (const auto &[chatId, session] : m_sessions)
        if (session && session->pid() > 0)
            agents[session->pid()] = chatId;
    // A bounded walk: the process tree is deep only when something makes it so.
    for (int step = 0; step < 64 && pid > 1; ++step) {
        // With an agent at pid 500 that ran 510, which ran 520, a lookup of 520 tries 520, 510 and
        // 500 and returns the agent's chat. An unknown parent is -1, which ends the loop.
        if (const auto found = agents.find(pid); found != agents.end())
            return found->second;
        pid = parentProcess(pid);
    }
    return std::nullopt;
}

ChatRuntime *AcpRuntime::other(const std::string &chatId) const
{
    if (!m_fallback)
        return nullptr;
    // A chat the hub doesn't know goes to the fallback, as does each chat while the table isn't in
    // testing mode.
    const Chat *chat = m_hub.find(chatId);
    if (chat && m_table.testing() && m_table.find(chat->info.agent))
        return nullptr;
    return m_fallback;
}

void AcpRuntime::startTurn(const std::string &chatId, const Prompt &prompt)
{
    if (ChatRuntime *runtime = other(chatId))
        return runtime->startTurn(chatId, prompt);
    auto &session = m_sessions[chatId];
    if (!session)
        session = std::make_unique<AgentSession>(m_context, chatId);
    session->prompt(prompt);
}

void AcpRuntime::cancelTurn(const std::string &chatId)
{
    if (ChatRuntime *runtime = other(chatId))
        return runtime->cancelTurn(chatId);
    // Without an active turn in a session nothing here would report the end, so the turn is closed
    // in the hub directly.
    if (AgentSession *s = session(chatId); s && s->turnActive())
        s->cancel();
    else
        m_hub.turns().endTurn(chatId, "cancelled");
}

void AcpRuntime::approvalAnswered(const std::string &chatId, const std::string &approvalId, const std::string &optionId)
{
    if (ChatRuntime *runtime = other(chatId))
        return runtime->approvalAnswered(chatId, approvalId, optionId);
    if (AgentSession *s = session(chatId))
        s->approvalAnswered(approvalId, optionId);
}

void AcpRuntime::questionAnswered(const std::string &chatId, const std::string &questionId, const std::string &action,
                                  const json::Value &content)
{
    if (ChatRuntime *runtime = other(chatId))
        runtime->questionAnswered(chatId, questionId, action, content);
}

void AcpRuntime::settingsChanged(const std::string &chatId)
{
    // Both are told, unlike in startTurn: other() goes by the chat's present agent, and a session
    // made under an earlier choice may still be there.
    if (ChatRuntime *runtime = other(chatId))
        runtime->settingsChanged(chatId);
    if (AgentSession *s = session(chatId))
        s->settingsChanged();
}

void AcpRuntime::chatClosed(const std::string &chatId)
{
    if (ChatRuntime *runtime = other(chatId))
        runtime->chatClosed(chatId);
    // The stopped session stays in the map, so a later prompt reuses the same object.
    if (AgentSession *s = session(chatId))
        s->stop();
}

void AcpRuntime::chatRemoved(const std::string &chatId)
{
    // The fallback is told without asking other(), whose answer depends on the hub still finding
    // the chat.
    if (m_fallback)
        m_fallback->chatRemoved(chatId);
    m_sessions.erase(chatId);
    if (m_sessionIds.value().erase(chatId))
        m_sessionIds.save();
}

void AcpRuntime::chatForked(const std::string &from, const std::string &to)
{
    if (m_fallback)
        m_fallback->chatForked(from, to);
}

json::Value AcpRuntime::agents() const
{
    if (m_fallback && !m_table.testing())
        return m_fallback->agents();
    return m_plans.addTo(m_table, m_table.list(), m_context.home);
}
