/*
 * A request can pass here twice. checkSignatureThen() may have its signature verified on a worker
 * with a remembered key, and authenticate() then reads the device from the store and decides. The
 * first pass refuses nothing: it only leaves in the request the key that verified it. The
 * remembered keys come from authenticate() alone, after a signature held.
 */
#include "service/account/SignedRequests.h"

#include "service/account/RequestFields.h"
#include "service/account/RequestSigning.h"
#include "service/base/ServiceError.h"
#include "common/Log.h"

#include <optional>
#include <stdexcept>

namespace svc {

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
        // stoll stops at the first character it cannot use: "12x" gives 12 with 2 of 3 characters
        // used, and is refused here.
        if (used != counterText->size())
            throw std::invalid_argument("counter");
        out.epoch = std::stoll(*epochText, &used);
        if (used != epochText->size())
            throw std::invalid_argument("epoch");
    } catch (const std::logic_error &) {
        // Text that is no number and a number too large for the type both end here, since stoll's
        // two exceptions derive from logic_error.
        throw ServiceError(401, "unsigned", "The request's signature headers are malformed.");
    }
    return true;
}

// Devices whose keys are kept at most; past it the list starts again.
constexpr size_t keptKeys = 100000;

} // namespace

SignedRequests::SignedRequests(AccountStore &store, Scheduler &scheduler, ServiceTurns &turns)
    : m_store(store), m_scheduler(scheduler), m_turns(turns), m_waits(scheduler, waitsPerPass)
{}

void SignedRequests::checkSignatureThen(const std::shared_ptr<HttpRequest> &request, std::function<void()> then)
{
    if (request->method == "GET" && request->path == "/v1/wait")
        m_waits.add([this, request, then = std::move(then)]() mutable { checkNow(request, std::move(then), true); });
    else
        checkNow(request, std::move(then), false);
}

void SignedRequests::checkNow(const std::shared_ptr<HttpRequest> &request, std::function<void()> then, bool wait)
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
    // Without a remembered key the request goes on unchecked, and authenticate() verifies it on
    // the loop and keeps the key for the next one.
    if (key == m_keys.end()) {
        then();
        return;
    }
    // The headers are held as pointers into the request, so the captured request must live until a
    // worker has built the text.
    auto text = [request, h] {
        return requestSigningText(request->method, request->target, *h.device, h.counter, h.epoch, request->body);
    };
    m_checks.check(
        key->second, std::move(text), *h.signature,
        [this, request, key = key->second, then = std::move(then), wait](bool valid) {
            // A signature found wrong here is checked once more on the loop, which refuses it.
            if (valid)
                request->signatureCheckedWith = key;
            // A checked wait joins the backlog a second time, so that thousands of finished checks
            // also reach the loop in slices. The backlog belongs to the loop, hence the post from
            // the worker.
            if (wait)
                m_scheduler.post([this, then] { m_waits.add(then); });
            else
                m_scheduler.post(then);
        },
        wait ? SignatureChecks::Turn::afterOthers : SignatureChecks::Turn::first);
}

// The signature covers the body, which has not been read yet, so only the device and its counter
// are looked at here. Both are copied into the work, which may run after this call has returned.
void SignedRequests::vouchForBody(const HttpRequest &head, std::function<void(bool)> done)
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
    m_turns.run(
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
            // This work queues no answer, so the turn's commit has to be asked for here.
            m_turns.flushSoon();
        },
        *h.device);
}

Caller SignedRequests::authenticate(const HttpRequest &request, bool needsCurrentKey)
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
    // The worker's result counts only if it used the very key the store holds now; an empty value
    // means no worker found the signature valid.
    if (request.signatureCheckedWith.empty() || request.signatureCheckedWith != device->publicKey) {
        const std::string text = requestSigningText(request.method, request.target, *deviceId, counter, epoch, request.body);
        if (!signatureValid(device->publicKey, text, *h.signature))
            throw ServiceError(401, "bad_signature", "The request's signature is not valid.");
        // Dropping all keys costs only time: each device's next request is verified on the loop
        // again and puts its key back.
        if (m_keys.size() >= keptKeys)
            m_keys.clear();
        m_keys[device->id] = device->publicKey;
    }
    // The counter is taken only once the signature holds, or a wrongly signed request could use up
    // a number the device still needs.
    if (!acceptCounter(*device, counter))
        throw ServiceError(401, "replayed", "This request was already received.");
    device->lastSeen = m_scheduler.nowMillis();
    // Stored ahead of the standing checks, so a request refused below has used its counter too.
    m_store.updateDeviceCounter(*device);
    if (device->status == "account_deleted")
        throw signedOut("This account was deleted.");
    if (device->status == "removed")
        throw signedOut("This device was removed from your account.");
    if (device->status != "active")
        throw signedOut("This device was signed out of your account.");
    if (!account || account->deleted)
        throw signedOut("This account was deleted.");
    // A request signed for epoch 3 while the account is at 4 gets the 409 here, but passes where
    // the caller does not need the current key.
    if (needsCurrentKey && epoch != account->epoch)
        throw ServiceError(409, "key_changed", "The account's encryption key changed.");
    return {std::move(*device), std::move(*account)};
}

} // namespace svc
