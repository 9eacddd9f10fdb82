/*
 * Sends linked chats' messages through relays and collects what peers left there. sent seals and
 * signs a message, listPeers tells each relay whose messages to take, and collect asks for new
 * ones on a timer; each hands its network work to a detached thread. A thread with an outcome to
 * report queues it in the shared results under the lock and writes a byte to the wake pipe; drain
 * then runs on the loop and passes it to handOver. The threads work on copies and leave the
 * carrier's own maps and sets alone, so those need no lock.
 */
#include "vantled/relay/RelayCarrier.h"

#include "common/Base64.h"
#include "vantled/base/Clock.h"
#include "common/Json.h"
#include "common/Log.h"
#include "vantled/links/LinkBook.h"
#include "vantled/push/ServiceHttp.h"
#include "vantled/transport/EventLoop.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>

#include <fcntl.h>
#include <sys/epoll.h>
#include <thread>
#include <unistd.h>

namespace {

// What a message's signature covers, and what a collection's covers (as the relay checks them).
std::string messageSignedText(const std::string &to, const std::string &id, const std::string &sealed)
{
    // The recipient's key is part of the text, so a message signed for one daemon doesn't verify
    // at another. Senders and open both build it here; a changed field or order breaks the check
    // with peers.
    return "vantle-relay-v1\n" + to + "\n" + id + "\n" + sealed;
}

std::string collectSignedText(const std::string &target, int64_t at)
{
    return "vantle-relay-v1\nGET\n" + target + "\n" + std::to_string(at);
}

// The peers are signed in the order given; listPeers uses one sorted vector for this text and for
// the list in the body, so the two agree.
std::string mailboxSignedText(const std::string &owner, int64_t at, const std::vector<std::string> &peers)
{
    std::string text = "vantle-relay-v1\nMAILBOX\n" + owner + "\n" + std::to_string(at);
    for (const std::string &peer : peers)
        text += "\n" + peer;
    return text;
}

// The relay base address as a link names it, ending in "/".
std::string baseOf(const std::string &relay)
{
    // The slash goes before the fragment: "host/x#pin" becomes "host/x/#pin". Results, cursors and
    // peer checks compare relays by this form, so two spellings that differ just in the final
    // slash count as one relay.
    const auto hash = relay.find('#');
    std::string base = relay.substr(0, hash);
    if (base.empty() || base.back() != '/')
        base += '/';
    return hash == std::string::npos ? base : base + relay.substr(hash);
}

// Messages and receipts on their way to relays.
std::atomic<int> underWay{0};

// The id of the receipt for a message.
std::string receiptId(const std::string &messageId)
{
    // Message "abc" has the receipt "abc.r"; takeReceipt recomputes it to tie a receipt to its
    // message.
    return messageId + ".r";
}

// Leaves a signed body at the relay; whether it took it.
bool leaveAt(const std::string &base, const std::string &text)
{
    std::string error;
    ServiceAnswer answer;
    // The peer's daemon may be listing this one at the relay right now (the links were just
    // set on both): a refused sender tries again a few times, a little later each time.
    for (int attempt = 0;; ++attempt) {
        error.clear();
        answer = serviceExchange(base, "POST", "v1/relay/messages", {{"Content-Type", "application/json"}}, text, &error);
        if (answer.status != 403 || answer.body.find("\"unknown_sender\"") == std::string::npos || attempt == 4)
            break;
        // The waits are 250, 500, 1000 and 2000 ms, 3.75 seconds over five attempts; this sleeps,
        // so it belongs on a thread of its own and not on the loop.
        std::this_thread::sleep_for(std::chrono::milliseconds(250 << attempt));
    }
    if (answer.status != 200)
        VLOG_WARN("a linked chat's message wasn't taken by the relay: %s",
                  answer.status ? std::to_string(answer.status).c_str() : error.c_str());
    return answer.status == 200;
}

} // namespace

// Sets up the wake pipe before anything can start a thread, since the threads are given its write
// end. Both ends are non-blocking: drain can read until the pipe is empty, and a thread doesn't
// hang on a full one.
RelayCarrier::RelayCarrier(EventLoop &loop, LinkBook &links, std::unique_ptr<RelayKeys> keys, std::string partsFolder)
    : m_loop(loop), m_links(links), m_keys(std::move(keys)), m_parts(std::move(partsFolder))
{
    if (pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) == 0)
        m_watch = m_loop.watch(m_wake[0], EPOLLIN, [this](uint32_t) { drain(); });
    m_links.onSent(
        [this](const std::string &chatId, const json::Value &message, const json::Value &link) { sent(chatId, message, link); });
    m_links.onLinksChanged([this] { listPeers(); });
    startTimer();
    listPeers();
}

