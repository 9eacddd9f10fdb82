#pragma once

// The service's HTTP/1.1 server (Boost.Beast, over TLS or, on loopback only, plain): reads each
// request's head, refuses bodies over the route's limit (and large ones from senders the handler
// does not vouch for), hands the request to the handler and writes its answer whenever it comes;
// connections that stall while sending or reading are closed, and connections and buffered
// bodies are held to the limits of ConnectionLimits. Connections are read, parsed and written
// (TLS included) on a few network threads; the handler is called on the loop only, and its
// answers cross back to the connection's thread.

#include "service/base/HttpMessage.h"

#include <cstdint>
#include <memory>
#include <string>

namespace svc {

class EventLoop;

struct ServerOptions {
    std::string address = "127.0.0.1";
    uint16_t port = 8443; // 0: any free port
    bool tls = true;
    std::string certificatePem; // with tls
    std::string privateKeyPem;
    // The threads the connections are read, parsed and written on (TLS too), beside the loop
    // that serves their requests; 0: as suits this machine.
    unsigned networkThreads = 0;
};

class HttpServer {
public:
    HttpServer(EventLoop &loop, ServerOptions options, RequestHandler &handler);
    ~HttpServer();

    // Opens the listening socket; false with the reason in `error`.
    bool listen(std::string *error);
    // The port it listens on (the chosen one when asked for any).
    uint16_t port() const;
    size_t connections() const;

    // How long a peer may take to send a request's head and body, or to read an answer.
    static constexpr int stallSeconds = 30;

    struct Private; // the sessions reach the server through it

private:
    std::shared_ptr<Private> d;
};

// Whether `address` is a loopback address (127.0.0.0/8 or ::1).
bool isLoopbackAddress(const std::string &address);

} // namespace svc
