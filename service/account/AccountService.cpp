#include "account/AccountService.h"

#include "account/RequestSigning.h"
#include "common/Base64.h"
#include "common/Digest.h"
#include "common/Log.h"
#include "common/Random.h"
#include "base/ServiceError.h"

#include <sodium.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace svc {

namespace {

constexpr size_t largestItemBody = 256 * 1024;
constexpr size_t largestPage = 2000;
// Failed attempts at signing in or recovering, over 15 minutes: per account from one address,
// per address, and per account from everywhere; past that last one the account is under attack
// and each address has only a few tries left for it, so that failures elsewhere never lock its
// owner out. A device of the account (a signed request) counts only its own failures.
constexpr int attemptsPerEmailAndAddress = 10;
constexpr int attemptsPerAddress = 50;
constexpr int attemptsPerEmail = 100;
constexpr int attemptsUnderAttack = 3;
constexpr int attemptsPerDevice = 10;
constexpr int offersPerAddress = 30;
constexpr int64_t attemptWindowMillis = 15 * 60 * 1000;

// A text member of at most `longest` bytes without control characters.
std::string textField(const json::Value &body, const char *name, size_t longest, bool required = true)
{
    const json::Value *value = body.find(name);
    if (!value || value->isNull()) {
        if (required)
            throw ServiceError::badRequest(std::string("The request lacks \"") + name + "\".");
        return {};
    }
    if (!value->isString())
        throw ServiceError::badRequest(std::string("\"") + name + "\" must be a text.");
    const std::string &text = value->asString();
    if (text.size() > longest)
        throw ServiceError::badRequest(std::string("\"") + name + "\" is too long.");
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7f)
            throw ServiceError::badRequest(std::string("\"") + name + "\" holds a control character.");
    if (required && text.empty())
        throw ServiceError::badRequest(std::string("\"") + name + "\" is empty.");
    return text;
}

// A Base64 member whose bytes number exactly `size` (or at most `longest` when size is 0); the
// Base64 text is given back as it came.
std::string keyField(const json::Value &body, const char *name, size_t size, size_t longest = 0)
{
    std::string text = textField(body, name, size ? size * 2 + 8 : longest * 4 / 3 + 8);
    const auto bytes = base64Decode(text);
    if (!bytes || (size && bytes->size() != size) || (!size && (bytes->empty() || bytes->size() > longest)))
        throw ServiceError::badRequest(std::string("\"") + name + "\" is not a valid key.");
    return text;
}

int64_t intField(const json::Value &body, const char *name, int64_t lowest, int64_t highest)
{
    const json::Value *value = body.find(name);
    if (!value || !value->isInteger())
        throw ServiceError::badRequest(std::string("\"") + name + "\" must be a whole number.");
    const int64_t n = value->asInt();
    if (n < lowest || n > highest)
        throw ServiceError::badRequest(std::string("\"") + name + "\" is out of range.");
    return n;
}

