#pragma once

// The push gateway: one target per receiving device, made with POST and kept current with PUT and
// the target's bearer secret; daemons given that secret send sealed pushes to the target, and the
// device's receiver (authenticated by the token it registered) takes them with a long poll. The
// gateway never opens a push: it holds each until its receiver acknowledges it or it expires.
// Runs on the service's loop; every refusal is a ServiceError.

#include "service/account/RateLimiter.h"
#include "common/Json.h"
#include "service/base/HttpMessage.h"
#include "service/base/Scheduler.h"
#include "service/storage/PushStore.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

namespace svc {

class PushGateway {
public:
    PushGateway(PushStore &store, Scheduler &scheduler);
    ~PushGateway();

    // POST "v1/push/targets": {"apns_token": the receiver's token, "environment"} → {"target_id", "secret"}.
    // At most `targetsPerAddress` an hour from one address (loopback ones too).
    json::Value createTarget(const json::Value &body, const std::string &remote = {});
    // PUT "v1/push/targets/<id>" with "Authorization: Bearer <secret>": the same body.
    json::Value updateTarget(const std::string &id, const std::string *authorization, const json::Value &body);
    // POST "v1/push/targets/<id>/pushes" with the target's secret: {"sealed": Base64} → {"id"}.
    json::Value send(const std::string &id, const std::string *authorization, const json::Value &body);
    // GET "v1/push/targets/<id>/pushes?since=N&timeout=S" with "Authorization: Bearer <token>":
    // acknowledges the pushes up to `since` (they are dropped) and answers with those after it,
    // at once when there are any, else when one comes or after `timeoutSeconds`.
    void wait(const std::string &id, const std::string *authorization, int64_t since, int64_t timeoutSeconds,
              std::shared_ptr<Responder> responder);

    // Receivers waiting now (for the benchmarks).
    size_t waiting() const { return m_waiters.size(); }

    // The largest sealed push, as Base64 text, and a request body that could carry it.
    static constexpr size_t largestSealed = 4096;
    static constexpr size_t largestBody = 8 * 1024;
    // How long a push waits for its receiver, and how many may wait for one target (the oldest go).
    static constexpr int64_t pushLifetimeMillis = 24 * 60 * 60 * 1000;
    static constexpr size_t heldPerTarget = 100;
    // The longest long poll, and how many pushes one answer carries.
    static constexpr int64_t longestWaitSeconds = 300;
    static constexpr size_t pushesPerAnswer = 50;
    // A device makes one target, and a new one only when the gateway refused the old.
    static constexpr int targetsPerAddress = 20;

private:
    struct Waiter;
    PushTargetRecord authorized(const std::string &id, const std::string *authorization, bool token);
    json::Value answerFor(const std::string &target, int64_t since);
    void sweep();

    PushStore &m_store;
    Scheduler &m_scheduler;
    std::unordered_map<std::string, std::shared_ptr<Waiter>> m_waiters;
    RateLimiter m_creations{targetsPerAddress, 60 * 60 * 1000};
    int64_t m_lastSweep = 0;
};

} // namespace svc
