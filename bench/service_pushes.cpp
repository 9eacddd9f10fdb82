// The push gateway and the relay of vantle-service on this machine, over loopback without TLS:
// receivers waiting at once with the service's memory, how soon a daemon's push reaches a waiting
// receiver, pushes taken per second, and relay messages left and collected per second.
//
//   bench_service_pushes [waiting receivers, default 10000] [pushes, default 2000]

#include "ServiceRunner.h"

#include "common/Base64.h"
#include "common/Json.h"

#include <sodium.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace service_test;
using Clock = std::chrono::steady_clock;

namespace {

// Fractional milliseconds from the steady clock, so a change of the wall clock during the run
// can't distort a figure. Callers divide by 1000 where they print seconds.
double millisSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}


// The two credentials are not interchangeable here: token is the bearer value for polling and
// acknowledging, secret the one for sending a push. id names the target in the path of both.
struct Target {
    std::string id, secret, token;
};

// Callers must pass a different i for each target, since both the token and the forwarded address
// derive from it. The waiting receivers use 0 upwards; the two single-target measurements use -1
// and -2 to stay clear of them.
Target makeTarget(uint16_t port, int i)
{
    Target t;
    t.token = "receiver-" + std::to_string(i) + std::string(40, 'r');
    // Each receiver as a client of its own address (the service runs as if behind a proxy):
    // one address makes only a few targets an hour.
    char address[64];
    std::snprintf(address, sizeof address, "198.%u.%u.%u", 18 + ((unsigned(i + 2) >> 16) & 1), (unsigned(i + 2) >> 8) & 0xff,
                  unsigned(i + 2) & 0xff);
    const Reply r = request(port, "POST", "/v1/push/targets", R"({"apns_token":")" + t.token + R"("})",
                            {{"X-Forwarded-For", address}});
    t.id = r.json()["target_id"].asString();
    t.secret = r.json()["secret"].asString();
    return t;
}

// Built as raw text because the caller must send the poll and move on while it stays unanswered,
// whereas request() comes back with the reply. With since=0, a push still held for the target
// would answer the poll instead of leaving it waiting.
std::string pollText(const Target &t, int timeout)
{
    return "GET /v1/push/targets/" + t.id + "/pushes?since=0&timeout=" + std::to_string(timeout)
        + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + t.token + "\r\n\r\n";
}

} // namespace

