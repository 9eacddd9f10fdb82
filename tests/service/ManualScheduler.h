#pragma once

// The service's loop on a manual clock for tests of its timed rules: timers and posted work run
// when the test moves the clock on. Everything runs on the test's thread; work posted from other
// threads (signature checks) waits until the clock takes it in.

#include "service/base/HttpMessage.h"
#include "service/base/Scheduler.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace service_test {

class ManualScheduler : public svc::Scheduler {
public:
    struct Entry : svc::Timer {
        int64_t due = 0;
        std::function<void()> work;
        bool cancelled = false;
        void cancel() override { cancelled = true; }
    };
    std::shared_ptr<svc::Timer> after(std::chrono::milliseconds delay, std::function<void()> work) override
    {
        auto entry = std::make_shared<Entry>();
        entry->due = now + delay.count();
        entry->work = std::move(work);
        entries.push_back(entry);
        return entry;
    }
    // Posted work runs with the next step of the clock, as the loop would run it soon.
    void post(std::function<void()> work) override
    {
        if (std::this_thread::get_id() != owner) {
            {
                std::lock_guard lock(inboxMutex);
                inbox.push_back(std::move(work));
            }
            inboxGrew.notify_all();
            return;
        }
        after(std::chrono::milliseconds(0), std::move(work));
    }
    // Work posted from other threads so far.
    size_t waitingPosts()
    {
        std::lock_guard lock(inboxMutex);
        return inbox.size();
    }
    // Waits until other threads have posted `n` pieces of work not yet taken in, or `limit` (of
    // real time) passed; whether they have.
    bool awaitPosts(size_t n, std::chrono::milliseconds limit = std::chrono::seconds(60))
    {
        std::unique_lock lock(inboxMutex);
        return inboxGrew.wait_for(lock, limit, [&] { return inbox.size() >= n; });
    }
    // Runs what falls due now, again each time another thread posts work, until `done` holds or
    // `limit` (of real time) passed; whether it holds. The clock does not move.
    bool runUntil(const std::function<bool()> &done, std::chrono::milliseconds limit = std::chrono::seconds(60))
    {
        const auto until = std::chrono::steady_clock::now() + limit;
        for (;;) {
            advance(0);
            if (done())
                return true;
            std::unique_lock lock(inboxMutex);
            if (!inboxGrew.wait_until(lock, until, [&] { return !inbox.empty(); })) {
                lock.unlock();
                return done();
            }
        }
    }
    int64_t nowMillis() const override { return now; }
    // Moves the clock on, running what falls due (also what that makes due at once).
    void advance(int64_t ms)
    {
        if (takePosts) {
            std::lock_guard lock(inboxMutex);
            for (auto &work : inbox)
                after(std::chrono::milliseconds(0), std::move(work));
            inbox.clear();
        }
        now += ms;
        for (size_t i = 0; i < entries.size(); ++i) {
            auto entry = entries[i];
            if (!entry->cancelled && entry->due <= now) {
                entry->cancelled = true;
                entry->work();
            }
        }
    }
    int64_t now = 1'700'000'000'000;
    std::vector<std::shared_ptr<Entry>> entries;
    // False: work posted from other threads stays out until it is true again.
    bool takePosts = true;

private:
    const std::thread::id owner = std::this_thread::get_id();
    std::mutex inboxMutex;
    std::condition_variable inboxGrew;
    std::vector<std::function<void()>> inbox;
};

// The answers a request got.
struct Answers : svc::Responder {
    void respond(svc::HttpResponse response) override
    {
        got.push_back(std::move(response));
        if (order)
            order->push_back(this);
    }
    void onGone(std::function<void()> gone) override { hangUp = std::move(gone); }
    std::vector<svc::HttpResponse> got;
    // Where answers are noted in the order they came, when several requests share one.
    std::shared_ptr<std::vector<const Answers *>> order;
    // What the service asked to be told should the client hang up; a test calls it to hang up.
    std::function<void()> hangUp;
};

} // namespace service_test
