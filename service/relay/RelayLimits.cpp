/*
 * Decides whether the relay may take a deposit, a mailbox request or more bytes on its disk. Each
 * take method first asks its rate limiters for a wait, throws if there is one, and notes the use
 * only when it is accepted. checkDisk() is separate, records nothing and reads the disk anew at
 * each call.
 */
#include "service/relay/RelayLimits.h"

#include "service/base/ServiceError.h"

#include <sys/statvfs.h>

#include <algorithm>

namespace svc {

namespace {

// Rounds up to whole minutes, at least one: 60 seconds give 1 minute, 61 give 2.
ServiceError tooMuch(int64_t seconds, const std::string &what)
{
    const int64_t minutes = std::max<int64_t>((seconds + 59) / 60, 1);
    return ServiceError(429, "too_many",
                        what + " Try again in " + std::to_string(minutes) + (minutes == 1 ? " minute." : " minutes."));
}

} // namespace

RelayLimits::RelayLimits(std::string dataFolder, DiskReader disk, std::optional<uint64_t> margin)
    : m_folder(std::move(dataFolder)), m_disk(std::move(disk)), m_margin(margin)
{
    // The folder is captured by value, so the reader does not depend on this object. An empty
    // folder or a failed statvfs yields nothing, which checkDisk() lets pass.
    if (!m_disk)
        m_disk = [folder = m_folder]() -> std::optional<Disk> {
            struct statvfs fs {};
            if (folder.empty() || statvfs(folder.c_str(), &fs) != 0)
                return std::nullopt;
            return Disk{uint64_t(fs.f_bavail) * fs.f_frsize, uint64_t(fs.f_blocks) * fs.f_frsize};
        };
}

void RelayLimits::takeDeposit(const std::string &sender, const std::string &client, size_t bytes, int64_t now)
{
    const int64_t weight = int64_t(bytes);
    const int64_t senderWait = std::max(m_senderCount.waitSeconds(sender, now), m_senderBytes.waitSeconds(sender, now, weight));
    if (senderWait > 0)
        throw tooMuch(senderWait, "This daemon left too much at the relay in the last hour.");
    const int64_t addressWait = std::max(m_addressCount.waitSeconds(client, now),
                                         m_addressBytes.waitSeconds(client, now, weight));
    if (addressWait > 0)
        throw tooMuch(addressWait, "Too much was left at the relay from this address in the last hour.");
    // Noted only after all four limits have passed, so a refused deposit uses up neither the
    // sender's allowance nor the address's.
    m_senderCount.note(sender, now);
    m_senderBytes.note(sender, now, weight);
    m_addressCount.note(client, now);
    m_addressBytes.note(client, now, weight);
}

void RelayLimits::takeMailbox(const std::string &owner, const std::string &client, bool opened, int64_t now)
{
    if (opened) {
        if (const int64_t wait = m_opened.waitSeconds(client, now); wait > 0)
            throw tooMuch(wait, "Too many mailboxes were opened from this address in the last hour.");
        m_opened.note(client, now);
        return;
    }
    if (const int64_t wait = m_lists.waitSeconds(owner, now); wait > 0)
        throw tooMuch(wait, "This mailbox's senders changed too often in the last hour.");
    m_lists.note(owner, now);
}

void RelayLimits::checkDisk(size_t bytes) const
{
    const auto disk = m_disk();
    if (!disk)
        return;
    // A 100 GiB disk keeps 5 GiB free; a 10 GiB disk keeps 1 GiB, as its 5% is less.
    const uint64_t margin = m_margin ? *m_margin : std::max<uint64_t>(leastFree, uint64_t(double(disk->size) * leastFreeShare));
    // The first test keeps the unsigned subtraction in the second from wrapping round.
    if (disk->free < margin || disk->free - margin < bytes)
        throw ServiceError(507, "relay_full", "The relay's disk is nearly full; it takes no more messages for now.");
}

} // namespace svc