int main(int argc, char **argv)
{
    const int waiters = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int pushes = argc > 2 ? std::atoi(argv[2]) : 2000;
    // Each waiting receiver costs this process an open socket, so the soft limit is raised to the
    // hard one. This comes before the service starts because a child process inherits the limits
    // in force at that moment.
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
    TempFolder folder;
    ServiceProcess service(folder.path(), {"--plain", "--behind-proxy"});
    if (!service.listening()) {
        std::fprintf(stderr, "vantle-service did not start\n");
        return 1;
    }
    const uint16_t port = service.port();
    const std::string sealed = bytes64(400, 's'); // about what a daemon's approval push seals to

    // A push sent to a waiting receiver, until the receiver's answer arrives.
    {
        const Target t = makeTarget(port, -1);
        std::vector<double> latencies;
        for (int round = 0; round < 200; ++round) {
            const int fd = connectTo(port);
            const std::string poll = pollText(t, 30);
            send(fd, poll.data(), poll.size(), MSG_NOSIGNAL);
            // Gives the poll time to reach the service and start waiting. Without the pause the
            // push could get there first, and the round would time a stored push being fetched.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            // The clock starts before the push is sent and request() returns with the push's own
            // reply before recv is called, so a round's figure covers that whole exchange as well
            // as the receiver's answer.
            const auto start = Clock::now();
            request(port, "POST", "/v1/push/targets/" + t.id + "/pushes", R"({"sealed":")" + sealed + R"("})",
                    {{"Authorization", "Bearer " + t.secret}});
            char buffer[8192];
            recv(fd, buffer, sizeof buffer, 0);
            latencies.push_back(millisSince(start));
            close(fd);
            // Acknowledge it, so the next round's poll waits again.
            const Reply acked = request(port, "GET", "/v1/push/targets/" + t.id + "/pushes?since=1000000000&timeout=0", {},
                                        {{"Authorization", "Bearer " + t.token}});
            if (acked.status != 200)
                std::fprintf(stderr, "acknowledging failed: %d\n", acked.status);
        }
        // The percentiles are positions in the sorted list: of 200 values, p50 is index 100 and
        // p99 is index 198, the second slowest round.
        std::sort(latencies.begin(), latencies.end());
        std::printf("push to waiting receiver: p50 %.2f ms, p99 %.2f ms (200 rounds)\n", latencies[latencies.size() / 2],
                    latencies[latencies.size() * 99 / 100]);
    }

    // Pushes taken per second from 8 senders, each on a connection of its own per push.
    {
        const Target t = makeTarget(port, -2);
        const auto start = Clock::now();
        std::vector<std::future<int>> senders;
        for (int s = 0; s < 8; ++s)
            senders.push_back(std::async(std::launch::async, [&] {
                // Each sender counts its own successes and returns them through its future, so the
                // threads share nothing they write to. The division drops a remainder: 2000 pushes
                // make 250 per sender, and so do 2007.
                int ok = 0;
                for (int i = 0; i < pushes / 8; ++i)
                    ok += request(port, "POST", "/v1/push/targets/" + t.id + "/pushes", R"({"sealed":")" + sealed + R"("})",
                                  {{"Authorization", "Bearer " + t.secret}})
                              .status
                        == 200;
                return ok;
            }));
        // get() blocks until its sender is done, so the time taken after this loop runs to the end
        // of the slowest one. The rate counts accepted pushes, not attempted ones.
        int ok = 0;
        for (auto &f : senders)
            ok += f.get();
        const double seconds = millisSince(start) / 1000;
        std::printf("pushes taken: %d in %.2f s = %.0f/s from 8 senders\n", ok, seconds, ok / seconds);
    }

    // Relay messages of 2 KB left by 8 daemons for one (fewer than its mailbox holds), then
    // collected by it.
    {
        // With the default 2000 pushes this is 800, or 100 messages from each daemon.
        const int relayed = std::min(pushes, int(800));
        unsigned char pub[crypto_sign_PUBLICKEYBYTES], sec[crypto_sign_SECRETKEYBYTES];
        crypto_sign_keypair(pub, sec);
        // The owner's public key in base64 is the mailbox's name as well: it is the owner when
        // opening, the "to" of each message and the key header when collecting.
        const std::string mailbox = base64Encode(std::string_view(reinterpret_cast<const char *>(pub), sizeof pub));
        // Signs the exact bytes of text, so each caller must build its text from the same strings
        // it puts in the request. The length pointer may be null because a detached signature has
        // a fixed size.
        auto sign = [](const unsigned char *secret, const std::string &text) {
            unsigned char sig[crypto_sign_BYTES];
            crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char *>(text.data()), text.size(), secret);
            return base64Encode(std::string_view(reinterpret_cast<const char *>(sig), sizeof sig));
        };
        const std::string body64 = bytes64(2048, 'm');
        // The mailbox takes messages from the eight senders its owner listed.
        unsigned char from[8][crypto_sign_PUBLICKEYBYTES], fromSecrets[8][crypto_sign_SECRETKEYBYTES];
        std::vector<std::string> fromKeys;
        for (int s = 0; s < 8; ++s) {
            crypto_sign_keypair(from[s], fromSecrets[s]);
            fromKeys.push_back(base64Encode(std::string_view(reinterpret_cast<const char *>(from[s]), sizeof from[s])));
        }
        // The signed text and the peers list below both follow this order. After sorting,
        // fromKeys[s] need not belong to from[s], which is why each sender encodes its own key
        // again instead of picking it from this list.
        std::sort(fromKeys.begin(), fromKeys.end());
        {
            const int64_t at = std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count();
            // One item to a line: the version, the action, the mailbox, the time, then each peer
            // key. The loop adds a key to the text and to the list together, so the two can't
            // drift apart.
            std::string text = "vantle-relay-v1\nMAILBOX\n" + mailbox + "\n" + std::to_string(at);
            json::Value list = json::Value::array();
            for (const std::string &key : fromKeys) {
                text += "\n" + key;
                list.push(key);
            }
            json::Value v = json::Value::object();
            v.set("owner", mailbox);
            v.set("peers", std::move(list));
            v.set("at", at);
            v.set("signature", sign(sec, text));
            if (request(port, "POST", "/v1/relay/mailbox", json::write(v)).status != 200) {
                std::fprintf(stderr, "the relay did not open the mailbox\n");
                return 1;
            }
        }
        const auto start = Clock::now();
        std::vector<std::future<int>> senders;
        for (int s = 0; s < 8; ++s)
            senders.push_back(std::async(std::launch::async, [&, s] {
                const unsigned char *fromSecret = fromSecrets[s];
                const std::string fromKey = base64Encode(
                    std::string_view(reinterpret_cast<const char *>(from[s]), sizeof from[s]));
                int ok = 0;
                for (int i = 0; i < relayed / 8; ++i) {
                    // The sender's number keeps ids distinct across the threads, as in "m3-17" for
                    // sender 3. The id is part of the signed text too.
                    const std::string id = "m" + std::to_string(s) + "-" + std::to_string(i);
                    json::Value v = json::Value::object();
                    v.set("to", mailbox);
                    v.set("from", fromKey);
                    v.set("id", id);
                    v.set("sealed", body64);
                    v.set("signature", sign(fromSecret, "vantle-relay-v1\n" + mailbox + "\n" + id + "\n" + body64));
                    ok += request(port, "POST", "/v1/relay/messages", json::write(v)).status == 200;
                }
                return ok;
            }));
        int left = 0;
        for (auto &f : senders)
            left += f.get();
        // This time includes the senders' own signing and JSON building, which run on the same
        // machine as the service.
        const double leftSeconds = millisSince(start) / 1000;
        const auto collecting = Clock::now();
        int collected = 0;
        int64_t since = 0;
        // Adding a growing count to the wall clock gives two requests in the same millisecond
        // different times: T+1, then T+2.
        for (int64_t at = 1;; ++at) {
            // The query is part of what is signed, so every new cursor needs a fresh signature
            // over this same string.
            const std::string target = "/v1/relay/messages?since=" + std::to_string(since);
            const int64_t time =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count()
                + at;
            const Reply r = request(
                port, "GET", target, {},
                {{"X-Vantle-Relay-Key", mailbox},
                 {"X-Vantle-Relay-Time", std::to_string(time)},
                 {"X-Vantle-Relay-Signature", sign(sec, "vantle-relay-v1\nGET\n" + target + "\n" + std::to_string(time))}});
            const size_t n = r.json()["messages"].size();
            // An empty page ends the collecting, so the last request brings nothing yet still
            // counts in the time.
            if (n == 0)
                break;
            collected += int(n);
            since = r.json()["cursor"].asInt();
        }
        std::printf("relay: %d messages of 2 KB left in %.2f s = %.0f/s from 8 daemons; %d collected in %.2f s = %.0f/s\n", left,
                    leftSeconds, left / leftSeconds, collected, millisSince(collecting) / 1000,
                    collected / (millisSince(collecting) / 1000));
    }

    // Many receivers waiting at once.
    {
        // Read after the earlier measurements, so the baseline already includes whatever memory
        // they left the service holding.
        const long before = rssKiB(service.pid());
        std::vector<Target> targets;
        const auto made = Clock::now();
        for (int i = 0; i < waiters; ++i)
            targets.push_back(makeTarget(port, i));
        const double makeSeconds = millisSince(made) / 1000;
        std::vector<int> sockets;
        const auto start = Clock::now();
        for (const Target &t : targets) {
            const int fd = connectTo(port);
            if (fd < 0) {
                std::fprintf(stderr, "connection %zu failed\n", sockets.size());
                break;
            }
            // The first poll must still be waiting when memory is read, after the last connection
            // and the two-second pause. With 120 seconds per poll, opening them all has to take
            // less than about 118.
            const std::string text = pollText(t, 120);
            send(fd, text.data(), text.size(), MSG_NOSIGNAL);
            sockets.push_back(fd);
        }
        // Lets the service take in the last polls before its memory is read. The same 2 seconds
        // are subtracted from the printed opening time.
        std::this_thread::sleep_for(std::chrono::seconds(2));
        std::printf("waiting: %zu receivers' polls open in %.1f s (their targets made in %.1f s); service RSS %ld MB"
                    " (was %ld MB)\n",
                    sockets.size(), millisSince(start) / 1000 - 2, makeSeconds, rssKiB(service.pid()) / 1024, before / 1024);
        // The sockets are closed after the memory reading, since closing them earlier would end
        // the waits being measured.
        for (int fd : sockets)
            close(fd);
    }
    return 0;
}
