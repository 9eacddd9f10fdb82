/*
 * Handles the accounts' credentials: creation, sign-in, recovery by code, password change, email
 * confirmation and deletion. Where a secret is checked, checkAttempts() runs before the
 * comparison, noteFailure() after a mismatch, and a success clears the caller's own count. Auth
 * keys are stored and compared as SHA-256 hashes, while the wrapped and sealed keys are kept and
 * handed back as text. Several changes are announced to the account's waiting devices through
 * m_waits, after the store has them.
 */
#include "service/account/AccountSignIn.h"

#include "service/account/PushTargets.h"
#include "service/account/RequestFields.h"
#include "service/account/RequestSigning.h"
#include "service/base/ServiceError.h"
#include "common/Base64.h"
#include "common/Digest.h"
#include "common/Log.h"
#include "common/Random.h"

#include <sodium.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace svc {

namespace {

// Failed attempts at signing in or recovering, over 15 minutes: per account from one address,
// per address, and per account from everywhere; past that last one the account is under attack
// and each address has only a few tries left for it, so that failures elsewhere never lock its
// owner out. A device of the account (a signed request, or a sign-in with a proof by its key)
// counts only its own failures.
constexpr int attemptsPerEmailAndAddress = 10;
constexpr int attemptsPerAddress = 50;
constexpr int attemptsPerEmail = 100;
constexpr int attemptsUnderAttack = 3;
constexpr int attemptsPerDevice = 10;
constexpr int64_t attemptWindowMillis = 15 * 60 * 1000;
// How far a sign-in proof's time may lie from the service's, and the proof times kept before the
// stale ones go.
constexpr int64_t proofFreshMillis = 5 * 60 * 1000;
constexpr size_t proofTimesSwept = 4096;

// The account id goes out as text, so a large one also survives JSON readers that hold numbers as
// doubles.
json::Value session(const AccountRecord &account, const DeviceRecord &device)
{
    json::Value out = json::Value::object();
    out.set("account", std::to_string(account.id));
    out.set("device", device.id);
    out.set("epoch", account.epoch);
    out.set("cursor", account.cursor);
    return out;
}

// The newline cannot occur in a checked email address, so two different pairs never share a key.
std::string pairKey(const std::string &email, const std::string &remote)
{
    return email + "\n" + remote;
}

// What a device signs to show the account holds its key: the sign-in's email and auth key as
// sent, and the time.
std::string signInProofText(const std::string &email, const std::string &authKey, int64_t at)
{
    // The first line ties the signature to signing in, so one made over another kind of text does
    // not fit. The device must build exactly the same bytes, with the email as it sent it and not
    // as normalised here.
    return "vantle-signin-v1\n" + email + "\n" + authKey + "\n" + std::to_string(at);
}

ServiceError tooManyAttempts(int64_t wait)
{
    // Seconds are rounded up to minutes: 60 gives 1 and 61 gives 2.
    const int64_t minutes = std::max<int64_t>((wait + 59) / 60, 1);
    return ServiceError(429, "too_many_attempts",
                        "Too many attempts. Try again in " + std::to_string(minutes) + (minutes == 1 ? " minute." : " minutes."));
}

} // namespace

AccountSignIn::AccountSignIn(AccountStore &store, Scheduler &scheduler, AccountOptions options, ItemWaits &waits)
    : m_store(store),
      m_scheduler(scheduler),
      m_options(std::move(options)),
      m_waits(waits),
      m_emailAttempts(attemptsPerEmail, attemptWindowMillis),
      m_pairAttempts(attemptsPerEmailAndAddress, attemptWindowMillis),
      m_addressAttempts(attemptsPerAddress, attemptWindowMillis),
      m_deviceAttempts(attemptsPerDevice, attemptWindowMillis)
{}

// Throws when the caller must wait and counts nothing itself; a failure is counted by
// noteFailure(), which must get the same email, address and device. A non-empty `device` leaves
// the email and address counters out altogether.
void AccountSignIn::checkAttempts(const std::string &email, const std::string &remote, const std::string &device)
{
    const int64_t now = m_scheduler.nowMillis();
    if (!device.empty()) {
        if (const int64_t wait = m_deviceAttempts.waitSeconds(device, now); wait > 0)
            throw tooManyAttempts(wait);
        return;
    }
    const std::string pair = pairKey(email, remote);
    // Both counters must allow the attempt, so the longer wait is the one reported.
    int64_t wait = std::max(m_pairAttempts.waitSeconds(pair, now), m_addressAttempts.waitSeconds(remote, now));
    // A full counter for the email is not enough to refuse: the address must also have failures of
    // its own for it. With a weight of 2 it may still try, with 3 it waits.
    if (m_emailAttempts.waitSeconds(email, now) > 0 && m_pairAttempts.weight(pair, now) >= attemptsUnderAttack)
        wait = std::max(wait, m_emailAttempts.waitSeconds(email, now));
    if (wait > 0)
        throw tooManyAttempts(wait);
}

