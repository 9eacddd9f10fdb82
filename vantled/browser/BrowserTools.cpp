/*
 * Defines the browser tools in one table, built once, from which the MCP server lists them, checks
 * a call's arguments and takes the operation to send to the daemon. Each entry joins the name
 * agents see, the operation behind it, a description and a JSON schema. Lookups by name or by
 * operation return pointers into that table. Beside it stand the time each operation may take to
 * be answered and the entry that tells an agent program how to start the server.
 */
#include "vantled/browser/BrowserTools.h"

namespace browser_tools {

namespace {

// Returns a value of its own, so a caller can add further keywords, as makeTools does with `enum`.
json::Value prop(const char *type, const char *description)
{
    json::Value p = json::Value::object();
    p.set("type", type);
    p.set("description", description);
    return p;
}

// No schema lists `tab` as required, so a call without it passes, and the description tells the
// agent which tab is then meant.
json::Value tabProp()
{
    return prop("string",
                "The tab to use, as browser_tabs or browser_show named it (\"n1\", or the tab's id). "
                "Left out: the tab the chat shows now.");
}

json::Value refProp()
{
    return prop("string", "The element's ref, as browser_read listed it (\"k3xe12\").");
}

// An object schema of these properties, of which `required` must be given.
json::Value schema(json::Object properties, std::vector<const char *> required = {})
{
    json::Value s = json::Value::object();
    s.set("type", "object");
    s.set("properties", json::Value(std::move(properties)));
    // `required` is left out when nothing is required: schema({}) gives only the type, empty
    // properties and the ban on further ones.
    if (!required.empty()) {
        json::Value r = json::Value::array();
        for (const char *name : required)
            r.push(name);
        s.set("required", std::move(r));
    }
    // The app takes no other argument, so none gets past where calls enter.
    s.set("additionalProperties", false);
    return s;
}

std::vector<Tool> makeTools()
{
    // Built ahead of the table because it needs an `enum`, which prop() does not set; only the two
    // words below fit the schema.
    json::Value access = prop("string", "\"look\" to read the site's pages, \"drive\" to act in them as well.");
    json::Value levels = json::Value::array();
    levels.push("look");
    levels.push("drive");
    access.set("enum", std::move(levels));
    json::Value waitMs = prop("number", "How long to wait, in milliseconds (at most 30000).");

    std::vector<Tool> tools;
    // The name is derived from the operation, "click" giving "browser_click", so the two can't
    // drift apart.
    const auto add = [&](const char *op, const char *description, json::Value inputSchema) {
        tools.push_back(Tool{std::string("browser_") + op, op, description, std::move(inputSchema)});
    };
    // Neither argument is required, since either one alone says what to open; the schema itself
    // does not demand that exactly one is given.
    add("show",
        "Open a web address, or a file of this server, in a tab beside this chat in the person's Vantle app. "
        "Opening a site the chat may not use yet is put to the person first; the answer then says the tab waits.",
        schema({{"url", prop("string", "The web address to open (http or https).")},
                {"path", prop("string", "An absolute path of a file on this server to show.")}}));
    add("tabs", "List this chat's browser tabs: each tab's reference, kind, address, title and the chat's access there.",
        schema({}));
    add("ask_access", "Ask the person to let this chat look at, or drive, the tab's site.",
        schema({{"tab", tabProp()},
                {"access", std::move(access)},
                {"why", prop("string", "One sentence for the person: why you need it.")}},
               {"access"}));
    add("read", "Read the tab's page as text, with its elements and their refs for the other browser tools.",
        schema({{"tab", tabProp()}}));
    // The MCP server compares with the name "browser_screenshot" to send the picture as an image,
    // so renaming this operation means changing it there too.
    add("screenshot", "Take a picture (PNG) of what the tab shows, or of the whole page.",
        schema({{"tab", tabProp()}, {"full_page", prop("boolean", "true for the whole page, not only what shows.")}}));
    add("navigate", "Send the tab to a web address.",
        schema({{"tab", tabProp()}, {"url", prop("string", "The web address to go to (http or https).")}}, {"url"}));
    add("back", "Go back to the tab's previous page.", schema({{"tab", tabProp()}}));
    add("describe", "Describe one element of the page in detail: its role, name, value, form and where a link leads.",
        schema({{"tab", tabProp()}, {"ref", refProp()}}, {"ref"}));
    add("click", "Click an element of the page.", schema({{"tab", tabProp()}, {"ref", refProp()}}, {"ref"}));
    add("type", "Type text into a field of the page, in place of what it holds.",
        schema({{"tab", tabProp()},
                {"ref", refProp()},
                {"text", prop("string", "The text to type.")},
                {"submit", prop("boolean", "true to send the field's form once it is typed.")}},
               {"ref", "text"}));
    add("select", "Choose an entry of a list on the page.",
        schema({{"tab", tabProp()},
                {"ref", refProp()},
                {"value", prop("string", "The entry to choose: its value or the text it shows.")}},
               {"ref", "value"}));
    // `to` takes either a fixed word or a ref, so it is a plain string without an `enum`.
    add("scroll", "Scroll the page: to its top or bottom, to an element, or by a number of pixels.",
        schema({{"tab", tabProp()},
                {"to", prop("string", "\"top\", \"bottom\" or an element's ref.")},
                {"by", prop("number", "Pixels to scroll down (negative: up).")}}));
    add("wait", "Wait for the page: a while, until it shows a text, or until it has settled.",
        schema({{"tab", tabProp()},
                {"ms", std::move(waitMs)},
                {"text", prop("string", "Wait until the page shows this text.")},
                {"settled", prop("boolean", "true to wait until the page and its loading are quiet.")}}));
    return tools;
}

} // namespace

const std::vector<Tool> &all()
{
    // Built on the first call, which the language makes safe across threads, and never changed
    // afterwards, so pointers to its entries stay valid until the program exits.
    static const std::vector<Tool> tools = makeTools();
    return tools;
}

// Takes the full name as the agent sends it and matches exactly: "browser_click" is found, while
// "click" gives null.
const Tool *named(std::string_view name)
{
    for (const Tool &tool : all())
        if (tool.name == name)
            return &tool;
    return nullptr;
}

// The counterpart for the bare operation: "click" is found here and "browser_click" gives null.
const Tool *ofOp(std::string_view op)
{
    for (const Tool &tool : all())
        if (tool.op == op)
            return &tool;
    return nullptr;
}

// In milliseconds: 30,000 for "tabs", 60,000 for "show" and 660,000 for the rest. An operation
// that is not in the table gets the longest time too, so this does not tell whether one exists.
int64_t answerLimitMs(std::string_view op)
{
    if (op == "tabs")
        return 30 * 1000;
    if (op == "show")
        return 60 * 1000;
    return 11 * 60 * 1000;
}

// Each word is an argument of its own, so a socket path with spaces stays whole without quoting.
// The command comes out as `program mcp browser --chat ID --socket PATH`, and the flags must match
// what the program's command line reads.
json::Value mcpServerEntry(const std::string &program, const std::string &socket, const std::string &chatId)
{
    json::Value args = json::Value::array();
    for (const std::string &word :
         {std::string("mcp"), std::string("browser"), std::string("--chat"), chatId, std::string("--socket"), socket})
        args.push(word);
    json::Value entry = json::Value::object();
    entry.set("name", serverName);
    entry.set("command", program);
    entry.set("args", std::move(args));
    // ACP takes the environment as a list of name and value pairs, hence an empty array and not an
    // object.
    entry.set("env", json::Value::array());
    return entry;
}

} // namespace browser_tools
