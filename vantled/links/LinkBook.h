#pragma once

// The daemon's half of the links between chats: each chat's links as the app set them, and the
// messages its agent sent over them, kept until the app acknowledges them (they are carried at
// least once: every message not yet acknowledged is listed again). Messages that arrive over a
// link are taken once per message id, whatever the number of deliveries.

#include "common/Json.h"
#include "vantled/transport/TimerService.h"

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
    // What waits for a device is bounded per link and per chat: past the bounds the message is
    // not sent and `refused` says which bound (a message a relay took counts no more).
    std::optional<json::Value> send(const std::string &chatId, const std::string &linkId, const std::string &text,
                                    const std::vector<File> &files, std::string *refused = nullptr);
    // Why a message of `bytes` (text and files) may not wait on the chat's link now; empty when it may.
    std::string waitingRefusal(const std::string &chatId, const json::Value &link, size_t bytes);
    static constexpr size_t mostWaitingOnALink = 50;
    static constexpr size_t largestWaitingOnALink = size_t(32) << 20;
    static constexpr size_t mostWaitingOfAChat = 100;
    static constexpr size_t largestWaitingOfAChat = size_t(64) << 20;
    // A relay took the message: it no longer counts toward what waits (it is still offered to devices).
    void relayed(const std::string &messageId);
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

    // The messages not yet acknowledged, oldest first: as many of them, whole, as fit in
    // `mostBytes` of their records (always one).
    std::vector<json::Value> pending(size_t mostBytes);
    // A page of them after `after` (a page's `next`, 0 for the first): records without their
    // texts, each with its "text_size"; `next` when more follow.
    struct Page {
        std::vector<json::Value> messages;
        int64_t lastSeq = 0;
        std::optional<int64_t> next;
    };
    Page pendingPage(int64_t after, size_t limit);
    // One message whole, with its status.
    std::optional<json::Value> pendingMessage(const std::string &messageId);
    // The record of a message as a paging client lists it.
    static json::Value withoutText(const json::Value &message);
    // The client feature of listing messages a page at a time.
    static constexpr const char *pagedFeature = "links_paged";
    static constexpr size_t mostOnAPage = 100;
    // What a client that takes records whole gets in one answer at most.
    static constexpr size_t largestWholeAnswer = size_t(8) << 20;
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
    bool deliver(const std::string &chatId, const std::string &messageId, const std::string &linkId, const std::string &text,
                 const std::vector<File> &files, std::string *refused = nullptr);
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
    void notifyOutgoing(const json::Value &message);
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
