#pragma once

// The runtime that runs chats' turns with agent programs over the Agent Client Protocol: one
// AgentSession per chat that has talked to its agent, made on the first prompt and dropped with
// the chat. A daemon with test hooks keeps its echo runtime for chats of agents that are not
// test agents (the fallback).

#include "vantled/agents/AgentPlans.h"
#include "vantled/agents/AgentSession.h"
#include "vantled/agents/AgentTable.h"
#include "vantled/chats/ChatRuntime.h"
#include "vantled/store/JsonFile.h"

#include <map>
#include <memory>
#include <optional>
#include <string>

class ChatHub;
class CredentialStore;
class EventLoop;
class UsageStore;

class AcpRuntime : public ChatRuntime {
public:
    // `dataFolder`: the daemon's data (agents are installed in its "agents" folder; the agents'
    // session ids are kept in config/agent-sessions.json).
    AcpRuntime(ChatHub &hub, EventLoop &loop, CredentialStore &credentials, UsageStore &usage, const std::string &dataFolder,
               std::string version, std::string path);
    ~AcpRuntime() override;

    void setFallback(ChatRuntime *fallback) { m_fallback = fallback; }
    AgentTable &table() { return m_table; }
    AgentContext &context() { return m_context; }
    // Each agent's plan and credential as the list reports them.
    AgentPlans &plans() { return m_plans; }
    // The chat's agent session, if it has one.
    AgentSession *session(const std::string &chatId) const;
    // The chat whose running agent program started the process `pid` (is it, or one of its
    // ancestors, as the kernel's process table tells now); none for any other process.
    std::optional<std::string> chatOfProcess(int pid) const;
    // The sandbox's switches or its program changed: the agents started otherwise go once idle,
    // and the next prompt starts each as they say now.
    void sandboxChanged();

    void startTurn(const std::string &chatId, const Prompt &prompt) override;
    void cancelTurn(const std::string &chatId) override;
    void approvalAnswered(const std::string &chatId, const std::string &approvalId, const std::string &optionId) override;
    void questionAnswered(const std::string &chatId, const std::string &questionId, const std::string &action,
                          const json::Value &content) override;
    void settingsChanged(const std::string &chatId) override;
    void chatClosed(const std::string &chatId) override;
    void chatRemoved(const std::string &chatId) override;
    void chatForked(const std::string &from, const std::string &to) override;
    json::Value agents() const override;

private:
    // The runtime that runs this chat's turns: the fallback for chats of agents that are not
    // test agents, while there is one.
    ChatRuntime *other(const std::string &chatId) const;

    ChatHub &m_hub;
    AgentTable m_table;
    JsonFile m_sessionIds;
    AgentContext m_context;
    AgentPlans m_plans;
    ChatRuntime *m_fallback = nullptr;
    std::map<std::string, std::unique_ptr<AgentSession>> m_sessions;
};
