#pragma once

// The daemon's half of the agents' link tools: the calls of the MCP servers the chats' agents run
// (`vantled mcp links`), over the daemon's tool socket ("links.tool" {session_id, tool,
// arguments}). A tool client acts for one chat only: the chat whose agent started it, as
// ToolClientChats tells; a client no chat's agent started acts for none. Calls are checked against the
// tool's schema again here. A message goes the way every message sent over a link goes
// (LinkBook::send): it waits on this daemon until an open app or the relay carries it.

#include "common/Json.h"

#include <string>

class AcpRuntime;
class Call;
class LinkBook;
class MethodTable;
class ToolClientChats;

class LinkToolService {
public:
    LinkToolService(LinkBook &book, AcpRuntime &agents, const ToolClientChats &clientChats);

    // The tool socket's method ("links.tool") is added to `methods`.
    void serveTools(MethodTable &methods);
    void toolCall(const Call &call);

    // The tools' answers for a chat: {"result": ...} or {"refusal": a sentence for the agent}.
    json::Value list(const std::string &chatId);
    json::Value send(const std::string &chatId, const json::Value &arguments);

private:
    LinkBook &m_book;
    AcpRuntime &m_agents;
    const ToolClientChats &m_clientChats;
};
