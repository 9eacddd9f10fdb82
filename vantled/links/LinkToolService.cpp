/*
 * Answers the link tool calls of the chats' agents: each call is tied to a chat, matched to a
 * tool, checked against that tool's schema, then turned into a list of connections or a message
 * handed to the LinkBook. Failures leave by two ways. An unknown tool or bad arguments throw
 * RpcFailure, while a request the connection does not permit is an ordinary reply holding a
 * sentence the agent can read. Sending tests the link, its direction, its expiry and the waiting
 * room before it opens a file, and it hands over nothing until the whole message has passed.
 */
#include "vantled/links/LinkToolService.h"

#include "vantled/agents/AcpRuntime.h"
#include "vantled/agents/AgentFileAccess.h"
#include "vantled/agents/ToolClientChats.h"
#include "common/Log.h"
#include "vantled/base/ToolArguments.h"
#include "vantled/links/LinkBook.h"
#include "vantled/links/LinkFileTypes.h"
#include "vantled/links/LinkTools.h"
#include "vantled/protocol/Call.h"
#include "vantled/protocol/MethodTable.h"
#include "vantled/protocol/RpcError.h"

#include <vector>

namespace {

json::Value toolRefusal(const std::string &sentence)
{
    json::Value answer = json::Value::object();
    answer.set("refusal", sentence);
    return answer;
}

json::Value toolAnswer(json::Value result)
{
    json::Value answer = json::Value::object();
    answer.set("result", std::move(result));
    return answer;
}

// Trailing slashes go first so that they do not leave the name empty: "out/plot.png" and
// "out/plot.png/" both give "plot.png". A path without a slash comes back whole, and "/" alone
// gives an empty name.
std::string sentFileName(const std::string &path)
{
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    const size_t slash = trimmed.find_last_of('/');
    return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

// Only the chat's name is quoted: chat Docs on server alpha reads "Docs" on alpha in the sentences
// below.
std::string peerLabel(const json::Value &link)
{
    return "\"" + link["peer"]["name"].asString() + "\" on " + link["peer"]["server"].asString();
}

} // namespace

LinkToolService::LinkToolService(LinkBook &book, AcpRuntime &agents, const ToolClientChats &clientChats)
    : m_book(book), m_agents(agents), m_clientChats(clientChats)
{}

void LinkToolService::serveTools(MethodTable &methods)
{
    // The handler captures this, so the service must outlive the table's use of it.
    methods.add("links.tool", [this](const Call &call) { toolCall(call); });
}

void LinkToolService::toolCall(const Call &call)
{
    // Settled before the tool or its arguments are looked at; both tools act for this id alone.
    const std::string chatId = m_clientChats.chatOf(call, "link tools");
    const link_tools::Tool *tool = link_tools::named(call.text("tool"));
    if (!tool)
        throw RpcFailure(rpc::invalidParams, "There is no link tool called " + call.text("tool") + ".");
    // Missing and null arguments both become an empty object, so links_list can be called without
    // them, while links_send is left to the schema check for what it requires.
    const json::Value *given = call.params().find("arguments");
    const json::Value arguments = given && !given->isNull() ? *given : json::Value::object();
    if (std::string problem = tool_arguments::problem(tool->inputSchema, arguments); !problem.empty())
        throw RpcFailure(rpc::invalidParams, "Invalid arguments for " + tool->name + ": " + problem + ".");
    // The name is one of the two in link_tools::all() by now, so whatever is not links_list is
    // links_send. A tool added there needs a branch here, or its calls land in send.
    call.reply(tool->name == "links_list" ? list(chatId) : send(chatId, arguments));
}

json::Value LinkToolService::list(const std::string &chatId)
{
    json::Value connections = json::Value::array();
    const json::Value links = m_book.linksOf(chatId);
    for (const json::Value &link : links.asArray()) {
        json::Value c = json::Value::object();
        c.set("link_id", link["link_id"]);
        c.set("chat", link["peer"]["name"]);
        c.set("server", link["peer"]["server"]);
        c.set("send", link["send"]);
        c.set("receive", link["receive"]);
        c.set("images", link["images"]);
        c.set("files", link["files"]);
        c.set("asks_approval", link["ask"]);
        if (link["expires_at"].isString())
            c.set("expires_at", link["expires_at"]);
        // An expired link stays in the list, marked by the same test that makes send refuse it.
        c.set("expired", m_book.expired(link));
        connections.push(std::move(c));
    }
    json::Value result = json::Value::object();
    // Counted before connections is moved into the result.
    if (connections.size() == 0)
        result.set("note", "This chat is connected to no other chat; the person connects chats in Vantle.");
    result.set("connections", std::move(connections));
    return toolAnswer(std::move(result));
}

json::Value LinkToolService::send(const std::string &chatId, const json::Value &arguments)
{
    const std::string linkId = arguments["link_id"].asString();
    const std::string &text = arguments["text"].asString();
    const auto link = m_book.findLink(chatId, linkId);
    if (!link)
        return toolRefusal("This chat has no connection \"" + linkId + "\"; links_list names its connections.");
    const std::string to = peerLabel(*link);
    // Direction is tested before expiry, so a link that is both receive-only and expired is
    // refused as receive-only.
    if (!(*link)["send"].asBool())
        return toolRefusal("This connection does not let you send messages to " + to + "; it only brings theirs here.");
    if (m_book.expired(*link))
        return toolRefusal("The connection to " + to + " expired at " + (*link)["expires_at"].asString()
                           + "; the person can connect the chats again in Vantle.");
    const json::Value &paths = arguments["files"];
    // Empty text is refused only when no file comes with it: "" with one image goes on. The schema
    // requires text to be present but sets no least length.
    if (text.empty() && paths.size() == 0)
        return toolRefusal("The message is empty: give it a text.");
    // What may wait for a device is checked before any file is read, and again with the files.
    if (std::string why = m_book.waitingRefusal(chatId, *link, text.size()); !why.empty())
        return toolRefusal(why);
    std::vector<LinkBook::File> files;
    if (paths.size() > 0) {
        // A connection that lets no file through refuses before any is read; otherwise each
        // file's content says whether it is an image.
        if (!(*link)["images"].asBool() && !(*link)["files"].asBool())
            return toolRefusal("This connection does not let you send files.");
        // The folder's scope comes from the live session, so files need a running agent, while a
        // message of text alone does not.
        AgentSession *session = m_agents.session(chatId);
        if (!session || !session->running())
            return toolRefusal("This chat's agent is not running, so its folder cannot be read.");
        const agent_files::Scope scope = session->fileScope();
        // LinkBook::largestFile caps each file and also the sum. Two files of 15 MB each pass the
        // first limit, but the second brings total to 30 MB and the message is refused.
        size_t total = 0;
        // One file that fails refuses the whole message: returning from the loop drops what was
        // read so far, and the book has been given none of it.
        for (const json::Value &path : paths.asArray()) {
            std::string bytes;
            const auto outcome = agent_files::readBytes(scope, path.asString(), LinkBook::largestFile, &bytes);
            if (!outcome.ok)
                return toolRefusal(outcome.message);
            total += bytes.size();
            // The person's app delivers a message whole, in one request of at most 40 MiB.
            if (total > LinkBook::largestFile)
                return toolRefusal("The files together are larger than 25 MB, the most one message may carry; "
                                   "send them in more than one message.");
            const std::string name = sentFileName(path.asString());
            std::string mime = link_files::typeOf(name, bytes);
            // Searching backwards from position 0 can match only at the front, so this is a
            // starts-with test: "image/png" gives 0, "application/pdf" gives npos.
            const bool image = mime.rfind("image/", 0) == 0;
            // The two permissions do not include each other: a link with files but not images
            // takes a PDF and refuses a PNG.
            if (image && !(*link)["images"].asBool())
                return toolRefusal("This connection does not let you send images (" + path.asString() + " is one).");
            if (!image && !(*link)["files"].asBool())
                return toolRefusal("This connection lets only images through, and " + path.asString()
                                   + " is not one: its content is no " + link_files::imageKinds + " image.");
            // mime and bytes are moved away here, so whatever depends on them, such as image and
            // total, has to be worked out above.
            files.push_back({name, std::move(mime), std::move(bytes)});
        }
        if (std::string why = LinkBook::refusal(*link, files); !why.empty())
            return toolRefusal(why);
    }
    std::string refused;
    const auto message = m_book.send(chatId, linkId, text, files, &refused);
    // The book may leave refused empty; the fallback sentence keeps a blank refusal from reaching
    // the agent.
    if (!message)
        return toolRefusal(refused.empty() ? "The connection to " + to + " does not carry messages now." : refused);
    // Success means the book accepted the message, not that the other chat has it, so neither
    // status claims delivery.
    const bool ask = (*link)["ask"].asBool();
    json::Value result = json::Value::object();
    result.set("message_id", (*message)["message_id"]);
    json::Value peer = json::Value::object();
    peer.set("chat", (*link)["peer"]["name"]);
    peer.set("server", (*link)["peer"]["server"]);
    result.set("to", std::move(peer));
    result.set("status", ask ? "waiting_for_approval" : "on_its_way");
    result.set("note",
               ask ? "Sent, waiting for the person's approval: it reaches " + to + " once they approve it."
                   : "Sent: it reaches " + to
                       + " through the person's Vantle app or the relay. An answer "
                         "comes to this chat as a message from that chat.");
    // Names the chat, message and link by id and leaves out the text and the files.
    VLOG_INFO("the agent of %s sent message %s over link %s", chatId.c_str(), (*message)["message_id"].asString().c_str(),
              linkId.c_str());
    return toolAnswer(std::move(result));
}
