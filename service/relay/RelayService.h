#pragma once

// The relay between linked chats on two daemons while no device is open: a daemon opens its
// mailbox (named by its signing key) with a request it signs, listing the daemons it takes
// messages from; one of those leaves a message sealed to the owner's relay key and signed with its
// own; the owner collects what waits with a request it signs. The service checks signatures,
// senders, sizes, rates and freshness, never opens a message, hands each over once and keeps a
// message id until it expires, so a replayed message is never delivered twice.

#include "common/Json.h"
#include "service/base/HttpMessage.h"
#include "service/base/Scheduler.h"
#include "service/relay/RelayLimits.h"
#include "service/storage/RelayStore.h"

#include <cstdint>
#include <string>
#include <vector>

namespace svc {

class RelayService {
public:
    RelayService(RelayStore &store, Scheduler &scheduler, RelayLimits &limits);

    // POST "v1/relay/mailbox": {"owner" (Ed25519 key, Base64), "peers" (the keys that may leave
    // messages in it), "at" (milliseconds), "signature" (by "owner" over mailboxSignedText)} →
    // {"peers": count}. Opens the owner's mailbox or replaces its list; `client` is the sender's
    // address for the limits.
    json::Value openMailbox(const json::Value &body, const std::string &client);
    // POST "v1/relay/messages": {"to", "from" (Ed25519 keys, Base64), "id", "sealed" (Base64),
    // "signature" (Base64, by "from" over messageSignedText)} → {"seq", "duplicate"}. Only into a
    // mailbox that lists "from".
    json::Value deposit(const json::Value &body, const std::string &client);
    // GET "v1/relay/messages?since=N", signed by the mailbox's key: acknowledges what came up to
    // `since` and answers {"messages": [{seq, id, from, sealed, signature, at}], "cursor"}.
    json::Value collect(const HttpRequest &request, int64_t since);

    // What a message's signature covers, and what a collecting request's covers.
    static std::string messageSignedText(const std::string &to, const std::string &id, const std::string &sealed);
    static std::string collectSignedText(const std::string &target, int64_t timeMillis);
    static std::string mailboxSignedText(const std::string &owner, int64_t timeMillis, const std::vector<std::string> &peers);

    // A daemon leaves a message's files as parts of their own, each one file of up to 8 MB
    // sealed and in Base64 (about 11.2 MB): that is the largest message taken. A body larger
    // than the largest message with its keys and signature is refused before it is read.
    static constexpr size_t largestSealed = 12 * 1024 * 1024;
    static constexpr size_t largestBody = largestSealed + 64 * 1024;
    static constexpr size_t mostWaiting = 1000;
    // Room for several messages of ten such files each.
    static constexpr size_t mostWaitingBytes = 512 * 1024 * 1024;
    static constexpr int64_t messageLifetimeMillis = 7LL * 24 * 60 * 60 * 1000;
    // How far a collecting request's time may be from the service's.
    static constexpr int64_t freshnessMillis = 5 * 60 * 1000;
    static constexpr size_t messagesPerAnswer = 100;
    // The sealed bytes one collection answer holds at most (always at least one message): a
    // mailbox of large files is collected over several answers.
    static constexpr size_t bytesPerAnswer = 16 * 1024 * 1024;
    // The senders one mailbox lists at most.
    static constexpr size_t mostPeers = 1000;

private:
    void sweep();
    RelayStore &m_store;
    Scheduler &m_scheduler;
    RelayLimits &m_limits;
    int64_t m_lastSweep = 0;
};

} // namespace svc
