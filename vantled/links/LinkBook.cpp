/*
 * Carries messages between local chats and peers on other servers, with the database tables as
 * shared state. Going out, send() checks the link and the waiting limits, stores the message as
 * pending and tells the chat, the clients and the hooks; relayed() and ack() then record how it
 * fared. Coming in, deliver() checks the link's rules, keeps the files in the inbox folder,
 * records the id so that a repeat is taken once, and prompts the chat. expireEnded() runs from a
 * timer and after changes, and ends waiting messages whose link has run out.
 */
#include "vantled/links/LinkBook.h"

#include "common/Base64.h"
#include "vantled/base/Clock.h"
#include "common/Files.h"
#include "common/Log.h"
#include "common/Random.h"
#include "vantled/base/Time.h"
#include "vantled/chats/ChatHub.h"
#include "vantled/links/LinkFileTypes.h"
#include "vantled/protocol/Client.h"
#include "vantled/protocol/ClientHub.h"
#include "common/Database.h"

#include <array>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <ctime>
#include <set>

#include <dirent.h>
#include <unistd.h>

namespace {

// A file name from another server, made safe to keep: no folders, no hidden or empty names.
std::string safeFileName(const std::string &name, size_t index)
{
    // Separators and control characters become underscores before leading dots are cut, so
    // "../a/b.txt" turns into ".._a_b.txt" and then "_a_b.txt". A name that is empty or all dots
    // becomes "file-1" at index 0. The cut at 200 bytes leaves room, under the usual limit of 255,
    // for the number freeFileName() may add.
    std::string out;
    for (char c : name) {
        // Where char is signed, a UTF-8 byte such as 0xC3 is negative and would pass for a control
        // character.
        const unsigned char u = static_cast<unsigned char>(c);
        out += (c == '/' || c == '\\' || u < 0x20 || u == 0x7f) ? '_' : c;
    }
    while (!out.empty() && out.front() == '.')
        out.erase(out.begin());
    if (out.size() > 200)
        out.resize(200);
    if (out.empty())
        out = "file-" + std::to_string(index + 1);
    return out;
}

// `name`, or a free name like it ("notes-2.txt") when a file of the message took it already.
std::string freeFileName(const std::string &name, std::set<std::string> &taken)
{
    if (taken.insert(name).second)
        return name;
    // The number goes before the last extension, so a second "a.tar.gz" becomes "a.tar-2.gz". A
    // name with no dot, or with its only dot in front, is all stem. Names handed out join `taken`,
    // so a file that itself arrived as "notes-2.txt" pushes the next copy of "notes.txt" to
    // "notes-3.txt".
    const size_t dot = name.find_last_of('.');
    const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    const std::string extension = dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot);
    for (size_t n = 2;; ++n) {
        std::string candidate = stem + "-" + std::to_string(n) + extension;
        if (taken.insert(candidate).second)
            return candidate;
    }
}

// An ISO 8601 time in UTC ("2025-05-01T10:00:00Z", fractions allowed) as ms since 1970; none
// when it does not read.
std::optional<int64_t> linkTime(const std::string &text)
{
    std::tm t{};
    const char *rest = strptime(text.c_str(), "%Y-%m-%dT%H:%M:%S", &t);
    if (!rest)
        return std::nullopt;
    int64_t millis = 0;
    // The first three digits weigh 100, 10 and 1, so ".25" gives 250 ms; later digits are stepped
    // over and add nothing.
    if (*rest == '.')
        for (int digit = 0, scale = 100; std::isdigit(static_cast<unsigned char>(*++rest)); ++digit, scale /= 10)
            millis += digit < 3 ? (*rest - '0') * scale : 0;
    // timegm() takes the fields as UTC, where mktime() would apply the machine's time zone.
    return int64_t(timegm(&t)) * 1000 + millis;
}

// The longest a wait for a link's end lasts before the book looks again (the wall clock may be set).
constexpr int64_t longestExpiryWait = 60 * 60 * 1000;

bool isFlag(const json::Value &link, const char *key)
{
    // Only a JSON boolean passes; the number 1 or the text "true" does not.
    return link[key].isBool();
}

} // namespace

