#pragma once

// An account's items and the devices waiting for its changes: pulls, puts and deletes, and the
// long polls they wake, here and (through the store) in other instances.

#include "service/account/ServiceTurns.h"
#include "service/account/SignedRequests.h"
#include "service/base/HttpMessage.h"
#include "service/base/Scheduler.h"
#include "common/Json.h"
#include "service/storage/AccountStore.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <climits>
#include <memory>
#include <set>
#include <utility>
#include <string>
#include <unordered_map>
#include <vector>

namespace svc {

class ItemWaits {
public:
    ItemWaits(AccountStore &store, Scheduler &scheduler, ServiceTurns &turns);
    ~ItemWaits();

    json::Value pull(const Caller &caller, int64_t since);
    json::Value putItem(const Caller &caller, const json::Value &body);
    json::Value deleteItem(const Caller &caller, const json::Value &body);
    // Answers when the account changes after `since`, or after `timeoutSeconds`.
    void wait(const Caller &caller, int64_t since, int64_t timeoutSeconds, std::shared_ptr<Responder> responder);
    // Wakes the account's waiting devices, here and (through the store) in other instances. A
    // change of one item (`itemCursor`, its number) wakes only those that waited since before it.
    void changed(int64_t account, int64_t itemCursor = 0);
    // Another instance changed the account (0: any account may have changed).
    void changedElsewhere(int64_t account);
    size_t waiting() const;

    // The longest wait a device may ask for.
    static constexpr int64_t longestWaitSeconds = 300;

private:
    struct Waiter;
    struct Wake;
    void wake(int64_t account, int64_t itemCursor = 0);
    // Drops a waiter that is answered or whose device went.
    void forget(Waiter &waiter);
    // Answers the next slice of a wake's waiters; whether some are left.
    bool answerSome(Wake &wake);
    void wakeLater();
    // One timer for all the waits, set for the first to end.
    void armTimer();
    // Ends the waits whose time came (the timer set for `reached` fired).
    void endDueWaits(int64_t reached);

    AccountStore &m_store;
    Scheduler &m_scheduler;
    ServiceTurns &m_turns;
    std::unordered_map<int64_t, std::vector<std::shared_ptr<Waiter>>> m_waiters;
    // The waits by when they end: waking thousands of them then costs no timer each.
    std::set<std::pair<int64_t, Waiter *>> m_deadlines;
    std::shared_ptr<Timer> m_timer;
    int64_t m_timerDue = INT64_MAX;
    // Wakes whose waiters are not all answered yet, oldest first.
    std::deque<std::shared_ptr<Wake>> m_wakes;
    bool m_wakePosted = false;
    // Waiters answered in one pass: with the change's turn, and once it was kept.
    static constexpr size_t wakesPerPass = 32;
    static constexpr size_t answersPerPass = 16;
};

} // namespace svc
