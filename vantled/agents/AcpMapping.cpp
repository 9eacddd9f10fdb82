/*
 * Translates between Agent Client Protocol records and the daemon's JSON, without keeping any
 * state between calls. On the way in, eventFor picks a branch by the update's kind and hands tool
 * calls to toolCallFields, options to configOptions and modes to permissionsFor; approvalFor
 * handles permission asks separately. On the way out, promptBlocks, peerPromptBlocks and
 * permissionOutcome build records with the protocol's camelCase names, while the events use
 * snake_case. Entries that lack a required member are mostly skipped one by one, so a bad entry
 * does not cost the rest of its list.
 */
#include "vantled/agents/AcpMapping.h"

#include "common/Digest.h"

#include <algorithm>
#include <unordered_map>

namespace acp {

namespace {

// Sets "type" first; callers add the other members after it.
json::Value acpMapEventOfType(const char *type)
{
    json::Value e = json::Value::object();
    e.set("type", type);
    return e;
}

// camelCase names of ACP records as the snake_case of the daemon's events.
std::string acpMapSnakeName(const std::string &name)
{
    // Each capital becomes an underscore and its small letter, so "toolCallId" gives
    // "tool_call_id". Runs of capitals are split letter by letter: "aURL" gives "a_u_r_l". Only
    // ASCII capitals are touched, so the bytes of other characters pass through unchanged.
    std::string out;
    for (char c : name) {
        if (c >= 'A' && c <= 'Z') {
            out += '_';
            out += char(c - 'A' + 'a');
        } else {
            out += c;
        }
    }
    return out;
}

// A record's member names in snake_case, nested records too; raw inputs and outputs, which are
// the tool's own, are kept as they are.
json::Value acpMapSnakeRecord(const json::Value &value, int depth = 0)
{
    // Bounds the recursion on input the agent controls: values at depth 0 to 16 are mapped, and
    // anything nested deeper becomes null.
    if (depth > 16)
        return json::Value();
    if (value.isArray()) {
        json::Value out = json::Value::array();
        for (const json::Value &v : value.asArray())
            out.push(acpMapSnakeRecord(v, depth + 1));
        return out;
    }
    if (!value.isObject())
        return value;
    // Built in one pass: a name met again (or two names that read the same in snake_case) takes
    // the first one's place, as set() does, without looking through every member for each.
    json::Value out = json::Value::object();
    json::Object &members = out.members();
    // Maps each snake_case name to its position in `members`. With {"fooBar": 1, "x": 2,
    // "foo_bar": 3} the result is {"foo_bar": 3, "x": 2}: the later value wins, in the earlier
    // place.
    std::unordered_map<std::string, size_t> at;
    at.reserve(value.asObject().size());
    for (const auto &[name, member] : value.asObject()) {
        std::string key = acpMapSnakeName(name);
        // These three are copied whole, names and depth included; "_meta" is treated like the raw
        // inputs and outputs. The test is on the original name, before it is converted.
        json::Value mapped = name == "rawInput" || name == "rawOutput" || name == "_meta" ? member
                                                                                          : acpMapSnakeRecord(member, depth + 1);
        // The size is taken before the member is added, so it is the index the new member will
        // get. The key is copied into the map here, which leaves it free to be moved into
        // `members` below.
        const auto [found, added] = at.emplace(key, members.size());
        if (added)
            members.emplace_back(std::move(key), std::move(mapped));
        else
            members[found->second].second = std::move(mapped);
    }
    return out;
}

// A content block of the agent as text, when it is one.
std::optional<std::string> acpMapBlockText(const json::Value &block)
{
    if (block["type"].asString() == "text" && block["text"].isString())
        return block["text"].asString();
    return std::nullopt;
}

// Cuts the text in place to at most keptToolText bytes and returns whether anything was removed. A
// text of exactly that size is left whole.
bool acpMapCut(std::string &text)
{
    if (text.size() <= keptToolText)
        return false;
    size_t end = keptToolText;
    // text[end] is the first byte to be dropped. While it is a UTF-8 continuation byte (10xxxxxx),
    // the cut would split a character, so it moves back to that character's first byte. A
    // three-byte character starting at byte 262143 has a continuation byte at 262144, so the text
    // ends up 262143 bytes long. Reading text[end] is in range because the text is longer than the
    // limit.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end; // never in the middle of a character
    text.resize(end);
    return true;
}

// A tool call's content items, long texts cut.
json::Value acpMapToolContent(const json::Value &items, bool &trimmed)
{
    // `trimmed` is only ever raised here, never cleared, so the caller sets it to false first and
    // one flag covers all the items. The limit holds for each text by itself: a diff may keep 256
    // KiB of old text and as much of new.
    json::Value out = json::Value::array();
    for (const json::Value &item : items.asArray()) {
        const std::string &type = item["type"].asString();
        json::Value o = json::Value::object();
        o.set("type", type);
        if (type == "diff") {
            // A diff needs its path and new text; the old text is optional and simply stays out of
            // the result when it is not a string.
            if (!item["path"].isString() || !item["newText"].isString())
                continue;
            std::string newText = item["newText"].asString();
            o.set("path", item["path"]);
            if (item["oldText"].isString()) {
                std::string oldText = item["oldText"].asString();
                trimmed |= acpMapCut(oldText);
                o.set("old_text", std::move(oldText));
            }
            trimmed |= acpMapCut(newText);
            o.set("new_text", std::move(newText));
        } else if (type == "content") {
            // The block is converted first and its text cut afterwards. Only "text" directly in
            // the block is cut; other members, such as nested records, keep their length.
            json::Value block = acpMapSnakeRecord(item["content"]);
            if (block["text"].isString()) {
                std::string text = block["text"].asString();
                trimmed |= acpMapCut(text);
                block.set("text", std::move(text));
            }
            o.set("content", std::move(block));
        } else if (type == "terminal") {
            o.set("terminal_id", item["terminalId"]);
        } else {
            // Skips the push below, so an item of another type leaves no half-filled entry behind.
            continue;
        }
        out.push(std::move(o));
    }
    return out;
}

// Read in both directions: modeFor goes from the first column to the others, permissionsFor from
// the others back to the first. Each mode must stand in one row only, or permissionsFor would
// answer with the first row that has it. Both loops count on three modes per row.
const char *const acpMapModeTable[][4] = {
    // permissions, then the modes that stand for it, most likely first
    {"ask", "default", "read-only", "ask"},
    {"auto", "acceptEdits", "auto", "build"},
    {"full", "bypassPermissions", "full-access", "yolo"},
};

} // namespace

// Keeps the order of the parts. A part of another type, an image without string data, or a file
// with neither path nor data gives no block.
json::Value promptBlocks(const json::Value &content)
{
    json::Value blocks = json::Value::array();
    for (const json::Value &part : content.asArray()) {
        const std::string &type = part["type"].asString();
        json::Value b = json::Value::object();
        if (type == "text") {
            b.set("type", "text");
            b.set("text", part["text"].asString());
        } else if (type == "image" && part["data"].isString()) {
            b.set("type", "image");
            b.set("mimeType", part["mime_type"].asString());
            b.set("data", part["data"]);
        } else if (type == "file") {
            const std::string name = part["name"].asString();
            const std::string mime = part["mime_type"].asString();
            if (part["path"].isString()) {
                b.set("type", "resource_link");
                b.set("uri", "file://" + part["path"].asString());
                b.set("name", name.empty() ? part["path"].asString() : name);
                if (!mime.empty())
                    b.set("mimeType", mime);
            } else if (part["data"].isString()) {
                json::Value resource = json::Value::object();
                resource.set("uri", "attachment:///" + name);
                if (!mime.empty())
                    resource.set("mimeType", mime);
                resource.set("blob", part["data"]);
                b.set("type", "resource");
                b.set("resource", std::move(resource));
            } else {
                continue;
            }
        } else {
            continue;
        }
        blocks.push(std::move(b));
    }
    return blocks;
}

// The order is fixed: the header, the message's own blocks, then the file links. The header comes
// first so that the agent knows who is speaking before it reads the message.
json::Value peerPromptBlocks(const json::Value &content, const json::Value &from)
{
    json::Value blocks = json::Value::array();
    json::Value header = json::Value::object();
    header.set("type", "text");
    // The link_id is written out because the agent has to pass it to links_send to answer. The
    // blank line at the end separates the header from the message text that follows.
    header.set("text",
               "A message from the chat \"" + from["name"].asString() + "\" on " + from["server"].asString()
                   + ", which the person connected to this chat (connection \"" + from["link_id"].asString()
                   + "\"). To answer it, send a message with the links_send tool and that link_id; links_list tells "
                     "what the connection lets this chat send.\n\n");
    blocks.push(std::move(header));
    json::Value own = promptBlocks(content);
    for (json::Value &block : own.elements())
        blocks.push(std::move(block));
    for (const json::Value &file : from["attachments"].asArray()) {
        // Attachments are passed on by path alone; one without a path is left out.
        if (!file["path"].isString())
            continue;
        json::Value b = json::Value::object();
        b.set("type", "resource_link");
        b.set("uri", "file://" + file["path"].asString());
        b.set("name", file["name"].isString() ? file["name"].asString() : file["path"].asString());
        if (file["mime"].isString() && !file["mime"].asString().empty())
            b.set("mimeType", file["mime"]);
        blocks.push(std::move(b));
    }
    return blocks;
}

// Serves both a new tool call and an update of one. Apart from the id, a member the agent did not
// send stays out of the result, so a reader of an update can tell what was not mentioned from what
// was sent empty. The id is not checked here; eventFor does that before calling.
json::Value toolCallFields(const json::Value &toolCall)
{
    json::Value fields = json::Value::object();
    fields.set("tool_call_id", toolCall["toolCallId"].asString());
    for (const char *name : {"title", "kind", "status"})
        if (toolCall[name].isString())
            fields.set(name, toolCall[name]);
    // Raw input and output are copied as they came, neither renamed nor cut, so the "trimmed" mark
    // says nothing about them.
    if (const json::Value *raw = toolCall.find("rawInput"))
        fields.set("raw_input", *raw);
    if (const json::Value *raw = toolCall.find("rawOutput"))
        fields.set("raw_output", *raw);
    bool trimmed = false;
    // When the agent sends a list whose items are all skipped, the field is still set, to an empty
    // list. The same goes for the locations.
    if (toolCall["content"].isArray())
        fields.set("content", acpMapToolContent(toolCall["content"], trimmed));
    if (toolCall["locations"].isArray()) {
        json::Value locations = json::Value::array();
        for (const json::Value &l : toolCall["locations"].asArray()) {
            if (!l["path"].isString())
                continue;
            json::Value o = json::Value::object();
            o.set("path", l["path"]);
            if (l["line"].isInteger())
                o.set("line", l["line"]);
            locations.push(std::move(o));
        }
        fields.set("locations", std::move(locations));
    }
    // Present only when something was cut; its absence means that every content text is whole.
    if (trimmed)
        fields.set("trimmed", true);
    return fields;
}

namespace {

// A title without the white space around it, on one line, cut at a character's start to at most
// 1000 bytes.
std::string trimmedTitle(const std::string &text)
{
    std::string out;
    // Each line break or tab becomes one space, and runs of spaces inside are kept: "\tFix\nbug "
    // gives "Fix bug" after the trimming below.
    for (char c : text)
        out += (c == '\n' || c == '\r' || c == '\t') ? ' ' : c;
    const size_t first = out.find_first_not_of(' ');
    // A blank title ends here as an empty string, which eventFor turns into no event. Past this
    // point the search for the last non-space always finds one.
    if (first == std::string::npos)
        return {};
    out = out.substr(first, out.find_last_not_of(' ') - first + 1);
    constexpr size_t longest = 1000;
    if (out.size() > longest) {
        size_t end = longest;
        // The same step back to a character's first byte as in acpMapCut.
        while (end > 0 && (static_cast<unsigned char>(out[end]) & 0xC0) == 0x80)
            --end;
        out.resize(end);
    }
    return out;
}

} // namespace

// A chain of separate branches, each of which returns, so a kind that matches none falls through
// to the last line and gives no event. Inside a branch, a missing required member also gives none,
// while a missing optional one is just left out.
std::optional<json::Value> eventFor(const json::Value &update)
{
    const std::string &kind = update["sessionUpdate"].asString();
    if (kind == "agent_message_chunk" || kind == "agent_thought_chunk") {
        // Chunks that are not text, such as images, give no event.
        const auto text = acpMapBlockText(update["content"]);
        if (!text)
            return std::nullopt;
        json::Value e = acpMapEventOfType(kind == "agent_message_chunk" ? "agent_message" : "agent_thought");
        e.set("text", *text);
        return e;
    }
    if (kind == "tool_call" || kind == "tool_call_update") {
        // An event without an id could not be matched to its tool call, so it is dropped.
        if (!update["toolCallId"].isString() || update["toolCallId"].asString().empty())
            return std::nullopt;
        // The protocol's kind doubles as the event's type, which keeps a first report and a later
        // update apart.
        json::Value e = acpMapEventOfType(kind.c_str());
        json::Value fields = toolCallFields(update);
        for (auto &[name, value] : fields.members())
            e.set(name, std::move(value));
        return e;
    }
    if (kind == "plan") {
        // The event carries the whole list of entries, and a list left empty still gives an event,
        // so an emptied plan is reported too. The commands below work the same way.
        json::Value entries = json::Value::array();
        for (const json::Value &entry : update["entries"].asArray()) {
            if (!entry["content"].isString())
                continue;
            json::Value o = json::Value::object();
            o.set("content", entry["content"]);
            // An entry without a status counts as not started.
            o.set("status", entry["status"].isString() ? entry["status"].asString() : std::string("pending"));
            if (entry["priority"].isString())
                o.set("priority", entry["priority"]);
            entries.push(std::move(o));
        }
        json::Value e = acpMapEventOfType("plan");
        e.set("entries", std::move(entries));
        return e;
    }
    if (kind == "available_commands_update") {
        json::Value commands = json::Value::array();
        for (const json::Value &c : update["availableCommands"].asArray()) {
            if (!c["name"].isString())
                continue;
            json::Value o = json::Value::object();
            o.set("name", c["name"]);
            if (c["description"].isString())
                o.set("description", c["description"]);
            if (c["input"]["hint"].isString()) {
                json::Value input = json::Value::object();
                input.set("hint", c["input"]["hint"]);
                o.set("input", std::move(input));
            }
            commands.push(std::move(o));
        }
        json::Value e = acpMapEventOfType("commands");
        e.set("commands", std::move(commands));
        return e;
    }
    if (kind == "current_mode_update") {
        const auto permissions = permissionsFor(update["currentModeId"].asString());
        // A mode that is not in the table gives no event, rather than a guess at the permissions.
        if (!permissions)
            return std::nullopt;
        json::Value e = acpMapEventOfType("permissions");
        e.set("permissions", *permissions);
        return e;
    }
    // Both spellings of the kind are accepted and handled alike.
    if (kind == "config_option_update" || kind == "config_options_update") {
        if (!update["configOptions"].isArray())
            return std::nullopt;
        json::Value e = acpMapEventOfType("config");
        // No models record is passed here, so the result holds only options that the update itself
        // lists.
        e.set("options", configOptions(update["configOptions"]));
        return e;
    }
    if (kind == "usage_update") {
        // Both numbers are required, since one says little without the other; the cost is added
        // only when it has an amount and a currency.
        if (!update["used"].isInteger() || !update["size"].isInteger())
            return std::nullopt;
        json::Value e = acpMapEventOfType("usage");
        e.set("used", update["used"]);
        e.set("size", update["size"]);
        const json::Value &cost = update["cost"];
        if (cost["amount"].isNumber() && cost["currency"].isString()) {
            json::Value c = json::Value::object();
            c.set("amount", cost["amount"].asDouble());
            c.set("currency", cost["currency"]);
            e.set("cost", std::move(c));
        }
        return e;
    }
    if (kind == "session_info_update") {
        // The name the agent gave its session (other session information is not shown): trimmed,
        // and at most as long as a name the person may give.
        const std::string title = update["title"].isString() ? trimmedTitle(update["title"].asString()) : std::string();
        if (title.empty())
            return std::nullopt;
        json::Value e = acpMapEventOfType("title");
        e.set("title", title);
        // Marks the name as the agent's own.
        e.set("by", "agent");
        return e;
    }
    return std::nullopt;
}

// Two steps: the listed options are mapped in their order, then a "model" option is built from
// `models` and put last if none of the listed ones was about the model.
json::Value configOptions(const json::Value &options, const json::Value &models)
{
    json::Value out = json::Value::array();
    bool hasModel = false;
    for (const json::Value &option : options.asArray()) {
        if (!option["id"].isString() || !option["name"].isString())
            continue;
        json::Value o = json::Value::object();
        for (const char *name : {"id", "name", "description", "category", "type"})
            if (option[name].isString())
                o.set(name, option[name]);
        // An option without a type is taken as a choice from a list.
        if (!option["type"].isString())
            o.set("type", "select");
        // Copied with whatever type it has, so a current value need not be a string.
        if (const json::Value *current = option.find("currentValue"))
            o.set("current_value", *current);
        if (option["options"].isArray()) {
            json::Value choices = json::Value::array();
            for (const json::Value &choice : option["options"].asArray()) {
                // Choices may come in groups: {group, name, options: [...]}.
                if (choice["options"].isArray()) {
                    for (const json::Value &inner : choice["options"].asArray()) {
                        json::Value c = acpMapSnakeRecord(inner);
                        // Groups are flattened, each choice keeping its group's title: {"group":
                        // "g", "name": "Fast", "options": [{"value": "a"}]} gives {"value": "a",
                        // "group": "Fast"}. The group's id stands in when it has no name. Setting
                        // this after the conversion replaces a "group" member the choice may have
                        // had.
                        c.set("group", choice["name"].isString() ? choice["name"] : choice["group"]);
                        choices.push(std::move(c));
                    }
                } else if (choice["value"].isString()) {
                    choices.push(acpMapSnakeRecord(choice));
                }
            }
            o.set("options", std::move(choices));
        }
        // Reached only by options that were kept, so a model option skipped for lack of an id or
        // name does not prevent the fallback below. Either the id or the category is enough.
        hasModel |= option["id"].asString() == "model" || option["category"].asString() == "model";
        out.push(std::move(o));
    }
    if (!hasModel && models["availableModels"].isArray()) {
        json::Value o = json::Value::object();
        o.set("id", "model");
        o.set("name", "Model");
        o.set("category", "model");
        o.set("type", "select");
        if (models["currentModelId"].isString())
            o.set("current_value", models["currentModelId"]);
        json::Value choices = json::Value::array();
        for (const json::Value &m : models["availableModels"].asArray()) {
            if (!m["modelId"].isString())
                continue;
            json::Value c = json::Value::object();
            c.set("value", m["modelId"]);
            // The model's id doubles as its label when it has no name.
            c.set("name", m["name"].isString() ? m["name"] : m["modelId"]);
            if (m["description"].isString())
                c.set("description", m["description"]);
            choices.push(std::move(c));
        }
        o.set("options", std::move(choices));
        out.push(std::move(o));
    }
    return out;
}

std::optional<std::string> modeFor(const std::string &permissions, const std::vector<std::string> &modes)
{
    // The table's order decides, not the agent's: for "auto" with the modes {"build", "auto"} the
    // answer is "auto", which stands earlier in the row. Permissions that have no row give none.
    for (const auto &row : acpMapModeTable) {
        if (permissions != row[0])
            continue;
        for (int i = 1; i < 4; ++i)
            if (std::find(modes.begin(), modes.end(), row[i]) != modes.end())
                return std::string(row[i]);
    }
    return std::nullopt;
}

// The reverse of modeFor, by exact and case-sensitive match: "read-only" and "default" both give
// "ask". Going to a mode and back therefore returns the same permissions, though not always the
// same mode.
std::optional<std::string> permissionsFor(const std::string &modeId)
{
    for (const auto &row : acpMapModeTable)
        for (int i = 1; i < 4; ++i)
            if (modeId == row[i])
                return std::string(row[0]);
    return std::nullopt;
}

// Builds the request the person sees and, from the same data, the digest their answer is bound to.
json::Value approvalFor(const std::string &approvalId, const json::Value &params)
{
    const json::Value &toolCall = params["toolCall"];
    json::Value request = json::Value::object();
    request.set("approval_id", approvalId);
    if (toolCall["toolCallId"].isString())
        request.set("tool_call_id", toolCall["toolCallId"]);
    const std::string title = toolCall["title"].asString();
    request.set("title", title.empty() ? std::string("The agent asks for permission.") : title);
    if (toolCall["kind"].isString())
        request.set("kind", toolCall["kind"]);
    if (const json::Value *raw = toolCall.find("rawInput"))
        request.set("raw_input", *raw);
    json::Value options = json::Value::array();
    for (const json::Value &option : params["options"].asArray()) {
        if (!option["optionId"].isString())
            continue;
        json::Value o = json::Value::object();
        o.set("id", option["optionId"]);
        // The name falls back to the id, so every option has something to show. An option without
        // a kind is taken as "allow_once".
        o.set("name", option["name"].isString() ? option["name"] : option["optionId"]);
        o.set("kind", option["kind"].isString() ? option["kind"] : json::Value("allow_once"));
        options.push(std::move(o));
    }
    // The signed answer covers exactly what the person was shown.
    json::Value action = json::Value::object();
    // The tool call goes in as the agent sent it, with its camelCase names, while the options go
    // in as mapped above, defaults included. Changing either form changes the hash for the same
    // ask, so whatever recomputes it has to build the same record.
    action.set("tool_call", toolCall);
    // The options are copied into the action before the next line moves them into the request; the
    // other way round, the hash would no longer cover them.
    action.set("options", options);
    request.set("options", std::move(options));
    request.set("action_hash", sha256Hex(json::write(action)));
    request.set("signature_required", true);
    return request;
}

// "outcome" appears twice, as the protocol nests it: picking "x" gives {"outcome": {"outcome":
// "selected", "optionId": "x"}}. No option id means cancelled, which is not the same as picking an
// option that rejects.
json::Value permissionOutcome(const std::optional<std::string> &optionId)
{
    json::Value outcome = json::Value::object();
    if (optionId) {
        outcome.set("outcome", "selected");
        outcome.set("optionId", *optionId);
    } else {
        outcome.set("outcome", "cancelled");
    }
    json::Value result = json::Value::object();
    result.set("outcome", std::move(outcome));
    return result;
}

} // namespace acp
