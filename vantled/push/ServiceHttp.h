#pragma once

// One HTTP exchange of the daemon with the person's Vantle service (its push gateway, its relay),
// blocking, with time limits; the daemon runs it on a thread of its own. HTTPS checks the
// service's certificate by the pin its address carries ("#sha256:<hex>", the service's own
// certificate) or else by the system's CAs; plain HTTP goes to loopback only, so no credential
// crosses a network in the clear.

#include <string>
#include <utility>
#include <vector>

struct ServiceAnswer {
    int status = 0; // 0: no answer came
    std::string body;
};

// `path` is taken as it is under the base address's path (no leading "/"; a query may follow).
// Header names and values may not hold line breaks.
ServiceAnswer serviceExchange(const std::string &base, const std::string &method, const std::string &path,
                              const std::vector<std::pair<std::string, std::string>> &headers, const std::string &body,
                              std::string *error);

// How long connecting, sending and reading may each take, and the longest answer read. The whole
// exchange (connecting, TLS, sending and reading the whole answer) ends within
// `serviceDeadlineMs` whatever the service does: an answer that drips a byte at a time is given
// up then.
constexpr int serviceTimeoutSeconds = 15;
constexpr int serviceDeadlineMs = 2 * 60 * 1000;
// Makes every exchange from now on end within `ms` (tests make it small); 0 restores the default.
void setServiceDeadline(int ms);
// (A relay's collection answer holds up to 16 MB of sealed messages.)
constexpr size_t largestServiceAnswer = 20 * 1024 * 1024;