RelayCarrier::~RelayCarrier()
{
    // The timer and the watch hold this, so they go before the members they use.
    m_loop.timers().cancel(m_timer);
    m_watch.reset();
    // Threads still at work write into a pipe end that stays valid: only the read end closes.
    if (m_wake[0] >= 0)
        close(m_wake[0]);
}

json::Value RelayCarrier::helloKeys() const
{
    json::Value keys = json::Value::object();
    keys.set("seal", m_keys->sealKey());
    keys.set("sign", m_keys->signKey());
    return keys;
}

void RelayCarrier::startTimer()
{
    // The timer is set again after each collect; m_timer then holds the newest one for the
    // destructor to cancel.
    m_timer = m_loop.timers().after(collectSeconds * 1000, [this] {
        collect();
        startTimer();
    });
}

// Tries to pass a sent message on by relay. An early return just leaves it waiting for a device;
// LinkBook hears of success through handOver once the relay has taken the message and its files.
void RelayCarrier::sent(const std::string &chatId, const json::Value &message, const json::Value &link)
{
    const json::Value &keys = link["peer"]["keys"];
    if (!link["relay"].isString() || !keys["seal"].isString() || !keys["sign"].isString())
        return;
    // Messages that wait for the person's approval wait for a device.
    if (link["ask"].asBool() || message["ask"].asBool())
        return;
    const std::string to = keys["sign"].asString(), id = message["message_id"].asString();
    std::vector<LinkBook::File> files;
    if (message["attachments"].size() > 0) {
        // So do messages with a file the relay doesn't carry, or files the link doesn't let
        // through (a device then tells the sender why): whole, so none arrives without its files.
        for (const json::Value &a : message["attachments"].asArray())
            if (a["size"].asInt() > int64_t(RelayParts::largestFile))
                return;
        auto stored = m_links.files(id);
        if (!stored || !LinkBook::refusal(link, *stored).empty())
            return;
        for (const LinkBook::File &file : *stored)
            if (file.data.size() > RelayParts::largestFile)
                return;
        files = std::move(*stored);
    }
    // open on the peer's side wants these three as strings and message_id equal to the signed id,
    // or it drops the message.
    json::Value payload = json::Value::object();
    payload.set("message_id", message["message_id"]);
    payload.set("link_id", message["link_id"]);
    payload.set("text", message["text"]);
    if (!files.empty())
        payload.set("files", RelayParts::announced(files));
    const auto sealed = RelayKeys::seal(json::write(payload), keys["seal"].asString());
    if (!sealed) {
        VLOG_WARN("a linked chat's peer key is not a relay key; its message waits for a device");
        return;
    }
    json::Value body = json::Value::object();
    body.set("to", to);
    body.set("from", m_keys->signKey());
    body.set("id", id);
    body.set("sealed", *sealed);
    body.set("signature", m_keys->sign(messageSignedText(to, id, *sealed)));
    // A relay that does not answer holds a thread for up to its time limits: only so many
    // messages are under way at once; one beyond them waits for a device.
    if (underWay.fetch_add(1) >= mostUnderWay) {
        // fetch_add gives the count before this one, so the slot is taken first and given back
        // when the limit was already reached; two callers can't both slip into the last slot.
        underWay.fetch_sub(1);
        VLOG_WARN("too many relayed messages under way; one waits for a device");
        return;
    }
    // Each file is sealed and left as a part of its own, one at a time, before the message that
    // names it: a part the relay doesn't take keeps the message from being left at all.
    std::thread([base = baseOf(link["relay"].asString()), head = json::write(body), files = std::move(files), keys = m_keys,
                 sealTo = keys["seal"].asString(), to, id, lock = m_lock, results = m_results, wake = m_wake[1]]() mutable {
        // The thread works on what it captured and doesn't touch the carrier, which may be gone
        // before it ends.
        bool partsLeft = true;
        for (size_t i = 0; i < files.size() && partsLeft; ++i) {
            const auto sealedPart = RelayKeys::seal(RelayParts::partText(id, i, files[i].data), sealTo);
            // Swapping frees the file's memory before the upload; clear would keep the buffer.
            std::string().swap(files[i].data);
            const std::string partId = RelayParts::partId(id, i);
            json::Value part = json::Value::object();
            part.set("to", to);
            part.set("from", keys->signKey());
            part.set("id", partId);
            part.set("signature", sealedPart ? keys->sign(messageSignedText(to, partId, *sealedPart)) : std::string());
            part.set("sealed", sealedPart.value_or(std::string()));
            partsLeft = sealedPart && leaveAt(base, json::write(part));
        }
        if (partsLeft && leaveAt(base, head)) {
            Collected taken;
            taken.taken = id;
            {
                std::lock_guard<std::mutex> guard(*lock);
                results->push_back(std::move(taken));
            }
            // The result is queued before the byte is written, so drain finds it. A write that
            // fails on a full pipe loses nothing, as the bytes in it already wake the loop.
            const char byte = 1;
            [[maybe_unused]] const ssize_t n = ::write(wake, &byte, 1);
        }
        underWay.fetch_sub(1);
    }).detach();
}

