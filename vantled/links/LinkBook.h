#pragma once

// The daemon's half of the links between chats: each chat's links as the app set them, and the
// messages its agent sent over them, kept until the app acknowledges them (they are carried at
// least once: every message not yet acknowledged is listed again). Messages that arrive over a
// link are taken once per message id, whatever the number of deliveries.

#include "common/Json.h"
#include "transport/TimerService.h"

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

class ChatHub;
class ClientHub;
class Database;

class LinkBook {
public:
    struct File {
        std::string name;
        std::string mime;
        std::string data; // the bytes
    };

    LinkBook(Database &db, ChatHub &chats, ClientHub &clients, std::string inboxFolder);

    // The chat's links (an empty list when it has none).
    json::Value linksOf(const std::string &chatId);
    // Replaces the chat's links (a checked list of link records); whether they changed. The chat
    // hears of its new links in a "connections" event.
    bool setLinks(const std::string &chatId, const json::Value &links);
    // A link record as the app may set it, or nothing when it is not one.
    static std::optional<json::Value> checkedLink(const json::Value &link);
    // The chat's link of that id.
    std::optional<json::Value> findLink(const std::string &chatId, const std::string &linkId);
    // Whether the link is past its end ("expires_at", on the daemon's clock): it carries nothing more.
    bool expired(const json::Value &link);

    // The agent layer: a message the chat's agent sends over one of its links. The message is
    // kept, recorded in the chat ("peer_message_out") and offered to the clients that watch the
    // links ("links.outgoing"); nothing when the chat has no such link or may not send over it.
    std::optional<json::Value> send(const std::string &chatId, const std::string &linkId, const std::string &text,
                                    const std::vector<File> &files);
    // The agent layer: the chat's agent asks to be connected to another chat ("links.requested").
    std::string requestLink(const std::string &chatId, const std::string &reason);

    // Runs with every message sent from now on and the link it went over.
    void onSent(std::function<void(const std::string &chatId, const json::Value &message, const json::Value &link)> fn)
    {
        m_sentHooks.push_back(std::move(fn));
    }
    // Runs whenever a chat's links change or go (after the change).
    void onLinksChanged(std::function<void()> fn) { m_changedHooks.push_back(std::move(fn)); }
    // Every chat's links: (chat id, link record).
    std::vector<std::pair<std::string, json::Value>> allLinks();

    // The messages not yet acknowledged, oldest first.
    std::vector<json::Value> pending();
    // Records the app's result for a message ("delivered", "refused" or "denied"); the message's
    // status then, or nothing for an unknown message. A second acknowledgement changes nothing.
    // The sending chat hears of the first in a "peer_message_status" event. A message still
    // waiting when its link reaches its end is "expired" (on a timer, and as the book starts).
    std::optional<std::string> ack(const std::string &messageId, const std::string &result,
                                   const std::optional<std::string> &reason);
    // A message this daemon's chats sent, with its "status"; nothing for an unknown one.
    std::optional<json::Value> sentMessage(const std::string &messageId) { return message(messageId); }
    // A message's attachment as a link file record ("name", "mime", "data" in Base64).
    std::optional<json::Value> attachment(const std::string &messageId, int64_t index);
    // All of a message's attachments as they were sent, in order; nothing for an unknown message
    // or one whose files are gone (it was acknowledged).
    std::optional<std::vector<File>> files(const std::string &messageId);

    // A message that came over a link for `chatId`; false when the chat has no such link or may
    // not receive over it, or when the link's rules refuse its files (then `refused` says why).
    // Files are stored in the inbox; the message goes to the chat's agent as a prompt from the
    // linked chat, once.
    bool deliver(const std::string &chatId, const std::string &messageId, const std::string &linkId,
                 const std::string &text, const std::vector<File> &files, std::string *refused = nullptr);
    // Why a link does not let these files in (images off, other files off, more than
    // `mostFiles`, one over `largestFile` bytes); empty when it does.
    static std::string refusal(const json::Value &link, const std::vector<File> &files);
    static constexpr size_t mostFiles = 10;
    static constexpr size_t largestFile = 25 * 1024 * 1024;

    // A removed chat's links go, with the messages its agent sent over them (acknowledged or not),
    // the record of what came in over them and the files that came with it.
    void removeChat(const std::string &chatId);
    // The chats that have links or messages kept.
    std::set<std::string> chatIds();

private:
    std::optional<json::Value> message(const std::string &messageId);
    void removeInboxFiles(const std::string &messageId);
    void expireEnded();

    Database &m_db;
    ChatHub &m_chats;
    ClientHub &m_clients;
    std::string m_inbox;
    std::vector<std::function<void(const std::string &, const json::Value &, const json::Value &)>> m_sentHooks;
    std::vector<std::function<void()>> m_changedHooks;
    Timer m_expiry;
};
