#pragma once

// One HTTP request as the service's routes see it, the answer they give, and the handle through
// which an answer is given later (a long poll answers when something changes or its time is up).

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace svc {

struct HttpRequest {
    std::string method;                                       // "GET", "POST", …
    std::string target;                                       // path and query as sent
    std::string path;                                         // the target before "?"
    std::string query;                                        // the target after "?", without it
    std::vector<std::pair<std::string, std::string>> headers; // names in lower case
    std::string body;
    std::string remote; // the peer's address, for rate limits and logs
    // The public key the request's signature was found valid with before it reached the loop;
    // empty when it was not checked there.
    std::string signatureCheckedWith;

    // The first header of that (lower-case) name, or none.
    const std::string *header(std::string_view name) const;
    // A query parameter, percent-decoded; empty when absent.
    std::string queryValue(std::string_view name) const;
};

// The key a client's address counts under in the limits per address: an IPv4 address (also one
// mapped into IPv6) as it is, an IPv6 address as its /64 (one host's usual share); anything else
// as it is.
std::string addressKey(const std::string &address);

struct HttpResponse {
    int status = 200;
    std::string contentType = "application/json";
    std::string body;
    // Further headers ("ETag", "Cache-Control" in place of the default "no-store").
    std::vector<std::pair<std::string, std::string>> headers;
    // One of a herd of answers given at once (waiting devices told of a change): the server
    // writes it after the answers to other requests.
    bool afterOthers = false;
};

// Where the answer to one request goes. The first answer counts; later ones are dropped, as are
// answers to a client that has gone.
class Responder {
public:
    virtual ~Responder() = default;
    virtual void respond(HttpResponse response) = 0;
    // Calls `gone` on the loop, once, should the client hang up before it is answered (at once
    // when it already has); then no answer is needed. A responder that cannot tell never calls it.
    virtual void onGone(std::function<void()> /*gone*/) {}
};

// What the HTTP server hands each request to.
class RequestHandler {
public:
    virtual ~RequestHandler() = default;
    // The largest body accepted for a request, read from its head before the body is read.
    virtual size_t bodyLimit(std::string_view method, std::string_view path) const = 0;
    // A body larger than this is read only once vouch() found the head's sender one that may
    // send it (a device the service knows): anyone else holds the service to small bodies.
    static constexpr size_t unvouchedBodyLimit = 64 * 1024;
    // Who sends a large body, as vouch() finds it from the request's head.
    enum class Sender {
        nobody, // refused from the head
        device, // a device of an account: its body may take any of the memory kept for bodies
        anyone, // a route open to anyone (the relay's messages): it shares the smaller part that
                // the bodies of senders nobody vouched for share
    };
    // Who sends the request whose head came (its body not yet read), for a body of up to
    // bodyLimit(): `done` runs on the loop with the answer, now or later.
    virtual void vouch(const HttpRequest & /*head*/, std::function<void(Sender)> done) { done(Sender::nobody); }
    virtual void handle(HttpRequest request, std::shared_ptr<Responder> responder) = 0;
};

} // namespace svc