void AccountSignIn::noteFailure(const std::string &email, const std::string &remote, const std::string &device)
{
    const int64_t now = m_scheduler.nowMillis();
    // Two kinds of names share this counter: checkPassword() passes the device's id, signIn() the
    // account id and key from provenDevice(). Their failures are therefore counted apart.
    if (!device.empty()) {
        m_deviceAttempts.note(device, now);
        VLOG_INFO("a password check of a signed-in device was refused");
        return;
    }
    m_pairAttempts.note(pairKey(email, remote), now);
    m_addressAttempts.note(remote, now);
    m_emailAttempts.note(email, now);
    VLOG_INFO("a sign-in or recovery attempt was refused (from %s)", remote.c_str());
}

json::Value AccountSignIn::passwordParameters(const json::Value &body)
{
    const std::string email = normalEmail(body);
    json::Value out = json::Value::object();
    if (auto account = m_store.accountByEmail(email)) {
        out.set("salt", account->salt);
        out.set("opsLimit", account->opsLimit);
        out.set("memLimit", account->memLimit);
        return out;
    }
    // An address without an account gets a salt that stays the same, so the answer does not tell
    // whether the account exists.
    const std::string salt = sha256(m_options.secret + "\n" + email).substr(0, crypto_pwhash_SALTBYTES);
    // The digest is cut to the length of a real salt and encoded as base64. It depends only on the
    // service's secret and the email, so another secret would give the same address another salt.
    out.set("salt", base64Encode(salt));
    out.set("opsLimit", int64_t(crypto_pwhash_OPSLIMIT_MODERATE));
    out.set("memLimit", int64_t(64) * 1024 * 1024);
    return out;
}

json::Value AccountSignIn::createAccount(const json::Value &body, const std::string &remote)
{
    if (!body.isObject())
        throw ServiceError::badRequest("The request must be a JSON object.");
    AccountRecord a;
    a.email = normalEmail(body);
    a.salt = keyField(body, "salt", crypto_pwhash_SALTBYTES);
    // The same bounds stand in recover() and changePassword(). Memory is in bytes, from 8 KiB to 1
    // GiB.
    a.opsLimit = intField(body, "opsLimit", crypto_pwhash_OPSLIMIT_MIN, 16);
    a.memLimit = intField(body, "memLimit", 8 * 1024, int64_t(1) << 30);
    const std::string authKey = keyField(body, "authKey", 32);
    a.wrappedKey = keyField(body, "wrappedKey", 0, 256);
    const json::Value *device = body.find("device");
    if (!device)
        throw ServiceError::badRequest("The request lacks \"device\".");
    if (m_store.accountByEmail(a.email))
        throw ServiceError(409, "email_taken", "An account with this email address already exists.");
    // base64Decode() gives an optional; opening it directly relies on keyField() having accepted
    // the text before.
    a.authHash = sha256Hex(*base64Decode(authKey));
    a.created = m_scheduler.nowMillis();
    // With no mail program set, no link could be sent, so the account counts as confirmed from the
    // start.
    a.confirmed = m_options.sendmail.empty();
    // 24 random bytes make 48 hex digits, the length confirmEmail() demands; change both together.
    if (!a.confirmed)
        a.confirmToken = randomHex(24);
    // Built before the account is inserted, so an exception here leaves no account without a
    // device. The 0 gives way to the real id once insertAccount() has returned it.
    DeviceRecord d = newDeviceOf(*device, 0, m_scheduler.nowMillis());
    a.id = m_store.insertAccount(a);
    d.account = a.id;
    m_store.insertDevice(d);
    VLOG_INFO("account %lld was made (from %s)", static_cast<long long>(a.id), remote.c_str());
    // Comes after both inserts. A failed mail is only logged, so the account stays and
    // resendConfirmation() can try again.
    if (!a.confirmed)
        sendConfirmation(a);
    return session(a, d);
}

// Guards the signed requests that need the master password again. It throws on a mismatch, so
// callers may go straight on to their change. Failures count against the calling device alone,
// which is why no address is passed.
void AccountSignIn::checkPassword(const Caller &caller, const json::Value &body, const char *field)
{
    const std::string authKey = keyField(body, field, 32);
    checkAttempts(caller.account.email, {}, caller.device.id);
    if (!sameText(sha256Hex(*base64Decode(authKey)), caller.account.authHash)) {
        noteFailure(caller.account.email, {}, caller.device.id);
        throw notAccepted("Wrong master password.");
    }
    m_deviceAttempts.clear(caller.device.id);
}

