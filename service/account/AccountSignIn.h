#pragma once

// Accounts and signing in: making an account, signing a device in, recovering with the recovery
// code, confirming the email address, the account's record and password, signing out and deleting
// the account; failed attempts are limited per address, per email and per device.

#include "service/account/ItemWaits.h"
#include "service/account/RateLimiter.h"
#include "service/account/SignedRequests.h"
#include "service/base/Scheduler.h"
#include "common/Json.h"
#include "service/storage/AccountStore.h"

#include <optional>
#include <string>
#include <unordered_map>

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

class AccountSignIn {
public:
    AccountSignIn(AccountStore &store, Scheduler &scheduler, AccountOptions options, ItemWaits &waits);

    void setPublicUrl(std::string url) { m_options.publicUrl = std::move(url); }

    // Without a signature (the device has no account yet).
    json::Value passwordParameters(const json::Value &body);
    json::Value createAccount(const json::Value &body, const std::string &remote);
    // A sign-in whose "proof" shows a device key the account already holds (a device that signed
    // out signing in again) counts only that key's failures; any other counts per address.
    json::Value signIn(const json::Value &body, const std::string &remote);
    json::Value recoveryKey(const json::Value &body, const std::string &remote);
    json::Value recover(const json::Value &body, const std::string &remote);
    std::string confirmEmail(const std::string &token);

    // Signed.
    json::Value accountInfo(const Caller &caller);
    json::Value resendConfirmation(const Caller &caller);
    json::Value signOut(const Caller &caller);
    json::Value deleteAccount(const Caller &caller, const json::Value &body);
    json::Value setRecoveryCode(const Caller &caller, const json::Value &body);
    json::Value changePassword(const Caller &caller, const json::Value &body);

    // The master password a signed request carries, limited per device.
    void checkPassword(const Caller &caller, const json::Value &body, const char *field);

private:
    // Refuses an attempt for `email` from `remote`, or from the signed-in `device` (then only its
    // own failures count), while too many failed.
    void checkAttempts(const std::string &email, const std::string &remote, const std::string &device);
    void noteFailure(const std::string &email, const std::string &remote, const std::string &device);
    // What a sign-in's failures count against when its proof holds: the account and the device
    // key; empty when it carries none, or one that does not hold (then it counts as unsigned).
    std::string provenDevice(const json::Value &body, const std::optional<AccountRecord> &account);
    void sendConfirmation(const AccountRecord &account);

    AccountStore &m_store;
    Scheduler &m_scheduler;
    AccountOptions m_options;
    ItemWaits &m_waits;
    RateLimiter m_emailAttempts;
    RateLimiter m_pairAttempts;
    RateLimiter m_addressAttempts;
    RateLimiter m_deviceAttempts;
    // The time of the last proof taken for each device key: a proof is taken once.
    std::unordered_map<std::string, int64_t> m_proofTimes;
};

} // namespace svc