std::string normalEmail(const json::Value &body)
{
    std::string email = textField(body, "email", 254);
    std::transform(email.begin(), email.end(), email.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    const size_t at = email.find('@');
    if (at == std::string::npos || at == 0 || at + 1 == email.size() || email.find(' ') != std::string::npos)
        throw ServiceError::badRequest("That is not an email address.");
    return email;
}

// Texts compared in time that does not depend on where they differ.
bool sameText(const std::string &a, const std::string &b)
{
    return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

ServiceError notAccepted(const std::string &message)
{
    return ServiceError(401, "not_accepted", message);
}

ServiceError signedOut(const std::string &message)
{
    return ServiceError(401, "signed_out", message);
}

json::Value deviceJson(const DeviceRecord &d, const std::string &self)
{
    json::Value v = json::Value::object();
    v.set("id", d.id);
    v.set("name", d.name);
    v.set("platform", d.platform);
    v.set("publicKey", d.publicKey);
    v.set("added", d.added / 1000);
    v.set("lastSeen", d.lastSeen / 1000);
    v.set("thisDevice", d.id == self);
    return v;
}

json::Value session(const AccountRecord &account, const DeviceRecord &device)
{
    json::Value out = json::Value::object();
    out.set("account", std::to_string(account.id));
    out.set("device", device.id);
    out.set("epoch", account.epoch);
    out.set("cursor", account.cursor);
    return out;
}

} // namespace

struct AccountService::Waiter {
    std::string device;
    int64_t since = 0;
    std::shared_ptr<Responder> responder;
    std::shared_ptr<Timer> timer;
};

AccountService::AccountService(AccountStore &store, Scheduler &scheduler, AccountOptions options)
    : m_store(store), m_scheduler(scheduler), m_options(std::move(options)),
      m_emailAttempts(attemptsPerEmail, attemptWindowMillis), m_pairAttempts(attemptsPerEmailAndAddress, attemptWindowMillis),
      m_addressAttempts(attemptsPerAddress, attemptWindowMillis), m_deviceAttempts(attemptsPerDevice, attemptWindowMillis),
      m_offers(offersPerAddress, attemptWindowMillis)
{
    // Changes made through other instances on the same database wake the devices waiting here.
    m_store.watchChanges(m_scheduler, [this](int64_t account) { run([this, account] { changedElsewhere(account); }); });
}

AccountService::~AccountService()
{
    if (m_deferral)
        m_deferral->cancel();
    m_store.watchChanges(m_scheduler, {});
    for (auto &[account, waiters] : m_waiters)
        for (auto &waiter : waiters)
            if (waiter->timer)
                waiter->timer->cancel();
}

namespace {

// The signature headers of a request; false when one is missing. Throws when one is malformed.
struct SignatureHeaders {
    const std::string *device = nullptr;
    const std::string *signature = nullptr;
    int64_t counter = 0;
    int64_t epoch = 0;
};

bool readSignatureHeaders(const HttpRequest &request, SignatureHeaders &out)
{
    out.device = request.header("x-vantle-device");
    out.signature = request.header("x-vantle-signature");
    const std::string *counterText = request.header("x-vantle-counter");
    const std::string *epochText = request.header("x-vantle-epoch");
    if (!out.device || !counterText || !epochText || !out.signature)
        return false;
    try {
        size_t used = 0;
        out.counter = std::stoll(*counterText, &used);
        if (used != counterText->size())
            throw std::invalid_argument("counter");
        out.epoch = std::stoll(*epochText, &used);
        if (used != epochText->size())
            throw std::invalid_argument("epoch");
    } catch (const std::logic_error &) {
        throw ServiceError(401, "unsigned", "The request's signature headers are malformed.");
    }
    return true;
}

// Devices whose keys are kept at most; past it the list starts again.
constexpr size_t keptKeys = 100000;

} // namespace

void AccountService::checkSignatureThen(const std::shared_ptr<HttpRequest> &request, std::function<void()> then)
{
    SignatureHeaders h;
    try {
        if (!readSignatureHeaders(*request, h)) {
            then();
            return;
        }
    } catch (const ServiceError &) {
        then(); // refused on the loop, with the reason
        return;
    }
    const auto key = m_keys.find(*h.device);
    if (key == m_keys.end()) {
        then();
        return;
    }
    auto text = [request, h] {
        return requestSigningText(request->method, request->target, *h.device, h.counter, h.epoch, request->body);
    };
    ++m_checking;
    m_checks.check(key->second, std::move(text), *h.signature,
                   [this, request, key = key->second, then = std::move(then)](bool valid) {
                       // A signature found wrong here is checked once more on the loop, which refuses it.
                       if (valid)
                           request->signatureCheckedWith = key;
                       m_scheduler.post([this, then] {
                           --m_checking;
                           then();
                           checked();
                       });
                   });
}

void AccountService::vouchForBody(const HttpRequest &head, std::function<void(bool)> done)
{
    SignatureHeaders h;
    bool complete = false;
    try {
        complete = readSignatureHeaders(head, h);
    } catch (const ServiceError &) {
        complete = false; // malformed headers vouch for nothing
    }
    if (!complete || h.device->empty() || h.device->size() > 64) {
        done(false);
        return;
    }
    // Read in a turn of its own, as a request's device is: on a shared database the read takes
    // part in the turns' transactions like any other.
    run(
        [this, device = *h.device, counter = h.counter, done = std::move(done)] {
            bool known = false;
            try {
                if (auto found = m_store.device(device)) {
                    // Noted on a copy: the request's full check notes the counter.
                    known = acceptCounter(*found, counter);
                }
            } catch (const ServiceError &e) {
                VLOG_WARN("cannot read a device to take a large body: %s", e.what());
            }
            done(known);
            flushSoon();
        },
        *h.device);
}

void AccountService::checked()
{
    if (!m_commitWhenChecked)
        return;
    if (m_awaitedChecks > 0)
        --m_awaitedChecks;
    if (m_awaitedChecks == 0 || m_checking == 0) {
        m_commitWhenChecked = false;
        commitTurn();
    }
}

Caller AccountService::authenticate(const HttpRequest &request, bool needsCurrentKey)
{
    SignatureHeaders h;
    if (!readSignatureHeaders(request, h))
        throw ServiceError(401, "unsigned", "The request is not signed.");
    const std::string *deviceId = h.device;
    const int64_t counter = h.counter, epoch = h.epoch;
    std::optional<AccountRecord> account;
    auto device = m_store.deviceForRequest(*deviceId, &account);
    if (!device)
        throw signedOut("This device is not part of an account.");
    if (request.signatureCheckedWith.empty() || request.signatureCheckedWith != device->publicKey) {
        const std::string text =
            requestSigningText(request.method, request.target, *deviceId, counter, epoch, request.body);
        if (!signatureValid(device->publicKey, text, *h.signature))
            throw ServiceError(401, "bad_signature", "The request's signature is not valid.");
        if (m_keys.size() >= keptKeys)
            m_keys.clear();
        m_keys[device->id] = device->publicKey;
    }
    if (!acceptCounter(*device, counter))
        throw ServiceError(401, "replayed", "This request was already received.");
    device->lastSeen = m_scheduler.nowMillis();
    m_store.updateDeviceCounter(*device);
    if (device->status == "account_deleted")
        throw signedOut("This account was deleted.");
    if (device->status == "removed")
        throw signedOut("This device was removed from your account.");
    if (device->status != "active")
        throw signedOut("This device was signed out of your account.");
    if (!account || account->deleted)
        throw signedOut("This account was deleted.");
    if (needsCurrentKey && epoch != account->epoch)
        throw ServiceError(409, "key_changed", "The account's encryption key changed.");
    return {std::move(*device), std::move(*account)};
}

namespace {

std::string pairKey(const std::string &email, const std::string &remote)
{
    return email + "\n" + remote;
}

ServiceError tooManyAttempts(int64_t wait)
{
    const int64_t minutes = std::max<int64_t>((wait + 59) / 60, 1);
    return ServiceError(429, "too_many_attempts",
                        "Too many attempts. Try again in " + std::to_string(minutes) + (minutes == 1 ? " minute." : " minutes."));
}

} // namespace

void AccountService::checkAttempts(const std::string &email, const std::string &remote, const std::string &device)
{
    const int64_t now = m_scheduler.nowMillis();
    if (!device.empty()) {
        if (const int64_t wait = m_deviceAttempts.waitSeconds(device, now); wait > 0)
            throw tooManyAttempts(wait);
        return;
    }
    const std::string pair = pairKey(email, remote);
    int64_t wait = std::max(m_pairAttempts.waitSeconds(pair, now), m_addressAttempts.waitSeconds(remote, now));
    if (m_emailAttempts.waitSeconds(email, now) > 0 && m_pairAttempts.weight(pair, now) >= attemptsUnderAttack)
        wait = std::max(wait, m_emailAttempts.waitSeconds(email, now));
    if (wait > 0)
        throw tooManyAttempts(wait);
}

void AccountService::noteFailure(const std::string &email, const std::string &remote, const std::string &device)
{
    const int64_t now = m_scheduler.nowMillis();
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

DeviceRecord AccountService::newDevice(const json::Value &device, int64_t account)
{
    if (!device.isObject())
        throw ServiceError::badRequest("\"device\" must be an object.");
    DeviceRecord d;
    d.id = randomHex(16);
    d.account = account;
    d.name = textField(device, "name", 200);
    d.platform = textField(device, "platform", 32);
    d.publicKey = keyField(device, "publicKey", crypto_sign_PUBLICKEYBYTES);
    d.added = d.lastSeen = m_scheduler.nowMillis();
    return d;
}

json::Value AccountService::passwordParameters(const json::Value &body)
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
    out.set("salt", base64Encode(salt));
    out.set("opsLimit", int64_t(crypto_pwhash_OPSLIMIT_MODERATE));
    out.set("memLimit", int64_t(64) * 1024 * 1024);
    return out;
}

json::Value AccountService::createAccount(const json::Value &body, const std::string &remote)
{
    if (!body.isObject())
        throw ServiceError::badRequest("The request must be a JSON object.");
    AccountRecord a;
    a.email = normalEmail(body);
    a.salt = keyField(body, "salt", crypto_pwhash_SALTBYTES);
    a.opsLimit = intField(body, "opsLimit", crypto_pwhash_OPSLIMIT_MIN, 16);
    a.memLimit = intField(body, "memLimit", 8 * 1024, int64_t(1) << 30);
    const std::string authKey = keyField(body, "authKey", 32);
    a.wrappedKey = keyField(body, "wrappedKey", 0, 256);
    const json::Value *device = body.find("device");
    if (!device)
        throw ServiceError::badRequest("The request lacks \"device\".");
    if (m_store.accountByEmail(a.email))
        throw ServiceError(409, "email_taken", "An account with this email address already exists.");
    a.authHash = sha256Hex(*base64Decode(authKey));
    a.created = m_scheduler.nowMillis();
    a.confirmed = m_options.sendmail.empty();
    if (!a.confirmed)
        a.confirmToken = randomHex(24);
    DeviceRecord d = newDevice(*device, 0);
    a.id = m_store.insertAccount(a);
    d.account = a.id;
    m_store.insertDevice(d);
    VLOG_INFO("account %lld was made (from %s)", static_cast<long long>(a.id), remote.c_str());
    if (!a.confirmed)
        sendConfirmation(a);
    return session(a, d);
}

void AccountService::checkPassword(const Caller &caller, const json::Value &body, const char *field)
{
    const std::string authKey = keyField(body, field, 32);
    checkAttempts(caller.account.email, {}, caller.device.id);
    if (!sameText(sha256Hex(*base64Decode(authKey)), caller.account.authHash)) {
        noteFailure(caller.account.email, {}, caller.device.id);
        throw notAccepted("Wrong master password.");
    }
    m_deviceAttempts.clear(caller.device.id);
}

json::Value AccountService::signIn(const json::Value &body, const std::string &remote, const Caller *known)
{
    if (!body.isObject())
        throw ServiceError::badRequest("The request must be a JSON object.");
    const std::string email = normalEmail(body);
    const std::string authKey = keyField(body, "authKey", 32);
    const json::Value *device = body.find("device");
    if (!device)
        throw ServiceError::badRequest("The request lacks \"device\".");
    // A device of this account counts only its own failures: nobody else's lock it out.
    const std::string knownDevice = known && known->account.email == email ? known->device.id : std::string();
    checkAttempts(email, remote, knownDevice);
    auto account = m_store.accountByEmail(email);
    if (!account || !sameText(sha256Hex(*base64Decode(authKey)), account->authHash)) {
        noteFailure(email, remote, knownDevice);
        throw notAccepted("Wrong email or master password.");
    }
    if (knownDevice.empty())
        m_pairAttempts.clear(pairKey(email, remote));
    else
        m_deviceAttempts.clear(knownDevice);
    DeviceRecord d = newDevice(*device, account->id);
    m_store.insertDevice(d);
    changed(account->id);
    json::Value out = session(*account, d);
    out.set("wrappedKey", account->wrappedKey);
    return out;
}

json::Value AccountService::recoveryKey(const json::Value &body, const std::string &remote)
{
    if (!body.isObject())
        throw ServiceError::badRequest("The request must be a JSON object.");
    const std::string email = normalEmail(body);
    const std::string recoveryAuth = keyField(body, "recoveryAuth", 32);
    checkAttempts(email, remote, {});
    auto account = m_store.accountByEmail(email);
    if (!account || account->recoveryAuthHash.empty()
        || !sameText(sha256Hex(*base64Decode(recoveryAuth)), account->recoveryAuthHash)) {
        noteFailure(email, remote, {});
        throw notAccepted("Wrong email or recovery code.");
    }
    if (account->recoveryUsed)
        throw ServiceError(410, "recovery_used", "This recovery code was already used. Make a new one on a signed-in device.");
    json::Value out = json::Value::object();
    out.set("recoverySealed", account->recoverySealed);
    out.set("epoch", account->epoch);
    return out;
}

json::Value AccountService::recover(const json::Value &body, const std::string &remote)
{
    // The same checks as for the key, then the new password and this device.
    recoveryKey(body, remote);
    auto account = m_store.accountByEmail(normalEmail(body));
    const std::string salt = keyField(body, "salt", crypto_pwhash_SALTBYTES);
    const int64_t ops = intField(body, "opsLimit", crypto_pwhash_OPSLIMIT_MIN, 16);
    const int64_t mem = intField(body, "memLimit", 8 * 1024, int64_t(1) << 30);
    const std::string authKey = keyField(body, "authKey", 32);
    const std::string wrapped = keyField(body, "wrappedKey", 0, 256);
    const json::Value *device = body.find("device");
    if (!device)
        throw ServiceError::badRequest("The request lacks \"device\".");
    DeviceRecord d = newDevice(*device, account->id);
    account->salt = salt;
    account->opsLimit = ops;
    account->memLimit = mem;
    account->authHash = sha256Hex(*base64Decode(authKey));
    account->wrappedKey = wrapped;
    account->recoveryUsed = true;
    m_store.updateAccount(*account);
    m_store.insertDevice(d);
    m_pairAttempts.clear(pairKey(account->email, remote));
    changed(account->id);
    VLOG_INFO("account %lld was recovered with its recovery code", static_cast<long long>(account->id));
    return session(*account, d);
}

json::Value AccountService::offerPairing(const json::Value &body, const std::string &remote)
{
    if (!body.isObject())
        throw ServiceError::badRequest("The request must be a JSON object.");
    const int64_t now = m_scheduler.nowMillis();
    if (const int64_t wait = m_offers.waitSeconds(remote, now); wait > 0)
        throw ServiceError(429, "too_many_attempts", "Too many pairing offers. Try again in a few minutes.");
    OfferRecord o;
    o.id = randomHex(16);
    o.boxKey = keyField(body, "boxKey", crypto_box_PUBLICKEYBYTES);
    o.deviceKey = keyField(body, "deviceKey", crypto_sign_PUBLICKEYBYTES);
    o.name = textField(body, "name", 200);
    o.platform = textField(body, "platform", 32);
    o.expires = now + offerLifetimeMillis;
    m_offers.note(remote, now);
    m_store.deleteExpiredOffers(now);
    m_store.insertOffer(o);
    json::Value out = json::Value::object();
    out.set("offer", o.id);
    out.set("expires", o.expires / 1000);
    return out;
}

json::Value AccountService::pollPairing(const json::Value &body)
{
    const std::string id = textField(body, "offer", 64);
    const std::string signature = keyField(body, "signature", crypto_sign_BYTES);
    auto offer = m_store.offer(id);
    if (!offer)
        throw ServiceError::notFound("This pairing offer is unknown.");
    if (!signatureValid(offer->deviceKey, "vantle-pairing-poll\n" + id, signature))
        throw ServiceError(401, "bad_signature", "The request's signature is not valid.");
    json::Value out = json::Value::object();
    if (offer->status == "approved") {
        auto account = m_store.account(offer->account);
        out.set("status", "approved");
        out.set("sealed", offer->sealed);
        out.set("account", std::to_string(offer->account));
        out.set("device", offer->device);
        out.set("epoch", account ? account->epoch : 0);
        // Handed over once.
        m_store.deleteOffer(id);
        return out;
    }
    if (offer->expires < m_scheduler.nowMillis())
        throw ServiceError(410, "expired", "This pairing offer has expired.");
    out.set("status", "open");
    return out;
}

std::string AccountService::confirmEmail(const std::string &token)
{
    // Tokens are hex; anything else is no token of ours.
    if (token.size() != 48 || token.find_first_not_of("0123456789abcdef") != std::string::npos)
        throw ServiceError::notFound("This confirmation link is not valid.");
    // Few accounts wait for confirmation at once; the store has no index on tokens.
    for (int64_t id = 1;; ++id) {
        auto account = m_store.account(id);
        if (!account)
            break;
        if (!account->deleted && !account->confirmed && sameText(account->confirmToken, token)) {
            account->confirmed = true;
            account->confirmToken.clear();
            m_store.updateAccount(*account);
            return "Your email address is confirmed. You can close this page.";
        }
    }
    throw ServiceError::notFound("This confirmation link is not valid or was already used.");
}

json::Value AccountService::deviceList(int64_t account, const std::string &self)
{
    json::Value list = json::Value::array();
    for (const DeviceRecord &d : m_store.devices(account))
        if (d.status == "active")
            list.push(deviceJson(d, self));
    return list;
}

json::Value AccountService::pull(const Caller &caller, int64_t since)
{
    const auto items = m_store.itemsSince(caller.account.id, since, largestPage);
    json::Value list = json::Value::array();
    int64_t cursor = since;
    for (const ItemRecord &item : items) {
        json::Value v = json::Value::object();
        v.set("kind", item.kind);
        v.set("id", item.id);
        v.set("body", item.body ? json::Value(*item.body) : json::Value());
        list.push(std::move(v));
        cursor = item.seq;
    }
    const bool more = items.size() == largestPage;
    if (!more)
        cursor = std::max(cursor, caller.account.cursor);
    json::Value requests = json::Value::array();
    std::unordered_map<std::string, DeviceRecord> byId;
    for (DeviceRecord &d : m_store.devices(caller.account.id))
        byId.emplace(d.id, std::move(d));
    for (const KeyRequestRecord &r : m_store.keyRequests(caller.account.id)) {
        auto asking = byId.find(r.device);
        if (r.status != "pending" || r.device == caller.device.id || asking == byId.end()
            || asking->second.status != "active")
            continue;
        json::Value v = json::Value::object();
        v.set("id", r.id);
        v.set("fingerprint", r.fingerprint);
        v.set("device", r.device);
        v.set("deviceName", asking->second.name);
        v.set("signature", r.signature);
        requests.push(std::move(v));
    }
    json::Value out = json::Value::object();
    out.set("cursor", cursor);
    out.set("epoch", caller.account.epoch);
    out.set("more", more);
    out.set("items", std::move(list));
    out.set("devices", deviceList(caller.account.id, caller.device.id));
    out.set("keyRequests", std::move(requests));
    return out;
}

json::Value AccountService::putItem(const Caller &caller, const json::Value &body)
{
    const std::string kind = textField(body, "kind", 64);
    const std::string id = textField(body, "id", 512);
    const std::string sealed = keyField(body, "body", 0, largestItemBody);
    const int64_t cursor = m_store.putItem(caller.account.id, kind, id, sealed);
    changed(caller.account.id);
    json::Value out = json::Value::object();
    out.set("cursor", cursor);
    return out;
}

json::Value AccountService::deleteItem(const Caller &caller, const json::Value &body)
{
    const std::string kind = textField(body, "kind", 64);
    const std::string id = textField(body, "id", 512);
    json::Value out = json::Value::object();
    auto existing = m_store.item(caller.account.id, kind, id);
    if (!existing || !existing->body) {
        out.set("cursor", caller.account.cursor);
        return out;
    }
    out.set("cursor", m_store.putItem(caller.account.id, kind, id, std::nullopt));
    changed(caller.account.id);
    return out;
}

void AccountService::wait(const Caller &caller, int64_t since, int64_t timeoutSeconds,
                          std::shared_ptr<Responder> responder)
{
    if (caller.account.cursor > since) {
        json::Value out = json::Value::object();
        out.set("changed", true);
        out.set("cursor", caller.account.cursor);
        answer(std::move(responder), {200, "application/json", json::write(out)});
        return;
    }
    auto waiter = std::make_shared<Waiter>();
    waiter->device = caller.device.id;
    waiter->since = since;
    waiter->responder = std::move(responder);
    const int64_t account = caller.account.id;
    std::weak_ptr<Waiter> weak = waiter;
    const int64_t seconds = std::clamp<int64_t>(timeoutSeconds, 0, longestWaitSeconds);
    waiter->timer = m_scheduler.after(std::chrono::seconds(seconds), [this, account, weak] {
        auto w = weak.lock();
        if (!w)
            return;
        auto &list = m_waiters[account];
        list.erase(std::remove(list.begin(), list.end(), w), list.end());
        if (list.empty())
            m_waiters.erase(account);
        json::Value out = json::Value::object();
        out.set("changed", false);
        out.set("cursor", w->since);
        answer(w->responder, {200, "application/json", json::write(out)});
    });
    m_waiters[account].push_back(std::move(waiter));
    // The wait's own writes (its counter) are kept although it answers later.
    flushSoon();
}

void AccountService::changed(int64_t account)
{
    m_store.announceChange(account);
    wake(account);
}

void AccountService::changedElsewhere(int64_t account)
{
    // Not part of a request: a database that fails here leaves the waiters to their time-outs.
    try {
        if (account != 0) {
            wake(account);
            return;
        }
        std::vector<int64_t> accounts;
        for (const auto &[id, list] : m_waiters)
            accounts.push_back(id);
        for (int64_t id : accounts)
            wake(id);
    } catch (const ServiceError &e) {
        VLOG_WARN("cannot wake the devices waiting for a change: %s", e.what());
    }
}

void AccountService::wake(int64_t account)
{
    auto found = m_waiters.find(account);
    if (found == m_waiters.end())
        return;
    std::vector<std::shared_ptr<Waiter>> waiters = std::move(found->second);
    m_waiters.erase(found);
    // Waiters hear of the change with the request that made it, once it is committed.
    auto current = m_store.account(account);
    const int64_t cursor = current ? current->cursor : 0;
    for (auto &w : waiters) {
        w->timer->cancel();
        auto device = m_store.device(w->device);
        HttpResponse response;
        if (!current || current->deleted || !device || device->status != "active") {
            const std::string message = !current || current->deleted || (device && device->status == "account_deleted")
                ? "This account was deleted."
                : device && device->status == "removed" ? "This device was removed from your account."
                                                        : "This device was signed out of your account.";
            json::Value error = json::Value::object();
            error.set("error", "signed_out");
            error.set("message", message);
            response = {401, "application/json", json::write(error)};
        } else {
            json::Value out = json::Value::object();
            out.set("changed", true);
            out.set("cursor", cursor);
            response = {200, "application/json", json::write(out)};
        }
        answer(w->responder, std::move(response));
    }
}

void AccountService::answer(std::shared_ptr<Responder> responder, HttpResponse response)
{
    m_answers.emplace_back(std::move(responder), std::move(response));
    flushSoon();
}

void AccountService::flushSoon()
{
    if (m_flushing)
        return;
    m_flushing = true;
    m_scheduler.after(std::chrono::milliseconds(0), [this] { flush(); });
}

void AccountService::run(std::function<void()> work, std::string device)
{
    // Requests read in one pass of the loop are served together, right after it.
    m_later.push_back({std::move(work), std::move(device)});
    if (m_servePosted || !mayServe())
        return;
    m_servePosted = true;
    m_scheduler.post([this] {
        m_servePosted = false;
        serveWaiting();
    });
}

bool AccountService::mayServe() const
{
    return m_store.mayOverlap(m_turns.size());
}

void AccountService::serveWaiting()
{
    if (m_later.empty() || !mayServe())
        return;
    // While commits are out, a device whose request one of them served waits for it (its counter
    // and its changes stay in order), and requests of no device wait for all (they may touch
    // anything).
    std::vector<Later> now;
    if (m_turns.empty()) {
        now = std::move(m_later);
        m_later.clear();
    } else {
        // A request of no device waits for every commit out: new turns then wait with it, or a
        // steady stream of them would keep it waiting for good.
        for (const auto &l : m_later)
            if (l.device.empty())
                return;
        std::vector<Later> held;
        for (auto &l : m_later) {
            bool waits = false;
            for (const auto &turn : m_turns)
                waits = waits || turn->devices.count(l.device) > 0;
            (waits ? held : now).push_back(std::move(l));
        }
        m_later = std::move(held);
        if (now.empty())
            return;
    }
    std::vector<std::string> devices;
    for (const auto &l : now)
        if (!l.device.empty()) {
            devices.push_back(l.device);
            m_turnDevices.insert(l.device);
        }
    m_turnServed = true;
    try {
        m_store.prefetchDevices(devices);
    } catch (const ServiceError &) {
        // The turn failed; each of its requests is told so.
    }
    for (auto &l : now)
        l.work();
}

void AccountService::flush()
{
    m_flushing = false;
    if (!m_turns.empty() && !m_turnServed && m_answers.empty())
        return; // nothing of its own to commit while others are out
    // A turn that answers nobody yet (devices that began to wait: its writes are their counters)
    // commits with the next turn, or a moment later: one commit then serves both, and the next
    // turn's answers do not wait behind a commit of its own.
    if (m_turnServed && m_answers.empty() && (!m_turnDeferred || m_deferral)) {
        if (!m_turnDeferred) {
            m_turnDeferred = true;
            m_deferral = m_scheduler.after(std::chrono::milliseconds(deferredCommitMillis), [this] {
                m_deferral.reset();
                flush();
            });
        }
        return; // until its moment has passed
    }
    // Requests read in this turn whose signatures are still being checked join its commit: it
    // waits for as many checks as are out now (not for those begun later, so it never starves).
    // A store that takes the next turn while this commit is out gains nothing from the wait:
    // those requests go with the next turn, whose commit need not wait for this one's.
    if (m_checking > 0 && !m_store.mayOverlap(m_turns.size() + 1)) {
        if (!m_commitWhenChecked) {
            m_commitWhenChecked = true;
            m_awaitedChecks = m_checking;
        }
        return;
    }
    commitTurn();
}

void AccountService::commitTurn()
{
    m_turnDeferred = false;
    if (m_deferral) {
        m_deferral->cancel();
        m_deferral.reset();
    }
    auto turn = std::make_shared<Turn>();
    turn->answers = std::move(m_answers);
    m_answers.clear();
    turn->devices = std::move(m_turnDevices);
    m_turnDevices.clear();
    turn->failed = m_turnFailed;
    m_turnFailed = false;
    m_turnServed = false;
    m_turns.push_back(turn);
    m_store.commitThen(m_scheduler, [this, turn](bool kept) {
        turn->done = true;
        turn->kept = kept;
        deliver();
    });
    // The store may keep this commit out and take the next turn meanwhile.
    serveWaiting();
}

void AccountService::deliver()
{
    bool any = false;
    while (!m_turns.empty() && m_turns.front()->done) {
        auto turn = std::move(m_turns.front());
        m_turns.pop_front();
        any = true;
        const bool kept = turn->kept && !turn->failed;
        if (!kept) {
            for (auto &later : m_turns)
                later->failed = true;
            m_turnFailed = m_turnFailed || m_turnServed;
        }
        // Writes that were not kept are reported as a failure, never as done.
        const HttpResponse failed = {503, "application/json",
                                     R"({"error":"unavailable","message":"The service could not keep this change; try again shortly."})"};
        for (auto &[responder, response] : turn->answers)
            responder->respond(kept ? std::move(response) : failed);
    }
    if (!any)
        return;
    serveWaiting();
    if (m_flushAgain || !m_answers.empty() || m_turnServed) {
        m_flushAgain = false;
        flushSoon();
    }
}

size_t AccountService::waiting() const
{
    size_t n = 0;
    for (const auto &[account, list] : m_waiters)
        n += list.size();
    return n;
}

json::Value AccountService::devices(const Caller &caller)
{
    json::Value out = json::Value::object();
    out.set("devices", deviceList(caller.account.id, caller.device.id));
    return out;
}

json::Value AccountService::accountInfo(const Caller &caller)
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
    out.set("hasRecoveryCode", !a.recoveryAuthHash.empty() && !a.recoveryUsed);
    out.set("recoveryPublic", a.recoveryPublic);
    return out;
}

