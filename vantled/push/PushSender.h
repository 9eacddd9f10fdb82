#pragma once

// Hands sealed pushes to their gateways, each exchange on a thread of its own so the loop never
// waits on the network, and keeps the ones a gateway could not take (no answer, or busy or
// failing) in a bounded PushOutbox. A loop timer sends the kept ones again, 15 seconds after the
// first failure and then backing off to 5 minutes, until they are taken, refused, or a day old.
// Its methods run on the loop's thread.

#include "vantled/push/PushOutbox.h"
#include "vantled/transport/TimerService.h"

#include <functional>
#include <memory>
#include <mutex>

class Clock;

class PushSender {
public:
    PushSender(TimerService &timers, const Clock &clock);

    // Sends a push made now.
    void send(PushDelivery delivery);

    // The exchange (tests point it elsewhere); by default postPush.
    std::function<int(const PushDelivery &, std::string *error)> post;
    // Where an exchange runs; by default a detached thread. Tests run it in place.
    std::function<void(std::function<void()>)> runAside;

    size_t keptCount() const;
    size_t underWay() const;

    static constexpr int64_t firstRetryMs = 15'000;
    static constexpr int64_t longestRetryMs = 5 * 60'000;
    // How many exchanges may be under way at once; beyond them a push waits in the outbox.
    static constexpr size_t mostUnderWay = 16;

private:
    // What the exchanges' threads share with the loop.
    struct Shared {
        std::mutex lock;
        PushOutbox outbox;
        size_t underWay = 0;
        bool answered = false; // some gateway took a push since the last retry
    };

    void start(PushOutbox::Kept kept);
    void retry();
    void arm();

    TimerService &m_timers;
    const Clock &m_clock;
    std::shared_ptr<Shared> m_shared = std::make_shared<Shared>();
    Timer m_retry;
    int64_t m_delay = firstRetryMs;
};
