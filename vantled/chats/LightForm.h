#pragma once

// The light form of an event: what a client that asked for light events gets in place of long
// tool output and large pictures and files. Tool output is cut (and the event marked "trimmed");
// picture and file data is left out. The whole event stays in the store for "session.event".

#include "base/Json.h"

#include <optional>
#include <string>

namespace light {
// Longer tool output texts are cut to this many bytes.
constexpr size_t outputBytes = 4096;
// Picture and file data above this size is left out.
constexpr size_t dataBytes = 16 * 1024;

// The light event text, or nothing when it would be the event itself.
std::optional<std::string> lightForm(const json::Value &event);
} // namespace light
