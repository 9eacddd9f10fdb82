#include "chats/LightForm.h"

namespace light {

namespace {

// The first `limit` bytes of a UTF-8 text, not cutting a character in two.
std::string cut(const std::string &text, size_t limit)
{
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
    if (type == "image")
        *data = json::Value(std::string());
    else
        part.erase("data");
    return true;
}

bool lightenToolCall(json::Value &event)
{
    bool changed = false;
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
    if (json::Value *output = event.find("raw_output"); output && output->isString() && output->asString().size() > outputBytes) {
        *output = json::Value(cut(output->asString(), outputBytes));
        changed = true;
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
    json::Value copy = event;
    const bool changed = toolCall ? lightenToolCall(copy) : lightenMessage(copy);
    if (!changed)
        return std::nullopt;
    return json::write(copy);
}

} // namespace light
