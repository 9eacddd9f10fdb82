#pragma once

// The check of a device's signed request: its device, signature, counter (no replay) and the
// device's standing. Signatures of devices whose keys are known here are checked on worker threads
// before the request reaches the loop.

#include "service/account/ServiceTurns.h"
#include "service/account/SignatureChecks.h"
#include "service/base/Backlog.h"
#include "service/base/HttpMessage.h"
#include "service/base/Scheduler.h"
#include "service/storage/AccountStore.h"

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

namespace svc {

// A request that passed the signature, counter and standing checks.
struct Caller {
    DeviceRecord device;
    AccountRecord account;
};

class SignedRequests {
public:
    SignedRequests(AccountStore &store, Scheduler &scheduler, ServiceTurns &turns);

    // Checks a signed request: its device, signature, counter (no replay) and the device's
    // standing; `needsCurrentKey` also refuses a device whose account key is outdated. Notes the
    // counter and the time the device was seen.
    Caller authenticate(const HttpRequest &request, bool needsCurrentKey);
    // Checks a signed request's signature off the loop when its device's key is known here, then
    // calls `then` on the loop; authenticate() then only compares the key. Other requests go on
    // to `then` at once. A device's wait goes behind other requests, on the loop and among the
    // checks: every device a put woke sends its wait again at once, and thousands of them must
    // not keep a person's request back.
    void checkSignatureThen(const std::shared_ptr<HttpRequest> &request, std::function<void()> then);
    // Whether the head of a request, before its body is read, carries the signature headers of a
    // device this service holds with a counter it has not seen. `done` runs on the loop.
    void vouchForBody(const HttpRequest &head, std::function<void(bool)> done);

    // How many waits the loop takes on between other requests.
    static constexpr size_t waitsPerPass = 32;

private:
    void checkNow(const std::shared_ptr<HttpRequest> &request, std::function<void()> then, bool wait);

    AccountStore &m_store;
    Scheduler &m_scheduler;
    ServiceTurns &m_turns;
    // The public keys of devices whose requests came here (a device's key never changes).
    std::unordered_map<std::string, std::string> m_keys;
    Backlog m_waits;
    // Last, so that its threads end before the rest goes.
    SignatureChecks m_checks;
};

} // namespace svc