// Returns a name for the proven device, made of account id and key, or an empty text. A proof that
// is stale, used before or signed by an unknown key does not refuse the sign-in; the attempt just
// counts by email and address. Only a malformed proof throws.
std::string AccountSignIn::provenDevice(const json::Value &body, const std::optional<AccountRecord> &account)
{
    const json::Value *proof = body.find("proof");
    if (!proof)
        return {};
    if (!proof->isObject() || !(*proof)["at"].isInteger() || !(*proof)["signature"].isString())
        throw ServiceError::badRequest("\"proof\" must hold the time (\"at\") and a \"signature\".");
    const json::Value &at = (*proof)["at"], &signature = (*proof)["signature"];
    const int64_t now = m_scheduler.nowMillis();
    // The window is open to both sides, as the device's clock may be ahead or behind: four minutes
    // off is accepted, six is not.
    if (at.asInt() < now - proofFreshMillis || at.asInt() > now + proofFreshMillis)
        return {};
    const std::string key = keyField(body["device"], "publicKey", crypto_sign_PUBLICKEYBYTES);
    if (!signatureValid(key, signInProofText(body["email"].asString(), body["authKey"].asString(), at.asInt()),
                        signature.asString()))
        return {};
    if (!account)
        return {};
    // A device the account holds by this key that was not removed from it (one that signed out
    // is still the owner's).
    const std::string keyBytes = *base64Decode(key);
    bool known = false;
    for (const DeviceRecord &d : m_store.devices(account->id)) {
        // The decoded bytes are compared, not their base64 texts, and a stored key that cannot be
        // decoded is passed over.
        const auto held = base64Decode(d.publicKey);
        if (held && *held == keyBytes && (d.status == "active" || d.status == "signed_out"))
            known = true;
    }
    if (!known)
        return {};
    // Encoded anew from the bytes, so a key has one name however the request wrote it. Otherwise
    // its proof times and failures could be split over several names.
    const std::string proven = std::to_string(account->id) + "\n" + base64Encode(keyBytes);
    // Only times outside the window are dropped; proofs that old are already turned away above, so
    // forgetting them lets none be used twice. The limit starts a sweep and is no ceiling, since
    // fresh entries stay.
    if (m_proofTimes.size() >= proofTimesSwept)
        std::erase_if(m_proofTimes, [now](const auto &kept) { return kept.second < now - proofFreshMillis; });
    // A new name starts at 0. Times must rise for each key: after a proof at 1000, one at 1000 or
    // 900 counts as not proven, even within the window.
    int64_t &last = m_proofTimes[proven];
    if (at.asInt() <= last)
        return {}; // taken before
    last = at.asInt();
    return proven;
}

json::Value AccountSignIn::signIn(const json::Value &body, const std::string &remote)
{
    if (!body.isObject())
        throw ServiceError::badRequest("The request must be a JSON object.");
    const std::string email = normalEmail(body);
    const std::string authKey = keyField(body, "authKey", 32);
    const json::Value *device = body.find("device");
    if (!device)
        throw ServiceError::badRequest("The request lacks \"device\".");
    auto account = m_store.accountByEmail(email);
    // A device of this account counts only its own failures: nobody else's lock it out.
    const std::string knownDevice = provenDevice(body, account);
    // Stands before the comparison, so during a wait even the right key gets the 429 answer.
    checkAttempts(email, remote, knownDevice);
    // An unknown email and a wrong password are counted and answered alike, so the answer does not
    // tell which it was.
    if (!account || !sameText(sha256Hex(*base64Decode(authKey)), account->authHash)) {
        noteFailure(email, remote, knownDevice);
        throw notAccepted("Wrong email or master password.");
    }
    // The counters for the whole address and the whole email stay as they are, so one good sign-in
    // does not wipe out failures against other accounts.
    if (knownDevice.empty())
        m_pairAttempts.clear(pairKey(email, remote));
    else
        m_deviceAttempts.clear(knownDevice);
    DeviceRecord d = newDeviceOf(*device, account->id, m_scheduler.nowMillis());
    m_store.insertDevice(d);
    m_waits.changed(account->id);
    json::Value out = session(*account, d);
    // A device that creates the account sent this key itself; one that signs in needs to be given
    // it.
    out.set("wrappedKey", account->wrappedKey);
    return out;
}