// Works out, per relay, the peers to accept and sends the lists that differ from what the relay
// last took. It may be called repeatedly: a relay with a list under way is skipped, and handOver
// calls again when that list was accepted.
void RelayCarrier::listPeers()
{
    // Per relay, the peers whose messages this daemon takes there.
    std::map<std::string, std::vector<std::string>> wanted;
    for (const auto &[chatId, link] : m_links.allLinks())
        // The peers of links that send leave receipts for their messages.
        if (link["relay"].isString() && (link["receive"].asBool() || link["send"].asBool())
            && link["peer"]["keys"]["sign"].isString())
            wanted[baseOf(link["relay"].asString())].push_back(link["peer"]["keys"]["sign"].asString());
    // A relay no link names any more hears the empty list once.
    for (const auto &[relay, listed] : m_listed)
        if (!listed.empty())
            wanted.try_emplace(relay);
    // A relay without links has an empty list here; once that is accepted, m_listed holds the
    // empty list and the relay isn't added again.
    for (auto &[relay, peers] : wanted) {
        // Sorted and without duplicates, so the comparison with the last accepted list doesn't
        // depend on the order of links, and a peer with several links is named once.
        std::sort(peers.begin(), peers.end());
        peers.erase(std::unique(peers.begin(), peers.end()), peers.end());
        const auto listed = m_listed.find(relay);
        if ((listed != m_listed.end() && listed->second == peers) || m_listing.count(relay))
            continue;
        m_listing.insert(relay);
        // Strictly rising even when the clock stands still or steps back: with 5000 used last and
        // a clock at 4990, this list gets 5001.
        const int64_t at = std::max(m_loop.clock().wallMillis(), m_lastListTime + 1);
        m_lastListTime = at;
        json::Value list = json::Value::array();
        for (const std::string &peer : peers)
            list.push(peer);
        json::Value body = json::Value::object();
        body.set("owner", m_keys->signKey());
        body.set("peers", std::move(list));
        body.set("at", at);
        body.set("signature", m_keys->sign(mailboxSignedText(m_keys->signKey(), at, peers)));
        std::thread([relay, peers, text = json::write(body), lock = m_lock, results = m_results, wake = m_wake[1]] {
            std::string error;
            const ServiceAnswer answer = serviceExchange(relay, "POST", "v1/relay/mailbox",
                                                         {{"Content-Type", "application/json"}}, text, &error);
            if (!answer.status)
                VLOG_INFO("the relay couldn't be reached: %s", error.c_str());
            {
                std::lock_guard<std::mutex> guard(*lock);
                // Queued whatever the status, since handOver has to take the relay out of
                // m_listing before it can be listed again.
                Collected listed;
                listed.relay = relay;
                listed.status = answer.status;
                listed.listing = true;
                listed.listed = peers;
                results->push_back(std::move(listed));
            }
            const char byte = 1;
            [[maybe_unused]] const ssize_t n = ::write(wake, &byte, 1);
        }).detach();
    }
}

