#pragma once

// The service's routes: each request's method and path to the account logic, its JSON body in,
// its JSON answer or error out. Every write of a request is committed before its answer leaves
// (the account logic commits once per turn of the loop).

#include "service/base/HttpMessage.h"
#include "service/routes/Catalogues.h"

#include <optional>
#include <string>

namespace svc {

class AccountService;
class PushGateway;
class RelayService;

class Router final : public RequestHandler {
public:
    // `dataFolder` holds the operator's "app-status.json".
    Router(AccountService &accounts, std::string dataFolder);
    // The push gateway's routes ("v1/push/…"); without one they are not there.
    void setPushGateway(PushGateway *push) { m_push = push; }
    // The relay's routes ("v1/relay/messages"); without one they are not there.
    void setRelay(RelayService *relay) { m_relay = relay; }
    // The service sits behind a proxy that passes each client's address in X-Forwarded-For: the
    // limits per address then count that address (the last the proxy added), not the proxy's.
    // Without it the header is ignored, and every client, loopback ones too, counts as the
    // address it connects from.
    void setBehindProxy(bool behind) { m_behindProxy = behind; }

    size_t bodyLimit(std::string_view method, std::string_view path) const override;
    // A large body comes only from a device the accounts know; the relay's messages carry their
    // sender's signature in the body and are held to the relay's own limit.
    void vouch(const HttpRequest &head, std::function<void(Sender)> done) override;
    void handle(HttpRequest request, std::shared_ptr<Responder> responder) override;

    // The largest body of most requests, and of a device removal (which carries every item
    // sealed with the new key).
    static constexpr size_t largestBody = 1024 * 1024;
    static constexpr size_t largestRemovalBody = 256 * 1024 * 1024;

private:
    void serve(const HttpRequest &request, std::shared_ptr<Responder> responder);
    HttpResponse route(const HttpRequest &request, std::shared_ptr<Responder> &responder);
    HttpResponse appStatus() const;
    // The gateway's routes; false when the path is none of them.
    bool routePush(const HttpRequest &request, std::shared_ptr<Responder> &responder, HttpResponse &out);
    AccountService &m_accounts;
    std::string m_dataFolder;
    Catalogues m_catalogues;
    PushGateway *m_push = nullptr;
    RelayService *m_relay = nullptr;
    bool m_behindProxy = false;
};

// The client's address as the proxy in front passed it: the last entry of X-Forwarded-For when it
// is an IP address, else nothing.
std::optional<std::string> forwardedClient(const HttpRequest &request);

// The JSON error answer: {"error": code, "message": sentence}.
HttpResponse errorResponse(int status, const std::string &code, const std::string &message);

} // namespace svc
