/*
 * Keeps signed, sealed messages between daemons until their owner collects them. openMailbox()
 * stores the sorted list of senders that deposit() searches, and deposit() stores the messages
 * that collect() hands out and marks as delivered. Each request is checked for form and signature
 * before it changes the store or uses up a limit. Keys are handled as their Base64 text
 * throughout: they name mailboxes, are compared and go into the signed texts in that form.
 */
#include "service/relay/RelayService.h"

#include "common/Base64.h"
#include "service/base/ServiceError.h"

#include <sodium.h>

#include <algorithm>
#include <cstdlib>

namespace svc {

namespace {

// Decodes the key just to check its length and returns the text as it came, because signatures
// cover that text and later lookups compare it.
std::string keyText(const json::Value &v, const char *field)
{
    const auto key = v.isString() ? base64Decode(v.asString()) : std::nullopt;
    if (!key || key->size() != crypto_sign_PUBLICKEYBYTES)
        throw ServiceError::badRequest(std::string("\"") + field + "\" must be an Ed25519 key in Base64.");
    return v.asString();
}

std::string keyOf(const json::Value &body, const char *field)
{
    return keyText(body[field], field);
}

// Line breaks are not among the allowed characters, so an id stays on its own line in
// messageSignedText().
bool plainId(const std::string &id)
{
    return !id.empty() && id.size() <= 128 && std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_' || c == '.'
            || c == ':';
    });
}

// False for bad Base64 as well as for a wrong signature. The sizes must be checked first:
// crypto_sign_verify_detached takes no length for the key or the signature and reads a fixed
// number of bytes from each.
bool verified(const std::string &keyBase64, const std::string &signatureBase64, const std::string &text)
{
    const auto key = base64Decode(keyBase64);
    const auto signature = base64Decode(signatureBase64);
    return key && signature && key->size() == crypto_sign_PUBLICKEYBYTES && signature->size() == crypto_sign_BYTES
        && crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(signature->data()),
                                       reinterpret_cast<const unsigned char *>(text.data()), text.size(),
                                       reinterpret_cast<const unsigned char *>(key->data()))
        == 0;
}

} // namespace

RelayService::RelayService(RelayStore &store, Scheduler &scheduler, RelayLimits &limits)
    : m_store(store), m_scheduler(scheduler), m_limits(limits)
{}

// The daemons must build these three texts byte for byte alike, so a change to the format makes
// their signatures fail. The sender is not in this text; its key is what verifies it.
std::string RelayService::messageSignedText(const std::string &to, const std::string &id, const std::string &sealed)
{
    return "vantle-relay-v1\n" + to + "\n" + id + "\n" + sealed;
}

std::string RelayService::collectSignedText(const std::string &target, int64_t timeMillis)
{
    return "vantle-relay-v1\nGET\n" + target + "\n" + std::to_string(timeMillis);
}

std::string RelayService::mailboxSignedText(const std::string &owner, int64_t timeMillis, const std::vector<std::string> &peers)
{
    std::string text = "vantle-relay-v1\nMAILBOX\n" + owner + "\n" + std::to_string(timeMillis);
    // The peers go in as the owner sent them, order and repeats included, so openMailbox() must
    // verify before it sorts.
    for (const std::string &peer : peers)
        text += "\n" + peer;
    return text;
}

json::Value RelayService::openMailbox(const json::Value &body, const std::string &client)
{
    const std::string owner = keyOf(body, "owner");
    const json::Value &list = body["peers"], &at = body["at"], &signature = body["signature"];
    if (!list.isArray() || list.size() > mostPeers)
        throw ServiceError::badRequest("\"peers\" must be a list of at most " + std::to_string(mostPeers) + " keys.");
    std::vector<std::string> peers;
    for (const json::Value &peer : list.asArray())
        peers.push_back(keyText(peer, "peers"));
    if (!at.isInteger())
        throw ServiceError::badRequest("\"at\" must be the request's time in milliseconds.");
    const int64_t now = m_scheduler.nowMillis();
    // The time may be off in either direction, by up to five minutes.
    if (std::abs(now - at.asInt()) > freshnessMillis)
        throw ServiceError(401, "stale", "The request's time is too far from the relay's.");
    if (!signature.isString() || !verified(owner, signature.asString(), mailboxSignedText(owner, at.asInt(), peers)))
        throw ServiceError(403, "bad_signature", "The mailbox's list is not signed by its owner's key.");
    // With no mailbox stored for this owner the request counts as an opening, against the client's
    // address; otherwise as a changed list, against the owner.
    m_limits.takeMailbox(owner, client, !m_store.mailbox(owner), now);
    // deposit() finds senders by binary search, which needs a sorted list. Repeats go too, so B,
    // A, B is stored as A, B and answered with 2.
    std::sort(peers.begin(), peers.end());
    peers.erase(std::unique(peers.begin(), peers.end()), peers.end());
    if (!m_store.putMailbox({owner, peers, at.asInt()})) {
        m_store.commit();
        throw ServiceError(401, "replayed", "This request was already taken.");
    }
    m_store.commit();
    json::Value out = json::Value::object();
    out.set("peers", int64_t(peers.size()));
    return out;
}

