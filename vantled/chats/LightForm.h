#pragma once

// The light form of an event: what a client that asked for light events gets in place of long
// tool output and large pictures and files. Tool output is cut (and the event marked "trimmed");
// picture and file data is left out; a tool call's raw input and output keep what its card
// shows (short texts, numbers and flags at the top, each text cut) within a bound. The whole event stays in the store for "session.event".

#include "common/Json.h"

#include <optional>
#include <string>

namespace light {
// Longer tool output texts are cut to this many bytes.
constexpr size_t outputBytes = 4096;
// Picture and file data above this size is left out.
constexpr size_t dataBytes = 16 * 1024;
// A raw input or output longer than this as JSON is cut down to about this much.
constexpr size_t rawBytes = 8192;
// The texts kept of a raw input or output that is cut: this many bytes each.
constexpr size_t rawTextBytes = 1024;

// The light event text, or nothing when it would be the event itself.
std::optional<std::string> lightForm(const json::Value &event);
} // namespace light
