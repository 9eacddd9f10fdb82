#pragma once

// Where the push gateway keeps its targets (one per receiving device) and the sealed pushes that
// wait for a target's receiver. One implementation per database; the gateway sees only this.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace svc {

struct PushTargetRecord {
    std::string id;
    // SHA-256 (hex) of the bearer secret daemons and updates present, and of the receiver's token
    // (the credential its long poll presents); neither is kept in the clear.
    std::string secretHash;
    std::string tokenHash;
    std::string environment;
    int64_t created = 0;
    int64_t updated = 0;
};

struct PushRecord {
    int64_t seq = 0; // rises with every push the gateway takes, across all targets
    std::string target;
    std::string sealed; // as the sender gave it: the gateway cannot open it
    int64_t created = 0;
    int64_t expires = 0;
};

class PushStore {
public:
    virtual ~PushStore() = default;

    // Writes join one transaction, begun by the first write; commit() ends it. The gateway
    // commits before it answers, so nothing a sender or receiver was told is lost by a crash.
    virtual void commit() = 0;

    virtual std::optional<PushTargetRecord> target(const std::string &id) = 0;
    virtual void insertTarget(const PushTargetRecord &target) = 0;
    virtual void updateTarget(const PushTargetRecord &target) = 0;

    // Keeps the push; gives its seq.
    virtual int64_t insertPush(const PushRecord &push) = 0;
    // The target's pushes after `since` that have not expired at `now`, oldest first, at most `limit`.
    virtual std::vector<PushRecord> pushes(const std::string &target, int64_t since, int64_t now, size_t limit) = 0;
    // Drops the target's pushes up to and including `seq` (its receiver has them).
    virtual void deletePushesUpTo(const std::string &target, int64_t seq) = 0;
    // How many pushes wait for the target (expired ones included until they are swept).
    virtual size_t pushCount(const std::string &target) = 0;
    // Drops the target's oldest pushes so that at most `keep` remain.
    virtual void trimPushes(const std::string &target, size_t keep) = 0;
    virtual void deleteExpiredPushes(int64_t now) = 0;
};

} // namespace svc
