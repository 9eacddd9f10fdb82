#pragma once

// The service's routes: each request's method and path to the account logic, its JSON body in,
// its JSON answer or error out. Every write of a request is committed before its answer leaves
// (the account logic commits once per turn of the loop).

#include "common/HttpMessage.h"

#include <string>

namespace svc {

class AccountService;

class Router final : public RequestHandler {
public:
    // `dataFolder` holds the operator's "app-status.json".
    Router(AccountService &accounts, std::string dataFolder);

    size_t bodyLimit(std::string_view method, std::string_view path) const override;
    void handle(HttpRequest request, std::shared_ptr<Responder> responder) override;

    // The largest body of most requests, and of a device removal (which carries every item
    // sealed with the new key).
    static constexpr size_t largestBody = 1024 * 1024;
    static constexpr size_t largestRemovalBody = 256 * 1024 * 1024;

private:
    void serve(const HttpRequest &request, std::shared_ptr<Responder> responder);
    HttpResponse route(const HttpRequest &request, std::shared_ptr<Responder> &responder);
    HttpResponse appStatus() const;
    AccountService &m_accounts;
    std::string m_dataFolder;
};

// The JSON error answer: {"error": code, "message": sentence}.
HttpResponse errorResponse(int status, const std::string &code, const std::string &message);

} // namespace svc