json::Value AccountService::resendConfirmation(const Caller &caller)
{
    json::Value out = json::Value::object();
    out.set("confirmed", caller.account.confirmed);
    if (!caller.account.confirmed)
        sendConfirmation(caller.account);
    return out;
}

void AccountService::sendConfirmation(const AccountRecord &account)
{
    if (m_options.sendmail.empty())
        return;
    // The address was checked to hold no control characters, so it cannot add headers.
    const std::string mail = "To: " + account.email + "\nSubject: Confirm your Vantle account\n\n"
        + "Open this link to confirm the email address of your Vantle account:\n\n" + m_options.publicUrl
        + "/v1/confirm?token=" + account.confirmToken + "\n";
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        VLOG_ERROR("cannot send the confirmation mail: %s", std::strerror(errno));
        return;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFds[0], 0);
        execl(m_options.sendmail.c_str(), m_options.sendmail.c_str(), "-t", "-i", static_cast<char *>(nullptr));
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
        const ssize_t n = ::write(pipeFds[1], mail.data() + written, mail.size() - written);
        if (n <= 0)
            break;
        written += size_t(n);
    }
    close(pipeFds[1]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        VLOG_ERROR("the mail program failed to send the confirmation for account %lld",
                   static_cast<long long>(account.id));
}

