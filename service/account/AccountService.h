#pragma once

// The account logic of the service: accounts, devices and their signed requests, items and
// changes, waiting devices, pairing, recovery codes, key requests and push targets. It runs on
// the service's loop; every answer is a JSON value, every refusal a ServiceError.

#include "account/RateLimiter.h"
#include "account/SignatureChecks.h"
#include "common/Json.h"
#include "base/HttpMessage.h"
#include "base/Scheduler.h"
#include "storage/AccountStore.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace svc {

struct AccountOptions {
    // A sendmail-compatible program for confirmation mail; empty: accounts are confirmed when
    // they are made.
    std::string sendmail;
    // The address people reach the service at, for links in mail.
    std::string publicUrl;
    // Makes the answers for unknown email addresses look like those for real ones.
    std::string secret;
};

// A request that passed the signature, counter and standing checks.
struct Caller {
    DeviceRecord device;
    AccountRecord account;
};

class AccountService {
public:
    AccountService(AccountStore &store, Scheduler &scheduler, AccountOptions options);
    ~AccountService();

    AccountStore &store() { return m_store; }
    // Where confirmation links point (known once the server listens, unless the operator names it).
    void setPublicUrl(std::string url) { m_options.publicUrl = std::move(url); }

    // Checks a signed request: its device, signature, counter (no replay) and the device's
    // standing; `needsCurrentKey` also refuses a device whose account key is outdated. Notes the
    // counter and the time the device was seen.
    Caller authenticate(const HttpRequest &request, bool needsCurrentKey);
    // Checks a signed request's signature off the loop when its device's key is known here, then
    // calls `then` on the loop; authenticate() then only compares the key. Other requests go on
    // to `then` at once.
    void checkSignatureThen(const std::shared_ptr<HttpRequest> &request, std::function<void()> then);
    // Whether the head of a request, before its body is read, carries the signature headers of a
    // device this service holds with a counter it has not seen: only such a request may send a
    // large body (the signature itself covers the body, so it is checked once the body came).
    // `done` runs on the loop.
    void vouchForBody(const HttpRequest &head, std::function<void(bool)> done);

    // Without a signature (the device has no account yet).
    json::Value passwordParameters(const json::Value &body);
    json::Value createAccount(const json::Value &body, const std::string &remote);
    // `known`: the request was also signed by a device (of this account or not).
    json::Value signIn(const json::Value &body, const std::string &remote, const Caller *known = nullptr);
    json::Value recoveryKey(const json::Value &body, const std::string &remote);
    json::Value recover(const json::Value &body, const std::string &remote);
    json::Value offerPairing(const json::Value &body, const std::string &remote);
    json::Value pollPairing(const json::Value &body);
    std::string confirmEmail(const std::string &token);

    // Signed.
    json::Value pull(const Caller &caller, int64_t since);
    json::Value putItem(const Caller &caller, const json::Value &body);
    json::Value deleteItem(const Caller &caller, const json::Value &body);
    // Answers when the account changes after `since`, or after `timeoutSeconds`.
    void wait(const Caller &caller, int64_t since, int64_t timeoutSeconds, std::shared_ptr<Responder> responder);
    json::Value devices(const Caller &caller);
    json::Value accountInfo(const Caller &caller);
    json::Value resendConfirmation(const Caller &caller);
    json::Value signOut(const Caller &caller);
    json::Value deleteAccount(const Caller &caller, const json::Value &body);
    json::Value setRecoveryCode(const Caller &caller, const json::Value &body);
    json::Value changePassword(const Caller &caller, const json::Value &body);
    json::Value removeDevice(const Caller &caller, const json::Value &body);
    json::Value showPairing(const Caller &caller, const json::Value &body);
    json::Value approvePairing(const Caller &caller, const json::Value &body);
    json::Value setPushTarget(const Caller &caller, const json::Value &body);
    json::Value requestKey(const Caller &caller, const json::Value &body);
    json::Value announceKeyRequest(const Caller &caller, const json::Value &body);
    json::Value answerKeyRequest(const Caller &caller, const json::Value &body, const std::string &status);
    json::Value receivedKey(const Caller &caller, const std::string &id);

