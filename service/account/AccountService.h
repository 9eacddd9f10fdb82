#pragma once

// The account logic of the service: accounts, devices and their signed requests, items and
// changes, waiting devices, pairing, recovery codes, key requests and push targets. It runs on
// the service's loop; every answer is a JSON value, every refusal a ServiceError. Each part has a
// collaborator of its own; this is the face the routes see.

#include "service/account/AccountSignIn.h"
#include "service/account/DevicePairing.h"
#include "service/account/ItemWaits.h"
#include "service/account/KeyRequests.h"
#include "service/account/PushTargets.h"
#include "service/account/ServiceTurns.h"
#include "service/account/SignedRequests.h"
#include "service/base/HttpMessage.h"
#include "service/base/Scheduler.h"
#include "common/Json.h"
#include "service/storage/AccountStore.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace svc {

class AccountService {
public:
    AccountService(AccountStore &store, Scheduler &scheduler, AccountOptions options);
    ~AccountService();

    AccountStore &store() { return m_store; }
    // Where confirmation links point (known once the server listens, unless the operator names it).
    void setPublicUrl(std::string url) { m_signIn.setPublicUrl(std::move(url)); }

    // Checks a signed request: its device, signature, counter (no replay) and the device's
    // standing; `needsCurrentKey` also refuses a device whose account key is outdated. Notes the
    // counter and the time the device was seen.
    Caller authenticate(const HttpRequest &request, bool needsCurrentKey)
    {
        return m_signed.authenticate(request, needsCurrentKey);
    }
    // Checks a signed request's signature off the loop when its device's key is known here, then
    // calls `then` on the loop; authenticate() then only compares the key. Other requests go on
    // to `then` at once.
    void checkSignatureThen(const std::shared_ptr<HttpRequest> &request, std::function<void()> then)
    {
        m_signed.checkSignatureThen(request, std::move(then));
    }
    // Whether the head of a request, before its body is read, carries the signature headers of a
    // device this service holds with a counter it has not seen: only such a request may send a
    // large body (the signature itself covers the body, so it is checked once the body came).
    // `done` runs on the loop.
    void vouchForBody(const HttpRequest &head, std::function<void(bool)> done) { m_signed.vouchForBody(head, std::move(done)); }

    // Without a signature (the device has no account yet).
    json::Value passwordParameters(const json::Value &body) { return m_signIn.passwordParameters(body); }
    json::Value createAccount(const json::Value &body, const std::string &remote) { return m_signIn.createAccount(body, remote); }
    // A proof by a device key the account holds counts only that key's failures.
    json::Value signIn(const json::Value &body, const std::string &remote) { return m_signIn.signIn(body, remote); }
    json::Value recoveryKey(const json::Value &body, const std::string &remote) { return m_signIn.recoveryKey(body, remote); }
    json::Value recover(const json::Value &body, const std::string &remote) { return m_signIn.recover(body, remote); }
    json::Value offerPairing(const json::Value &body, const std::string &remote) { return m_pairing.offerPairing(body, remote); }
    json::Value pollPairing(const json::Value &body) { return m_pairing.pollPairing(body); }
    std::string confirmEmail(const std::string &token) { return m_signIn.confirmEmail(token); }

    // Signed.
    json::Value pull(const Caller &caller, int64_t since) { return m_waits.pull(caller, since); }
    json::Value putItem(const Caller &caller, const json::Value &body) { return m_waits.putItem(caller, body); }
    json::Value deleteItem(const Caller &caller, const json::Value &body) { return m_waits.deleteItem(caller, body); }
    // Answers when the account changes after `since`, or after `timeoutSeconds`.
    void wait(const Caller &caller, int64_t since, int64_t timeoutSeconds, std::shared_ptr<Responder> responder)
    {
        m_waits.wait(caller, since, timeoutSeconds, std::move(responder));
    }
    json::Value devices(const Caller &caller) { return m_pairing.devices(caller); }
    json::Value accountInfo(const Caller &caller) { return m_signIn.accountInfo(caller); }
    json::Value resendConfirmation(const Caller &caller) { return m_signIn.resendConfirmation(caller); }
    json::Value signOut(const Caller &caller) { return m_signIn.signOut(caller); }
    json::Value deleteAccount(const Caller &caller, const json::Value &body) { return m_signIn.deleteAccount(caller, body); }
    json::Value setRecoveryCode(const Caller &caller, const json::Value &body) { return m_signIn.setRecoveryCode(caller, body); }
    json::Value changePassword(const Caller &caller, const json::Value &body) { return m_signIn.changePassword(caller, body); }
    json::Value removeDevice(const Caller &caller, const json::Value &body) { return m_pairing.removeDevice(caller, body); }
    json::Value showPairing(const Caller &caller, const json::Value &body) { return m_pairing.showPairing(caller, body); }
    json::Value approvePairing(const Caller &caller, const json::Value &body) { return m_pairing.approvePairing(caller, body); }
    json::Value setPushTarget(const Caller &caller, const json::Value &body) { return m_pushTargets.setPushTarget(caller, body); }
    json::Value requestKey(const Caller &caller, const json::Value &body) { return m_keyRequests.requestKey(caller, body); }
    json::Value announceKeyRequest(const Caller &caller, const json::Value &body)
    {
        return m_keyRequests.announceKeyRequest(caller, body);
    }
    json::Value answerKeyRequest(const Caller &caller, const json::Value &body, const std::string &status)
    {
        return m_keyRequests.answerKeyRequest(caller, body, status);
    }
    json::Value receivedKey(const Caller &caller, const std::string &id) { return m_keyRequests.receivedKey(caller, id); }

    // Gives an answer once the writes of the loop's turn are committed: one commit serves every
    // request of the turn, and nobody hears of a write a crash could still take back.
    void answer(std::shared_ptr<Responder> responder, HttpResponse response)
    {
        m_turns.answer(std::move(responder), std::move(response));
    }
    // Runs a request's work now, or, while the database keeps the last turn's writes, right after:
    // requests that came meanwhile then share one transaction and one commit, and the devices
    // that signed them (`device`, empty for none) are read for them at once; `changesItems`: the
    // request puts or deletes an item.
    void run(std::function<void()> work, std::string device = {}, bool changesItems = false)
    {
        m_turns.run(std::move(work), std::move(device), changesItems);
    }

    // Waiting devices (for the benchmarks and the logs).
    size_t waiting() const { return m_waits.waiting(); }

    // How long a pairing offer stays open.
    static constexpr int64_t offerLifetimeMillis = DevicePairing::offerLifetimeMillis;
    // The longest wait a device may ask for.
    static constexpr int64_t longestWaitSeconds = ItemWaits::longestWaitSeconds;

private:
    AccountStore &m_store;
    Scheduler &m_scheduler;
    ServiceTurns m_turns;
    ItemWaits m_waits;
    AccountSignIn m_signIn;
    DevicePairing m_pairing;
    KeyRequests m_keyRequests;
    PushTargets m_pushTargets;
    // Last, so that its signature checks end before the rest goes.
    SignedRequests m_signed;
};

} // namespace svc
