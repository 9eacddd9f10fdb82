#pragma once

// The pushes a gateway did not take, kept to be sent again once it answers. Bounded: for one
// device's target and one chat only the newest `perChat`, none older than `longestMs`, at most
// `most` in all (the oldest go first). Not thread-safe; its owner guards it.

#include "vantled/push/PushPost.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class PushOutbox {
public:
    struct Kept {
        PushDelivery delivery;
        int64_t madeAt = 0; // wall milliseconds when the push was first made
    };

    static constexpr size_t perChat = 3;
    static constexpr size_t most = 256;
    static constexpr int64_t longestMs = 24 * 60 * 60 * 1000;

    // Keeps `kept` in the order of when it was made, then drops what goes beyond the bounds.
    void keep(Kept kept);
    // Every kept push young enough at `now` (wall milliseconds), oldest first, taken out; the
    // older ones are forgotten.
    std::vector<Kept> takeAll(int64_t now);
    size_t size() const { return m_kept.size(); }
    bool empty() const { return m_kept.empty(); }

    // Whether a gateway's answer may be a different one later: no answer at all, or the gateway
    // busy or failing (408, 425, 429, 5xx). A refusal of the target (401, 404, ...) is final.
    static bool worthAnotherTry(int status);

private:
    std::vector<Kept> m_kept; // oldest first
};
