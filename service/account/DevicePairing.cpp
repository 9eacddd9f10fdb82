/*
 * Joins new devices to an account, lists its devices and removes them. A joining device posts an
 * offer holding its public keys; a signed-in device shows that offer, then approves it with a
 * sealed payload, and the newcomer's next signed poll collects the payload and deletes the offer.
 * The offer's row in the store is what links these requests, moving from open to approved. Removal
 * instead demands the password and a complete set of re-sealed items, then raises the account's
 * epoch. Approval and removal both end by waking the account's waiting devices.
 */
#include "service/account/DevicePairing.h"

#include "service/account/PushTargets.h"
#include "service/account/RequestFields.h"
#include "service/account/RequestSigning.h"
#include "service/base/ServiceError.h"
#include "common/Log.h"
#include "common/Random.h"

#include <sodium.h>

#include <cstdint>
#include <set>
#include <tuple>

namespace svc {

namespace {

// Pairing offers per peer address over 15 minutes.
constexpr int offersPerAddress = 30;
constexpr int64_t offerWindowMillis = 15 * 60 * 1000;

// Times are held in milliseconds and sent in whole seconds, rounded down: 1999 becomes 1.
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

} // namespace

// Keeps the order given and leaves out devices of any other status; with none active the result is
// an empty list, not null.
json::Value activeDevicesJson(const std::vector<DeviceRecord> &devices, const std::string &self)
{
    json::Value list = json::Value::array();
    for (const DeviceRecord &d : devices)
        if (d.status == "active")
            list.push(deviceJson(d, self));
    return list;
}

DevicePairing::DevicePairing(AccountStore &store, Scheduler &scheduler, AccountSignIn &signIn, ItemWaits &waits)
    : m_store(store), m_scheduler(scheduler), m_signIn(signIn), m_waits(waits), m_offers(offersPerAddress, offerWindowMillis)
{}

json::Value DevicePairing::devices(const Caller &caller)
{
    json::Value out = json::Value::object();
    out.set("devices", activeDevicesJson(m_store.devices(caller.account.id), caller.device.id));
    return out;
}

json::Value DevicePairing::offerPairing(const json::Value &body, const std::string &remote)
{
    if (!body.isObject())
        throw ServiceError::badRequest("The request must be a JSON object.");
    const int64_t now = m_scheduler.nowMillis();
    // Checked before the body's fields are read, so a throttled address gets 429 whatever it
    // sends.
    if (const int64_t wait = m_offers.waitSeconds(remote, now); wait > 0)
        throw ServiceError(429, "too_many_attempts", "Too many pairing offers. Try again in a few minutes.");
    OfferRecord o;
    o.id = randomHex(16);
    o.boxKey = keyField(body, "boxKey", crypto_box_PUBLICKEYBYTES);
    o.deviceKey = keyField(body, "deviceKey", crypto_sign_PUBLICKEYBYTES);
    o.name = textField(body, "name", 200);
    o.platform = textField(body, "platform", 32);
    o.expires = now + offerLifetimeMillis;
    // Counted only once the fields have parsed, so a malformed offer uses up none of the address's
    // allowance.
    m_offers.note(remote, now);
    // Each new offer also clears out expired ones. Polling an expired offer answers 410 while its
    // row remains and 404 once it is gone.
    m_store.deleteExpiredOffers(now);
    m_store.insertOffer(o);
    json::Value out = json::Value::object();
    out.set("offer", o.id);
    out.set("expires", o.expires / 1000);
    return out;
}

json::Value DevicePairing::pollPairing(const json::Value &body)
{
    const std::string id = textField(body, "offer", 64);
    const std::string signature = keyField(body, "signature", crypto_sign_BYTES);
    auto offer = m_store.offer(id);
    if (!offer)
        throw ServiceError::notFound("This pairing offer is unknown.");
    // The offer id alone is not enough to collect the result: the signature over the prefix and id
    // must verify against the device key stored with the offer.
    if (!signatureValid(offer->deviceKey, "vantle-pairing-poll\n" + id, signature))
        throw ServiceError(401, "bad_signature", "The request's signature is not valid.");
    json::Value out = json::Value::object();
    // Tested before the expiry, so an offer approved in its last second can still be collected
    // afterwards.
    if (offer->status == "approved") {
        auto account = m_store.account(offer->account);
        out.set("status", "approved");
        out.set("sealed", offer->sealed);
        // Sent as a string, because JSON readers that hold numbers as doubles lose precision above
        // 2^53.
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

json::Value DevicePairing::removeDevice(const Caller &caller, const json::Value &body)
{
    m_signIn.checkPassword(caller, body, "authKey");
    const std::string target = textField(body, "device", 64);
    auto removed = m_store.device(target);
    // A device of another account gets the same answer as an unknown one, so the reply does not
    // reveal that it exists.
    if (!removed || removed->account != caller.account.id || removed->status != "active")
        throw ServiceError::notFound("That device is not part of this account.");
    if (removed->id == caller.device.id)
        throw ServiceError::badRequest("A device cannot remove itself; sign out instead.");
    // The account key changes: every item comes back sealed with the new key, and the key comes
    // sealed with the password's key (and to the recovery code, when there is one).
    if (intField(body, "cursor", 0, INT64_MAX) != caller.account.cursor)
        throw ServiceError(409, "changed", "The account changed meanwhile; pull and try again.");
    const std::string wrapped = keyField(body, "wrappedKey", 0, 256);
    // A recovery code that was already used counts as none: no new sealed key is demanded, and the
    // stored one stays as it is.
    const bool hasRecovery = !caller.account.recoveryAuthHash.empty() && !caller.account.recoveryUsed;
    const std::string recoverySealed = hasRecovery ? keyField(body, "recoverySealed", 0, 256) : std::string();
    const json::Value *items = body.find("items");
    if (!items || !items->isArray())
        throw ServiceError::badRequest("\"items\" must be a list.");
    std::set<std::pair<std::string, std::string>> given;
    // Collected first and written only after every check below has passed, so a refused request
    // re-seals no item.
    std::vector<std::tuple<std::string, std::string, std::string>> sealed;
    for (const json::Value &item : items->asArray()) {
        const std::string kind = textField(item, "kind", 64);
        const std::string id = textField(item, "id", 512);
        const std::string sealedBody = keyField(item, "body", 0, largestItemBody);
        // Refuses an unknown item, a deleted one (its body is empty) and a repeat, which the set's
        // insert reports. What ends up in the set is therefore distinct live items.
        auto existing = m_store.item(caller.account.id, kind, id);
        if (!existing || !existing->body || !given.insert({kind, id}).second)
            throw ServiceError::badRequest("\"items\" must hold each item of the account once.");
        sealed.emplace_back(kind, id, sealedBody);
    }
    // Every live item must be there, or some would stay sealed with the old key.
    size_t live = 0;
    // Pages through the items by sequence number until a page comes back short. An exact multiple
    // of the page size costs one more, empty read, which ends the loop before back() is called.
    for (int64_t since = 0;;) {
        const auto page = m_store.itemsSince(caller.account.id, since, largestPage);
        for (const ItemRecord &item : page)
            live += item.body ? 1 : 0;
        if (page.size() < largestPage)
            break;
        since = page.back().seq;
    }
    // Since the given items are distinct and live, equal counts mean equal sets: with 3 live items
    // and 2 given, one was left out and the request is refused.
    if (live != given.size())
        throw ServiceError::badRequest("\"items\" must hold each item of the account once.");

    removed->status = "removed";
    PushTargets::forget(*removed);
    m_store.updateDevice(*removed);
    // Only the removed device's pending requests are cancelled; settled ones and those of other
    // devices stay untouched.
    for (KeyRequestRecord &r : m_store.keyRequests(caller.account.id))
        if (r.device == removed->id && r.status == "pending") {
            r.status = "cancelled";
            m_store.updateKeyRequest(r);
        }
    // Starts at the caller's cursor, which is what an account without items gets back; otherwise
    // the last put's number is returned.
    int64_t cursor = caller.account.cursor;
    for (const auto &[kind, id, sealedBody] : sealed)
        cursor = m_store.putItem(caller.account.id, kind, id, sealedBody);
    // Read afresh, since caller.account was loaded before the puts above.
    AccountRecord a = *m_store.account(caller.account.id);
    a.epoch = caller.account.epoch + 1;
    a.wrappedKey = wrapped;
    if (hasRecovery)
        a.recoverySealed = recoverySealed;
    m_store.updateAccount(a);
    // Passes no item cursor, so device statuses are read again and a wait held by the removed
    // device ends with a 401.
    m_waits.changed(caller.account.id);
    VLOG_INFO("a device of account %lld was removed; its key is now number %lld", static_cast<long long>(a.id),
              static_cast<long long>(a.epoch));
    json::Value out = json::Value::object();
    out.set("epoch", a.epoch);
    out.set("cursor", cursor);
    return out;
}

json::Value DevicePairing::showPairing(const Caller &caller, const json::Value &body)
{
    const std::string id = textField(body, "offer", 64);
    auto offer = m_store.offer(id);
    if (!offer)
        throw ServiceError::notFound("This pairing code is unknown. Make a new one on the other device.");
    // Comes before the expiry check, so an approved offer is reported as used even after its time
    // has run out.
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

json::Value DevicePairing::approvePairing(const Caller &caller, const json::Value &body)
{
    // Called for its checks alone: an unknown, used or expired offer throws here, before anything
    // is written.
    showPairing(caller, body);
    auto offer = m_store.offer(textField(body, "offer", 64));
    offer->sealed = keyField(body, "sealed", 0, 4096);
    DeviceRecord d;
    d.id = randomHex(16);
    d.account = caller.account.id;
    // Name, platform and key come from the offer, not from the approving request, so the device
    // joins as it described itself.
    d.name = offer->name;
    d.platform = offer->platform;
    d.publicKey = offer->deviceKey;
    d.added = d.lastSeen = m_scheduler.nowMillis();
    offer->status = "approved";
    // The poll reads the account and device from the offer, as the new device knows neither yet.
    offer->account = caller.account.id;
    offer->device = d.id;
    m_store.insertDevice(d);
    m_store.updateOffer(*offer);
    m_waits.changed(caller.account.id);
    json::Value out = json::Value::object();
    out.set("device", d.id);
    return out;
}

} // namespace svc
