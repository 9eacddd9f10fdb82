#pragma once

// The emulated link's counters, each direction's, in a file it maps shared: the link writes them as
// frames pass, and a check (another process) reads them while the link runs.

#include "LinkDirection.h"

#include <atomic>
#include <cstdint>
#include <string>

struct LinkCounters {
    static constexpr std::uint64_t kMagic = 0x6b6e696c64657461; // "atedlink"
    struct Direction {
        std::atomic<std::uint64_t> frames, bytes, lost, dropped, delivered, deliveredBytes, mostQueuedBytes, writeFailures;
        // Frames written to the far tap more than a millisecond after they were due, and the latest
        // of all: a link that falls behind (its process kept from its core) shows here.
        std::atomic<std::uint64_t> late, mostLateNs;
    };
    // What the link's process adds to what its model counts.
    struct Delivery {
        std::uint64_t writeFailures = 0, late = 0;
        std::int64_t mostLateNs = 0;
    };
    std::atomic<std::uint64_t> magic;
    Direction down; // server to client
    Direction up;   // client to server

    void publish(Direction &into, const LinkDirection::Counters &from, const Delivery &delivery);
};

// A mapping of a counters file: made by the link, opened by a reader. Unmapped when it goes.
class MappedCounters {
public:
    // `create`: makes the file (the link's side) under a temporary name and renames it into place
    // once it is whole, so a reader never sees it half made.
    MappedCounters(const std::string &path, bool create);
    ~MappedCounters();
    MappedCounters(const MappedCounters &) = delete;
    MappedCounters &operator=(const MappedCounters &) = delete;

    bool ok() const { return m_counters != nullptr; }
    LinkCounters *operator->() const { return m_counters; }

private:
    LinkCounters *m_counters = nullptr;
};