LinkBook::LinkBook(Database &db, ChatHub &chats, ClientHub &clients, std::string inboxFolder)
    : m_db(db), m_chats(chats), m_clients(clients), m_inbox(std::move(inboxFolder)), m_expiry(chats.loop().timers())
{
    // link_messages.body stays as it was sent, its "status" member included, so the status column
    // is the one to trust. link_waiting holds the sizes of pending messages, which lets the limits
    // be summed without reading large bodies, and link_inbox remembers the ids deliver() has
    // taken.
    m_db.exec(R"SQL(
CREATE TABLE IF NOT EXISTS chat_links(
  session_id TEXT PRIMARY KEY,
  links TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS link_messages(
  seq INTEGER PRIMARY KEY AUTOINCREMENT,
  id TEXT NOT NULL UNIQUE,
  body TEXT NOT NULL,
  files TEXT NOT NULL,
  status TEXT NOT NULL,
  reason TEXT);
CREATE TABLE IF NOT EXISTS link_waiting(
  id TEXT PRIMARY KEY,
  session_id TEXT NOT NULL,
  link_id TEXT NOT NULL,
  bytes INTEGER NOT NULL,
  relayed INTEGER NOT NULL DEFAULT 0);
CREATE INDEX IF NOT EXISTS link_waiting_chat ON link_waiting(session_id, link_id);
CREATE TABLE IF NOT EXISTS link_inbox(
  link_id TEXT NOT NULL,
  message_id TEXT NOT NULL,
  PRIMARY KEY(link_id, message_id));
)SQL");
    // Messages kept before what waits was counted are counted by their bodies, once.
    m_db.exec(R"SQL(
INSERT OR IGNORE INTO link_waiting(id, session_id, link_id, bytes)
  SELECT id, json_extract(body, '$.session_id'), json_extract(body, '$.link_id'), length(CAST(body AS BLOB)) + length(files)
  FROM link_messages WHERE status = 'pending' AND json_valid(body)
    AND json_extract(body, '$.session_id') IS NOT NULL AND json_extract(body, '$.link_id') IS NOT NULL;
)SQL");
    // Links that ended while the daemon was away end their messages' wait as it starts.
    m_expiry.start(0, [this] { expireEnded(); });
}

json::Value LinkBook::linksOf(const std::string &chatId)
{
    // A chat without a row and a row that holds no JSON array both give an empty list, so callers
    // loop over the result without a check.
    Statement query = m_db.prepare("SELECT links FROM chat_links WHERE session_id = ?");
    query.bind(1, chatId);
    if (query.step())
        if (auto links = json::parse(query.textView(0)); links && links->isArray())
            return *links;
    return json::Value::array();
}

std::optional<json::Value> LinkBook::checkedLink(const json::Value &link)
{
    // The first member of a wrong type refuses the whole link. The five flags must be booleans,
    // while keys, expires_at and relay may be null, and are then left out of the result.
    if (!link.isObject() || !link["link_id"].isString() || link["link_id"].asString().empty())
        return std::nullopt;
    const json::Value &peer = link["peer"];
    if (!peer.isObject() || !peer["name"].isString() || !peer["server"].isString())
        return std::nullopt;
    if (!peer["keys"].isNull()
        && (!peer["keys"].isObject() || !peer["keys"]["seal"].isString() || !peer["keys"]["sign"].isString()))
        return std::nullopt;
    for (const char *flag : {"send", "receive", "images", "files", "ask"})
        if (!isFlag(link, flag))
            return std::nullopt;
    for (const char *text : {"expires_at", "relay"})
        if (!link[text].isNull() && !link[text].isString())
            return std::nullopt;
    // Only the members a link has are kept.
    json::Value out = json::Value::object();
    out.set("link_id", link["link_id"]);
    json::Value keptPeer = json::Value::object();
    keptPeer.set("name", peer["name"]);
    keptPeer.set("server", peer["server"]);
    if (peer["keys"].isObject()) {
        json::Value keys = json::Value::object();
        keys.set("seal", peer["keys"]["seal"]);
        keys.set("sign", peer["keys"]["sign"]);
        keptPeer.set("keys", std::move(keys));
    }
    out.set("peer", std::move(keptPeer));
    for (const char *flag : {"send", "receive", "images", "files", "ask"})
        out.set(flag, link[flag]);
    for (const char *text : {"expires_at", "relay"})
        if (link[text].isString())
            out.set(text, link[text]);
    return out;
}

bool LinkBook::setLinks(const std::string &chatId, const json::Value &links)
{
    // An unchanged list ends here, with no write, no event in the chat and no call of the hooks.
    if (linksOf(chatId) == links)
        return false;
    m_db.write();
    m_db.prepare("INSERT INTO chat_links(session_id, links) VALUES(?, ?) "
                 "ON CONFLICT(session_id) DO UPDATE SET links = excluded.links")
        .bind(1, chatId)
        .bind(2, json::write(links))
        .run();
    json::Value event = json::Value::object();
    event.set("type", "connections");
    event.set("links", links);
    m_chats.emit(chatId, std::move(event));
    for (const auto &hook : m_changedHooks)
        hook();
    // The new list may move an end forward or into the past, so waiting messages are checked now
    // and the timer is set afresh.
    expireEnded();
    return true;
}

std::optional<json::Value> LinkBook::findLink(const std::string &chatId, const std::string &linkId)
{
    const json::Value links = linksOf(chatId);
    // The caller gets a copy, which stays usable after the stored list changes but doesn't follow
    // the change.
    for (const json::Value &link : links.asArray())
        if (link["link_id"].asString() == linkId)
            return link;
    return std::nullopt;
}

bool LinkBook::expired(const json::Value &link)
{
    // A link whose expires_at doesn't read as a time has no end. One that ends at this very
    // millisecond has ended, the same comparison as in expireEnded().
    const auto ends = linkTime(link["expires_at"].asString());
    return ends && *ends <= m_chats.clock().wallMillis();
}

std::string LinkBook::waitingRefusal(const std::string &chatId, const json::Value &link, size_t bytes)
{
    const std::string later =
        "; send more once some have gone (they go when the person's Vantle app is open, or through the relay).";
    const std::string to = "\"" + link["peer"]["name"].asString() + "\" on " + link["peer"]["server"].asString();
    // Relayed messages are left out: they still await ack() but no longer use up the limits.
    // Without coalesce(), sum() over no rows would be null and not 0.
    Statement onLink = m_db.prepare("SELECT count(*), coalesce(sum(bytes), 0) FROM link_waiting "
                                    "WHERE session_id = ? AND link_id = ? AND relayed = 0");
    onLink.bind(1, chatId).bind(2, link["link_id"].asString());
    onLink.step();
    if (onLink.integer(0) >= int64_t(mostWaitingOnALink))
        return std::to_string(mostWaitingOnALink) + " messages to " + to
            + " are waiting to be carried, the most one connection holds" + later;
    // The new message is counted in, and a total equal to the limit still fits. Shifting by 20
    // bits turns bytes into MiB for the text.
    if (size_t(onLink.integer(1)) + bytes > largestWaitingOnALink)
        return "The messages waiting to go to " + to + " would hold more than " + std::to_string(largestWaitingOnALink >> 20)
            + " MiB with this one, the most one connection holds" + later;
    // The same two checks over all links of the chat, so that many links with a little waiting on
    // each are bounded too.
    Statement ofChat = m_db.prepare("SELECT count(*), coalesce(sum(bytes), 0) FROM link_waiting "
                                    "WHERE session_id = ? AND relayed = 0");
    ofChat.bind(1, chatId);
    ofChat.step();
    if (ofChat.integer(0) >= int64_t(mostWaitingOfAChat))
        return std::to_string(mostWaitingOfAChat) + " messages of this chat are waiting to be carried, the most one chat holds"
            + later;
    if (size_t(ofChat.integer(1)) + bytes > largestWaitingOfAChat)
        return "The messages of this chat waiting to be carried would hold more than "
            + std::to_string(largestWaitingOfAChat >> 20) + " MiB with this one, the most one chat holds" + later;
    // Empty means the message may go.
    return {};
}

std::optional<json::Value> LinkBook::send(const std::string &chatId, const std::string &linkId, const std::string &text,
                                          const std::vector<File> &files, std::string *refused)
{
    const auto link = findLink(chatId, linkId);
    if (!link || !(*link)["send"].asBool())
        return std::nullopt;
    // A link past its end carries nothing more.
    if (expired(*link))
        return std::nullopt;
    // Files count by their raw size; in base64, as the files column stores them, they take about a
    // third more.
    size_t bytes = text.size();
    for (const File &file : files)
        bytes += file.data.size();
    // Only this refusal fills `refused`. A link that is missing, closed for sending or past its
    // end returns none and leaves it untouched.
    if (std::string why = waitingRefusal(chatId, *link, bytes); !why.empty()) {
        if (refused)
            *refused = std::move(why);
        return std::nullopt;
    }
    // Each file is described twice: `attachments` has name, type and size and goes into the body
    // and the events, while `kept` also has the content and goes only into the files column. The
    // data is set after the push to `attachments`; set before it, the content would travel in the
    // events and notices as well.
    json::Value attachments = json::Value::array();
    json::Value kept = json::Value::array();
    for (const File &file : files) {
        json::Value a = json::Value::object();
        a.set("name", file.name);
        a.set("mime", file.mime);
        a.set("size", int64_t(file.data.size()));
        attachments.push(a);
        a.set("data", base64Encode(file.data));
        kept.push(std::move(a));
    }
    json::Value message = json::Value::object();
    message.set("message_id", "m-" + randomHex(10));
    message.set("session_id", chatId);
    message.set("link_id", linkId);
    message.set("to", (*link)["peer"]);
    message.set("ask", (*link)["ask"].asBool());
    message.set("text", text);
    message.set("attachments", attachments);
    message.set("created_at", isoTime(m_chats.clock().wallMillis()));
    message.set("status", "pending");
    m_db.write();
    m_db.prepare("INSERT INTO link_messages(id, body, files, status) VALUES(?, ?, ?, 'pending')")
        .bind(1, message["message_id"].asString())
        .bind(2, json::write(message))
        .bind(3, json::write(kept))
        .run();
    // Makes the message count in waitingRefusal() until relayed() marks the row, or ack() or
    // removeChat() deletes it.
    m_db.prepare("INSERT INTO link_waiting(id, session_id, link_id, bytes) VALUES(?, ?, ?, ?)")
        .bind(1, message["message_id"].asString())
        .bind(2, chatId)
        .bind(3, linkId)
        .bind(4, int64_t(bytes))
        .run();

    // The chat's own record of the message carries the same id, by which the later
    // peer_message_status event from ack() refers to it.
    json::Value event = json::Value::object();
    event.set("type", "peer_message_out");
    event.set("message_id", message["message_id"]);
    event.set("to", (*link)["peer"]);
    event.set("link_id", linkId);
    event.set("text", text);
    if (!files.empty())
        event.set("attachments", attachments);
    event.set("status", "pending");
    m_chats.emit(chatId, std::move(event));

    notifyOutgoing(message);
    for (const auto &hook : m_sentHooks)
        hook(chatId, message, *link);
    // This may be the first message waiting on a link that ends, or on the one that ends soonest,
    // so the timer is set again.
    expireEnded();
    return message;
}

std::vector<std::pair<std::string, json::Value>> LinkBook::allLinks()
{
    std::vector<std::pair<std::string, json::Value>> out;
    Statement rows = m_db.prepare("SELECT session_id, links FROM chat_links");
    while (rows.step()) {
        const auto links = json::parse(rows.textView(1));
        // A row that doesn't parse is skipped and the others still come. A chat with two links
        // appears twice, once with each.
        if (!links || !links->isArray())
            continue;
        for (const json::Value &link : links->asArray())
            out.emplace_back(rows.text(0), link);
    }
    return out;
}

std::string LinkBook::requestLink(const std::string &chatId, const std::string &reason)
{
    // Nothing is stored here: the id goes out in the notice and back to the caller, so both can
    // name the same request.
    const std::string requestId = "r-" + randomHex(8);
    json::Value params = json::Value::object();
    params.set("session_id", chatId);
    params.set("request_id", requestId);
    if (!reason.empty())
        params.set("reason", reason);
    m_clients.notifyGreeted("links.requested", params);
    return requestId;
}

void LinkBook::notifyOutgoing(const json::Value &message)
{
    // A client that pages hears of the message without its text, as its pages list it.
    std::string whole, head;
    m_clients.forEachGreeted([&](Client &client) {
        if (!client.watches("links"))
            return;
        const bool paged = client.hasFeature(pagedFeature);
        std::string &text = paged ? head : whole;
        // Each of the two forms is written at most once, when the first client that needs it comes
        // up, and is shared by the later ones.
        if (text.empty()) {
            json::Value params = json::Value::object();
            params.set("message", paged ? withoutText(message) : message);
            text = json::write(params);
        }
        client.notifyText("links.outgoing", text);
    });
}

json::Value LinkBook::withoutText(const json::Value &message)
{
    json::Value record = json::Value::object();
    for (const auto &[key, value] : message.asObject())
        if (key != "text")
            record.set(key, value);
    // Counted in bytes, as pendingPage() does it, so that a notice and a page give the same size
    // for one message.
    record.set("text_size", int64_t(message["text"].asString().size()));
    return record;
}

LinkBook::Page LinkBook::pendingPage(int64_t after, size_t limit)
{
    Page page;
    // The database cuts the text out and measures it, so long texts are never parsed here. The
    // cast to BLOB makes length() count bytes and not characters: "é" in UTF-8 gives 2.
    Statement query = m_db.prepare(
        "SELECT seq, json_remove(body, '$.text'), length(CAST(json_extract(body, '$.text') AS BLOB)) FROM link_messages "
        "WHERE status = 'pending' AND seq > ? AND json_valid(body) ORDER BY seq LIMIT ?");
    query.bind(1, after).bind(2, int64_t(limit) + 1);
    while (query.step()) {
        // The query asks for one row more than the limit, to learn whether another page follows.
        // With limit 2 and messages at seq 5, 7 and 9, the page lists 5 and 7, the third row sets
        // next to 7, and a call with after = 7 goes on at 9.
        if (page.messages.size() == limit) {
            page.next = page.lastSeq;
            break;
        }
        page.lastSeq = query.integer(0);
        if (auto record = json::parse(query.textView(1)); record && record->isObject()) {
            record->set("text_size", query.isNull(2) ? int64_t(0) : query.integer(2));
            page.messages.push_back(std::move(*record));
        }
    }
    return page;
}

std::optional<json::Value> LinkBook::pendingMessage(const std::string &messageId)
{
    // Looks by id alone, so a message that is no longer pending is found too. The status then
    // comes from its column, since the body still says what it said when sent.
    Statement query = m_db.prepare("SELECT body, status FROM link_messages WHERE id = ?");
    query.bind(1, messageId);
    if (!query.step())
        return std::nullopt;
    auto body = json::parse(query.textView(0));
    if (!body || !body->isObject())
        return std::nullopt;
    body->set("status", query.text(1));
    return body;
}

std::vector<json::Value> LinkBook::pending(size_t mostBytes)
{
    std::vector<json::Value> out;
    size_t bytes = 0;
    Statement query = m_db.prepare("SELECT body FROM link_messages WHERE status = 'pending' ORDER BY seq");
    // With mostBytes 100 and bodies of 60, 30 and 20 bytes, the first two are returned, as the
    // third would make 110. The loop stops there instead of trying smaller ones further on, which
    // keeps to the order of sending.
    while (query.step()) {
        // Always one, then as many as fit.
        if (!out.empty() && bytes + query.textView(0).size() > mostBytes)
            break;
        bytes += query.textView(0).size();
        if (auto body = json::parse(query.textView(0)))
            out.push_back(std::move(*body));
    }
    return out;
}

std::optional<json::Value> LinkBook::message(const std::string &messageId)
{
    Statement query = m_db.prepare("SELECT body, status, files FROM link_messages WHERE id = ?");
    query.bind(1, messageId);
    if (!query.step())
        return std::nullopt;
    auto body = json::parse(query.textView(0));
    // The contents come along in base64, unlike in pendingMessage(). If they don't parse, the list
    // is empty and the message itself is still returned.
    auto files = json::parse(query.textView(2));
    if (!body)
        return std::nullopt;
    body->set("status", query.text(1));
    body->set("files", files ? *files : json::Value::array());
    return body;
}

std::optional<std::string> LinkBook::ack(const std::string &messageId, const std::string &result,
                                         const std::optional<std::string> &reason)
{
    const auto found = message(messageId);
    if (!found)
        return std::nullopt;
    const std::string status = (*found)["status"].asString();
    // The first result stands. A delivery reported after the message expired changes nothing,
    // emits nothing and gets "expired" back; none is returned only when the message can't be read
    // or isn't known.
    if (status != "pending")
        return status;
    m_db.write();
    m_db.prepare("UPDATE link_messages SET status = ?, reason = ? WHERE id = ?")
        .bind(1, result)
        .bind(2, reason)
        .bind(3, messageId)
        .run();
    // The files of a message that reached its chat, or never will, are no longer needed.
    m_db.prepare("UPDATE link_messages SET files = '[]' WHERE id = ?").bind(1, messageId).run();
    // Gives the message's share of the waiting limits back to its link and chat.
    m_db.prepare("DELETE FROM link_waiting WHERE id = ?").bind(1, messageId).run();
    json::Value event = json::Value::object();
    event.set("type", "peer_message_status");
    event.set("message_id", messageId);
    event.set("status", result);
    if (reason)
        event.set("reason", *reason);
    m_chats.emit((*found)["session_id"].asString(), std::move(event));
    return result;
}

void LinkBook::relayed(const std::string &messageId)
{
    m_db.write();
    // The message itself stays pending, so its files can still be read and it can still expire;
    // only its hold on the limits ends.
    m_db.prepare("UPDATE link_waiting SET relayed = 1 WHERE id = ?").bind(1, messageId).run();
}

void LinkBook::expireEnded()
{
    const int64_t now = m_chats.clock().wallMillis();
    std::optional<int64_t> next;
    // Only each waiting message's id and link are read: what waits may be many large texts.
    std::vector<std::array<std::string, 3>> waiting;
    {
        // The rows are gathered before the loop because ack() updates the table this query reads.
        Statement query = m_db.prepare("SELECT id, json_extract(body, '$.session_id'), json_extract(body, '$.link_id') "
                                       "FROM link_messages WHERE status = 'pending' AND json_valid(body) ORDER BY seq");
        while (query.step())
            waiting.push_back({query.text(0), query.text(1), query.text(2)});
    }
    for (const auto &[messageId, chatId, linkId] : waiting) {
        const auto link = findLink(chatId, linkId);
        const auto ends = link ? linkTime((*link)["expires_at"].asString()) : std::nullopt;
        // A message whose link is gone or has no readable end is passed over and stays pending.
        if (!ends)
            continue;
        if (*ends <= now)
            ack(messageId, "expired", std::string("The connection ended before the message was delivered."));
        else if (!next || *ends < *next)
            next = *ends;
    }
    // `next` is the earliest end still ahead, so the wait is above zero. An end three hours off
    // gives a wait of one hour, after which the whole check runs again by the clock of that
    // moment. With no end ahead the timer rests until setLinks() or send() comes here again.
    if (next)
        m_expiry.start(std::min(*next - now, longestExpiryWait), [this] { expireEnded(); });
    else
        m_expiry.stop();
}

std::optional<json::Value> LinkBook::attachment(const std::string &messageId, int64_t index)
{
    const auto found = message(messageId);
    if (!found)
        return std::nullopt;
    // ack() empties this list, so afterwards no index is in range. The data is handed on in
    // base64, as stored; files() is the one that decodes.
    const auto &files = (*found)["files"].asArray();
    if (index < 0 || size_t(index) >= files.size())
        return std::nullopt;
    json::Value file = json::Value::object();
    file.set("name", files[size_t(index)]["name"]);
    file.set("mime", files[size_t(index)]["mime"]);
    file.set("data", files[size_t(index)]["data"]);
    return file;
}

std::optional<std::vector<LinkBook::File>> LinkBook::files(const std::string &messageId)
{
    const auto found = message(messageId);
    if (!found || (*found)["status"].asString() != "pending")
        return std::nullopt;
    const auto &kept = (*found)["files"].asArray();
    // The body goes on listing the attachments as sent, so a differing count shows that contents
    // are gone or unreadable. Here, as with a file that doesn't decode, the caller gets none and
    // not a part of the files.
    if (kept.size() != (*found)["attachments"].size())
        return std::nullopt;
    std::vector<File> out;
    for (const json::Value &file : kept) {
        auto data = base64Decode(file["data"].asString());
        if (!data)
            return std::nullopt;
        out.push_back({file["name"].asString(), file["mime"].asString(), std::move(*data)});
    }
    return out;
}

void LinkBook::removeChat(const std::string &chatId)
{
    // The inbox is keyed by link and not by chat, so the link ids have to be read before the
    // chat_links row is deleted.
    std::vector<std::string> linkIds;
    const json::Value links = linksOf(chatId);
    for (const json::Value &link : links.asArray())
        linkIds.push_back(link["link_id"].asString());
    std::vector<std::string> sent;
    {
        // Ids are collected first and deleted later, so that no row goes while the query is still
        // stepping through the table.
        Statement query = m_db.prepare("SELECT id, body FROM link_messages");
        while (query.step())
            if (const auto body = json::parse(query.textView(1)); body && (*body)["session_id"].asString() == chatId)
                sent.push_back(query.text(0));
    }
    m_db.write();
    for (const std::string &linkId : linkIds) {
        std::vector<std::string> received;
        {
            Statement query = m_db.prepare("SELECT message_id FROM link_inbox WHERE link_id = ?");
            query.bind(1, linkId);
            while (query.step())
                received.push_back(query.text(0));
        }
        // The message ids in these rows are what leads to the folders, so the files go before the
        // rows.
        for (const std::string &messageId : received)
            removeInboxFiles(messageId);
        m_db.prepare("DELETE FROM link_inbox WHERE link_id = ?").bind(1, linkId).run();
    }
    for (const std::string &id : sent)
        m_db.prepare("DELETE FROM link_messages WHERE id = ?").bind(1, id).run();
    m_db.prepare("DELETE FROM link_waiting WHERE session_id = ?").bind(1, chatId).run();
    m_db.prepare("DELETE FROM chat_links WHERE session_id = ?").bind(1, chatId).run();
    // A chat that had no links leaves the set of links as it was, and the hooks aren't called.
    if (!linkIds.empty())
        for (const auto &hook : m_changedHooks)
            hook();
}

std::set<std::string> LinkBook::chatIds()
{
    // A chat may have links and no messages, or messages left from links since removed, so both
    // tables are read; the set keeps an id once.
    std::set<std::string> ids;
    {
        Statement query = m_db.prepare("SELECT session_id FROM chat_links");
        while (query.step())
            ids.insert(query.text(0));
    }
    Statement query = m_db.prepare("SELECT body FROM link_messages");
    while (query.step())
        if (const auto body = json::parse(query.textView(0)); body && (*body)["session_id"].isString())
            ids.insert((*body)["session_id"].asString());
    return ids;
}

// The files that came with a message are the only things in its folder (flat, under safe names).
void LinkBook::removeInboxFiles(const std::string &messageId)
{
    // Has to build the same name as deliver(), index included, or the files would not be found.
    const std::string folder = m_inbox + "/" + safeFileName(messageId, 0);
    DIR *dir = ::opendir(folder.c_str());
    // A message that brought no files has no folder, which is no error.
    if (!dir)
        return;
    while (const dirent *entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            ::unlink((folder + "/" + name).c_str());
    }
    ::closedir(dir);
    if (::rmdir(folder.c_str()) != 0)
        VLOG_WARN("cannot remove the folder of a linked chat's files: %s", systemError(errno).c_str());
}

std::string LinkBook::refusal(const json::Value &link, const std::vector<File> &files)
{
    if (files.size() > mostFiles)
        return "A message may carry at most " + std::to_string(mostFiles) + " files.";
    for (const File &file : files) {
        // Case doesn't matter in a MIME type: "Image/PNG" must fall under the rule for images and
        // not under the one for files.
        std::string mime = file.mime;
        for (char &c : mime)
            c = char(std::tolower((unsigned char)c));
        const bool image = mime.rfind("image/", 0) == 0;
        if (image && !link["images"].asBool())
            return "Images aren't allowed on this connection.";
        // Whoever carried it, a file that goes as an image is one by its content.
        if (image && link_files::imageType(file.data).empty())
            return "An attachment sent as an image (" + file.name + ") isn't one.";
        if (!image && !link["files"].asBool())
            return "Files aren't allowed on this connection.";
        // Reached by images and other files alike; a file of exactly largestFile bytes passes. An
        // empty result at the end means nothing was refused.
        if (file.data.size() > largestFile)
            return "An attachment is larger than 25 MB.";
    }
    return {};
}

bool LinkBook::deliver(const std::string &chatId, const std::string &messageId, const std::string &linkId,
                       const std::string &text, const std::vector<File> &files, std::string *refused)
{
    // An unknown chat or link, or one closed for receiving, returns false without a reason; an
    // ended link or a broken rule also fills `refused`.
    Chat *chat = m_chats.find(chatId);
    const auto link = chat ? findLink(chatId, linkId) : std::nullopt;
    if (!link || !(*link)["receive"].asBool())
        return false;
    if (expired(*link)) {
        if (refused)
            *refused = "The connection has ended.";
        return false;
    }
    // The receiving side keeps the connection's rules whoever carried the message.
    if (std::string why = refusal(*link, files); !why.empty()) {
        if (refused)
            *refused = std::move(why);
        return false;
    }
    {
        // A repeat gets true like the first delivery, but causes no second prompt. As this comes
        // after the checks above, a repeat that arrives once the link has ended is refused.
        Statement seen = m_db.prepare("SELECT 1 FROM link_inbox WHERE link_id = ? AND message_id = ?");
        seen.bind(1, linkId).bind(2, messageId);
        if (seen.step())
            return true; // delivered before: taken once
    }
    json::Value attachments = json::Value::array();
    if (!files.empty()) {
        const std::string folder = m_inbox + "/" + safeFileName(messageId, 0);
        if (!makeFolder(folder, 0700))
            VLOG_ERROR("cannot make the folder for a linked chat's files");
        // Starts empty on each call, so if an earlier try stopped before its inbox row was
        // written, the repeat arrives at the same paths and doesn't add numbered copies.
        std::set<std::string> taken;
        for (size_t i = 0; i < files.size(); ++i) {
            const std::string path = folder + "/" + freeFileName(safeFileName(files[i].name, i), taken);
            std::string error;
            if (!writeFileAtomically(path, files[i].data, 0600, &error))
                VLOG_ERROR("cannot keep a linked chat's file: %s", error.c_str());
            json::Value a = json::Value::object();
            // The name is given as the peer sent it, for showing; path has the cleaned and unique
            // one, the one to open.
            a.set("name", files[i].name);
            a.set("mime", files[i].mime);
            a.set("size", int64_t(files[i].data.size()));
            a.set("path", path);
            attachments.push(std::move(a));
        }
    }
    m_db.write();
    // Written before the prompt, so a repeat that comes later finds it. The key is the pair of
    // link and message, so one message id arriving over two links counts as two messages.
    m_db.prepare("INSERT INTO link_inbox(link_id, message_id) VALUES(?, ?)").bind(1, linkId).bind(2, messageId).run();

    Prompt prompt;
    // Built from the message id, so it is the same whenever this message is delivered.
    prompt.clientId = "peer-" + messageId;
    prompt.source = "peer";
    json::Value part = json::Value::object();
    part.set("type", "text");
    part.set("text", text);
    prompt.content.push(std::move(part));
    // Name and server come from the stored link, not from what was delivered, so a message can't
    // name another sender than the link's peer.
    json::Value from = json::Value::object();
    from.set("link_id", linkId);
    from.set("name", (*link)["peer"]["name"]);
    from.set("server", (*link)["peer"]["server"]);
    from.set("message_id", messageId);
    if (!files.empty())
        from.set("attachments", attachments);
    prompt.from = std::move(from);
    m_chats.turns().prompt(*chat, std::move(prompt), false);
    return true;
}
