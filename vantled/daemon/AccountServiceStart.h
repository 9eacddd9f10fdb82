#pragma once

// The account service Set Up installed for this account as a process of its own (its login had
// no systemd user manager, which would keep it running): when the daemon starts and that service
// does not run, the daemon starts it again as Set Up last started it. Set Up keeps how in
// ~/.local/share/vantle-service/serve.conf ("how=process", "address=" the loopback or every
// address, "port="); the program is ~/.local/share/vantle-service/bin/vantle-service, run only
// when it and its folders are this account's own and no other account may change them.

#include <optional>
#include <string>

namespace account_service {

struct Start {
    std::string address; // "127.0.0.1" or "0.0.0.0"
    int port = 0;
};
// The start serve.conf's text asks for; none unless it says "how=process" with an address and
// port of those Set Up gives.
std::optional<Start> startOf(const std::string &conf);

enum class Outcome { none, running, started, refused, failed };
// Starts the service under `home` when serve.conf asks for a process and none of its program
// runs: detached, its output in service.log and its process id in service.pid beside it.
// `detail` gets why it was refused or failed.
Outcome startIfStopped(const std::string &home, std::string *detail);

} // namespace account_service
