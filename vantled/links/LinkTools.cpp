/*
 * Builds the descriptions and argument schemas of the link tools, and the entry that tells an
 * agent session how to start the server offering them. The tool list is made once and shared, and
 * lookups by name point into it. Descriptions are read by the agent while schemas are used to
 * check calls, so a limit written in both has to be changed in both.
 */
#include "vantled/links/LinkTools.h"

#include "vantled/links/LinkBook.h"

namespace link_tools {

namespace {

json::Value linkProp(const char *type, const char *description)
{
    json::Value p = json::Value::object();
    p.set("type", type);
    p.set("description", description);
    return p;
}

// additionalProperties is false, so a misspelt key such as "link" for "link_id" counts as an
// error. With no properties, as for links_list, only an empty object fits.
json::Value linkSchema(json::Object properties, std::vector<const char *> required = {})
{
    json::Value s = json::Value::object();
    s.set("type", "object");
    s.set("properties", json::Value(std::move(properties)));
    json::Value r = json::Value::array();
    for (const char *name : required)
        r.push(name);
    s.set("required", std::move(r));
    s.set("additionalProperties", false);
    return s;
}

std::vector<Tool> makeLinkTools()
{
    json::Value files = linkProp("array",
                                 "Files of this chat's folder to send with the message: paths relative to the "
                                 "folder, or absolute paths inside it. At most 10, each at most 25 MB.");
    files.set("items", linkProp("string", "A file's path."));
    // The count comes from LinkBook, but the "10" and "25 MB" in the description are typed by
    // hand. File sizes cannot be seen in a list of paths, so LinkToolService::send checks them as
    // it reads.
    files.set("maxItems", int64_t(LinkBook::mostFiles));
    json::Value text = linkProp("string", "The message, as the other chat's agent will read it.");
    text.set("maxLength", int64_t(maxTextBytes));
    std::vector<Tool> tools;
    // LinkToolService::toolCall compares against this exact name to choose between listing and
    // sending.
    tools.push_back(Tool{"links_list",
                         "List the other chats this chat is connected to (the person connected them in Vantle), with "
                         "what each connection lets this chat do: send messages, send images, send other files, whether "
                         "the person approves each message first, and when the connection ends. Use it when the person "
                         "asks you to talk to, tell, ask or hand work to another chat or agent.",
                         linkSchema({})});
    // text and files are moved into the schema and must not be used afterwards. files is not
    // required; send takes its absence as no files.
    tools.push_back(Tool{"links_send",
                         "Send a message to another chat over a connection from links_list: its agent gets it as a "
                         "prompt from this chat, and may answer with a message back. Give the connection's link_id and "
                         "the text, and files of this chat's folder when the connection lets them through. The answer "
                         "names the message's id and whether it waits for the person's approval; a refusal says why.",
                         linkSchema({{"link_id", linkProp("string", "The connection, as links_list named it.")},
                                     {"text", std::move(text)},
                                     {"files", std::move(files)}},
                                    {"link_id", "text"})});
    return tools;
}

} // namespace

const std::vector<Tool> &all()
{
    // Initialised once, on the first call, and never changed, so the pointers named() returns stay
    // valid while the program runs.
    static const std::vector<Tool> tools = makeLinkTools();
    return tools;
}

const Tool *named(std::string_view name)
{
    for (const Tool &tool : all())
        if (tool.name == name)
            return &tool;
    return nullptr;
}

json::Value mcpServerEntry(const std::string &program, const std::string &socket, const std::string &chatId)
{
    json::Value args = json::Value::array();
    // main() expects "mcp" and "links" first, then reads flag and value in pairs, so each value
    // must directly follow its flag. Each word is its own argument, so a socket path with spaces
    // needs no quoting.
    for (const std::string &word :
         {std::string("mcp"), std::string("links"), std::string("--chat"), chatId, std::string("--socket"), socket})
        args.push(word);
    json::Value entry = json::Value::object();
    entry.set("name", serverName);
    entry.set("command", program);
    entry.set("args", std::move(args));
    entry.set("env", json::Value::array());
    return entry;
}

} // namespace link_tools