json::Value AccountSignIn::recoveryKey(const json::Value &body, const std::string &remote)
{
    if (!body.isObject())
        throw ServiceError::badRequest("The request must be a JSON object.");
    const std::string email = normalEmail(body);
    const std::string recoveryAuth = keyField(body, "recoveryAuth", 32);
    // No device is named here, so these failures add to the same email and address counters as
    // those of signIn().
    checkAttempts(email, remote, {});
    auto account = m_store.accountByEmail(email);
    // An account that never set a code has an empty hash and gets the same refusal as a wrong
    // code.
    if (!account || account->recoveryAuthHash.empty()
        || !sameText(sha256Hex(*base64Decode(recoveryAuth)), account->recoveryAuthHash)) {
        noteFailure(email, remote, {});
        throw notAccepted("Wrong email or recovery code.");
    }
    // Told only to a caller who gave the right code, and not counted as a failure.
    if (account->recoveryUsed)
        throw ServiceError(410, "recovery_used", "This recovery code was already used. Make a new one on a signed-in device.");
    json::Value out = json::Value::object();
    out.set("recoverySealed", account->recoverySealed);
    out.set("epoch", account->epoch);
    return out;
}

json::Value AccountSignIn::recover(const json::Value &body, const std::string &remote)
{
    // The same checks as for the key, then the new password and this device.
    recoveryKey(body, remote);
    // recoveryKey() has thrown unless the account exists and the code fits, so the optional holds
    // a value here.
    auto account = m_store.accountByEmail(normalEmail(body));
    const std::string salt = keyField(body, "salt", crypto_pwhash_SALTBYTES);
    const int64_t ops = intField(body, "opsLimit", crypto_pwhash_OPSLIMIT_MIN, 16);
    const int64_t mem = intField(body, "memLimit", 8 * 1024, int64_t(1) << 30);
    const std::string authKey = keyField(body, "authKey", 32);
    const std::string wrapped = keyField(body, "wrappedKey", 0, 256);
    const json::Value *device = body.find("device");
    if (!device)
        throw ServiceError::badRequest("The request lacks \"device\".");
    // The last step that can refuse the request's fields. The record changes only after it, so a
    // bad field does not use up the code.
    DeviceRecord d = newDeviceOf(*device, account->id, m_scheduler.nowMillis());
    account->salt = salt;
    account->opsLimit = ops;
    account->memLimit = mem;
    account->authHash = sha256Hex(*base64Decode(authKey));
    account->wrappedKey = wrapped;
    // The code works once: recoveryKey() answers 410 from now on, until setRecoveryCode() clears
    // this flag.
    account->recoveryUsed = true;
    m_store.updateAccount(*account);
    m_store.insertDevice(d);
    m_pairAttempts.clear(pairKey(account->email, remote));
    m_waits.changed(account->id);
    VLOG_INFO("account %lld was recovered with its recovery code", static_cast<long long>(account->id));
    return session(*account, d);
}

std::string AccountSignIn::confirmEmail(const std::string &token)
{
    // Tokens are hex; anything else is no token of ours.
    if (token.size() != 48 || token.find_first_not_of("0123456789abcdef") != std::string::npos)
        throw ServiceError::notFound("This confirmation link is not valid.");
    // Few accounts wait for confirmation at once; the store has no index on tokens.
    for (int64_t id = 1;; ++id) {
        // The walk ends at the first id the store does not know. It therefore needs ids without
        // gaps, with deleted accounts still readable and marked `deleted`.
        auto account = m_store.account(id);
        if (!account)
            break;
        if (!account->deleted && !account->confirmed && sameText(account->confirmToken, token)) {
            account->confirmed = true;
            // Without its token the link works once; opening it again leads to the error below.
            account->confirmToken.clear();
            m_store.updateAccount(*account);
            return "Your email address is confirmed. You can close this page.";
        }
    }
    throw ServiceError::notFound("This confirmation link is not valid or was already used.");
}

json::Value AccountSignIn::accountInfo(const Caller &caller)
{
    const AccountRecord &a = caller.account;
    json::Value out = json::Value::object();
    out.set("email", a.email);
    out.set("emailConfirmed", a.confirmed);
    out.set("epoch", a.epoch);
    out.set("salt", a.salt);
    out.set("opsLimit", a.opsLimit);
    out.set("memLimit", a.memLimit);
    out.set("wrappedKey", a.wrappedKey);
    // False again after recover(), although the hash of the used code is still stored.
    out.set("hasRecoveryCode", !a.recoveryAuthHash.empty() && !a.recoveryUsed);
    out.set("recoveryPublic", a.recoveryPublic);
    return out;
}