void RelayCarrier::collect()
{
    listPeers();
    // Parts whose message never came are forgotten once the relay no longer holds it either.
    if (const int64_t now = m_loop.clock().wallMillis(); now - m_lastSweep > 60 * 60 * 1000) {
        m_lastSweep = now;
        m_parts.sweep(int64_t(::time(nullptr)));
    }
    std::set<std::string> relays;
    for (const auto &[chatId, link] : m_links.allLinks())
        if (link["relay"].isString() && (link["receive"].asBool() || link["send"].asBool()))
            relays.insert(baseOf(link["relay"].asString()));
    for (const std::string &relay : relays) {
        // A collection still under way keeps its relay in the set until handOver removes it, so a
        // slow relay isn't asked twice at once.
        if (!m_collecting.insert(relay).second)
            continue;
        const std::string query = "v1/relay/messages?since=" + std::to_string(m_cursor[relay]);
        // The relay takes each signed collection once: times only rise.
        const int64_t at = std::max(m_loop.clock().wallMillis(), m_lastTime + 1);
        m_lastTime = at;
        // The relay signs over the target as it arrives: the base address's path and the query.
        std::string path = relay.substr(0, relay.find('#'));
        const auto scheme = path.find("://");
        const auto slash = scheme == std::string::npos ? std::string::npos : path.find('/', scheme + 3);
        // With base path "/x/" and cursor 7 the target is "/x/v1/relay/messages?since=7", the same
        // text serviceExchange puts into the request line.
        const std::string target = (slash == std::string::npos ? std::string("/") : path.substr(slash)) + query;
        const std::vector<std::pair<std::string, std::string>> headers = {
            {"X-Vantle-Relay-Key", m_keys->signKey()},
            {"X-Vantle-Relay-Time", std::to_string(at)},
            {"X-Vantle-Relay-Signature", m_keys->sign(collectSignedText(target, at))}};
        std::thread([relay, query, headers, keys = m_keys, lock = m_lock, results = m_results, wake = m_wake[1]] {
            std::string error;
            ServiceAnswer answer = serviceExchange(relay, "GET", query, headers, {}, &error);
            if (!answer.status)
                VLOG_INFO("the relay couldn't be reached: %s", error.c_str());
            Collected collected;
            collected.relay = relay;
            collected.status = answer.status;
            // Parsing, checking signatures and opening happen on this thread, so a large answer
            // doesn't hold up the loop.
            if (answer.status == 200)
                open(collected, answer.body, *keys);
            std::string().swap(answer.body);
            {
                std::lock_guard<std::mutex> guard(*lock);
                results->push_back(std::move(collected));
            }
            const char byte = 1;
            [[maybe_unused]] const ssize_t n = ::write(wake, &byte, 1);
        }).detach();
    }
}

void RelayCarrier::drain()
{
    char buffer[64];
    // The pipe is emptied before the results are taken. A result queued after the swap brings a
    // byte of its own, whereas the other order could eat that byte and leave the result lying.
    while (::read(m_wake[0], buffer, sizeof buffer) > 0) {
    }
    std::deque<Collected> results;
    {
        std::lock_guard<std::mutex> guard(*m_lock);
        results.swap(*m_results);
    }
    for (Collected &collected : results)
        handOver(std::move(collected));
}

// Turns a relay's answer into checked, opened messages, without using the carrier's state. What
// fails is counted by reason in dropped for the loop to log; which link a message belongs to is
// decided later in take.
void RelayCarrier::open(Collected &collected, const std::string &body, const RelayKeys &keys)
{
    bool tooMany = false;
    const auto answer = json::parse(body, nullptr, 16, mostAnswerValues, &tooMany);
    if (!answer || !answer->isObject() || (!(*answer)["messages"].isNull() && !(*answer)["messages"].isArray())) {
        collected.dropped[tooMany ? "the relay's answer to a collection was skipped: it holds more than "
                                  + std::to_string(mostAnswerValues) + " values"
                                  : std::string("the relay's answer to a collection was skipped: it is no collection")] = 1;
        return;
    }
    const json::Value &messages = (*answer)["messages"];
    if (messages.size() > mostCollected) {
        // The cursor isn't set yet, so an answer skipped here or above leaves it where it was.
        collected.dropped["the relay's answer to a collection was skipped: it holds more than " + std::to_string(mostCollected)
                          + " messages"] = 1;
        return;
    }
    if ((*answer)["cursor"].isInteger())
        collected.cursor = (*answer)["cursor"].asInt();
    // No messages is a valid answer, and its cursor still counts.
    if (messages.isNull())
        return;
    for (const json::Value &message : messages.asArray()) {
        Opened opened;
        opened.from = message["from"].asString();
        opened.id = message["id"].asString();
        const std::string &sealed = message["sealed"].asString();
        // Only a message its sender signed for this daemon.
        if (!RelayKeys::verify(opened.from, message["signature"].asString(),
                               messageSignedText(keys.signKey(), opened.id, sealed))) {
            ++collected.dropped["a relayed message without its sender's signature was dropped"];
            continue;
        }
        auto plain = keys.open(sealed);
        if (plain && RelayParts::isPart(*plain)) {
            opened.part = true;
            opened.plain = std::move(*plain);
            collected.opened.push_back(std::move(opened));
            continue;
        }
        auto payload = plain ? json::parse(*plain, nullptr, 16, mostPayloadValues) : std::nullopt;
        // A receipt for a message this daemon sent is checked against that message on the loop.
        if (payload && payload->isObject() && (*payload)["receipt"].isString()) {
            opened.payload = std::move(*payload);
            collected.opened.push_back(std::move(opened));
            continue;
        }
        if (!payload || !(*payload)["message_id"].isString() || (*payload)["message_id"].asString() != opened.id
            || !(*payload)["link_id"].isString() || !(*payload)["text"].isString()) {
            // Also reached when sealed didn't open at all. The id inside must equal the signed
            // one, as it later finds the files and names the receipt.
            ++collected.dropped["a relayed message that doesn't open was dropped"];
            continue;
        }
        opened.payload = std::move(*payload);
        collected.opened.push_back(std::move(opened));
    }
}