json::Value AccountService::signOut(const Caller &caller)
{
    DeviceRecord d = caller.device;
    d.status = "signed_out";
    d.pushGateway.clear();
    d.pushTarget.clear();
    d.pushSecret.clear();
    d.pushKey.clear();
    m_store.updateDevice(d);
    changed(caller.account.id);
    return json::Value::object();
}

json::Value AccountService::deleteAccount(const Caller &caller, const json::Value &body)
{
    checkPassword(caller, body, "authKey");
    m_store.deleteAccount(caller.account.id);
    changed(caller.account.id);
    VLOG_INFO("account %lld was deleted", static_cast<long long>(caller.account.id));
    return json::Value::object();
}

json::Value AccountService::setRecoveryCode(const Caller &caller, const json::Value &body)
{
    checkPassword(caller, body, "authKey");
    AccountRecord a = caller.account;
    a.recoveryAuthHash = sha256Hex(*base64Decode(keyField(body, "recoveryAuth", 32)));
    a.recoveryPublic = keyField(body, "recoveryPublic", crypto_box_PUBLICKEYBYTES);
    a.recoverySealed = keyField(body, "recoverySealed", 0, 256);
    a.recoveryUsed = false;
    m_store.updateAccount(a);
    return json::Value::object();
}

json::Value AccountService::changePassword(const Caller &caller, const json::Value &body)
{
    checkPassword(caller, body, "authKey");
    AccountRecord a = caller.account;
    a.salt = keyField(body, "salt", crypto_pwhash_SALTBYTES);
    a.opsLimit = intField(body, "opsLimit", crypto_pwhash_OPSLIMIT_MIN, 16);
    a.memLimit = intField(body, "memLimit", 8 * 1024, int64_t(1) << 30);
    a.authHash = sha256Hex(*base64Decode(keyField(body, "newAuthKey", 32)));
    a.wrappedKey = keyField(body, "wrappedKey", 0, 256);
    m_store.updateAccount(a);
    return json::Value::object();
}

