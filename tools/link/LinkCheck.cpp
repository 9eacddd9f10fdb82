/*
 * Drives real TCP traffic across an emulated link between two network namespaces and judges the
 * measurements against the settings. run() listens on the server's side, starts a thread that
 * serves connections, then connects from the client's side for idle echoes and for one bulk flow
 * each way. Tap and link counters are read before and after the flows, and the differences account
 * for the frames. The later reading must wait until the link has drained, and the listener must be
 * shut down before its thread is joined. describe() only formats a finished result.
 */
#include "LinkCheck.h"

#include "LinkCounters.h"
#include "Namespaces.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;

// Rests on the steady clock, so a change of the wall clock cannot bend a rate or a deadline.
double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// send may take only part of the buffer, so the loop goes on from `at` until all of it has gone. A
// timeout set by setTimeouts gives false too, and how much went before a failure is not reported.
bool sendAll(int fd, const void *data, std::size_t size)
{
    for (std::size_t at = 0; at < size;) {
        // With MSG_NOSIGNAL a peer that has closed shows as an error here, not as a SIGPIPE that
        // would end the whole process.
        const ssize_t n = ::send(fd, static_cast<const char *>(data) + at, size - at, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        at += std::size_t(n);
    }
    return true;
}

// End of stream before `size` bytes counts as failure, since a caller cannot use half a value.
bool readAll(int fd, void *data, std::size_t size)
{
    for (std::size_t at = 0; at < size;) {
        const ssize_t n = ::read(fd, static_cast<char *>(data) + at, size - at);
        if (n <= 0)
            return false;
        at += std::size_t(n);
    }
    return true;
}

// A read or send that makes no progress for this long fails, so a dead link ends the loops above
// and below instead of hanging them. On Linux the send timeout bounds connect as well.
void setTimeouts(int fd, int seconds)
{
    const timeval timeout{seconds, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
}

// Port 0 is valid here: run() binds with it to let the kernel choose.
sockaddr_in addressOf(const std::string &address, int port)
{
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(std::uint16_t(port));
    ::inet_pton(AF_INET, address.c_str(), &at.sin_addr);
    return at;
}

// What each connection to the check's server asks for, in its first byte.
constexpr char kEcho = 'e', kSend = 's', kTake = 't';

// The server's side: answers each connection on a thread of its own until the listener closes.
void serve(int listener)
{
    for (;;) {
        // A failed accept is the way out of this loop: endServer in run() shuts the listener down,
        // which wakes a blocked accept with an error.
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            return;
        // The thread owns fd and closes it at its end. It is detached, so endServer does not wait
        // for it; it ends when its peer closes or a timeout strikes.
        std::thread([fd] {
            setTimeouts(fd, 30);
            char mode = 0;
            if (::read(fd, &mode, 1) == 1) {
                if (mode == kEcho) {
                    const int one = 1;
                    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                    for (char byte; ::read(fd, &byte, 1) == 1 && sendAll(fd, &byte, 1);) {
                    }
                } else if (mode == kSend) {
                    // The duration travels in host byte order, which holds because both ends of
                    // the connection are this same process.
                    std::uint32_t ms = 0;
                    if (readAll(fd, &ms, sizeof ms)) {
                        const std::vector<char> block(1 << 16, 'x');
                        // The deadline is looked at between blocks, so the last block may end a
                        // little after it. The close that follows is what tells the reader that
                        // the flow is over.
                        const auto until = Clock::now() + std::chrono::milliseconds(ms);
                        while (Clock::now() < until && sendAll(fd, block.data(), block.size())) {
                        }
                    }
                } else if (mode == kTake) {
                    std::vector<char> block(1 << 16);
                    std::uint64_t taken = 0;
                    // Reads until the client shuts down its sending side; the close after it then
                    // tells the client that everything was taken.
                    for (ssize_t n; (n = ::read(fd, block.data(), block.size())) > 0;)
                        taken += std::uint64_t(n);
                }
            }
            ::close(fd);
        }).detach();
    }
}

// The frame counts are cumulative and only mean something as a difference between two snapshots.
// The downMost and upMost fields are high marks, so run() takes them from the later snapshot
// without subtracting.
struct Snapshot {
    DeviceCounters server, client;
    std::uint64_t downDropped = 0, downLost = 0, upDropped = 0, upLost = 0, downLate = 0, upLate = 0;
    std::int64_t downMostQueued = 0, upMostQueued = 0, downMostLate = 0, upMostLate = 0;
};

// The counters are read one after another, not at one instant: a frame crossing meanwhile may be
// in one count and not yet in another.
Snapshot snapshot(const LinkCheck::Settings &s, const MappedCounters &counters)
{
    Snapshot out;
    out.server = deviceCounters(s.serverNamespace, s.serverTap);
    out.client = deviceCounters(s.clientNamespace, s.clientTap);
    out.downDropped = counters->down.dropped.load();
    out.downLost = counters->down.lost.load();
    out.upDropped = counters->up.dropped.load();
    out.upLost = counters->up.lost.load();
    out.downLate = counters->down.late.load();
    out.upLate = counters->up.late.load();
    out.downMostLate = std::int64_t(counters->down.mostLateNs.load());
    out.upMostLate = std::int64_t(counters->up.mostLateNs.load());
    out.downMostQueued = std::int64_t(counters->down.mostQueuedBytes.load());
    out.upMostQueued = std::int64_t(counters->up.mostQueuedBytes.load());
    return out;
}

// A connection from the client's side to the check's server, asking for `mode`; -1 when refused.
int connectFromClient(const LinkCheck::Settings &s, int port, char mode)
{
    // A socket stays in the namespace it was created in, so the descriptor returned works on the
    // client's side whichever thread uses it later.
    const InNamespace there(s.clientNamespace);
    if (!there.ok())
        return -1;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    setTimeouts(fd, 30);
    const sockaddr_in at = addressOf(s.serverAddress, port);
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&at), sizeof at) != 0 || !sendAll(fd, &mode, 1)) {
        ::close(fd);
        return -1;
    }
    // Without this, the first ping could be held back until the mode byte was acknowledged, adding
    // a round trip to the first exchange.
    if (mode == kEcho) {
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    return fd;
}