// Logs a reason at once the first time, then at most once per dropNoteMs, counting in between:
// four drops in the quiet time and one after it give "5 of them".
void RelayCarrier::dropped(const std::string &why, int64_t count)
{
    DropNote &note = m_dropNotes[why];
    note.since += count;
    const int64_t now = m_loop.clock().monotonicMillis();
    if (note.noted && now - note.notedAt < dropNoteMs)
        return;
    if (note.since == 1)
        VLOG_WARN("%s", why.c_str());
    else
        VLOG_WARN("%s (%lld of them since the last note)", why.c_str(), static_cast<long long>(note.since));
    note.noted = true;
    note.notedAt = now;
    note.since = 0;
}

// A result is one of three kinds, told apart in this order: a message the relay took, the outcome
// of a peer list, or a collection.
void RelayCarrier::handOver(Collected collected)
{
    if (!collected.taken.empty()) {
        m_links.relayed(collected.taken);
        return;
    }
    if (collected.listing) {
        // Taken out before listPeers runs below, which would otherwise skip this relay as busy.
        m_listing.erase(collected.relay);
        if (collected.status == 200) {
            m_listed[collected.relay] = std::move(collected.listed);
            // Links that changed while the list was under way are listed now.
            listPeers();
        } else if (collected.status)
            VLOG_WARN("the relay answered this daemon's list of peers with %d", collected.status);
        return;
    }
    // Before the status is looked at, so a failed collection doesn't keep the next one from
    // starting.
    m_collecting.erase(collected.relay);
    if (collected.status != 200) {
        if (collected.status)
            dropped("the relay answered a collection with " + std::to_string(collected.status));
        return;
    }
    for (const auto &[why, count] : collected.dropped)
        dropped(why, count);
    for (Opened &message : collected.opened)
        take(collected.relay, std::move(message));
    // The cursor moves after the whole answer was handled, dropped messages included, so the next
    // collection asks from beyond them; max keeps a lower cursor from moving it back.
    if (collected.cursor)
        m_cursor[collected.relay] = std::max(m_cursor[collected.relay], *collected.cursor);
}

// A link counts when it receives, names this signing key and uses this relay; one such link is
// enough.
bool RelayCarrier::isPeer(const std::string &relay, const std::string &signKey)
{
    for (const auto &[chatId, link] : m_links.allLinks())
        if (link["peer"]["keys"]["sign"].asString() == signKey && link["receive"].asBool() && link["relay"].isString()
            && baseOf(link["relay"].asString()) == relay)
            return true;
    return false;
}

void RelayCarrier::takePart(const std::string &relay, const std::string &from, const std::string &id, std::string plain)
{
    const auto part = RelayParts::readPart(std::move(plain));
    // A part is kept only under the id its sender signed, and only from a peer of this daemon.
    if (!part || RelayParts::partId(part->messageId, part->index) != id) {
        dropped("a relayed file that doesn't open was dropped");
        return;
    }
    if (!isPeer(relay, from)) {
        dropped("a relayed file from no peer of this daemon was dropped");
        return;
    }
    // Kept under the sender's key, so one peer's parts can't fill in for another's.
    m_parts.keep(from, *part);
}

