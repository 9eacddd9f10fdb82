#pragma once

// `vantled mcp browser --chat ID --socket PATH`: the browser tools of one chat's agent as a
// stdio MCP server (newline-delimited JSON-RPC on standard input and output). The agent program
// starts it from the `mcpServers` of its ACP session. Each call's arguments are checked against
// the tool's schema (a wrong one is answered -32602) and go to the daemon over its tool socket
// ("browser.tool"); the daemon knows the chat by this process, a descendant of the chat's agent,
// and nothing this server holds would let another process act for the chat (it is not dumpable,
// so other processes of the account cannot attach to it or read its memory). The device's answer
// comes back as the tool's result: the result as JSON text (a screenshot as an image beside it),
// a refusal as an error result naming its kind. An agent's cancel withdraws the call.

#include <string>

namespace browser_mcp {

// Serves until standard input ends; the exit status.
int run(const std::string &chatId, const std::string &socket, const std::string &version);

} // namespace browser_mcp