json::Value AccountService::removeDevice(const Caller &caller, const json::Value &body)
{
    checkPassword(caller, body, "authKey");
    const std::string target = textField(body, "device", 64);
    auto removed = m_store.device(target);
    if (!removed || removed->account != caller.account.id || removed->status != "active")
        throw ServiceError::notFound("That device is not part of this account.");
    if (removed->id == caller.device.id)
        throw ServiceError::badRequest("A device cannot remove itself; sign out instead.");
    // The account key changes: every item comes back sealed with the new key, and the key comes
    // sealed with the password's key (and to the recovery code, when there is one).
    if (intField(body, "cursor", 0, INT64_MAX) != caller.account.cursor)
        throw ServiceError(409, "changed", "The account changed meanwhile; pull and try again.");
    const std::string wrapped = keyField(body, "wrappedKey", 0, 256);
    const bool hasRecovery = !caller.account.recoveryAuthHash.empty() && !caller.account.recoveryUsed;
    const std::string recoverySealed = hasRecovery ? keyField(body, "recoverySealed", 0, 256) : std::string();
    const json::Value *items = body.find("items");
    if (!items || !items->isArray())
        throw ServiceError::badRequest("\"items\" must be a list.");
    std::set<std::pair<std::string, std::string>> given;
    std::vector<std::tuple<std::string, std::string, std::string>> sealed;
    for (const json::Value &item : items->asArray()) {
        const std::string kind = textField(item, "kind", 64);
        const std::string id = textField(item, "id", 512);
        const std::string sealedBody = keyField(item, "body", 0, largestItemBody);
        auto existing = m_store.item(caller.account.id, kind, id);
        if (!existing || !existing->body || !given.insert({kind, id}).second)
            throw ServiceError::badRequest("\"items\" must hold each item of the account once.");
        sealed.emplace_back(kind, id, sealedBody);
    }
    // Every live item must be there, or some would stay sealed with the old key.
    size_t live = 0;
    for (int64_t since = 0;;) {
        const auto page = m_store.itemsSince(caller.account.id, since, largestPage);
        for (const ItemRecord &item : page)
            live += item.body ? 1 : 0;
        if (page.size() < largestPage)
            break;
        since = page.back().seq;
    }
    if (live != given.size())
        throw ServiceError::badRequest("\"items\" must hold each item of the account once.");

    removed->status = "removed";
    removed->pushGateway.clear();
    removed->pushTarget.clear();
    removed->pushSecret.clear();
    removed->pushKey.clear();
    m_store.updateDevice(*removed);
    for (KeyRequestRecord &r : m_store.keyRequests(caller.account.id))
        if (r.device == removed->id && r.status == "pending") {
            r.status = "cancelled";
            m_store.updateKeyRequest(r);
        }
    int64_t cursor = caller.account.cursor;
    for (const auto &[kind, id, sealedBody] : sealed)
        cursor = m_store.putItem(caller.account.id, kind, id, sealedBody);
    AccountRecord a = *m_store.account(caller.account.id);
    a.epoch = caller.account.epoch + 1;
    a.wrappedKey = wrapped;
    if (hasRecovery)
        a.recoverySealed = recoverySealed;
    m_store.updateAccount(a);
    changed(caller.account.id);
    VLOG_INFO("a device of account %lld was removed; its key is now number %lld",
              static_cast<long long>(a.id), static_cast<long long>(a.epoch));
    json::Value out = json::Value::object();
    out.set("epoch", a.epoch);
    out.set("cursor", cursor);
    return out;
}

