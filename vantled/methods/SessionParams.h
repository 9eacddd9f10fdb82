#pragma once

// Readers of the parameters chat methods share (each throws RpcFailure on a bad value), and the
// reply they share.

#include "common/Json.h"

#include <cstdint>
#include <optional>
#include <string>

class Call;
struct Chat;

// An agent id: a short word of letters, digits, ".", "_" and "-".
std::string agentId(const Call &call, const char *key);
// An absolute path of an existing folder ("~" and "~/..." within `home`); `fallback` when the
// member is missing.
std::string folder(const Call &call, const char *key, const std::string &home, const std::string &fallback);
// An object of texts (an empty object when missing).
json::Value textMap(const Call &call, const char *key);
// "compact_at": a whole percent from 1 to 100, or null or missing for none.
std::optional<int64_t> compactPercent(const Call &call);
// Sets option `id` of a chat's config list to `value`; false when there is no such option or the
// value is not one of its choices.
bool setOption(json::Value &config, const std::string &id, const json::Value &value);
// The reply of a method that changed or made a chat: {"session": its info}.
json::Value sessionReply(const Chat &chat);
