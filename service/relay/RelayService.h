#pragma once

// The relay between linked chats on two daemons while no device is open: a daemon leaves a
// message sealed to the other daemon's relay key and signed with its own; the other daemon
// collects what waits in its mailbox (named by its signing key) with a request it signs. The
// service checks signatures, sizes and freshness, never opens a message, hands each over once and
// keeps a message id until it expires, so a replayed message is never delivered twice.

#include "common/Json.h"
#include "base/HttpMessage.h"
#include "base/Scheduler.h"
#include "storage/RelayStore.h"

#include <cstdint>
#include <string>

namespace svc {

class RelayService {
public:
    RelayService(RelayStore &store, Scheduler &scheduler);

    // POST "v1/relay/messages": {"to", "from" (Ed25519 keys, Base64), "id", "sealed" (Base64),
    // "signature" (Base64, by "from" over relaySignedText)} → {"seq", "duplicate"}.
    json::Value deposit(const json::Value &body);
    // GET "v1/relay/messages?since=N", signed by the mailbox's key: acknowledges what came up to
    // `since` and answers {"messages": [{seq, id, from, sealed, signature, at}], "cursor"}.
    json::Value collect(const HttpRequest &request, int64_t since);

    // What a message's signature covers, and what a collecting request's covers.
    static std::string messageSignedText(const std::string &to, const std::string &id, const std::string &sealed);
    static std::string collectSignedText(const std::string &target, int64_t timeMillis);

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

private:
    void sweep();
    RelayStore &m_store;
    Scheduler &m_scheduler;
    int64_t m_lastSweep = 0;
};

} // namespace svc