// Parts and receipts go to their own methods. A chat message goes to the first link whose id, peer
// key and relay all match, so knowing a link's id alone doesn't get a message in.
void RelayCarrier::take(const std::string &relay, Opened message)
{
    const std::string &from = message.from, &id = message.id;
    if (message.part) {
        takePart(relay, from, id, std::move(message.plain));
        return;
    }
    if (message.payload["receipt"].isString()) {
        takeReceipt(relay, from, id, message.payload);
        return;
    }
    const json::Value *payload = &message.payload;
    const std::string linkId = (*payload)["link_id"].asString();
    const json::Value &announced = (*payload)["files"];
    for (const auto &[chatId, link] : m_links.allLinks()) {
        if (link["link_id"].asString() != linkId || link["peer"]["keys"]["sign"].asString() != from || !link["relay"].isString()
            || baseOf(link["relay"].asString()) != relay)
            continue;
        std::vector<LinkBook::File> files;
        if (!announced.isNull()) {
            auto taken = m_parts.take(from, id, announced);
            if (!taken) {
                m_parts.drop(from, id);
                dropped("a relayed message came without its files; it waits for a device");
                return;
            }
            files = std::move(*taken);
        }
        // deliver can fail with a reason or without one; just the first is told to the sender.
        std::string refused;
        if (m_links.deliver(chatId, id, linkId, (*payload)["text"].asString(), files, &refused))
            sendReceipt(link, id, "delivered", {});
        else if (!refused.empty()) {
            sendReceipt(link, id, "refused", refused);
            dropped("a relayed message for a chat that takes none was dropped: " + refused);
        } else
            dropped("a relayed message for a chat that takes none was dropped");
        m_parts.drop(from, id);
        return;
    }
    m_parts.drop(from, id);
    dropped("a relayed message for no link of this daemon was dropped");
}

// Tells the sender how its message ended, in the same sealed and signed envelope as a message;
// open tells it apart by the "receipt" field. Whether the relay took it isn't reported back
// through the results.
void RelayCarrier::sendReceipt(const json::Value &link, const std::string &messageId, const std::string &status,
                               const std::string &reason)
{
    const json::Value &keys = link["peer"]["keys"];
    json::Value payload = json::Value::object();
    payload.set("receipt", messageId);
    payload.set("status", status);
    if (!reason.empty())
        payload.set("reason", reason);
    const auto sealed = RelayKeys::seal(json::write(payload), keys["seal"].asString());
    if (!sealed)
        return;
    const std::string to = keys["sign"].asString(), id = receiptId(messageId);
    json::Value body = json::Value::object();
    body.set("to", to);
    body.set("from", m_keys->signKey());
    body.set("id", id);
    body.set("sealed", *sealed);
    body.set("signature", m_keys->sign(messageSignedText(to, id, *sealed)));
    // A receipt that can't go now is no loss: the message's sender waits for a device instead.
    if (underWay.fetch_add(1) >= mostUnderWay) {
        underWay.fetch_sub(1);
        return;
    }
    std::thread([base = baseOf(link["relay"].asString()), text = json::write(body)] {
        leaveAt(base, text);
        underWay.fetch_sub(1);
    }).detach();
}

// A receipt could name any message id, so the id is looked up among the sent messages, and the
// receipt must agree with that message's link in peer key and relay before LinkBook is told.
void RelayCarrier::takeReceipt(const std::string &relay, const std::string &from, const std::string &id,
                               const json::Value &receipt)
{
    const std::string messageId = receipt["receipt"].asString(), status = receipt["status"].asString();
    const auto message = m_links.sentMessage(messageId);
    // Only the peer the message went to, at the relay of the link it went over, says how it ended.
    const auto link = message ? m_links.findLink((*message)["session_id"].asString(), (*message)["link_id"].asString())
                              : std::nullopt;
    if (!link || id != receiptId(messageId) || (*link)["peer"]["keys"]["sign"].asString() != from || !(*link)["relay"].isString()
        || baseOf((*link)["relay"].asString()) != relay || (status != "delivered" && status != "refused")) {
        dropped("a relayed receipt for no message of this daemon was dropped");
        return;
    }
    std::optional<std::string> reason;
    if (status == "refused" && receipt["reason"].isString()) {
        // At most 1000 bytes of it, cut where a character starts.
        std::string said = receipt["reason"].asString();
        if (said.size() > 1000) {
            // UTF-8 continuation bytes begin with the bits 10. If a three-byte character fills
            // bytes 999 to 1001, byte 1000 is a continuation, end goes back to 999 and the cut
            // leaves the whole character out.
            size_t end = 1000;
            while (end > 0 && (static_cast<unsigned char>(said[end]) & 0xC0) == 0x80)
                --end;
            said.resize(end);
        }
        reason = std::move(said);
    }
    m_links.ack(messageId, status, reason);
}
