#pragma once

// Key requests: a device asks the account's other devices for a private key, they answer (or
// decline) through the service, and the asking device collects the sealed answer.

#include "service/account/ItemWaits.h"
#include "service/account/SignedRequests.h"
#include "service/base/Scheduler.h"
#include "common/Json.h"
#include "service/storage/AccountStore.h"

#include <string>
#include <vector>

namespace svc {

class KeyRequests {
public:
    KeyRequests(AccountStore &store, Scheduler &scheduler, ItemWaits &waits);

    json::Value requestKey(const Caller &caller, const json::Value &body);
    json::Value announceKeyRequest(const Caller &caller, const json::Value &body);
    json::Value answerKeyRequest(const Caller &caller, const json::Value &body, const std::string &status);
    json::Value receivedKey(const Caller &caller, const std::string &id);

    // The pending requests of the account's other active devices, as a pull lists them for `self`.
    static json::Value pendingJson(const std::vector<KeyRequestRecord> &requests, const std::vector<DeviceRecord> &devices,
                                   const std::string &self);

private:
    AccountStore &m_store;
    Scheduler &m_scheduler;
    ItemWaits &m_waits;
};

} // namespace svc
