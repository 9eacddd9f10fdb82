#pragma once

// The model a turn's usage is counted under. Agents let the user pick a model by an alias that
// stands for whatever the agent runs by default (Claude's adapter lists "default", named
// "Default (recommended)"); usage counted under the alias would name no model and match no price.

#include "common/Json.h"

#include <string>

// The chat's model choice as the agent listed it (`config` holds its config options, the model
// option's `current_value` and its `options`), or `recorded`, the model the agent's own record
// says answered, when there is one. A choice that is an alias resolves to the model its listing
// says it runs ("(currently Opus 4.5)" in its description); with nothing better the alias stays.
std::string usageModel(const json::Value &config, const std::string &recorded);

// The chat's model choice is such an alias: its value is "default" or its name begins "Default".
bool modelChoiceIsAlias(const json::Value &config);
