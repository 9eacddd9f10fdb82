/*
 * Shares a link's counters between processes through a mapped file. The creator maps it writable
 * and publishes into it; others map it read-only and accept it only if its magic matches. After a
 * failure m_counters is not left pointing at a mapping.
 */
#include "LinkCounters.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <new>

// An atomic that used a lock inside one process would not protect memory shared with another.
static_assert(std::atomic<std::uint64_t>::is_always_lock_free);

void LinkCounters::publish(Direction &into, const LinkDirection::Counters &from, const Delivery &delivery)
{
    // Each counter stands alone, so a reader may see new frames beside old bytes.
    constexpr auto relaxed = std::memory_order_relaxed;
    into.frames.store(from.frames, relaxed);
    into.bytes.store(from.bytes, relaxed);
    into.lost.store(from.lost, relaxed);
    into.dropped.store(from.dropped, relaxed);
    into.delivered.store(from.delivered, relaxed);
    into.deliveredBytes.store(from.deliveredBytes, relaxed);
    into.mostQueuedBytes.store(std::uint64_t(from.mostQueuedBytes), relaxed);
    into.writeFailures.store(delivery.writeFailures, relaxed);
    into.late.store(delivery.late, relaxed);
    into.mostLateNs.store(std::uint64_t(delivery.mostLateNs), relaxed);
}

MappedCounters::MappedCounters(const std::string &path, bool create)
{
    // Built under another name and renamed when complete, so a reader never opens a half-made file
    // at `path`.
    const std::string made = create ? path + ".making" : path;
    const int fd = create ? ::open(made.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)
                          : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    // The truncated file is empty, and touching mapped pages past its end would raise SIGBUS.
    if (create && ::ftruncate(fd, sizeof(LinkCounters)) != 0) {
        ::close(fd);
        return;
    }
    void *at = ::mmap(nullptr, sizeof(LinkCounters), create ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    if (at == MAP_FAILED)
        return;
    if (create) {
        auto *counters = new (at) LinkCounters{};
        counters->magic.store(LinkCounters::kMagic);
        if (std::rename(made.c_str(), path.c_str()) != 0) {
            ::munmap(at, sizeof(LinkCounters));
            return;
        }
        m_counters = counters;
        return;
    }
    m_counters = static_cast<LinkCounters *>(at);
    if (m_counters->magic.load() != LinkCounters::kMagic) {
        ::munmap(at, sizeof(LinkCounters));
        m_counters = nullptr;
    }
}

MappedCounters::~MappedCounters()
{
    if (m_counters)
        ::munmap(m_counters, sizeof(LinkCounters));
}
