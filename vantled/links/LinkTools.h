#pragma once

// The link tools an agent is given: listing its chat's connections to other chats and sending a
// message over one, with their arguments' schemas (every call's arguments are checked against
// them where they enter: the MCP server of `vantled mcp links`, and the daemon's tool socket again).

#include "common/Json.h"

#include <string>
#include <string_view>
#include <vector>

namespace link_tools {

struct Tool {
    std::string name;        // "links_send"
    std::string description; // for the agent
    json::Value inputSchema; // JSON Schema of the arguments
};

// Every tool, in the order they are listed.
const std::vector<Tool> &all();
// The tool of that name; none for another name.
const Tool *named(std::string_view name);
// The most a message's text may hold, and the most files it may carry (as the relay carries them).
inline constexpr size_t maxTextBytes = size_t(256) * 1024;

// The name the agent knows the server by.
inline constexpr const char *serverName = "vantle_links";

// The `mcpServers` entry for a chat's agent session (ACP's stdio server): `program` is this
// daemon's executable, run as "program mcp links --chat ID --socket PATH". It carries no secret:
// the daemon knows the chat of each tool client by the process that connects.
json::Value mcpServerEntry(const std::string &program, const std::string &socket, const std::string &chatId);

} // namespace link_tools
