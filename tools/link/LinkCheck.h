#pragma once

// What an emulated link does, measured before a run across it, against what it was set to: the
// round trip of a small exchange, the rate one TCP flow gets each way (the bytes the far tap
// received while the flow ran, over its second half), and every frame accounted for: those the
// sending side's kernel gave the link either came out at the far end, were lost at random as set,
// or found the queue full (as a router's would). Any other missing frame is the rig's own loss (over
// 0.1% fails the check), and a frame that came out over a millisecond late (its process kept from
// its core) the rig's own delay (over 1% of them fails it). With random loss set, one flow cannot
// fill the link: its rate is then only held to no more than the set one.

#include <cstdint>
#include <string>

class LinkCheck {
public:
    struct Settings {
        std::string serverNamespace, clientNamespace; // namespace files
        std::string serverTap, clientTap;
        std::string serverAddress; // where the check listens, on the server's side
        std::string countersPath;  // the link's counters
        double rttMs = 0;
        double bytesPerSecond = 0; // 0: no rate set
        double lossPercent = 0;    // each way
    };
    struct Way {
        double linkRate = 0;    // bytes/s of frames the far tap received, the flow's second half
        double goodput = 0;     // bytes/s the flow's reader got, over all of it
        double loadedRttMs = 0; // a small exchange's round trip (median) while the flow ran
        std::uint64_t sent = 0; // frames the sending side gave the link
        std::uint64_t dropped = 0, lost = 0, missing = 0;
        std::uint64_t late = 0; // frames that came out over a millisecond after they were due
        std::int64_t mostQueued = 0, mostLateNs = 0;
    };
    struct Result {
        bool passed = false;
        std::string why; // what failed
        double rttMs = 0;
        Way down, up;
    };
    explicit LinkCheck(Settings settings) : m_settings(std::move(settings)) {}
    Result run();
    // The result on one line, as a benchmark prints it beside its figures.
    std::string describe(const Result &result) const;

private:
    Settings m_settings;
};
