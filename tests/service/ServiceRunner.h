#pragma once

// vantle-service as a child process of a test on loopback, a plain HTTP/1.1 client of it, and a
// device that signs its requests (no Qt): the service's own tests use them.

#include "common/Json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace service_test {

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    const std::string &path() const { return m_path; }

private:
    std::string m_path;
};

// What the service's process is started with beyond its options.
struct ProcessSetting {
    unsigned long files = 0;    // its descriptor limit, soft and hard (0: the test's own)
    unsigned long fileSize = 0; // the largest file it may write, in bytes (0: no limit)
    std::string log;            // a file its log (standard error) goes to (empty: the test's)
};

class ServiceProcess {
public:
    // Starts "vantle-service serve --data <data> --port 0" plus `extra` (default --plain) and
    // waits for its "listening" line.
    explicit ServiceProcess(const std::string &data, std::vector<std::string> extra = {"--plain"}, ProcessSetting setting = {});
    ~ServiceProcess();
    bool listening() const { return m_port != 0; }
    uint16_t port() const { return m_port; }
    const std::string &pin() const { return m_pin; }
    pid_t pid() const { return m_pid; }
    void kill();
    // Whether the process still runs (it has not ended).
    bool running();

private:
    pid_t m_pid = -1;
    uint16_t m_port = 0;
    std::string m_pin;
};

struct Reply {
    int status = 0;
    std::string head; // the status line and headers as they came
    std::string body;
    // The value of the first header of that name (any case); empty when absent.
    std::string header(const std::string &name) const;
    json::Value json() const;
    std::string error() const; // the "error" code of an error answer
};

// One request on a fresh connection; status 0 when no answer came.
Reply request(uint16_t port, const std::string &method, const std::string &target, const std::string &body = {},
              const std::vector<std::pair<std::string, std::string>> &headers = {});
// A plain TCP connection to the port on 127.0.0.1; -1 when none.
int connectTo(uint16_t port);
// The resident memory of a process, in KiB (-1 when it cannot be read).
long rssKiB(pid_t pid);
// The CPU time a process spent, user and system, in seconds (-1 when it cannot be read).
double cpuSeconds(pid_t pid);
// The raw bytes sent as they are, and whatever comes back until the peer closes.
std::string rawExchange(uint16_t port, const std::string &bytes, int timeoutMs = 5000);

// A device of a test: its Ed25519 key, the ids the service gave it and its request counter.
class Device {
public:
    Device();
    std::string publicKey() const; // Base64
    // The headers of a signed request; each call uses the next counter.
    std::vector<std::pair<std::string, std::string>> sign(const std::string &method, const std::string &target,
                                                          const std::string &body);
    Reply call(uint16_t port, const std::string &method, const std::string &target, const std::string &body = {});
    std::string signText(const std::string &text) const; // Base64 signature

    std::string id;
    int64_t epoch = 1;
    int64_t counter = 0;

private:
    unsigned char m_public[32];
    unsigned char m_secret[64];
};

// A body for account creation or sign-in with fixed test keys.
std::string accountBody(const std::string &email, const std::string &authKey, const Device &device,
                        const std::string &name = "Test device");
// Base64 of `n` bytes of `fill`.
std::string bytes64(size_t n, char fill);

} // namespace service_test
