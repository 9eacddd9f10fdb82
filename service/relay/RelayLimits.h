#pragma once

// What the relay takes from whom: deposits per sending key and per client address (counted and
// in bytes, over an hour), mailboxes newly opened per address and lists changed per owner, and
// the disk, whose free space (of the relay's data folder) keeps a margin the relay never fills.
// Every refusal is a ServiceError: 429 with the wait, or 507 for the disk.

#include "service/account/RateLimiter.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace svc {

class RelayLimits {
public:
    // The bytes free for the service in its data folder, and those of the whole file system.
    struct Disk {
        uint64_t free = 0;
        uint64_t size = 0;
    };
    using DiskReader = std::function<std::optional<Disk>()>;

    // The disk of `dataFolder` (statvfs), or what `disk` reads (tests). `margin`: the bytes kept
    // free in place of the larger of `leastFree` and `leastFreeShare` (the service's
    // VANTLE_SERVICE_RELAY_LEAST_FREE: a relay on a disk it shares, as tests run it).
    explicit RelayLimits(std::string dataFolder, DiskReader disk = {}, std::optional<uint64_t> margin = std::nullopt);

    // Refuses a deposit of `bytes` from `sender` (its signing key) sent from `client` (its
    // address) when either has sent too much in the last hour; notes it otherwise.
    void takeDeposit(const std::string &sender, const std::string &client, size_t bytes, int64_t now);
    // Refuses a newly opened mailbox from `client` past `mailboxesPerAddress` an hour, and a
    // changed list from `owner` past `listsPerOwner`; notes it otherwise.
    void takeMailbox(const std::string &owner, const std::string &client, bool opened, int64_t now);
    // Refuses `bytes` more when they would leave less free on the disk than the margin (the
    // larger of `leastFree` and `leastFreeShare` of the file system, unless one was given). A
    // disk that cannot be read
    // refuses nothing here: a failed write is answered on its own.
    void checkDisk(size_t bytes) const;

    static constexpr int64_t hourMillis = 60 * 60 * 1000;
    static constexpr int64_t depositsPerSender = 1000;
    static constexpr int64_t bytesPerSender = int64_t(1) << 30;
    // Several daemons may share an address (a host behind NAT, or every daemon on the service's
    // own host).
    static constexpr int64_t depositsPerAddress = 5000;
    static constexpr int64_t bytesPerAddress = int64_t(4) << 30;
    static constexpr int64_t mailboxesPerAddress = 20;
    static constexpr int64_t listsPerOwner = 120;
    static constexpr uint64_t leastFree = uint64_t(1) << 30;
    static constexpr double leastFreeShare = 0.05;

private:
    std::string m_folder;
    DiskReader m_disk;
    std::optional<uint64_t> m_margin;
    RateLimiter m_senderCount{depositsPerSender, hourMillis};
    RateLimiter m_senderBytes{bytesPerSender, hourMillis};
    RateLimiter m_addressCount{depositsPerAddress, hourMillis};
    RateLimiter m_addressBytes{bytesPerAddress, hourMillis};
    RateLimiter m_opened{mailboxesPerAddress, hourMillis};
    RateLimiter m_lists{listsPerOwner, hourMillis};
};

} // namespace svc