json::Value RelayService::deposit(const json::Value &body, const std::string &client)
{
    const std::string to = keyOf(body, "to");
    const std::string from = keyOf(body, "from");
    const json::Value &id = body["id"], &sealed = body["sealed"], &signature = body["signature"];
    if (!id.isString() || !plainId(id.asString()))
        throw ServiceError::badRequest("\"id\" must be 1 to 128 letters, digits, or - _ . :");
    if (!sealed.isString() || sealed.asString().empty() || !base64Decode(sealed.asString()))
        throw ServiceError::badRequest("\"sealed\" must be the sealed message in Base64.");
    if (sealed.asString().size() > largestSealed)
        throw ServiceError(413, "too_large", "The sealed message is larger than the relay takes.");
    if (!signature.isString() || !verified(from, signature.asString(), messageSignedText(to, id.asString(), sealed.asString())))
        throw ServiceError(403, "bad_signature", "The message is not signed by its sender's key.");
    // A mailbox takes messages only from the daemons its owner listed: nobody else can fill it,
    // nor the relay's disk.
    const auto mailbox = m_store.mailbox(to);
    if (!mailbox || !std::binary_search(mailbox->peers.begin(), mailbox->peers.end(), from))
        throw ServiceError(403, "unknown_sender", "That mailbox does not take messages from this sender.");
    json::Value out = json::Value::object();
    // Looked up before the limits, so a retry uses up no allowance and gets its number even when
    // the mailbox is full.
    if (const auto existing = m_store.message(to, id.asString())) {
        // A message sent again (a retry, or someone replaying it) is the one already taken.
        out.set("seq", existing->seq);
        out.set("duplicate", true);
        return out;
    }
    // Expired messages go first, so that they do not count against the mailbox below.
    sweep();
    const auto [count, bytes] = m_store.waiting(to);
    // The 1000th message still fits and the next is refused; the bytes may reach the limit
    // exactly. Sizes are those of the Base64 text.
    if (count >= mostWaiting || bytes + sealed.asString().size() > mostWaitingBytes)
        throw ServiceError(507, "mailbox_full", "Too much waits for that daemon already.");
    // Comes before takeDeposit(), which notes the deposit: a full disk then costs the sender
    // nothing.
    m_limits.checkDisk(sealed.asString().size());
    const int64_t now = m_scheduler.nowMillis();
    m_limits.takeDeposit(from, client, sealed.asString().size(), now);
    // The number is left 0 here; insertMessage() returns the one assigned. The message expires
    // seven days from now.
    const int64_t seq = m_store.insertMessage(
        {0, to, id.asString(), from, sealed.asString(), signature.asString(), now, now + messageLifetimeMillis});
    m_store.commit();
    out.set("seq", seq);
    out.set("duplicate", false);
    return out;
}

json::Value RelayService::collect(const HttpRequest &request, int64_t since)
{
    const std::string *key = request.header("x-vantle-relay-key");
    const std::string *time = request.header("x-vantle-relay-time");
    const std::string *signature = request.header("x-vantle-relay-signature");
    const ServiceError refused(401, "unauthorized", "This request is not signed by the mailbox's key.");
    if (!key || !time || !signature)
        throw refused;
    int64_t at = 0;
    try {
        size_t used = 0;
        // stoll stops at the first character that is no digit, so `used` catches text such as
        // "123abc". Its exceptions for no number and for one out of range are both logic errors,
        // caught below.
        at = std::stoll(*time, &used);
        if (used != time->size())
            throw refused;
    } catch (const std::logic_error &) {
        throw refused;
    }
    const int64_t now = m_scheduler.nowMillis();
    if (std::abs(now - at) > freshnessMillis)
        throw ServiceError(401, "stale", "The request's time is too far from the relay's.");
    // The signed text is rebuilt from the parsed number, so the daemon must sign the time in plain
    // decimal form. The key that verifies the request also names the mailbox read below.
    if (!verified(*key, *signature, collectSignedText(request.target, at)))
        throw refused;
    // A request heard before (or one older than the last) is a replay; the last time is kept
    // with the messages, so a restart lets no replay in.
    sweep();
    // Done only after the signature holds, so an unsigned request cannot move the stored time
    // forward. The commit on refusal keeps what sweep() deleted.
    if (!m_store.takeCollection(*key, at)) {
        m_store.commit();
        throw ServiceError(401, "replayed", "This request was already taken.");
    }
    // Marked rather than deleted here, so that deposit() can still recognise a message sent again.
    // With 0 nothing is acknowledged.
    if (since > 0)
        m_store.markDelivered(*key, since);
    m_store.commit();
    json::Value list = json::Value::array();
    // Ends as the number of the last message listed, or stays at `since` for an empty list. When
    // an answer is cut short by its count or bytes, the next request continues from it: after 100
    // messages numbered 1 to 100, with `since` 100.
    int64_t cursor = since;
    for (const RelayMessageRecord &m : m_store.messages(*key, since, now, messagesPerAnswer, bytesPerAnswer)) {
        json::Value item = json::Value::object();
        item.set("seq", m.seq);
        item.set("id", m.id);
        item.set("from", m.sender);
        item.set("sealed", m.sealed);
        item.set("signature", m.signature);
        item.set("at", m.created);
        list.push(std::move(item));
        cursor = m.seq;
    }
    json::Value out = json::Value::object();
    out.set("messages", std::move(list));
    out.set("cursor", cursor);
    return out;
}

// Runs at most once a minute, from deposit() and collect(), and leaves the commit to them.
void RelayService::sweep()
{
    const int64_t now = m_scheduler.nowMillis();
    if (now - m_lastSweep < 60 * 1000)
        return;
    m_lastSweep = now;
    m_store.deleteExpired(now);
    // Times older than the freshness window can no longer be replayed anyway.
    m_store.forgetCollectionsBefore(now - freshnessMillis);
}

} // namespace svc
