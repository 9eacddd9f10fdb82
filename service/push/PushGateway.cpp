/*
 * Registers push targets, stores sealed pushes for them and hands these to the one receiver
 * polling each target. send() commits a push and then completes a held poll through answerFor(),
 * which wait() also uses to answer at once. Handing a push over does not delete it: a later wait()
 * whose `since` reaches its number does, as do trimming, expiry and a changed token. A poll ends
 * when send(), updateTarget(), a newer wait() or its timer takes its waiter out of m_waiters and
 * answers it.
 */
#include "service/push/PushGateway.h"

#include "common/Base64.h"
#include "common/Digest.h"
#include "common/Random.h"
#include "service/base/ServiceError.h"

#include <sodium.h>

#include <algorithm>

namespace svc {

namespace {

// A receiver's token is made by the device: long enough not to be guessed, plain enough to be a
// header value.
bool validToken(const std::string &token)
{
    // Lengths 32 and 256 both pass. The characters are those of unpadded URL-safe Base64, so a
    // token with +, / or = is refused.
    if (token.size() < 32 || token.size() > 256)
        return false;
    return std::all_of(token.begin(), token.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_';
    });
}

std::string tokenOf(const json::Value &body)
{
    const json::Value &token = body["apns_token"];
    if (!token.isString() || !validToken(token.asString()))
        throw ServiceError::badRequest("\"apns_token\" must be the receiver's token: 32 to 256 letters, digits, - or _.");
    return token.asString();
}

std::string environmentOf(const json::Value &body)
{
    // A null value selects the default. Other values must be text of 1 to 32 bytes, kept as given
    // and not matched against known names.
    const json::Value &environment = body["environment"];
    if (environment.isNull())
        return "production";
    if (!environment.isString() || environment.asString().empty() || environment.asString().size() > 32)
        throw ServiceError::badRequest("\"environment\" must be a short text.");
    return environment.asString();
}

// The sizes must be compared first, since sodium_memcmp reads a.size() bytes from both sides. Its
// time does not depend on where the hashes differ.
bool sameHash(const std::string &a, const std::string &b)
{
    return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

ServiceError refused()
{
    // One answer for an unknown target and a wrong credential: neither tells the other apart.
    return {401, "unauthorized", "This push target does not take that credential."};
}

} // namespace

// One held poll. The timer's callback refers to it weakly: a strong reference would form a cycle
// through `timer`.
struct PushGateway::Waiter {
    std::string target;
    int64_t since = 0;
    std::shared_ptr<Responder> responder;
    std::shared_ptr<Timer> timer;
};

PushGateway::PushGateway(PushStore &store, Scheduler &scheduler) : m_store(store), m_scheduler(scheduler) {}

PushGateway::~PushGateway()
{
    // The callbacks capture `this`, so none may fire once the gateway is gone.
    for (auto &[target, waiter] : m_waiters)
        waiter->timer->cancel();
}

// `token` picks the credential: true for the receiver's token (wait), false for the target's
// secret (updateTarget, send). The record holds hashes, so the presented text is hashed before
// comparing. The result is a copy, which updateTarget() changes and writes back.
PushTargetRecord PushGateway::authorized(const std::string &id, const std::string *authorization, bool token)
{
    static const std::string bearer = "Bearer ";
    // A header shorter than the prefix compares unequal, so substr() below starts inside the
    // string.
    if (!authorization || authorization->compare(0, bearer.size(), bearer) != 0)
        throw refused();
    auto target = m_store.target(id);
    const std::string presented = sha256Hex(std::string_view(*authorization).substr(bearer.size()));
    if (!target || !sameHash(presented, token ? target->tokenHash : target->secretHash))
        throw refused();
    return *target;
}

json::Value PushGateway::createTarget(const json::Value &body, const std::string &remote)
{
    PushTargetRecord target;
    const std::string token = tokenOf(body);
    const int64_t now = m_scheduler.nowMillis();
    // Loopback clients count too: behind a proxy the router gives the address it passed.
    if (m_creations.waitSeconds(remote, now) > 0)
        throw ServiceError(429, "too_many_attempts", "Too many push targets from this address. Try again later.");
    // Noted between the two checks of the body: a malformed token costs no attempt, a malformed
    // environment costs one.
    m_creations.note(remote, now);
    target.environment = environmentOf(body);
    target.id = randomHex(16);
    const std::string secret = randomHex(32);
    // The record keeps just the hash, so the secret cannot be read back later; the answer below is
    // where the device gets it.
    target.secretHash = sha256Hex(secret);
    target.tokenHash = sha256Hex(token);
    target.created = target.updated = m_scheduler.nowMillis();
    m_store.insertTarget(target);
    m_store.commit();
    json::Value out = json::Value::object();
    out.set("target_id", target.id);
    out.set("secret", secret);
    return out;
}

json::Value PushGateway::updateTarget(const std::string &id, const std::string *authorization, const json::Value &body)
{
    PushTargetRecord target = authorized(id, authorization, false);
    const std::string token = tokenOf(body);
    target.environment = environmentOf(body);
    const std::string tokenHash = sha256Hex(token);
    // With an unchanged token, as when only the environment differs, the held pushes and the open
    // poll stay.
    if (tokenHash != target.tokenHash) {
        // Another receiver: what waited for the old one is not for it, and the old one's poll ends.
        m_store.deletePushesUpTo(id, INT64_MAX);
        if (auto found = m_waiters.find(id); found != m_waiters.end()) {
            found->second->timer->cancel();
            found->second->responder->respond(
                {401, "application/json", R"({"error":"unauthorized","message":"This receiver was replaced."})"});
            m_waiters.erase(found);
        }
    }
    target.tokenHash = tokenHash;
    target.updated = m_scheduler.nowMillis();
    m_store.updateTarget(target);
    m_store.commit();
    return json::Value::object();
}

json::Value PushGateway::send(const std::string &id, const std::string *authorization, const json::Value &body)
{
    authorized(id, authorization, false);
    const json::Value &sealed = body["sealed"];
    if (!sealed.isString() || sealed.asString().empty())
        throw ServiceError::badRequest("\"sealed\" must be the sealed push in Base64.");
    // The limit counts Base64 characters: 4096 of them carry at most 3072 bytes. Oversized text is
    // refused before the work of decoding it.
    if (sealed.asString().size() > largestSealed)
        throw ServiceError(413, "too_large", "The sealed push is larger than the gateway takes.");
    if (!base64Decode(sealed.asString()))
        throw ServiceError::badRequest("\"sealed\" must be the sealed push in Base64.");
    sweep();
    const int64_t now = m_scheduler.nowMillis();
    PushRecord push{0, id, sealed.asString(), now, now + pushLifetimeMillis};
    const int64_t seq = m_store.insertPush(push);
    // The new push is already counted: with 100 held it is the 101st, and trimming brings the
    // target back to 100.
    if (m_store.pushCount(id) > heldPerTarget)
        m_store.trimPushes(id, heldPerTarget);
    m_store.commit();
    // The push is committed before the poll is answered, so a failed write is never announced. The
    // copied pointer keeps the waiter alive after erase().
    if (auto found = m_waiters.find(id); found != m_waiters.end()) {
        auto waiter = found->second;
        m_waiters.erase(found);
        waiter->timer->cancel();
        waiter->responder->respond({200, "application/json", json::write(answerFor(id, waiter->since))});
    }
    json::Value out = json::Value::object();
    out.set("id", seq);
    return out;
}

json::Value PushGateway::answerFor(const std::string &target, int64_t since)
{
    json::Value list = json::Value::array();
    // The cursor is the number of the last push listed, or `since` when there is none: after 7,
    // pushes 8 and 9 give 9, and an empty list gives 7. This relies on the store listing in
    // ascending order. The receiver sends the cursor as its next `since`, which also fetches what
    // did not fit in one answer.
    int64_t cursor = since;
    for (const PushRecord &push : m_store.pushes(target, since, m_scheduler.nowMillis(), pushesPerAnswer)) {
        json::Value item = json::Value::object();
        item.set("id", push.seq);
        item.set("sealed", push.sealed);
        item.set("at", push.created);
        list.push(std::move(item));
        cursor = push.seq;
    }
    json::Value out = json::Value::object();
    out.set("pushes", std::move(list));
    out.set("cursor", cursor);
    return out;
}

void PushGateway::wait(const std::string &id, const std::string *authorization, int64_t since, int64_t timeoutSeconds,
                       std::shared_ptr<Responder> responder)
{
    authorized(id, authorization, true);
    // Acknowledging comes before listing. A first poll with 0 drops nothing.
    if (since > 0) {
        m_store.deletePushesUpTo(id, since);
        m_store.commit();
    }
    json::Value now = answerFor(id, since);
    // A timeout of 1000 becomes 300 seconds; a negative one becomes 0 and is answered at once,
    // even with an empty list.
    const int64_t seconds = std::clamp<int64_t>(timeoutSeconds, 0, longestWaitSeconds);
    if (now["pushes"].size() > 0 || seconds == 0) {
        responder->respond({200, "application/json", json::write(now)});
        return;
    }
    // One receiver per target: a newer poll takes the place of an older one, which ends empty.
    if (auto found = m_waiters.find(id); found != m_waiters.end()) {
        auto old = found->second;
        m_waiters.erase(found);
        old->timer->cancel();
        old->responder->respond({200, "application/json", json::write(answerFor(id, old->since))});
    }
    auto waiter = std::make_shared<Waiter>();
    waiter->target = id;
    waiter->since = since;
    waiter->responder = std::move(responder);
    std::weak_ptr<Waiter> weak = waiter;
    waiter->timer = m_scheduler.after(std::chrono::seconds(seconds), [this, weak] {
        auto w = weak.lock();
        if (!w)
            return;
        auto found = m_waiters.find(w->target);
        // A newer poll may hold this target's entry by now, so the timer removes the entry only if
        // it is its own.
        if (found != m_waiters.end() && found->second == w)
            m_waiters.erase(found);
        // Not within a request's routing: a database that fails here is answered here.
        HttpResponse response;
        try {
            response = {200, "application/json", json::write(answerFor(w->target, w->since))};
        } catch (const ServiceError &e) {
            response = {e.status(), "application/json",
                        R"({"error":"unavailable","message":"The service cannot read its pushes now; try again later."})"};
        }
        w->responder->respond(std::move(response));
    });
    m_waiters[id] = std::move(waiter);
}

// Works at most once a minute and does not commit; send() commits the deletions together with its
// push.
void PushGateway::sweep()
{
    const int64_t now = m_scheduler.nowMillis();
    if (now - m_lastSweep < 60 * 1000)
        return;
    m_lastSweep = now;
    m_store.deleteExpiredPushes(now);
}

} // namespace svc
