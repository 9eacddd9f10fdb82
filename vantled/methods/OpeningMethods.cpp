// The openings beside the chats: "openings.list", "openings.add", "openings.update",
// "openings.remove", "openings.reorder" and "openings.move_to_server". After a change of a list
// every client hears "openings.changed" with that list whole.

#include "vantled/chats/ChatHub.h"
#include "vantled/methods/Services.h"
#include "vantled/openings/OpeningStore.h"
#include "vantled/protocol/Call.h"
#include "vantled/protocol/ClientHub.h"
#include "vantled/protocol/MethodTable.h"
#include "vantled/protocol/RpcError.h"

namespace {

// Edits the lists of openings, one for each chat and one of the server's own, which is the list
// without a session id. A change follows one path: openingChat settles which list is meant,
// requireOpening makes sure that a named opening belongs to it, checkOpening judges a new or
// edited record, and then the store is changed. The caller is answered before openingsChanged
// tells the clients, so the answer comes ahead of the event.
constexpr size_t longestAddress = 16 * 1024;
constexpr size_t longestTitle = 2000;

// The chat of the request ("session_id"), which must exist; none for the server's own list.
std::optional<std::string> openingChat(const Call &call, Services &s)
{
    // An absent "session_id" passes through as nullopt, which stands for the server's own list in
    // the other functions here. A given one that names no chat ends the request in require.
    auto chat = call.optionalText("session_id");
    if (chat)
        s.chats.require(*chat);
    return chat;
}

// The bound counts bytes and includes its end: a title of 2000 bytes is kept, one of 2001 is
// refused. An absent text gives nullopt, not an error.
std::optional<std::string> boundedText(const Call &call, const char *key, size_t longest)
{
    auto text = call.optionalText(key);
    if (text && text->size() > longest)
        Call::wrong(key);
    return text;
}

// A web page's address must be http, https or about:blank; a document's or a Files view's path
// absolute.
void checkOpening(const Opening &o)
{
    // Every kind but "web" falls to the path rule, so "/srv/a.txt" passes and "a.txt" does not.
    // The emptiness test must stay ahead of the look at the first character.
    if (o.kind == "web") {
        if (!o.url || !OpeningStore::acceptableAddress(*o.url))
            throw RpcFailure(rpc::invalidParams, "Only http, https and about:blank addresses are kept.", o.url.value_or(""));
    } else if (!o.path || o.path->empty() || (*o.path)[0] != '/') {
        Call::wrong("path");
    }
}

// An opening of another list is answered as not found, just like an unknown id, so a request
// cannot change it by naming the wrong chat. Two empty optionals compare equal, so the server's
// own openings are reached only without "session_id". The result is a copy, and editing it changes
// nothing in the store.
Opening requireOpening(OpeningStore &store, const std::string &id, const std::optional<std::string> &chat)
{
    auto found = store.find(id);
    if (!found || found->sessionId != chat)
        throw RpcFailure(rpc::notFound, "No such opening.", id);
    return *found;
}

json::Value openingList(const std::vector<Opening> &list)
{
    json::Value out = json::Value::array();
    for (const Opening &o : list)
        out.push(o.toJson());
    return out;
}

// Reads the list back from the store, so it must be called after the change. An event without
// "session_id" is about the server's own list.
void openingsChanged(Services &s, const std::optional<std::string> &chat)
{
    json::Value params = json::Value::object();
    if (chat)
        params.set("session_id", *chat);
    params.set("openings", openingList(s.openings->listOf(chat)));
    s.clients.notifyGreeted("openings.changed", params);
}

json::Value oneOpening(const Opening &o)
{
    json::Value reply = json::Value::object();
    reply.set("opening", o.toJson());
    return reply;
}

} // namespace

void registerOpeningMethods(MethodTable &table, Services &s)
{
    OpeningStore &store = *s.openings;

    // Every chat's openings with "all"; else those of "session_id" (the server's own without).
    // Openings of chats that are gone are left out.
    table.add("openings.list", [&s, &store](const Call &call) {
        std::vector<Opening> list;
        if (call.flag("all", false)) {
            for (Opening &o : store.all())
                if (!o.sessionId || s.chats.find(*o.sessionId))
                    list.push_back(std::move(o));
        } else {
            list = store.listOf(openingChat(call, s));
        }
        json::Value reply = json::Value::object();
        reply.set("openings", openingList(list));
        call.reply(reply);
    });

    table.add("openings.add", [&s, &store](const Call &call) {
        Opening o;
        o.sessionId = openingChat(call, s);
        o.kind = call.text("kind");
        if (o.kind != "web" && o.kind != "document" && o.kind != "files")
            Call::wrong("kind");
        o.url = boundedText(call, "url", longestAddress);
        o.path = boundedText(call, "path", longestAddress);
        o.title = boundedText(call, "title", longestTitle);
        // Only web pages keep an address; one sent with another kind is dropped, not refused.
        if (o.kind != "web")
            o.url.reset();
        checkOpening(o);
        store.add(o);
        call.reply(oneOpening(o));
        openingsChanged(s, o.sessionId);
    });

    // Changes what is given of the address, path and title.
    table.add("openings.update", [&s, &store](const Call &call) {
        const auto chat = openingChat(call, s);
        Opening o = requireOpening(store, call.text("id"), chat);
        // An address for a document or a Files view is ignored, as when adding. Its length is
        // still checked first, so an overlong one is refused whatever the kind.
        if (auto url = boundedText(call, "url", longestAddress); url && o.kind == "web")
            o.url = std::move(url);
        if (auto path = boundedText(call, "path", longestAddress))
            o.path = std::move(path);
        if (auto title = boundedText(call, "title", longestTitle))
            o.title = std::move(title);
        // Judges the merged record, not only the given parts. It runs on the copy and before the
        // store's update, so a refusal leaves the stored opening untouched.
        checkOpening(o);
        store.update(o);
        call.reply(oneOpening(o));
        openingsChanged(s, chat);
    });

    table.add("openings.remove", [&s, &store](const Call &call) {
        const auto chat = openingChat(call, s);
        store.remove(requireOpening(store, call.text("id"), chat).id);
        call.reply(json::Value::object());
        openingsChanged(s, chat);
    });

    table.add("openings.reorder", [&s, &store](const Call &call) {
        const auto chat = openingChat(call, s);
        std::vector<std::string> ids;
        // Only the type of the ids is checked here. An entry that is not a string refuses the
        // request before the order is touched.
        for (const json::Value &id : call.arrayMember("ids", false).asArray()) {
            if (!id.isString())
                Call::wrong("ids");
            ids.push_back(id.asString());
        }
        store.reorder(chat, ids);
        call.reply(json::Value::object());
        openingsChanged(s, chat);
    });

    table.add("openings.move_to_server", [&s, &store](const Call &call) {
        const auto chat = openingChat(call, s);
        const Opening moved = store.moveToServer(requireOpening(store, call.text("id"), chat));
        call.reply(oneOpening(moved));
        // The opening leaves one list and joins another, so both are announced: first the one it
        // came from, then the server's own.
        openingsChanged(s, chat);
        openingsChanged(s, std::nullopt);
    });
}
