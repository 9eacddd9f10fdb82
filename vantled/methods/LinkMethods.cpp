// The links between chats: "links.get", "links.set", "links.pending", "links.message", "links.ack",
// "links.fetch" and "links.deliver". Messages waiting to be carried go to the clients that watch
// the links as "links.outgoing"; a chat's agent asking to be connected reaches every client as
// "links.requested".

#include "common/Base64.h"
#include "vantled/chats/ChatHub.h"
#include "vantled/links/LinkBook.h"
#include "vantled/methods/Services.h"
#include "vantled/protocol/Call.h"
#include "vantled/protocol/Client.h"
#include "vantled/protocol/MethodTable.h"
#include "vantled/protocol/RpcError.h"
#include "vantled/store/Settings.h"

#include <algorithm>

namespace {

// Puts the link book behind the request table: the handlers check their parameters, call the book
// and wrap what it returns in a reply. A waiting message is listed by "links.pending", read by
// itself through "links.message", its files through "links.fetch", and "links.ack" passes on what
// became of it. "links.deliver" goes the other way and hands the book a message for a chat of this
// server.
json::Value linksReply(const json::Value &links)
{
    json::Value reply = json::Value::object();
    reply.set("links", links);
    return reply;
}

// The link files of "links.deliver": Base64 data, as this daemon sends them.
std::vector<LinkBook::File> deliveredFiles(const Call &call)
{
    std::vector<LinkBook::File> files;
    for (const json::Value &file : call.arrayMember("attachments", true).asArray()) {
        // One bad entry refuses the whole request. The files are gathered before the book is
        // called, so a message never arrives with only some of them.
        if (!file["name"].isString() || !file["mime"].isString() || !file["data"].isString())
            Call::wrong("attachments");
        auto data = base64Decode(file["data"].asString());
        if (!data)
            Call::wrong("attachments");
        files.push_back({file["name"].asString(), file["mime"].asString(), std::move(*data)});
    }
    return files;
}

} // namespace

void registerLinkMethods(MethodTable &table, Services &s)
{
    // The handlers capture this reference, so s.links must be set before registration and the book
    // must outlive the table.
    LinkBook &book = *s.links;

    table.add("links.get", [&s, &book](const Call &call) {
        const std::string chat = call.text("session_id");
        s.chats.require(chat);
        call.reply(linksReply(book.linksOf(chat)));
    });

    table.add("links.set", [&s, &book](const Call &call) {
        const std::string chat = call.text("session_id");
        s.chats.require(chat);
        json::Value links = json::Value::array();
        for (const json::Value &link : call.arrayMember("links", false).asArray()) {
            auto checked = LinkBook::checkedLink(link);
            if (!checked)
                Call::wrong("links");
            // The checked value is collected, not the client's own. The book is called only once
            // the whole list has passed, so one bad link leaves the chat's links as they were.
            links.push(std::move(*checked));
        }
        book.setLinks(chat, links);
        call.reply(linksReply(links));
    });

    // A client that pages gets records without their texts, a page at a time; any other client
    // whole records within a bound, and the rest once those are acknowledged. No answer grows
    // with what waits.
    table.add("links.pending", [&book](const Call &call) {
        const auto client = call.client();
        // Without the flag the watching state stays as it is, so asking for a further page does
        // not end a watch. A call that has no client skips this.
        if (client && call.optionalFlag("watch"))
            client->setWatching("links", *call.optionalFlag("watch"));
        json::Value messages = json::Value::array();
        json::Value reply = json::Value::object();
        // A call without a client counts as one that does not page and gets whole records.
        if (client && client->hasFeature(LinkBook::pagedFeature)) {
            const int64_t after = call.optionalInteger("after").value_or(0);
            const int64_t limit = call.optionalInteger("limit").value_or(int64_t(LinkBook::mostOnAPage));
            if (after < 0)
                Call::wrong("after");
            if (limit < 1)
                Call::wrong("limit");
            // The check above keeps a negative limit from turning into a huge size_t. A limit
            // beyond mostOnAPage is cut to it, not refused.
            LinkBook::Page page = book.pendingPage(after, std::min(size_t(limit), LinkBook::mostOnAPage));
            for (json::Value &m : page.messages)
                messages.push(std::move(m));
            reply.set("messages", std::move(messages));
            // Left out when the page names no next position, so its absence tells the client that
            // there is nothing further to ask for.
            if (page.next)
                reply.set("next", *page.next);
        } else {
            for (json::Value &m : book.pending(LinkBook::largestWholeAnswer))
                messages.push(std::move(m));
            reply.set("messages", std::move(messages));
        }
        call.reply(reply);
    });

    table.add("links.message", [&book](const Call &call) {
        const std::string id = call.text("message_id");
        // Only waiting messages are looked up, so an id the book no longer holds as pending is
        // answered as not found.
        auto message = book.pendingMessage(id);
        if (!message)
            throw RpcFailure(rpc::notFound, "No such message.", id);
        json::Value reply = json::Value::object();
        reply.set("message", std::move(*message));
        call.reply(reply);
    });

    table.add("links.ack", [&book](const Call &call) {
        const std::string id = call.text("message_id");
        const std::string result = call.text("result");
        // Any other word is refused before the book is touched.
        if (result != "delivered" && result != "refused" && result != "denied")
            Call::wrong("result");
        // The reply carries the status the book returns, which need not be the word the client
        // sent. No status means the id is unknown.
        const auto status = book.ack(id, result, call.optionalText("reason"));
        if (!status)
            throw RpcFailure(rpc::notFound, "No such message.", id);
        json::Value reply = json::Value::object();
        reply.set("status", *status);
        call.reply(reply);
    });

    table.add("links.fetch", [&book](const Call &call) {
        const std::string id = call.text("message_id");
        auto file = book.attachment(id, call.integer("attachment"));
        if (!file)
            throw RpcFailure(rpc::notFound, "No such attachment.", id);
        call.reply(*file);
    });

    table.add("links.deliver", [&s, &book](const Call &call) {
        const std::string chat = call.text("session_id");
        s.chats.require(chat);
        // Tested before the attachments are decoded, so a server with AI off does no work for
        // them.
        if (!s.settings.aiEnabled())
            throw RpcFailure(rpc::aiOff, "AI is turned off on this server.");
        const std::string messageId = call.text("message_id");
        const std::string linkId = call.text("link_id");
        const std::string text = call.text("text");
        const auto files = deliveredFiles(call);
        json::Value reply = json::Value::object();
        std::string refused;
        // There are two ways of not delivering. A text in `refused` becomes an error and the
        // returned flag is ignored; without one, false is an ordinary answer with "delivered" set
        // to false.
        const bool delivered = book.deliver(chat, messageId, linkId, text, files, &refused);
        if (!refused.empty())
            throw RpcFailure(rpc::linkRefused, refused);
        reply.set("delivered", delivered);
        call.reply(reply);
    });
}