    // Gives an answer once the writes of the loop's turn are committed: one commit serves every
    // request of the turn, and nobody hears of a write a crash could still take back.
    void answer(std::shared_ptr<Responder> responder, HttpResponse response);
    // Runs a request's work now, or, while the database keeps the last turn's writes, right after:
    // requests that came meanwhile then share one transaction and one commit, and the devices
    // that signed them (`device`, empty for none) are read for them at once.
    void run(std::function<void()> work, std::string device = {});

    // Waiting devices (for the benchmarks and the logs).
    size_t waiting() const;

    // How long a pairing offer stays open.
    static constexpr int64_t offerLifetimeMillis = 10 * 60 * 1000;
    // The longest wait a device may ask for.
    static constexpr int64_t longestWaitSeconds = 300;

private:
    struct Waiter;
    // Refuses an attempt for `email` from `remote`, or from the signed-in `device` (then only its
    // own failures count), while too many failed.
    void checkAttempts(const std::string &email, const std::string &remote, const std::string &device);
    void noteFailure(const std::string &email, const std::string &remote, const std::string &device);
    DeviceRecord newDevice(const json::Value &device, int64_t account);
    json::Value deviceList(int64_t account, const std::string &self);
    // The master password a signed request carries, limited per device.
    void checkPassword(const Caller &caller, const json::Value &body, const char *field);
    // Wakes the account's waiting devices, here and (through the store) in other instances.
    void changed(int64_t account);
    // Another instance changed the account (0: any account may have changed).
    void changedElsewhere(int64_t account);
    void wake(int64_t account);
    void sendConfirmation(const AccountRecord &account);
    void flush();
    void flushSoon();
    // Serves the requests that came since the last turn, as far as the commits still out allow.
    void serveWaiting();
    // Whether a turn may serve requests now, with the commits out.
    bool mayServe() const;
    void commitTurn();
    // Answers the turns whose commits came back, oldest first.
    void deliver();
    // A signature check came back to the loop.
    void checked();

    AccountStore &m_store;
    Scheduler &m_scheduler;
    AccountOptions m_options;
    RateLimiter m_emailAttempts;
    RateLimiter m_pairAttempts;
    RateLimiter m_addressAttempts;
    RateLimiter m_deviceAttempts;
    RateLimiter m_offers;
    std::unordered_map<int64_t, std::vector<std::shared_ptr<Waiter>>> m_waiters;
    std::vector<std::pair<std::shared_ptr<Responder>, HttpResponse>> m_answers;
    bool m_flushing = false;
    bool m_flushAgain = false;
    // Turns whose commits are out (the store may keep several), oldest first. A turn's answers
    // leave only after those of every turn before it, and a turn that failed fails those that were
    // served while it was out: they may have built on its writes.
    struct Turn {
        std::vector<std::pair<std::shared_ptr<Responder>, HttpResponse>> answers;
        std::set<std::string> devices; // the devices whose requests it served
        bool done = false;
        bool kept = false;
        bool failed = false; // a turn before it was not kept
    };
    std::deque<std::shared_ptr<Turn>> m_turns;
    // The open turn: the devices it served, and whether a turn out failed meanwhile.
    std::set<std::string> m_turnDevices;
    bool m_turnServed = false;
    bool m_turnFailed = false;
    // The open turn answers nobody yet and waits for the next one to commit with it.
    bool m_turnDeferred = false;
    std::shared_ptr<Timer> m_deferral;
    static constexpr int64_t deferredCommitMillis = 20;
    struct Later {
        std::function<void()> work;
        std::string device;
    };
    std::vector<Later> m_later;
    bool m_servePosted = false;
    // The public keys of devices whose requests came here (a device's key never changes).
    std::unordered_map<std::string, std::string> m_keys;
    // Requests on the worker threads; a turn's commit waits for those out when it was due.
    size_t m_checking = 0;
    size_t m_awaitedChecks = 0;
    bool m_commitWhenChecked = false;
    // Last, so that its threads end before the rest goes.
    SignatureChecks m_checks;
};

} // namespace svc
