/*
 * Makes the shorter copy of an event for clients that asked for light events. lightForm() chooses
 * by type: tool calls and their updates go through lightenToolCall(), user messages through
 * lightenMessage(), and other types have no light form. The helpers change the copy in place and
 * report whether they did, which decides whether a light text is returned at all.
 */
#include "vantled/chats/LightForm.h"

namespace light {

namespace {

// The first `limit` bytes of a UTF-8 text, not cutting a character in two.
std::string cut(const std::string &text, size_t limit)
{
    // The text must be longer than the limit, since the byte at `end` is the first one left out.
    // If that is a continuation byte, its character began earlier and is dropped whole: a
    // three-byte character starting at byte 4095 moves a limit of 4096 back to 4095.
    size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

// Leaves out the data of a picture or file part; whether it did.
bool dropData(json::Value &part)
{
    const std::string &type = part["type"].asString();
    if (type != "image" && type != "file")
        return false;
    json::Value *data = part.find("data");
    if (!data || !data->isString() || data->asString().size() <= dataBytes)
        return false;
    // A picture keeps an empty "data" member, while a file part loses the member.
    if (type == "image")
        *data = json::Value(std::string());
    else
        part.erase("data");
    return true;
}

// A raw input or output within rawBytes: kept whole when it is; else its top level's texts (cut),
// numbers and flags while they fit, and nothing nested. Whether it changed.
bool lightenRaw(json::Value &raw)
{
    if (raw.isString()) {
        if (raw.asString().size() <= outputBytes)
            return false;
        raw = json::Value(cut(raw.asString(), outputBytes));
        return true;
    }
    if (!raw.isObject() && !raw.isArray())
        return false;
    if (json::write(raw).size() <= rawBytes)
        return false;
    json::Value kept = raw.isObject() ? json::Value::object() : json::Value::array();
    size_t used = 0;
    // Gives the value to keep, or nothing for a nested one, which the loops below skip without
    // ending.
    const auto keep = [&](const json::Value &value) -> std::optional<json::Value> {
        if (value.isString())
            return json::Value(value.asString().size() > rawTextBytes ? cut(value.asString(), rawTextBytes) : value.asString());
        if (value.isArray() || value.isObject())
            return std::nullopt;
        return value;
    };
    if (raw.isObject()) {
        for (const auto &[name, value] : raw.asObject()) {
            auto small = keep(value);
            if (!small)
                continue;
            // The 4 stands for the name's two quotes, the colon and the comma. Plain texts cut to
            // 1024 bytes under one-letter names count 1 + 1026 + 4 = 1031 each, so seven fit
            // (7217) and the eighth (8248) ends the loop.
            used += name.size() + json::write(*small).size() + 4;
            if (used > rawBytes)
                break;
            kept.members().emplace_back(name, std::move(*small));
        }
    } else {
        for (const json::Value &value : raw.asArray()) {
            auto small = keep(value);
            if (!small)
                continue;
            used += json::write(*small).size() + 1;
            if (used > rawBytes)
                break;
            kept.push(std::move(*small));
        }
    }
    // Replaced only now, as the loops above read from `raw`.
    raw = std::move(kept);
    return true;
}

bool lightenToolCall(json::Value &event)
{
    bool changed = false;
    // lightenRaw() stands first in the "or", so the output is still cut when the input already
    // changed.
    for (const char *name : {"raw_input", "raw_output"})
        if (json::Value *raw = event.find(name))
            changed = lightenRaw(*raw) || changed;
    if (json::Value *content = event.find("content"); content && content->isArray()) {
        for (json::Value &item : content->elements()) {
            const std::string &type = item["type"].asString();
            if (type == "content") {
                json::Value *inner = item.find("content");
                if (!inner)
                    continue;
                if ((*inner)["type"].asString() == "text") {
                    json::Value *text = inner->find("text");
                    if (text && text->asString().size() > outputBytes) {
                        *text = json::Value(cut(text->asString(), outputBytes));
                        changed = true;
                    }
                } else if (dropData(*inner)) {
                    changed = true;
                }
            }
        }
    }
    if (changed)
        event.set("trimmed", true);
    return changed;
}

bool lightenMessage(json::Value &event)
{
    bool changed = false;
    if (json::Value *content = event.find("content"); content && content->isArray())
        for (json::Value &part : content->elements())
            changed = dropData(part) || changed;
    return changed;
}

} // namespace

std::optional<std::string> lightForm(const json::Value &event)
{
    const std::string &type = event["type"].asString();
    const bool toolCall = type == "tool_call" || type == "tool_call_update";
    if (!toolCall && type != "user_message")
        return std::nullopt;
    // The caller's event stays whole, since only this copy is cut.
    json::Value copy = event;
    const bool changed = toolCall ? lightenToolCall(copy) : lightenMessage(copy);
    if (!changed)
        return std::nullopt;
    return json::write(copy);
}

} // namespace light
