#pragma once

// `vantled mcp browser --chat ID --socket PATH`: the browser tools of one chat's agent as a
// stdio MCP server (newline-delimited JSON-RPC on standard input and output). The agent program
// starts it from the `mcpServers` of its ACP session; each tool call goes to the daemon over its
// tool socket ("browser.tool", with the chat's token from the environment) and the device's
// answer comes back as the tool's result: the result as JSON text (a screenshot as an image
// beside it), a refusal as an error result naming its kind. An agent's cancel withdraws the call.

#include <string>

namespace browser_mcp {

// Serves until standard input ends; the exit status.
int run(const std::string &chatId, const std::string &socket, const std::string &version);

} // namespace browser_mcp
