/*
 * Turns each request into one answer from the account logic, the push gateway, the relay or the
 * operator's files. handle settles the client's address, has the signature checked and queues
 * serve through the account logic; serve calls route, makes an error answer of whatever is thrown
 * and gives the result back to the account logic to send. The responder travels by reference
 * through route and routePush: a route that answers later passes it on and resets it, and serve
 * then sends nothing itself. bodyLimit and vouch judge a request by its method, path and head
 * alone.
 */
#include "service/routes/Router.h"

#include "service/account/AccountService.h"
#include "common/Files.h"
#include "common/Json.h"
#include "common/Log.h"
#include "service/base/ServiceError.h"
#include "service/push/PushGateway.h"
#include "service/relay/RelayService.h"

#include <arpa/inet.h>

namespace svc {

namespace {

HttpResponse ok(const json::Value &value)
{
    return {200, "application/json", json::write(value)};
}

// Refuses well-formed JSON that is not an object too, such as a list, so what the routes hand on
// is always an object. The refusal is thrown, and serve makes the error answer of it.
json::Value bodyJson(const HttpRequest &request)
{
    std::string error;
    auto value = json::parse(request.body, &error, 32);
    if (!value)
        throw ServiceError::badRequest("The body is not valid JSON: " + error);
    if (!value->isObject())
        throw ServiceError::badRequest("The body must be a JSON object.");
    return std::move(*value);
}

// Empty text counts as 0; other text must be a whole number of zero or more that fits 64 bits.
int64_t queryNumber(const HttpRequest &request, const char *name)
{
    const std::string text = request.queryValue(name);
    if (text.empty())
        return 0;
    try {
        size_t used = 0;
        const long long n = std::stoll(text, &used);
        // stoll stops at the first character it cannot use: "12ab" gives 12 with `used` at 2 of 4
        // characters, and only this comparison refuses it.
        if (used != text.size() || n < 0)
            throw std::invalid_argument(name);
        return n;
    } catch (const std::logic_error &) {
        // stoll throws invalid_argument for "abc" and out_of_range for a number too large. Both
        // are logic_errors, as is the one thrown above, so the caller hears the same refusal for
        // each.
        throw ServiceError::badRequest(std::string("\"") + name + "\" must be a whole number.");
    }
}

} // namespace

std::optional<std::string> forwardedClient(const HttpRequest &request)
{
    const std::string *header = request.header("x-forwarded-for");
    if (!header)
        return std::nullopt;
    // Only the text after the last comma counts: "one, two " leaves " two ", trimmed to "two"
    // below. Without a comma the whole value is the entry.
    const size_t comma = header->rfind(',');
    std::string last = comma == std::string::npos ? *header : header->substr(comma + 1);
    const auto first = last.find_first_not_of(" \t");
    const auto end = last.find_last_not_of(" \t");
    // An empty value, or one ending in a comma, has no last entry. With nothing returned, handle
    // keeps the address of the connection.
    if (first == std::string::npos)
        return std::nullopt;
    last = last.substr(first, end - first + 1);
    // Sized for IPv6, which also has room for the shorter IPv4 form. The parsed bytes are dropped:
    // only whether the text parses matters, so an entry with a port or brackets counts as nothing.
    unsigned char address[sizeof(in6_addr)];
    if (inet_pton(AF_INET, last.c_str(), address) != 1 && inet_pton(AF_INET6, last.c_str(), address) != 1)
        return std::nullopt;
    return last;
}

HttpResponse errorResponse(int status, const std::string &code, const std::string &message)
{
    json::Value v = json::Value::object();
    v.set("error", code);
    v.set("message", message);
    return {status, "application/json", json::write(v)};
}

// The folder is copied into m_dataFolder first and moved into m_catalogues last. Members are
// initialised in the order the class declares them, so m_catalogues has to stay declared after
// m_dataFolder, or the copy would be taken from a moved-from string.
Router::Router(AccountService &accounts, std::string dataFolder)
    : m_accounts(accounts), m_dataFolder(dataFolder), m_catalogues(std::move(dataFolder))
{}

// The path alone decides, whatever the method, and the limits hold even when no gateway or relay
// is set.
size_t Router::bodyLimit(std::string_view method, std::string_view path) const
{
    if (path.rfind("/v1/push/", 0) == 0)
        return PushGateway::largestBody;
    if (path == "/v1/relay/messages")
        return RelayService::largestBody;
    return path == "/v1/devices/remove" ? largestRemovalBody : largestBody;
}

// With a relay set, its message path is let through at once, and `done` runs before this returns.
// Without one, that path is vouched for by the account logic like the others.
void Router::vouch(const HttpRequest &head, std::function<void(Sender)> done)
{
    if (m_relay && head.path == "/v1/relay/messages") {
        done(Sender::anyone);
        return;
    }
    m_accounts.vouchForBody(head, [done = std::move(done)](bool known) { done(known ? Sender::device : Sender::nobody); });
}

// The address must be final before the request is shared, since the routes pass request.remote on
// for the limits per address. The proxy's entry replaces it first, and addressKey then shortens
// whichever address was chosen.
void Router::handle(HttpRequest request, std::shared_ptr<Responder> responder)
{
    if (m_behindProxy)
        if (auto client = forwardedClient(request))
            request.remote = std::move(*client);
    // The limits per address count an IPv6 client's /64 as one.
    request.remote = addressKey(request.remote);
    // Both callbacks hold the request by shared pointer, so it lives until the last of them is
    // gone, however late they run. They hold the router as a bare `this`, so it must outlive the
    // queued work.
    auto shared = std::make_shared<HttpRequest>(std::move(request));
    m_accounts.checkSignatureThen(shared, [this, shared, responder = std::move(responder)]() mutable {
        // The device named in the header and the item flag only describe the work to run; an empty
        // id stands for a request naming no device. The two paths are those route hands to putItem
        // and deleteItem.
        const std::string *device = shared->header("x-vantle-device");
        const bool changesItems = shared->method == "POST"
            && (shared->path == "/v1/items/put" || shared->path == "/v1/items/delete");
        m_accounts.run([this, shared, responder = std::move(responder)]() mutable { serve(*shared, std::move(responder)); },
                       device ? *device : std::string(), changesItems);
    });
}

void Router::serve(const HttpRequest &request, std::shared_ptr<Responder> responder)
{
    HttpResponse response;
    try {
        // When a waiting route throws before it resets the responder, the responder is still set
        // here, so the error is answered like any other.
        response = route(request, responder);
    } catch (const ServiceError &e) {
        response = errorResponse(e.status(), e.code(), e.what());
    } catch (const std::exception &e) {
        // An unexpected failure's text goes to the log only; the client hears a fixed sentence. A
        // ServiceError keeps its own status, code and message.
        VLOG_ERROR("%s %s failed: %s", request.method.c_str(), request.path.c_str(), e.what());
        response = errorResponse(500, "internal", "The service failed to answer this request.");
    }
    // The request's writes (even just a signed request's counter) are kept before anyone hears
    // of them.
    if (responder)
        m_accounts.answer(std::move(responder), std::move(response));
}

// Tries the routes from top to bottom; the first match answers. Where signedBy and bodyJson are
// arguments of one call, C++ leaves their order open, so a request with both a bad signature and a
// bad body may get either error.
HttpResponse Router::route(const HttpRequest &request, std::shared_ptr<Responder> &responder)
{
    const std::string &m = request.method;
    const std::string &p = request.path;
    const bool get = m == "GET", post = m == "POST";
    // Passing false asks authenticate not to insist on the current key, as for listing devices,
    // signing out or deleting the account.
    auto signedBy = [&](bool needsCurrentKey) { return m_accounts.authenticate(request, needsCurrentKey); };

    if (get && p == "/v1/app-status")
        return appStatus();
    if (get && p == "/v1/prices")
        return m_catalogues.prices(request);
    // Only two paths get here, of 17 and 21 characters, so the longer one is the signature.
    if (get && (p == "/looks/looks.json" || p == "/looks/looks.json.sig"))
        return m_catalogues.looks(request, p.size() > std::string_view("/looks/looks.json").size());
    // False means the path is not the gateway's and the search goes on. For a waiting push request
    // it is true with an empty response, which serve never sends because the responder was reset.
    if (HttpResponse pushed; routePush(request, responder, pushed))
        return pushed;
    // Without a relay these three tests fail, and the request ends in the refusals at the bottom
    // like an unknown path.
    if (m_relay && post && p == "/v1/relay/mailbox")
        return ok(m_relay->openMailbox(bodyJson(request), request.remote));
    if (m_relay && post && p == "/v1/relay/messages")
        return ok(m_relay->deposit(bodyJson(request), request.remote));
    if (m_relay && get && p == "/v1/relay/messages")
        return ok(m_relay->collect(request, queryNumber(request, "since")));
    if (get && p == "/v1/confirm")
        return {200, "text/plain; charset=utf-8", m_accounts.confirmEmail(request.queryValue("token")) + "\n"};
    // From here to the pairing poll no signature is asked for. Most of these routes pass the
    // client's address along instead.
    if (post && p == "/v1/account/params")
        return ok(m_accounts.passwordParameters(bodyJson(request)));
    if (post && p == "/v1/accounts")
        return ok(m_accounts.createAccount(bodyJson(request), request.remote));
    if (post && p == "/v1/signin")
        return ok(m_accounts.signIn(bodyJson(request), request.remote));
    if (post && p == "/v1/recover/key")
        return ok(m_accounts.recoveryKey(bodyJson(request), request.remote));
    if (post && p == "/v1/recover")
        return ok(m_accounts.recover(bodyJson(request), request.remote));
    if (post && p == "/v1/pairing")
        return ok(m_accounts.offerPairing(bodyJson(request), request.remote));
    if (post && p == "/v1/pairing/poll")
        return ok(m_accounts.pollPairing(bodyJson(request)));

    // The routes from here to the last key request all authenticate the caller through signedBy.
    if (get && p == "/v1/pull")
        return ok(m_accounts.pull(signedBy(true), queryNumber(request, "since")));
    if (get && p == "/v1/wait") {
        const Caller caller = signedBy(true);
        m_accounts.wait(caller, queryNumber(request, "since"), queryNumber(request, "timeout"), responder);
        responder.reset(); // answered by the wait
        return {};
    }
    if (post && p == "/v1/items/put")
        return ok(m_accounts.putItem(signedBy(true), bodyJson(request)));
    if (post && p == "/v1/items/delete")
        return ok(m_accounts.deleteItem(signedBy(true), bodyJson(request)));
    if (get && p == "/v1/devices")
        return ok(m_accounts.devices(signedBy(false)));
    if (get && p == "/v1/account")
        return ok(m_accounts.accountInfo(signedBy(false)));
    if (post && p == "/v1/account/confirmation")
        return ok(m_accounts.resendConfirmation(signedBy(false)));
    if (post && p == "/v1/signout")
        return ok(m_accounts.signOut(signedBy(false)));
    if (post && p == "/v1/account/delete")
        return ok(m_accounts.deleteAccount(signedBy(false), bodyJson(request)));
    if (post && p == "/v1/recovery-code")
        return ok(m_accounts.setRecoveryCode(signedBy(true), bodyJson(request)));
    if (post && p == "/v1/password")
        return ok(m_accounts.changePassword(signedBy(true), bodyJson(request)));
    if (post && p == "/v1/devices/remove")
        return ok(m_accounts.removeDevice(signedBy(true), bodyJson(request)));
    if (post && p == "/v1/pairing/show")
        return ok(m_accounts.showPairing(signedBy(true), bodyJson(request)));
    if (post && p == "/v1/pairing/approve")
        return ok(m_accounts.approvePairing(signedBy(true), bodyJson(request)));
    if (post && p == "/v1/push-target")
        return ok(m_accounts.setPushTarget(signedBy(false), bodyJson(request)));
    if (post && p == "/v1/key-requests")
        return ok(m_accounts.requestKey(signedBy(true), bodyJson(request)));
    if (post && p == "/v1/key-requests/announce")
        return ok(m_accounts.announceKeyRequest(signedBy(true), bodyJson(request)));
    // Declining, answering and cancelling share one method; the word passed is what tells them
    // apart.
    if (post && p == "/v1/key-requests/decline")
        return ok(m_accounts.answerKeyRequest(signedBy(true), bodyJson(request), "declined"));
    if (post && p == "/v1/key-requests/answer")
        return ok(m_accounts.answerKeyRequest(signedBy(true), bodyJson(request), "answered"));
    if (post && p == "/v1/key-requests/cancel")
        return ok(m_accounts.answerKeyRequest(signedBy(true), bodyJson(request), "cancelled"));
    if (get && p == "/v1/key-requests/answer")
        return ok(m_accounts.receivedKey(signedBy(true), request.queryValue("id")));

    // PUT passes because the gateway has a route for it. So DELETE on an unknown path gives 405,
    // while GET on "/v1/signin" gives 404: a known path with the wrong one of GET, POST and PUT is
    // not told apart here.
    if (!get && !post && m != "PUT")
        throw ServiceError(405, "method_not_allowed", "This method is not allowed here.");
    throw ServiceError::notFound("There is nothing at this address.");
}

bool Router::routePush(const HttpRequest &request, std::shared_ptr<Responder> &responder, HttpResponse &out)
{
    static const std::string targets = "/v1/push/targets";
    const std::string &m = request.method;
    const std::string &p = request.path;
    // Compares the beginning only, so "/v1/push/targetsX" passes here and is turned away by the
    // slash test below.
    if (!m_push || p.compare(0, targets.size(), targets) != 0)
        return false;
    if (p == targets) {
        if (m != "POST")
            throw ServiceError(405, "method_not_allowed", "This method is not allowed here.");
        out = ok(m_push->createTarget(bodyJson(request), request.remote));
        return true;
    }
    // The path is longer than the prefix here, as the equal case has returned or thrown, so this
    // index is in range.
    if (p[targets.size()] != '/')
        return false;
    std::string id = p.substr(targets.size() + 1);
    std::string rest;
    // "/v1/push/targets/ab12/pushes" gives id "ab12" and rest "/pushes". The rest keeps its slash,
    // so a trailing one ("ab12/") leaves "/" and matches no route. It is copied before resize cuts
    // it off.
    if (const auto slash = id.find('/'); slash != std::string::npos) {
        rest = id.substr(slash);
        id.resize(slash);
    }
    if (id.empty())
        return false;
    // Null when the request has no such header; it goes to the gateway as it is, since these
    // routes do not use signedBy.
    const std::string *authorization = request.header("authorization");
    if (rest.empty() && m == "PUT") {
        out = ok(m_push->updateTarget(id, authorization, bodyJson(request)));
        return true;
    }
    if (rest == "/pushes" && m == "POST") {
        out = ok(m_push->send(id, authorization, bodyJson(request)));
        return true;
    }
    if (rest == "/pushes" && m == "GET") {
        m_push->wait(id, authorization, queryNumber(request, "since"), queryNumber(request, "timeout"), responder);
        responder.reset(); // answered by the gateway
        out = {};
        return true;
    }
    // A known path with another method is refused here; a deeper path gives false and ends as not
    // found in route.
    if (rest.empty() || rest == "/pushes")
        throw ServiceError(405, "method_not_allowed", "This method is not allowed here.");
    return false;
}

HttpResponse Router::appStatus() const
{
    // The operator's notice for the apps, as they wrote it; a file that is not a JSON object
    // gives the empty status (and a line in the log), never a broken answer.
    const std::string path = m_dataFolder + "/app-status.json";
    // Without a notice of the operator's the apps hear that there is no update, which they tell
    // apart from a service they could not ask.
    static const char *noNotice = R"({"update":"none"})";
    // Read again for each request, so a replaced notice shows at the next one. A file that cannot
    // be read gives the empty status without a line in the log.
    const auto text = readFile(path);
    if (!text)
        return {200, "application/json", noNotice};
    auto value = json::parse(*text);
    if (!value || !value->isObject()) {
        VLOG_WARN("%s is not a JSON object; the apps hear there is no update", path.c_str());
        return {200, "application/json", noNotice};
    }
    // The parsed value is written anew, so spacing may differ from the operator's file.
    return ok(*value);
}

} // namespace svc