json::Value AccountSignIn::resendConfirmation(const Caller &caller)
{
    json::Value out = json::Value::object();
    out.set("confirmed", caller.account.confirmed);
    // A mail that fails to go out is only logged and does not change the answer.
    if (!caller.account.confirmed)
        sendConfirmation(caller.account);
    return out;
}

void AccountSignIn::sendConfirmation(const AccountRecord &account)
{
    if (m_options.sendmail.empty())
        return;
    // The address was checked to hold no control characters, so it cannot add headers.
    const std::string mail = "To: " + account.email + "\nSubject: Confirm your Vantle account\n\n"
        + "Open this link to confirm the email address of your Vantle account:\n\n" + m_options.publicUrl
        + "/v1/confirm?token=" + account.confirmToken + "\n";
    int pipeFds[2];
    // O_CLOEXEC closes the child's copies of both ends when the mail program starts. If it kept
    // the writing end, it would never see the end of its input.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        VLOG_ERROR("cannot send the confirmation mail: %s", std::strerror(errno));
        return;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        // The copy made by dup2() does not carry the close-on-exec flag, so standard input stays
        // open in the mail program.
        dup2(pipeFds[0], 0);
        // `-t` takes the recipient from the To line; `-i` keeps a line with a single dot from
        // ending the message.
        execl(m_options.sendmail.c_str(), m_options.sendmail.c_str(), "-t", "-i", static_cast<char *>(nullptr));
        // Reached only when the program could not be started. _exit() skips the exit handlers and
        // buffers the child inherited from the service.
        _exit(127);
    }
    close(pipeFds[0]);
    if (pid < 0) {
        close(pipeFds[1]);
        VLOG_ERROR("cannot start the mail program: %s", std::strerror(errno));
        return;
    }
    size_t written = 0;
    while (written < mail.size()) {
        // write() may take only part of the text, so each round goes on after what was taken.
        const ssize_t n = ::write(pipeFds[1], mail.data() + written, mail.size() - written);
        if (n <= 0)
            break;
        written += size_t(n);
    }
    // Must come before waitpid(): the program reads until its input ends, and each side would
    // otherwise wait for the other.
    close(pipeFds[1]);
    int status = 0;
    // Returns once the mail program has ended, and collects its status so that no zombie process
    // remains.
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        VLOG_ERROR("the mail program failed to send the confirmation for account %lld", static_cast<long long>(account.id));
}

json::Value AccountSignIn::signOut(const Caller &caller)
{
    DeviceRecord d = caller.device;
    // The record stays: provenDevice() still accepts the key of a signed-out device as the
    // owner's.
    d.status = "signed_out";
    PushTargets::forget(d);
    m_store.updateDevice(d);
    m_waits.changed(caller.account.id);
    return json::Value::object();
}

json::Value AccountSignIn::deleteAccount(const Caller &caller, const json::Value &body)
{
    checkPassword(caller, body, "authKey");
    m_store.deleteAccount(caller.account.id);
    m_waits.changed(caller.account.id);
    VLOG_INFO("account %lld was deleted", static_cast<long long>(caller.account.id));
    return json::Value::object();
}

json::Value AccountSignIn::setRecoveryCode(const Caller &caller, const json::Value &body)
{
    checkPassword(caller, body, "authKey");
    // The fields are read into a copy, so one that is refused leaves the stored recovery code as
    // it was.
    AccountRecord a = caller.account;
    a.recoveryAuthHash = sha256Hex(*base64Decode(keyField(body, "recoveryAuth", 32)));
    a.recoveryPublic = keyField(body, "recoveryPublic", crypto_box_PUBLICKEYBYTES);
    a.recoverySealed = keyField(body, "recoverySealed", 0, 256);
    a.recoveryUsed = false;
    m_store.updateAccount(a);
    return json::Value::object();
}

json::Value AccountSignIn::changePassword(const Caller &caller, const json::Value &body)
{
    checkPassword(caller, body, "authKey");
    AccountRecord a = caller.account;
    // Salt, limits, auth hash and wrapped key belong to one password and must be stored in one
    // update. The recovery fields are not touched, so an existing code goes on working.
    a.salt = keyField(body, "salt", crypto_pwhash_SALTBYTES);
    a.opsLimit = intField(body, "opsLimit", crypto_pwhash_OPSLIMIT_MIN, 16);
    a.memLimit = intField(body, "memLimit", 8 * 1024, int64_t(1) << 30);
    a.authHash = sha256Hex(*base64Decode(keyField(body, "newAuthKey", 32)));
    a.wrappedKey = keyField(body, "wrappedKey", 0, 256);
    m_store.updateAccount(a);
    return json::Value::object();
}

} // namespace svc