json::Value AccountService::showPairing(const Caller &caller, const json::Value &body)
{
    const std::string id = textField(body, "offer", 64);
    auto offer = m_store.offer(id);
    if (!offer)
        throw ServiceError::notFound("This pairing code is unknown. Make a new one on the other device.");
    if (offer->status != "open")
        throw ServiceError(410, "used", "This pairing code was already used.");
    if (offer->expires < m_scheduler.nowMillis())
        throw ServiceError(410, "expired", "This pairing code has expired. Make a new one on the other device.");
    json::Value out = json::Value::object();
    out.set("boxKey", offer->boxKey);
    out.set("deviceKey", offer->deviceKey);
    out.set("name", offer->name);
    out.set("platform", offer->platform);
    out.set("expires", offer->expires / 1000);
    return out;
}

json::Value AccountService::approvePairing(const Caller &caller, const json::Value &body)
{
    showPairing(caller, body);
    auto offer = m_store.offer(textField(body, "offer", 64));
    offer->sealed = keyField(body, "sealed", 0, 4096);
    DeviceRecord d;
    d.id = randomHex(16);
    d.account = caller.account.id;
    d.name = offer->name;
    d.platform = offer->platform;
    d.publicKey = offer->deviceKey;
    d.added = d.lastSeen = m_scheduler.nowMillis();
    offer->status = "approved";
    offer->account = caller.account.id;
    offer->device = d.id;
    m_store.insertDevice(d);
    m_store.updateOffer(*offer);
    changed(caller.account.id);
    json::Value out = json::Value::object();
    out.set("device", d.id);
    return out;
}

