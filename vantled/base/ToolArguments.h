#pragma once

// The check every agent tool call's arguments pass where they enter (the tools' MCP servers, and
// the daemon's tool socket again): the arguments against the tool's JSON Schema, as its tools
// describe them (an object of typed properties, some required, no others).

#include "common/Json.h"

#include <string>

namespace tool_arguments {

// What is wrong with a call's arguments against the tool's `schema` ("ref must be a text",
// "missing argument: text", "unknown argument: to"); empty when nothing is. The arguments must be
// an object (a call that gives none passes an empty one); an optional argument given as null
// counts as left out, a required one must have its type. Each member is checked, so a name given
// twice passes only when both fit.
std::string problem(const json::Value &schema, const json::Value &arguments);

} // namespace tool_arguments