// One byte there and back, in ms; negative when the exchange failed.
double exchange(int fd)
{
    // Waits for the reply before returning, so with one caller at a time on fd a reply always
    // belongs to the byte just sent.
    const auto start = Clock::now();
    char byte = 'p';
    if (!sendAll(fd, &byte, 1) || ::read(fd, &byte, 1) != 1)
        return -1;
    return secondsSince(start) * 1000;
}

// Sorts its own copy. With an even count it takes the upper of the middle two: 1, 2, 3, 4 gives
// index 2, the value 3. An empty list gives -1, the same mark as a failed exchange.
double median(std::vector<double> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The defaults are what a flow that could not connect returns; run() turns ok == false into a
// failed check.
struct Flow {
    double linkRate = 0, goodput = 0, loadedRttMs = -1;
    bool ok = false;
};

// One flow for `seconds`, down (the server sends) or up: the bytes the far tap received over its
// second half give the link's rate; an echo beside it gives the round trip under load.
Flow flow(const LinkCheck::Settings &s, int port, bool down, double seconds)
{
    Flow out;
    const int echo = connectFromClient(s, port, kEcho);
    const int bulk = connectFromClient(s, port, down ? kSend : kTake);
    if (echo < 0 || bulk < 0) {
        if (echo >= 0)
            ::close(echo);
        if (bulk >= 0)
            ::close(bulk);
        return out;
    }
    const std::string &farNamespace = down ? s.clientNamespace : s.serverNamespace;
    const std::string &farTap = down ? s.clientTap : s.serverTap;
    // The only state the threads share while running. `received` belongs to the sampler and
    // `loaded` to the prober until they are joined, so neither needs a lock.
    std::atomic<bool> done{false};
    std::vector<std::pair<double, std::uint64_t>> received; // seconds, bytes the far tap received
    std::vector<double> loaded;
    const auto start = Clock::now();
    std::thread sampler([&] {
        while (!done) {
            received.emplace_back(secondsSince(start), deviceCounters(farNamespace, farTap).rxBytes);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    std::thread prober([&] {
        // Starts at the half so that the round trips are taken once the flow has had time to fill
        // the queue, over the same stretch as the rate.
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds / 2));
        while (!done && secondsSince(start) < seconds) {
            const double ms = exchange(echo);
            if (ms < 0)
                break;
            loaded.push_back(ms);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    std::uint64_t moved = 0;
    std::vector<char> block(1 << 16, 'x');
    if (down) {
        const std::uint32_t ms = std::uint32_t(seconds * 1000);
        sendAll(bulk, &ms, sizeof ms);
        // Reads to end of stream, so the bytes still queued when the sender stops are counted, and
        // so is the time they need.
        for (ssize_t n; (n = ::read(bulk, block.data(), block.size())) > 0;)
            moved += std::uint64_t(n);
    } else {
        // `moved` counts what the socket accepted, part of which may still be in buffers. The
        // shutdown and the wait for the server's close make `took` cover its delivery too.
        while (secondsSince(start) < seconds && sendAll(bulk, block.data(), block.size()))
            moved += block.size();
        ::shutdown(bulk, SHUT_WR);
        for (char byte; ::read(bulk, &byte, 1) > 0;) {
        }
    }
    // Taken before the joins, which may wait out a 20 ms sleep or a last exchange that is no part
    // of the flow.
    const double took = secondsSince(start);
    done = true;
    sampler.join();
    prober.join();
    ::close(bulk);
    ::close(echo);
    // The second half of the time the sender sent.
    const auto at = [&](double t) {
        // The first sample at or after t, or the last one if the sampler stopped sooner. Samples
        // from the draining after `seconds` are thereby left out.
        for (const auto &sample : received)
            if (sample.first >= t)
                return sample;
        return received.empty() ? std::pair<double, std::uint64_t>{} : received.back();
    };
    // With seconds = 1.9 these are the first samples from 0.95 s and 1.9 s on. If they read
    // 10,000,000 bytes at 0.96 s and 19,500,000 at 1.91 s, the rate is 9,500,000 / 0.95 =
    // 10,000,000 bytes/s.
    const auto from = at(seconds / 2), to = at(seconds);
    // With no samples, or one serving as both ends, the times are equal; the rate then stays 0
    // instead of dividing by zero.
    if (to.first > from.first)
        out.linkRate = double(to.second - from.second) / (to.first - from.first);
    out.goodput = double(moved) / took;
    out.loadedRttMs = median(loaded);
    out.ok = moved > 0;
    return out;
}

std::string megabytes(double bytesPerSecond)
{
    // Units of 2^20 bytes: 13,107,200 bytes/s gives "12.5".
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", bytesPerSecond / (1 << 20));
    return text;
}
} // namespace

LinkCheck::Result LinkCheck::run()
{
    Result result;
    // Keeps whatever figures are already in `result`, so a check that fails after the flows can
    // still be described in full.
    const auto fail = [&](std::string why) {
        result.passed = false;
        result.why = std::move(why);
        return result;
    };
    const MappedCounters counters(m_settings.countersPath, false);
    if (!counters.ok())
        return fail("the link's counters (" + m_settings.countersPath + ") could not be read");
    int listener = -1, port = 0;
    {
        const InNamespace there(m_settings.serverNamespace);
        if (!there.ok())
            return fail("the server's namespace could not be entered");
        listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The kernel picks a free port, and getsockname writes it back into `at` for the clients
        // to connect to.
        sockaddr_in at = addressOf(m_settings.serverAddress, 0);
        socklen_t length = sizeof at;
        if (::bind(listener, reinterpret_cast<sockaddr *>(&at), sizeof at) != 0 || ::listen(listener, 16) != 0
            || ::getsockname(listener, reinterpret_cast<sockaddr *>(&at), &length) != 0) {
            ::close(listener);
            return fail("the check could not listen on the server's side: " + std::string(std::strerror(errno)));
        }
        port = ntohs(at.sin_port);
    }
    std::thread server(serve, listener);
    // The shutdown has to come first to wake the accept, or the join would wait for it. Each
    // return after the thread starts needs this call, since destroying a joinable std::thread
    // terminates the process.
    const auto endServer = [&] {
        ::shutdown(listener, SHUT_RDWR);
        ::close(listener);
        server.join();
    };

    // Idle round trips: the least of them is the link's own.
    const int echo = connectFromClient(m_settings, port, kEcho);
    if (echo < 0) {
        endServer();
        return fail("the server's side did not answer across the link");
    }
    std::vector<double> idle;
    for (int i = 0; i < 20; ++i)
        if (const double ms = exchange(echo); ms >= 0)
            idle.push_back(ms);
    ::close(echo);
    // With no successful exchange this is -1, which the round trip test below refuses even when 0
    // ms is set, as -1 < -0.5.
    result.rttMs = idle.empty() ? -1 : *std::min_element(idle.begin(), idle.end());

    // Taken after the idle echoes, to keep their exchanges out of the frames accounted for.
    const Snapshot before = snapshot(m_settings, counters);
    // A longer round trip gets a longer flow, as TCP needs round trips to reach its rate before
    // the measured half: 40 ms gives 1.5 + 0.4 = 1.9 s.
    const double seconds = 1.5 + 10 * m_settings.rttMs / 1000;
    const Flow down = flow(m_settings, port, true, seconds);
    const Flow up = flow(m_settings, port, false, seconds);
    // Until whatever is still on the link has come out.
    const double queueSeconds = m_settings.bytesPerSecond > 0
        ? double(std::max(counters->down.mostQueuedBytes.load(), counters->up.mostQueuedBytes.load())) / m_settings.bytesPerSecond
        : 0;
    // A frame still in flight would count as sent but not arrived, and so as missing. For 40 ms
    // and at most 1,250,000 bytes queued at 12,500,000 bytes/s, the wait is 0.04 + 0.1 + 0.2 =
    // 0.34 s.
    std::this_thread::sleep_for(std::chrono::duration<double>(m_settings.rttMs / 1000 + queueSeconds + 0.2));
    const Snapshot after = snapshot(m_settings, counters);
    endServer();

    const auto account = [](Way &way, const Flow &flow, std::uint64_t sent, std::uint64_t arrived, std::uint64_t dropped,
                            std::uint64_t lost, std::uint64_t late, std::int64_t mostQueued, std::int64_t mostLate) {
        way.linkRate = flow.linkRate;
        way.goodput = flow.goodput;
        way.loadedRttMs = flow.loadedRttMs;
        way.sent = sent;
        way.dropped = dropped;
        way.lost = lost;
        // Of 1000 sent, with 990 arrived, 6 dropped and 3 lost, 1 is missing. The comparison
        // guards the unsigned subtraction, which would wrap to a huge count if the others came to
        // more than `sent`.
        way.missing = sent > arrived + dropped + lost ? sent - arrived - dropped - lost : 0;
        way.late = late;
        way.mostQueued = mostQueued;
        way.mostLateNs = mostLate;
    };
    // The sending tap's frames the kernel gave the link, or dropped because the link did not take them.
    account(result.down, down, after.server.txFrames + after.server.txDropped - before.server.txFrames - before.server.txDropped,
            after.client.rxFrames - before.client.rxFrames, after.downDropped - before.downDropped,
            after.downLost - before.downLost, after.downLate - before.downLate, after.downMostQueued, after.downMostLate);
    account(result.up, up, after.client.txFrames + after.client.txDropped - before.client.txFrames - before.client.txDropped,
            after.server.rxFrames - before.server.rxFrames, after.upDropped - before.upDropped, after.upLost - before.upLost,
            after.upLate - before.upLate, after.upMostQueued, after.upMostLate);

    if (!down.ok || !up.ok)
        return fail("a flow across the link moved nothing");
    if (!before.server.found || !before.client.found)
        return fail("the link's taps were not found");
    const double rtt = m_settings.rttMs;
    // The margin above is 5% but at least 1 ms: 40 ms accepts 39.5 to 42, and 10 ms accepts 9.5 to
    // 11.
    if (result.rttMs < rtt - 0.5 || result.rttMs > rtt + std::max(1.0, rtt * 0.05)) {
        char text[128];
        std::snprintf(text, sizeof text, "the round trip is %.2f ms where %.0f ms was set", result.rttMs, rtt);
        return fail(text);
    }
    // The first test to fail ends the check, so when both ways are bad only the one down is
    // reported.
    for (const auto &[name, way] : {std::pair{"down", &result.down}, std::pair{"up", &result.up}}) {
        const double share = way->sent ? double(way->missing) / double(way->sent) : 0;
        if (share > 0.001) {
            char text[160];
            std::snprintf(text, sizeof text, "the link itself lost %.2f%% of the frames %s (%llu of %llu), beyond what was set",
                          100 * share, name, static_cast<unsigned long long>(way->missing),
                          static_cast<unsigned long long>(way->sent));
            return fail(text);
        }
        if (way->sent && double(way->late) / double(way->sent) > 0.01) {
            char text[160];
            std::snprintf(text, sizeof text, "the link let %llu frames %s out over a millisecond late (the latest by %.1f ms)",
                          static_cast<unsigned long long>(way->late), name, double(way->mostLateNs) / 1e6);
            return fail(text);
        }
        if (m_settings.bytesPerSecond > 0) {
            const double ratio = way->linkRate / m_settings.bytesPerSecond;
            // At 12,500,000 bytes/s set, 11,875,000 to 12,750,000 passes. Random loss lifts only
            // the lower bound.
            if ((ratio < 0.95 && m_settings.lossPercent == 0) || ratio > 1.02)
                return fail(std::string("its rate ") + name + " is " + megabytes(way->linkRate) + " MiB/s where "
                            + megabytes(m_settings.bytesPerSecond) + " MiB/s was set");
        }
    }
    result.passed = true;
    return result;
}

std::string LinkCheck::describe(const Result &r) const
{
    char text[1024];
    const auto share = [](std::uint64_t part, std::uint64_t whole) { return whole ? 100.0 * double(part) / double(whole) : 0.0; };
    // The strings from megabytes() live until this whole call ends, so their c_str() pointers
    // hold. The arguments must keep the order of the format, where up repeats the figures of down
    // without their labels.
    std::snprintf(
        text, sizeof text,
        "link check %s: round trip %.2f ms (set %.0f); one TCP flow down %s MiB/s on the link (set %s), %s MiB/s to the reader, "
        "round trip %.1f ms under it; up %s MiB/s, %s MiB/s, %.1f ms; frames down %llu, %.2f%% at the full queue, %.2f%% "
        "lost at random (set %.2f%%), %.3f%% lost otherwise, %.2f%% over 1 ms late (the latest %.2f ms); up %llu, %.2f%%, %.2f%%, %.3f%%, %.2f%% (%.2f ms)%s%s",
        r.passed ? "passed" : "FAILED", r.rttMs, m_settings.rttMs, megabytes(r.down.linkRate).c_str(),
        m_settings.bytesPerSecond > 0 ? megabytes(m_settings.bytesPerSecond).c_str() : "none", megabytes(r.down.goodput).c_str(),
        r.down.loadedRttMs, megabytes(r.up.linkRate).c_str(), megabytes(r.up.goodput).c_str(), r.up.loadedRttMs,
        static_cast<unsigned long long>(r.down.sent), share(r.down.dropped, r.down.sent), share(r.down.lost, r.down.sent),
        m_settings.lossPercent, share(r.down.missing, r.down.sent), share(r.down.late, r.down.sent),
        double(r.down.mostLateNs) / 1e6, static_cast<unsigned long long>(r.up.sent), share(r.up.dropped, r.up.sent),
        share(r.up.lost, r.up.sent), share(r.up.missing, r.up.sent), share(r.up.late, r.up.sent), double(r.up.mostLateNs) / 1e6,
        r.passed ? "" : ": ", r.why.c_str());
    return text;
}
