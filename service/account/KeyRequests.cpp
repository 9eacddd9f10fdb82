/*
 * Keeps one stored record per key request and moves it from pending to its outcome. The asking
 * device files a signed request, the account's other devices get it in the pending list, one of
 * them sets a status and may attach sealed text, and the asking device reads the result. Each step
 * on an existing request loads its record from the store and checks account and device before
 * acting. Changes are stored first and announced through the waits afterwards, so a woken device
 * finds them.
 */
#include "service/account/KeyRequests.h"

#include "service/account/RequestFields.h"
#include "service/account/RequestSigning.h"
#include "service/base/ServiceError.h"

#include <sodium.h>

#include <set>
#include <unordered_map>

namespace svc {

KeyRequests::KeyRequests(AccountStore &store, Scheduler &scheduler, ItemWaits &waits)
    : m_store(store), m_scheduler(scheduler), m_waits(waits)
{}

json::Value KeyRequests::pendingJson(const std::vector<KeyRequestRecord> &requests, const std::vector<DeviceRecord> &devices,
                                     const std::string &self)
{
    json::Value list = json::Value::array();
    // Points into `devices`, which must stay unchanged while the list is built.
    std::unordered_map<std::string, const DeviceRecord *> byId;
    for (const DeviceRecord &d : devices)
        byId.emplace(d.id, &d);
    for (const KeyRequestRecord &r : requests) {
        auto asking = byId.find(r.device);
        // A request whose device is gone or no longer active is left out. The end() test has to
        // come before the iterator is read.
        if (r.status != "pending" || r.device == self || asking == byId.end() || asking->second->status != "active")
            continue;
        json::Value v = json::Value::object();
        v.set("id", r.id);
        v.set("fingerprint", r.fingerprint);
        v.set("device", r.device);
        v.set("deviceName", asking->second->name);
        v.set("signature", r.signature);
        list.push(std::move(v));
    }
    return list;
}

json::Value KeyRequests::requestKey(const Caller &caller, const json::Value &body)
{
    KeyRequestRecord r;
    r.id = textField(body, "id", 64);
    // The signature covers the id, so the device picks it. Capitals are refused, which leaves each
    // id one spelling.
    if (r.id.size() != 32 || r.id.find_first_not_of("0123456789abcdef") != std::string::npos)
        throw ServiceError::badRequest("\"id\" must be 32 hex digits.");
    if (m_store.keyRequest(r.id))
        throw ServiceError(409, "exists", "A key request with this id exists.");
    r.account = caller.account.id;
    r.device = caller.device.id;
    r.fingerprint = textField(body, "fingerprint", 256);
    r.signature = keyField(body, "signature", crypto_sign_BYTES);
    // Neither id nor fingerprint can hold a newline, as textField refuses control characters, so
    // the three signed lines cannot run into one another.
    if (!signatureValid(caller.device.publicKey, "vantle-key-request\n" + r.id + "\n" + r.fingerprint, r.signature))
        throw ServiceError(401, "bad_signature", "The key request's signature is not valid.");
    r.created = m_scheduler.nowMillis();
    m_store.insertKeyRequest(r);
    m_waits.changed(caller.account.id);
    json::Value out = json::Value::object();
    out.set("id", r.id);
    return out;
}

json::Value KeyRequests::announceKeyRequest(const Caller &caller, const json::Value &body)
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
        // Repeats and non-texts are skipped, not refused: ["a", "a", 7] counts 1 when "a" is
        // another active device of the account.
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

json::Value KeyRequests::answerKeyRequest(const Caller &caller, const json::Value &body, const std::string &status)
{
    auto r = m_store.keyRequest(textField(body, "id", 64));
    if (!r || r->account != caller.account.id)
        throw ServiceError::notFound("That key request is unknown.");
    // Cancelling belongs to the asking device, every other status to the account's other devices.
    if (status == "cancelled") {
        if (r->device != caller.device.id)
            throw ServiceError::notFound("That key request is unknown.");
    } else if (r->device == caller.device.id) {
        throw ServiceError::badRequest("A device cannot answer its own key request.");
    }
    // A cancel passes in any state, so it can be repeated. After an answer it makes receivedKey
    // give null for the sealed text.
    if (r->status != "pending" && status != "cancelled")
        throw ServiceError(410, "answered", "That key request was already answered.");
    r->status = status;
    if (status == "answered") {
        // Size 0 selects the range check: 1 to 65536 decoded bytes, in at most 87389 characters of
        // Base64.
        r->answer = keyField(body, "sealed", 0, 64 * 1024);
        r->answeredBy = caller.device.id;
    }
    m_store.updateKeyRequest(*r);
    m_waits.changed(caller.account.id);
    return json::Value::object();
}

json::Value KeyRequests::receivedKey(const Caller &caller, const std::string &id)
{
    auto r = m_store.keyRequest(id);
    if (!r || r->account != caller.account.id || r->device != caller.device.id)
        throw ServiceError::notFound("That key request is unknown.");
    json::Value out = json::Value::object();
    out.set("status", r->status);
    // Null until the status is "answered". Reading changes nothing, so the device may ask again.
    out.set("sealed", r->status == "answered" ? json::Value(r->answer) : json::Value());
    return out;
}

} // namespace svc
