#pragma once

// Carries linked chats' messages through the person's relay while no device is open. At each
// relay its links name, this daemon opens its mailbox with the signed list of the peers it takes
// messages (or receipts) from there (again whenever its links change), so that nobody else can leave anything
// for it. A message
// sent over a link that names a relay and the peer daemon's keys (and waits for no approval, and
// whose files the link lets through and are each at most `RelayParts::largestFile`) is sealed to
// the peer's seal key, signed with this daemon's sign key and left at the relay, each of its files
// first as a sealed part of its own; a message with one larger file waits for a device whole, so
// no message arrives without its files. What waits for this daemon at the relays its links name
// is collected every `collectSeconds` (and when asked), checked against the peer keys of the link
// it names, opened and delivered to the chat once, with the files its parts brought; the sender
// then finds a sealed receipt ("delivered", or "refused" and why) at the same relay, which
// acknowledges its message there, so that it waits for no device either. The network
// work (and the sealing of files) runs on threads of its own; results come back to the loop
// through a pipe.

#include "vantled/relay/RelayKeys.h"
#include "vantled/relay/RelayParts.h"

#include "common/Json.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

class EventLoop;
class FdWatch;
class LinkBook;


class RelayCarrier {
public:
    // Parts of messages still on their way are kept in `partsFolder`.
    RelayCarrier(EventLoop &loop, LinkBook &links, std::unique_ptr<RelayKeys> keys, std::string partsFolder);
    ~RelayCarrier();

    const RelayKeys &keys() const { return *m_keys; }
    // {"seal", "sign"} for the hello.
    json::Value helloKeys() const;

    // A message the link book sent.
    void sent(const std::string &chatId, const json::Value &message, const json::Value &link);
    // Collects from every relay the links name now.
    void collect();
    // Lists this daemon's peers at each relay whose list is not the one the relay holds.
    void listPeers();

    static constexpr int collectSeconds = 30;
    // How many messages may be on their way to relays at once.
    static constexpr int mostUnderWay = 16;

    // A collection's answer is read within these bounds, off the loop: at most `mostCollected`
    // messages in at most `mostAnswerValues` JSON values, and each opened message's payload in
    // at most `mostPayloadValues`. An answer beyond them is skipped.
    static constexpr size_t mostCollected = 100;
    static constexpr size_t mostAnswerValues = 16 * mostCollected + 16;
    static constexpr size_t mostPayloadValues = 1000;
    // A kind of dropped message is logged at most once in this long, with how many since.
    static constexpr int64_t dropNoteMs = 10 * 60 * 1000;

private:
    // A message of a collection, checked against its sender's signature and opened.
    struct Opened {
        std::string from, id;
        bool part = false;
        std::string plain;   // a part's
        json::Value payload; // a message's
    };
    struct Collected {
        std::string relay;
        int status = 0;
        // An answer to a list of peers (those listed), not to a collection.
        bool listing = false;
        std::vector<std::string> listed;
        // A collection's messages, what was dropped of it (a note per kind and how many), and
        // the relay's cursor.
        std::vector<Opened> opened;
        std::map<std::string, int64_t> dropped;
        std::optional<int64_t> cursor;
        // A message the relay took (it counts no more toward what waits for a device).
        std::string taken;
    };
    // Reads, checks and opens a collection's answer (on the collection's thread).
    static void open(Collected &collected, const std::string &body, const RelayKeys &keys);
    void startTimer();
    void handOver(Collected collected);
    void drain();
    void take(const std::string &relay, Opened message);
    void takePart(const std::string &relay, const std::string &from, const std::string &id, std::string plain);
    bool isPeer(const std::string &relay, const std::string &signKey);
    // Notes `count` messages dropped for `why`, at most once per `dropNoteMs` for each reason.
    void dropped(const std::string &why, int64_t count = 1);
    // Tells the sender of a message taken here how it ended, as a sealed receipt at the relay.
    void sendReceipt(const json::Value &link, const std::string &messageId, const std::string &status, const std::string &reason);
    void takeReceipt(const std::string &relay, const std::string &from, const std::string &id, const json::Value &receipt);

    EventLoop &m_loop;
    LinkBook &m_links;
    // Shared with the threads that seal and sign a message's files.
    std::shared_ptr<const RelayKeys> m_keys;
    RelayParts m_parts;
    int64_t m_lastSweep = 0;
    uint64_t m_timer = 0;
    int m_wake[2] = {-1, -1};
    std::unique_ptr<FdWatch> m_watch;
    std::shared_ptr<std::mutex> m_lock = std::make_shared<std::mutex>();
    std::shared_ptr<std::deque<Collected>> m_results = std::make_shared<std::deque<Collected>>();
    std::set<std::string> m_collecting;      // relays with a collection under way
    std::map<std::string, int64_t> m_cursor; // per relay: the last message taken
    int64_t m_lastTime = 0;
    std::map<std::string, std::vector<std::string>> m_listed; // per relay: the peers it holds
    std::set<std::string> m_listing;                          // relays with a list under way
    int64_t m_lastListTime = 0;
    struct DropNote {
        int64_t notedAt = 0;
        int64_t since = 0; // dropped since the last note
        bool noted = false;
    };
    std::map<std::string, DropNote> m_dropNotes;
};
