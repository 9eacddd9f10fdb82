#pragma once

// Where the relay keeps the sealed messages that wait for a daemon: each for one mailbox (the
// receiving daemon's relay signing key), under the sender's message id, the time of each
// mailbox's last collecting request, and each mailbox its owner opened with the senders it takes. One implementation per database; the relay sees only this.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace svc {

struct RelayMessageRecord {
    int64_t seq = 0; // rises with every message the relay takes
    std::string mailbox;
    std::string id;     // the sender's id of the message: one message per mailbox and id
    std::string sender; // the sending daemon's signing key (Base64)
    std::string sealed;
    std::string signature;
    int64_t created = 0;
    int64_t expires = 0;
};

// A mailbox its owner opened: the signing keys of the daemons that may leave messages in it, and
// the time of the owner's signed request that listed them (a later list replaces it).
struct RelayMailboxRecord {
    std::string owner;
    std::vector<std::string> peers;
    int64_t at = 0;
};

class RelayStore {
public:
    virtual ~RelayStore() = default;
    virtual void commit() = 0;

    // The message of that mailbox and id, whether or not it was handed over.
    virtual std::optional<RelayMessageRecord> message(const std::string &mailbox, const std::string &id) = 0;
    // Keeps the message; gives its seq.
    virtual int64_t insertMessage(const RelayMessageRecord &message) = 0;
    // The mailbox's messages after `since` that have not expired at `now`, oldest first: at most
    // `limit` of them, and no more than `bytes` of sealed bodies together unless the first alone
    // is larger (it then comes on its own).
    virtual std::vector<RelayMessageRecord> messages(const std::string &mailbox, int64_t since, int64_t now, size_t limit,
                                                     size_t bytes) = 0;
    // Marks the mailbox's messages up to `seq` handed over: their bodies go, their ids stay
    // until they expire, so a replayed message is not delivered again.
    virtual void markDelivered(const std::string &mailbox, int64_t seq) = 0;
    // The count and total size of the bodies waiting in the mailbox.
    virtual std::pair<size_t, size_t> waiting(const std::string &mailbox) = 0;
    virtual void deleteExpired(int64_t now) = 0;

    // Takes a collecting request of the mailbox made at `at` (milliseconds): false when one made
    // then or later was taken before, here or by another instance, so that none is taken twice,
    // a restart notwithstanding.
    virtual bool takeCollection(const std::string &mailbox, int64_t at) = 0;
    // Forgets the collecting requests made before `at` (too old to be taken anyway).
    virtual void forgetCollectionsBefore(int64_t at) = 0;

    // The mailbox of that owner, if it was opened.
    virtual std::optional<RelayMailboxRecord> mailbox(const std::string &owner) = 0;
    // Opens the mailbox or replaces its list of senders: false when a request made at `at` or
    // later was taken before, so that none is taken twice.
    virtual bool putMailbox(const RelayMailboxRecord &mailbox) = 0;
};

} // namespace svc
