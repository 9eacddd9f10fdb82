/*
 * Settles the name a turn's usage is counted under: the recorded model first, then the model an
 * alias's listing names in its description, then the chosen value itself. Both public functions
 * read the choice through modelChoice and judge it with isAlias, so they agree on what an alias
 * is. With no model option in the config and nothing recorded, the name is empty.
 */
#include "vantled/agents/UsageModel.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace {

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

std::string trimmed(const std::string &text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// "Use the default model (currently Sonnet 4.5) · $3/$15 per Mtok" names "Sonnet 4.5".
std::string currentlyNamed(const std::string &description)
{
    static const std::string mark = "(currently ";
    // The mark is found in a lowered copy but the name is cut from the original, so it keeps its
    // capitals; lowering works byte by byte, which leaves the offsets equal in both.
    const auto at = lower(description).find(mark);
    if (at == std::string::npos)
        return {};
    const auto from = at + mark.size();
    const auto to = description.find(')', from);
    if (to == std::string::npos)
        return {};
    return trimmed(description.substr(from, to - from));
}

struct Choice {
    std::string value;
    // Points into the config given to modelChoice, so a Choice must not outlive that config.
    const json::Value *listed = nullptr; // the option's entry for the value, when it lists one
};

std::optional<Choice> modelChoice(const json::Value &config)
{
    for (const json::Value &option : config.asArray()) {
        if (option["id"].asString() != "model" || !option["current_value"].isString())
            continue;
        Choice choice{option["current_value"].asString()};
        for (const json::Value &c : option["options"].asArray())
            if (c["value"].isString() && c["value"].asString() == choice.value)
                choice.listed = &c;
        return choice;
    }
    return std::nullopt;
}

bool isAlias(const Choice &choice)
{
    if (lower(choice.value) == "default")
        return true;
    // rfind from position 0 tests the beginning alone: "Default (recommended)" is an alias, "My
    // default" is not.
    return choice.listed && lower((*choice.listed)["name"].asString()).rfind("default", 0) == 0;
}

} // namespace

bool modelChoiceIsAlias(const json::Value &config)
{
    const auto choice = modelChoice(config);
    return choice && isAlias(*choice);
}

std::string usageModel(const json::Value &config, const std::string &recorded)
{
    if (!recorded.empty())
        return recorded;
    const auto choice = modelChoice(config);
    if (!choice)
        return {};
    // An alias the options don't list has no description to read, so its value stands.
    if (!isAlias(*choice) || !choice->listed)
        return choice->value;
    const std::string named = currentlyNamed((*choice->listed)["description"].asString());
    return named.empty() ? choice->value : named;
}
