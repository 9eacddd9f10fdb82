#pragma once

// The daemon's half of the agents' link tools: the calls of the MCP servers the chats' agents run
// (`vantled mcp links`), over the daemon's tool socket ("links.tool" {session_id, tool,
// arguments}). A tool client acts for one chat only: the chat whose running agent program is the
// connecting process or one of its ancestors, as the kernel told when it connected (its peer's
// credentials); a client no chat's agent started acts for none. Calls are checked against the
// tool's schema again here. A message goes the way every message sent over a link goes
// (LinkBook::send): it waits on this daemon until an open app or the relay carries it.

#include "base/Json.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

class AcpRuntime;
class Call;
class Client;
class ClientHub;
class LinkBook;
class MethodTable;

class LinkToolService {
public:
    LinkToolService(LinkBook &book, AcpRuntime &agents);

    // A tool client connected on `fd`: it is tied to the chat whose agent started the connecting
    // process, if any.
    void accepted(Client &client, int fd);
    // The tool socket's method ("links.tool") is added to `methods`; the service hears which
    // clients go.
    void serveTools(ClientHub &tools, MethodTable &methods);
    void toolCall(const Call &call);

    // The tools' answers for a chat: {"result": ...} or {"refusal": a sentence for the agent}.
    json::Value list(const std::string &chatId);
    json::Value send(const std::string &chatId, const json::Value &arguments);

private:
    LinkBook &m_book;
    AcpRuntime &m_agents;
    std::map<uint64_t, std::string> m_clientChats; // tool client number -> chat id
};
