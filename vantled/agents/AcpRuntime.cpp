#include "agents/AcpRuntime.h"

#include "chats/ChatHub.h"

AcpRuntime::AcpRuntime(ChatHub &hub, EventLoop &loop, CredentialStore &credentials, UsageStore &usage,
                       const std::string &dataFolder, std::string version, std::string path)
    : m_hub(hub), m_table(dataFolder + "/agents", std::move(path)),
      m_sessionIds(dataFolder + "/config/agent-sessions.json", 0600),
      m_context{hub, loop, m_table, credentials, m_sessionIds, &usage, std::move(version)}, m_plans(credentials)
{
}

AcpRuntime::~AcpRuntime() = default;

AgentSession *AcpRuntime::session(const std::string &chatId) const
{
    const auto found = m_sessions.find(chatId);
    return found == m_sessions.end() ? nullptr : found->second.get();
}

ChatRuntime *AcpRuntime::other(const std::string &chatId) const
{
    if (!m_fallback)
        return nullptr;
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
    if (ChatRuntime *runtime = other(chatId))
        runtime->settingsChanged(chatId);
    if (AgentSession *s = session(chatId))
        s->settingsChanged();
}

void AcpRuntime::chatClosed(const std::string &chatId)
{
    if (ChatRuntime *runtime = other(chatId))
        runtime->chatClosed(chatId);
    if (AgentSession *s = session(chatId))
        s->stop();
}

void AcpRuntime::chatRemoved(const std::string &chatId)
{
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
