#pragma once

// What the Agent Client Protocol says, in the chat events of the daemon, and back: the person's
// message as ACP content blocks, an agent's session update as the event it stands for, a
// permission ask as an approval request, the agent's modes as the chat's permissions. Pure
// functions: what the agent sent is read defensively, and anything of no known shape gives no
// event.

#include "common/Json.h"

#include <optional>
#include <string>
#include <vector>

namespace acp {

// The ACP version this daemon speaks.
constexpr int protocolVersion = 1;
// Text of a tool call's content kept in an event; longer texts are cut and the event is marked
// "trimmed".
constexpr size_t keptToolText = size_t(256) * 1024;

// The message's parts (text, image, file) as ACP content blocks.
json::Value promptBlocks(const json::Value &content);
// A message that came over a link between chats (`from`: link_id, name, server, attachments
// with their kept paths): a first text block that says which chat sent it and how to answer it
// (the link tools, with its link_id), the message's own parts, and a link to each file it brought.
json::Value peerPromptBlocks(const json::Value &content, const json::Value &from);

// The event a "session/update" stands for; none for an update that has no event (the echo of
// the person's own message, a kind this daemon does not know, a malformed update).
std::optional<json::Value> eventFor(const json::Value &update);

// An ACP tool call (or tool call update) as the fields of a "tool_call" event.
json::Value toolCallFields(const json::Value &toolCall);

// ACP config options ("configOptions") as the chat's config options; a "models" record
// becomes a "model" option when the agent lists no such option.
json::Value configOptions(const json::Value &configOptions, const json::Value &models = json::Value());

// The mode of the agent that stands for the chat's permissions ("ask", "auto", "full"), among
// the modes it offers; none when it offers none of them.
std::optional<std::string> modeFor(const std::string &permissions, const std::vector<std::string> &modes);
// The chat's permissions a mode of the agent stands for; none for other modes.
std::optional<std::string> permissionsFor(const std::string &modeId);

// A "session/request_permission" as the request of an approval: its title, kind, raw input, the
// options, the digest of the action (over the tool call and the options) and the tool call's id.
json::Value approvalFor(const std::string &approvalId, const json::Value &params);

// The answer to a permission ask: the option picked, or cancelled.
json::Value permissionOutcome(const std::optional<std::string> &optionId);

} // namespace acp