json::Value AccountService::setPushTarget(const Caller &caller, const json::Value &body)
{
    DeviceRecord d = caller.device;
    d.pushGateway = textField(body, "gateway", 2048, false);
    d.pushTarget = textField(body, "target", 512, false);
    d.pushSecret = textField(body, "secret", 512, false);
    d.pushKey = textField(body, "publicKey", 512, false);
    m_store.updateDevice(d);
    return json::Value::object();
}

json::Value AccountService::requestKey(const Caller &caller, const json::Value &body)
{
    KeyRequestRecord r;
    r.id = textField(body, "id", 64);
    if (r.id.size() != 32 || r.id.find_first_not_of("0123456789abcdef") != std::string::npos)
        throw ServiceError::badRequest("\"id\" must be 32 hex digits.");
    if (m_store.keyRequest(r.id))
        throw ServiceError(409, "exists", "A key request with this id exists.");
    r.account = caller.account.id;
    r.device = caller.device.id;
    r.fingerprint = textField(body, "fingerprint", 256);
    r.signature = keyField(body, "signature", crypto_sign_BYTES);
    if (!signatureValid(caller.device.publicKey, "vantle-key-request\n" + r.id + "\n" + r.fingerprint, r.signature))
        throw ServiceError(401, "bad_signature", "The key request's signature is not valid.");
    r.created = m_scheduler.nowMillis();
    m_store.insertKeyRequest(r);
    changed(caller.account.id);
    json::Value out = json::Value::object();
    out.set("id", r.id);
    return out;
}

