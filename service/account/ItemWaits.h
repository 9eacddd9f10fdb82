#pragma once

// An account's items and the devices waiting for its changes: pulls, puts and deletes, and the
// long polls they wake, here and (through the store) in other instances.

#include "account/ServiceTurns.h"
#include "account/SignedRequests.h"
#include "base/HttpMessage.h"
#include "base/Scheduler.h"
#include "common/Json.h"
#include "storage/AccountStore.h"

#include <cstddef>
#include <cstdint>
#include <memory>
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
    // Wakes the account's waiting devices, here and (through the store) in other instances.
    void changed(int64_t account);
    // Another instance changed the account (0: any account may have changed).
    void changedElsewhere(int64_t account);
    size_t waiting() const;

    // The longest wait a device may ask for.
    static constexpr int64_t longestWaitSeconds = 300;

private:
    struct Waiter;
    void wake(int64_t account);

    AccountStore &m_store;
    Scheduler &m_scheduler;
    ServiceTurns &m_turns;
    std::unordered_map<int64_t, std::vector<std::shared_ptr<Waiter>>> m_waiters;
};

} // namespace svc