json::Value AccountService::announceKeyRequest(const Caller &caller, const json::Value &body)
{
    auto r = m_store.keyRequest(textField(body, "id", 64));
    if (!r || r->account != caller.account.id || r->device != caller.device.id)
        throw ServiceError::notFound("That key request is unknown.");
    const json::Value *targets = body.find("devices");
    if (!targets || !targets->isArray())
        throw ServiceError::badRequest("\"devices\" must be a list.");
    // The request is listed for every current device at its next pull; pushes wake them sooner
    // once the device has a push target.
    int64_t reached = 0;
    std::set<std::string> counted;
    for (const json::Value &t : targets->asArray()) {
        if (!t.isString() || !counted.insert(t.asString()).second)
            continue;
        auto d = m_store.device(t.asString());
        if (d && d->account == caller.account.id && d->status == "active" && d->id != caller.device.id)
            ++reached;
    }
    json::Value out = json::Value::object();
    out.set("reached", reached);
    return out;
}

json::Value AccountService::answerKeyRequest(const Caller &caller, const json::Value &body, const std::string &status)
{
    auto r = m_store.keyRequest(textField(body, "id", 64));
    if (!r || r->account != caller.account.id)
        throw ServiceError::notFound("That key request is unknown.");
    if (status == "cancelled") {
        if (r->device != caller.device.id)
            throw ServiceError::notFound("That key request is unknown.");
    } else if (r->device == caller.device.id) {
        throw ServiceError::badRequest("A device cannot answer its own key request.");
    }
    if (r->status != "pending" && status != "cancelled")
        throw ServiceError(410, "answered", "That key request was already answered.");
    r->status = status;
    if (status == "answered") {
        r->answer = keyField(body, "sealed", 0, 64 * 1024);
        r->answeredBy = caller.device.id;
    }
    m_store.updateKeyRequest(*r);
    changed(caller.account.id);
    return json::Value::object();
}

json::Value AccountService::receivedKey(const Caller &caller, const std::string &id)
{
    auto r = m_store.keyRequest(id);
    if (!r || r->account != caller.account.id || r->device != caller.device.id)
        throw ServiceError::notFound("That key request is unknown.");
    json::Value out = json::Value::object();
    out.set("status", r->status);
    out.set("sealed", r->status == "answered" ? json::Value(r->answer) : json::Value());
    return out;
}

} // namespace svc
