// The tunnel helper against sshuttle and `ssh -L`, on the same sshd with the same cipher, in
// network namespaces of its own: a client side (the helper's TUN device, sshuttle's firewall
// rules, ssh's listener) and a server side with sshd, a byte source and sink and an echo server,
// joined by a veth pair. The three ways run side by side (sshuttle's rules take ports of the
// target of its own) and the rounds alternate them, the helper, sshuttle, ssh -L and again, so
// that a swing of the machine's load between rounds does not fall on one way only. Measured, for
// each way:
//   (a) one flow's TCP throughput, down and up, as the median over the rounds of the ratio
//       within a round (target: at least 1.0x sshuttle and ssh -L), with the machine's load; a
//       round the other way failed counts for nothing, and a way that failed every round is named
//       with what it said, in place of a ratio;
//   (b) the latency it adds to a one-byte round trip, p50 and p99 (target: p50 under 1 ms);
//   (c) the CPU time the helper (ssh's client for ssh -L) and sshd spend per MB carried;
//   (d) 1,000 flows at once, each echoing bytes of its own, every byte checked; with the helper's
//       memory while they are open.
// Needs root, sshd, /dev/net/tun and sshuttle. Run by hand:
//   build/bench/bench_tunnel_throughput [megabytes] [--flows N] [--rounds N] [--cipher NAME] [--tunnel-only]
//                                       [--helper PATH] [--plain] [--down-only | --up-only] [--bound SECONDS]
//                                       [--rtt MS [--loss PERCENT] [--rate MIB_PER_S] [--queue KIB]]
// (--tunnel-only measures the helper alone, for quick turns while working on it; --helper runs
// another build of it, to set two side by side; --plain refuses the device's offloads to the
// helper, as some systems do, so that it opens the plain device; --down-only and --up-only move the
// bulk bytes one way only; --rtt and --loss join the sides by a link with that round trip and
// loss each way, as bench/latency-rig makes, in place of the veth pair, with a bottleneck of
// --rate MiB/s, 25 unless set, and a queue of --queue KiB; --bound is the seconds each way's bulk
// rounds may take in all, 900 unless set: a way slower than that stops there, a transfer it had
// under way cut and failed, and the others' figures come out regardless). Each round of each way
// is printed as it ends, and the ways' figures against each other as soon as the rounds have.

#include "ProcessTimes.h"
#include "TunnelRig.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <linux/if_tun.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using tunnel_rig::connectTo;
using tunnel_rig::end;
using tunnel_rig::listenOn;
using tunnel_rig::readFile;
using tunnel_rig::shell;
using tunnel_rig::spawn;
using tunnel_rig::writeAll;

constexpr const char *kServer = tunnel_rig::kServerAddress;
constexpr const char *kTarget = tunnel_rig::kTargetAddress;
constexpr int kSshPort = tunnel_rig::kSshPort;
constexpr int kBulkPort = 9000;
constexpr int kEchoPort = 9001;
constexpr int kSshuttleBulkPort = 9002;
constexpr int kSshuttleEchoPort = 9003;
constexpr std::size_t kBlock = 1 << 20;

double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The bytes every bulk transfer carries, the same block over and over.
const std::vector<char> &block()
{
    static const std::vector<char> bytes = [] {
        std::vector<char> out(kBlock);
        std::mt19937 random(83);
        for (auto &c : out)
            c = char(random());
        return out;
    }();
    return bytes;
}

std::string readLine(int fd)
{
    std::string line;
    char c;
    while (line.size() < 64 && read(fd, &c, 1) == 1 && c != '\n')
        line += c;
    return line;
}

// The server side's bulk port: "DOWN n" sends n bytes of the block; "UP n" takes n bytes, checks
// them and answers "OK" (or "BAD").
void serveBulk(int listener)
{
    while (true) {
        const int fd = accept(listener, nullptr, nullptr);
        if (fd < 0)
            return;
        std::thread([fd] {
            const std::string line = readLine(fd);
            const std::size_t size = std::size_t(
                std::strtoull(line.c_str() + std::min<std::size_t>(line.size(), line.find(' ') + 1), nullptr, 10));
            if (line.rfind("DOWN ", 0) == 0) {
                for (std::size_t at = 0; at < size;) {
                    const std::size_t n = std::min(kBlock, size - at);
                    if (!writeAll(fd, block().data(), n))
                        break;
                    at += n;
                }
            } else if (line.rfind("UP ", 0) == 0) {
                std::vector<char> buffer(kBlock);
                bool good = true;
                std::size_t at = 0;
                while (at < size) {
                    const ssize_t n = read(fd, buffer.data(), std::min(kBlock - at % kBlock, size - at));
                    if (n <= 0)
                        break;
                    good = good && std::memcmp(buffer.data(), block().data() + at % kBlock, std::size_t(n)) == 0;
                    at += std::size_t(n);
                }
                writeAll(fd, good && at == size ? "OK\n" : "BAD\n", good && at == size ? 3 : 4);
            }
            close(fd);
        }).detach();
    }
}

void serveEcho(int listener)
{
    while (true) {
        const int fd = accept(listener, nullptr, nullptr);
        if (fd < 0)
            return;
        std::thread([fd] {
            const int one = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            char buffer[16384];
            for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
                if (!writeAll(fd, buffer, std::size_t(n)))
                    break;
            close(fd);
        }).detach();
    }
}

// One way of reaching the server side's ports.
struct Way {
    std::string name;
    std::string host;
    int bulkPort = kBulkPort;
    int echoPort = kEchoPort;
    pid_t carrier = -1; // the process that carries its bytes on this side, whose CPU time is counted
};

// Which ways the bulk transfers go (--down-only, --up-only: one of them, for quick turns).
constexpr int kDown = 1, kUp = 2;
int g_ways = kDown | kUp;

// The server side, whose sshd's CPU time is counted for every way that goes through it.
pid_t g_serverSide = -1;

// A blocking socket's reads and writes give up at `deadline` (a way that stalls, as sshuttle's
// uploads across a long round trip do, would otherwise hold a read or a write for ever).
void boundBy(int fd, double deadline)
{
    const double left = std::max(0.001, deadline - now());
    timeval t{};
    t.tv_sec = time_t(left);
    t.tv_usec = suseconds_t((left - double(t.tv_sec)) * 1e6);
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &t, sizeof t);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &t, sizeof t);
}

// MB/s of one download of `size` bytes, every byte checked; negative when it failed, with `why`
// saying how. A transfer still going at `deadline` is cut there, a failure too.
double download(const Way &way, std::size_t size, double deadline, std::string &why)
{
    const int fd = connectTo(way.host.c_str(), way.bulkPort);
    if (fd < 0) {
        why = "the download's connection was refused";
        return -1;
    }
    boundBy(fd, deadline);
    const double start = now();
    const std::string request = "DOWN " + std::to_string(size) + "\n";
    writeAll(fd, request.data(), request.size());
    std::vector<char> buffer(kBlock);
    std::size_t at = 0;
    bool good = true;
    while (at < size && now() < deadline) {
        const ssize_t n = read(fd, buffer.data(), std::min(kBlock - at % kBlock, size - at));
        if (n <= 0)
            break;
        good = good && std::memcmp(buffer.data(), block().data() + at % kBlock, std::size_t(n)) == 0;
        at += std::size_t(n);
    }
    const double took = now() - start;
    close(fd);
    if (!good || at != size) {
        why = "download got " + std::to_string(at) + " of " + std::to_string(size) + " bytes" + (good ? "" : ", some wrong")
            + (now() >= deadline ? ", cut at its bound" : "");
        std::fprintf(stderr, "%s: %s\n", way.name.c_str(), why.c_str());
        return -1;
    }
    return double(size) / 1e6 / took;
}

double upload(const Way &way, std::size_t size, double deadline, std::string &why)
{
    const int fd = connectTo(way.host.c_str(), way.bulkPort);
    if (fd < 0) {
        why = "the upload's connection was refused";
        return -1;
    }
    boundBy(fd, deadline);
    const double start = now();
    const std::string request = "UP " + std::to_string(size) + "\n";
    bool sent = writeAll(fd, request.data(), request.size());
    for (std::size_t at = 0; sent && at < size && now() < deadline; at += kBlock)
        sent = writeAll(fd, block().data(), std::min(kBlock, size - at));
    const bool cut = now() >= deadline;
    const std::string answer = sent && !cut ? readLine(fd) : std::string();
    const double took = now() - start;
    close(fd);
    if (answer != "OK") {
        why = cut ? std::string("upload cut at its bound")
                  : "upload answered \"" + answer + "\"" + (now() >= deadline ? ", its answer awaited to its bound" : "");
        std::fprintf(stderr, "%s: %s\n", way.name.c_str(), why.c_str());
        return -1;
    }
    return double(size) / 1e6 / took;
}

struct Latency {
    double p50 = -1;
    double p99 = -1;
};

// Round trips of one byte on one connection, in microseconds: `count` of them, or as many as
// `seconds` takes (across a long round trip, 2,000 would take minutes a way).
Latency roundTrips(const Way &way, int count, double seconds)
{
    const int fd = connectTo(way.host.c_str(), way.echoPort);
    if (fd < 0)
        return {};
    std::vector<double> times;
    char byte = 'x';
    const double until = now() + seconds;
    boundBy(fd, until);
    bool failed = false;
    for (int i = 0; i < count + 50 && now() < until; ++i) {
        const double start = now();
        if (write(fd, &byte, 1) != 1 || read(fd, &byte, 1) != 1) {
            failed = true;
            break;
        }
        if (i >= std::min(50, count / 10)) // the first ones warm the path up
            times.push_back((now() - start) * 1e6);
    }
    close(fd);
    if (failed || times.size() < 100)
        return {};
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times[times.size() * 99 / 100]};
}

// The CPU time all threads of `pid` have run, in nanoseconds; -1 when it is gone.
double cpuNs(pid_t pid)
{
    if (pid <= 0)
        return -1;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    QDir folder(QString::fromStdString(tasks));
    if (!folder.exists())
        return -1;
    double total = 0;
    for (const QString &task : folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        total += std::strtod(readFile(tasks + "/" + task.toStdString() + "/schedstat").c_str(), nullptr);
    return total;
}

// The CPU time of every process named `name` below `root`, in nanoseconds (sshd's connections).
double treeCpuNs(pid_t root, const std::string &name)
{
    std::vector<std::pair<pid_t, pid_t>> parents; // pid, parent
    std::vector<pid_t> named;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const pid_t pid = pid_t(entry.toInt(&number));
        if (!number)
            continue;
        // "pid (comm) state ppid ...": the name may hold spaces, the last ')' ends it.
        const std::string stat = readFile("/proc/" + entry.toStdString() + "/stat");
        const auto open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close + 4 > stat.size())
            continue;
        parents.emplace_back(pid, pid_t(std::strtol(stat.c_str() + close + 4, nullptr, 10)));
        if (stat.substr(open + 1, close - open - 1) == name)
            named.push_back(pid);
    }
    const auto parentOf = [&](pid_t pid) {
        for (const auto &[p, parent] : parents)
            if (p == pid)
                return parent;
        return pid_t(0);
    };
    double total = 0;
    for (pid_t pid : named) {
        pid_t at = pid;
        for (int depth = 0; depth < 8 && at > 1 && at != root; ++depth)
            at = parentOf(at);
        if (at == root)
            total += std::max(0.0, cpuNs(pid));
    }
    return total;
}

long rssKb(pid_t pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

struct Crowd {
    int intact = 0;
    double seconds = 0;
    long helperRssKb = -1;
};

// `count` flows at once, each sending `each` bytes of its own and reading them back. With
// `helper`, its memory is read while every flow is open and done.
Crowd crowd(const Way &way, int count, std::size_t each, pid_t helper)
{
    struct Flow {
        int fd = -1;
        std::size_t sent = 0;
        std::string back;
        bool good = true;
    };
    const auto byteOf = [](int flow, std::size_t i) { return char((std::size_t(flow) * 131 + i * 7) % 251); };
    std::vector<Flow> flows(static_cast<std::size_t>(count));
    Crowd out;
    const double start = now();
    for (int i = 0; i < count; ++i)
        flows[std::size_t(i)].fd = connectTo(way.host.c_str(), way.echoPort, false);
    std::vector<char> chunk(16384);
    for (int left = count; left > 0 && now() - start < 120;) {
        std::vector<pollfd> fds;
        std::vector<int> which;
        for (int i = 0; i < count; ++i) {
            Flow &f = flows[std::size_t(i)];
            if (f.fd < 0 || f.back.size() == each)
                continue;
            fds.push_back({f.fd, short(POLLIN | (f.sent < each ? POLLOUT : 0)), 0});
            which.push_back(i);
        }
        if (fds.empty() || poll(fds.data(), nfds_t(fds.size()), 1000) < 0)
            break;
        for (std::size_t k = 0; k < fds.size(); ++k) {
            const int i = which[k];
            Flow &f = flows[std::size_t(i)];
            if (fds[k].revents & POLLOUT) {
                const std::size_t n = std::min(chunk.size(), each - f.sent);
                for (std::size_t j = 0; j < n; ++j)
                    chunk[j] = byteOf(i, f.sent + j);
                const ssize_t m = send(f.fd, chunk.data(), n, MSG_NOSIGNAL);
                if (m > 0)
                    f.sent += std::size_t(m);
            }
            if (fds[k].revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t m = read(f.fd, chunk.data(), std::min(chunk.size(), each - f.back.size()));
                if (m <= 0 && !(m < 0 && errno == EAGAIN)) {
                    close(f.fd);
                    f.fd = -1;
                    --left;
                    continue;
                }
                if (m > 0) {
                    for (ssize_t j = 0; j < m; ++j)
                        f.good = f.good && chunk[std::size_t(j)] == byteOf(i, f.back.size() + std::size_t(j));
                    f.back.append(chunk.data(), std::size_t(m));
                    if (f.back.size() == each)
                        --left;
                }
            }
        }
    }
    out.seconds = now() - start;
    if (helper > 0)
        out.helperRssKb = rssKb(helper);
    for (Flow &f : flows) {
        if (f.fd >= 0 && f.good && f.back.size() == each)
            ++out.intact;
        if (f.fd >= 0)
            close(f.fd);
    }
    return out;
}

struct Figures {
    double down = -1;
    double up = -1;
    Latency latency;
    // CPU milliseconds the way's carrier spent per MB, down and up.
    double downCpu = -1;
    double upCpu = -1;
    double sshdDownCpu = -1;
    double sshdUpCpu = -1;
    // Each round's throughput, in the order of the rounds (negative: the round failed).
    std::vector<double> downs, ups;
    // What the first failed round each way said.
    std::string downFailure, upFailure;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

// A way with what its rounds have measured so far.
struct Measured {
    Way way;
    Figures figures;
    double downNs = 0, upNs = 0, sshdDownNs = 0, sshdUpNs = 0;
    int rounds = 0;
    double spent = 0;     // seconds its rounds have taken
    bool stopped = false; // its bound spent: it runs no more rounds
};

// The seconds each way's bulk rounds may take in all (--bound): a way slower than that (sshuttle
// across a long round trip) stops there, and the others' figures come out regardless.
double g_bound = 900;

// One round of a way: a download and an upload of `bytes`, with the CPU time its carrier and
// sshd spent on each.
// Printed as each round of each way ends: a run cut short keeps what it measured.
void round(Measured &m, std::size_t bytes, int index, int rounds)
{
    if (m.stopped)
        return;
    const Way &way = m.way;
    const double started = now();
    const double deadline = started + std::max(0.0, g_bound - m.spent);
    const double before = cpuNs(way.carrier), sshdBefore = treeCpuNs(g_serverSide, "sshd");
    std::string why;
    m.figures.downs.push_back(g_ways & kDown ? download(way, bytes, deadline, why) : 0);
    if (m.figures.downFailure.empty())
        m.figures.downFailure = why;
    const double between = cpuNs(way.carrier), sshdBetween = treeCpuNs(g_serverSide, "sshd");
    why.clear();
    m.figures.ups.push_back(g_ways & kUp ? upload(way, bytes, deadline, why) : 0);
    if (m.figures.upFailure.empty())
        m.figures.upFailure = why;
    const double after = cpuNs(way.carrier), sshdAfter = treeCpuNs(g_serverSide, "sshd");
    m.downNs += between - before;
    m.upNs += after - between;
    m.sshdDownNs += sshdBetween - sshdBefore;
    m.sshdUpNs += sshdAfter - sshdBetween;
    ++m.rounds;
    m.spent += now() - started;
    m.stopped = m.spent >= g_bound;
    const auto shown = [](double v) {
        char text[32];
        std::snprintf(text, sizeof text, "%.1f MB/s", v);
        return v < 0 ? std::string("failed") : std::string(text);
    };
    std::printf("  round %d of %d, %-14s down %s, up %s (load %s)%s\n", index + 1, rounds, way.name.c_str(),
                shown(m.figures.downs.back()).c_str(), shown(m.figures.ups.back()).c_str(),
                readFile("/proc/loadavg").substr(0, 14).c_str(),
                m.stopped && index + 1 < rounds ? ": its bound is spent, it runs no more rounds" : "");
    std::fflush(stdout);
}

// The way's figures over its rounds (medians), with its round trips, printed on a line.
void finish(Measured &m, std::size_t bytes)
{
    Figures &f = m.figures;
    const Way &way = m.way;
    f.down = f.downs.empty() || *std::min_element(f.downs.begin(), f.downs.end()) < 0 ? -1 : median(f.downs);
    f.up = f.ups.empty() || *std::min_element(f.ups.begin(), f.ups.end()) < 0 ? -1 : median(f.ups);
    f.latency = roundTrips(way, 2000, 20);
    std::printf("  %-14s down %8.1f MB/s   up %8.1f MB/s   round trip p50 %7.1f us  p99 %7.1f us", way.name.c_str(), f.down, f.up,
                f.latency.p50, f.latency.p99);
    if (m.stopped)
        std::printf("   (its bound of %.0f s spent after %d rounds)", g_bound, m.rounds);
    const double megabytes = double(bytes) / 1e6 * std::max(1, m.rounds);
    if (way.carrier > 0 && cpuNs(way.carrier) >= 0) {
        f.downCpu = m.downNs / 1e6 / megabytes;
        f.upCpu = m.upNs / 1e6 / megabytes;
        std::printf("   CPU per MB down %.2f ms  up %.2f ms", f.downCpu, f.upCpu);
    }
    if (m.sshdDownNs > 1e6) {
        f.sshdDownCpu = m.sshdDownNs / 1e6 / megabytes;
        f.sshdUpCpu = m.sshdUpNs / 1e6 / megabytes;
        std::printf("   sshd's down %.2f ms  up %.2f ms", f.sshdDownCpu, f.sshdUpCpu);
    }
    std::printf("\n");
    std::fflush(stdout);
}

Figures measure(const Way &way, std::size_t bytes, int rounds)
{
    Measured m{way, {}};
    for (int i = 0; i < rounds; ++i)
        round(m, bytes, i, rounds);
    finish(m, bytes);
    return m.figures;
}

// One direction of the tunnel against another way: the median of the rounds' ratios, with its
// verdict against `target`. A round the other way failed is no figure of the tunnel's: it counts
// for nothing, and when every round failed there is no ratio, only who failed and what it said.
std::string against(const Measured &ours, const Measured *theirs, bool down, double target)
{
    if (!(g_ways & (down ? kDown : kUp)))
        return "not measured";
    const std::string &ourFailure = down ? ours.figures.downFailure : ours.figures.upFailure;
    if (!ourFailure.empty())
        return std::string("MISSED (vantle-tunnel failed: ") + ourFailure + ")";
    if (!theirs)
        return "no ratio (the other way did not carry a byte)";
    const std::vector<double> &a = down ? ours.figures.downs : ours.figures.ups;
    const std::vector<double> &b = down ? theirs->figures.downs : theirs->figures.ups;
    const std::string &theirFailure = down ? theirs->figures.downFailure : theirs->figures.upFailure;
    const auto failed = std::size_t(std::count_if(b.begin(), b.end(), [](double v) { return v < 0; }));
    if (b.empty() || failed == b.size())
        return "no ratio: " + theirs->way.name + " failed (" + theirFailure + ")";
    const double ratio = bench_times::pairedRatio(a, b);
    char text[64];
    std::snprintf(text, sizeof text, "%.2fx %s", ratio, bench_times::verdict(ratio >= target));
    std::string out = text;
    if (failed > 0)
        out += " (over " + std::to_string(b.size() - failed) + " of " + std::to_string(b.size()) + " rounds; " + theirs->way.name
            + " failed the others: " + theirFailure + ")";
    return out;
}

std::string loadNow()
{
    return readFile("/proc/loadavg").substr(0, 14);
}

// Waits until the way's echo port answers a byte.
bool reachable(const Way &way, int seconds)
{
    for (int i = 0; i < seconds * 10; ++i) {
        const int fd = connectTo(way.host.c_str(), way.echoPort);
        char byte = 'r';
        const bool ok = fd >= 0 && write(fd, &byte, 1) == 1 && read(fd, &byte, 1) == 1;
        if (fd >= 0)
            close(fd);
        if (ok)
            return true;
        usleep(100000);
    }
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    std::size_t megabytes = 200;
    int flowCount = 1000;
    int rounds = 5;
    std::string cipher = "aes128-gcm@openssh.com";
    bool tunnelOnly = false;
    bool plain = false;
    std::string helperPath = VANTLE_TUNNEL_PATH;
    int rtt = 0;
    double loss = 0;
    double rate = 25;
    int queue = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--rtt" && i + 1 < argc)
            rtt = std::max(0, std::atoi(argv[++i]));
        else if (a == "--loss" && i + 1 < argc)
            loss = std::max(0.0, std::atof(argv[++i]));
        else if (a == "--flows" && i + 1 < argc)
            flowCount = std::atoi(argv[++i]);
        else if (a == "--rounds" && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (a == "--cipher" && i + 1 < argc)
            cipher = argv[++i];
        else if (a == "--tunnel-only")
            tunnelOnly = true;
        else if (a == "--plain")
            plain = true;
        else if (a == "--down-only")
            g_ways = kDown;
        else if (a == "--up-only")
            g_ways = kUp;
        else if (a == "--helper" && i + 1 < argc)
            helperPath = argv[++i];
        else if (a == "--bound" && i + 1 < argc)
            g_bound = std::max(1.0, std::atof(argv[++i]));
        else if (a == "--rate" && i + 1 < argc)
            rate = std::max(0.0, std::atof(argv[++i]));
        else if (a == "--queue" && i + 1 < argc)
            queue = std::max(0, std::atoi(argv[++i]));
        else
            megabytes = std::size_t(std::max(1, std::atoi(argv[i])));
    }
    if (geteuid() != 0 || access("/usr/sbin/sshd", X_OK) != 0 || access("/dev/net/tun", R_OK | W_OK) != 0
        || access("/usr/bin/sshuttle", X_OK) != 0) {
        std::printf("skipped: needs root, sshd, /dev/net/tun and sshuttle\n");
        return 0;
    }
    char folderTemplate[] = "/tmp/vantle-tunnel-bench-XXXXXX";
    if (!mkdtemp(folderTemplate))
        return 1;
    const std::string folder = folderTemplate;
    // Interrupted, or left by what started it, it ends what it started and takes its folder along.
    tunnel_rig::endWithThisProcess(folder);
    // One cipher and libssh's key exchange on offer: every way speaks the same.
    tunnel_rig::TunnelRig rig(
        folder,
        {.sshdConfig = "Ciphers " + cipher + "\nKexAlgorithms curve25519-sha256,curve25519-sha256@libssh.org\nMaxStartups 100\n",
         .serve =
             [] {
                 // Ports of their own for sshuttle, whose firewall rules
                 // take only those, so that all ways run side by side.
                 for (const int port : {kBulkPort, kSshuttleBulkPort}) {
                     const int bulk = listenOn(kTarget, port);
                     if (bulk < 0)
                         return false;
                     std::thread(serveBulk, bulk).detach();
                 }
                 for (const int port : {kEchoPort, kSshuttleEchoPort}) {
                     const int echo = listenOn(kTarget, port);
                     if (echo < 0)
                         return false;
                     std::thread(serveEcho, echo).detach();
                 }
                 return true;
             },
         .rttMs = rtt,
         .lossPercent = loss,
         .rateMiBps = rate,
         .queueKiB = queue});
    // This process is the client side from here on.
    std::string why;
    if (const auto outcome = rig.setUp(&why); outcome != tunnel_rig::TunnelRig::Outcome::up) {
        const bool unsupported = outcome == tunnel_rig::TunnelRig::Outcome::unsupported;
        std::printf("%s: %s\n", unsupported ? "skipped" : "failed", why.c_str());
        rig.close();
        shell("rm -rf " + folder);
        return unsupported ? 0 : 1;
    }
    g_serverSide = rig.serverSide();
    const std::size_t bytes = megabytes << 20;
    const std::string link = rtt > 0 || loss > 0
        ? "a link of " + std::to_string(rtt) + " ms round trip, " + std::to_string(loss).substr(0, 4)
            + "% loss each way (the emulated link; " + rig.cores() + ")\n  " + rig.checkLine() + "\n "
        : std::string("a veth pair");
    std::printf("%zu MB each way per round, %d rounds (median); cipher %s; %d flows at once;%s over %s; load %s\n", megabytes,
                rounds, cipher.c_str(), flowCount, plain ? " the helper's device plain;" : "", link.c_str(),
                readFile("/proc/loadavg").substr(0, 14).c_str());

    // Straight over the link: what the others add to.
    const Figures direct = measure({"direct", kTarget}, bytes, rounds);

    std::string report;
    const pid_t helper = rig.startHelper(helperPath, folder + "/helper.log", &report, [plain] {
        if (plain && !tunnel_rig::refuseIoctl(TUNSETOFFLOAD, EINVAL))
            _exit(126);
    });
    if (helper < 0)
        std::fprintf(stderr, "the helper did not start: %s\n", report.c_str());
    std::vector<Measured> ways;
    if (helper > 0 && reachable({"vantle-tunnel", kTarget}, 20))
        ways.push_back({{"vantle-tunnel", kTarget, kBulkPort, kEchoPort, helper}, {}});
    else
        std::fprintf(stderr, "the tunnel did not carry a byte; its log:\n%s", readFile(folder + "/helper.log").c_str());

    // The others run beside the helper: sshuttle takes only its own ports of the target (the
    // helper carries the rest), and ssh -L's listener is on this side's loopback.
    const std::string sshOptions = "-i " + rig.clientKeyPath() + " -c " + cipher
        + " -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null -o BatchMode=yes -o LogLevel=ERROR";
    pid_t sshuttle = -1, sshL = -1;
    if (!tunnelOnly) {
        sshuttle = spawn(
            {"sshuttle", "--method", "nat", "-r", std::string("root@") + kServer + ":" + std::to_string(kSshPort),
             std::string(kTarget) + "/32:" + std::to_string(kSshuttleBulkPort) + "-" + std::to_string(kSshuttleEchoPort), "-e",
             "ssh " + sshOptions},
            folder + "/sshuttle.log");
        const Way viaSshuttle{"sshuttle", kTarget, kSshuttleBulkPort, kSshuttleEchoPort};
        // Its rules must be in place before its ports answer: else the helper would carry them.
        bool ruled = false;
        for (int i = 0; i < 300 && !ruled; ++i) {
            ruled = shell("iptables -t nat -S 2>/dev/null | grep -q 'dport " + std::to_string(kSshuttleBulkPort) + "'");
            if (!ruled)
                usleep(100000);
        }
        if (ruled && reachable(viaSshuttle, 30))
            ways.push_back({viaSshuttle, {}});
        else
            std::fprintf(stderr, "sshuttle did not carry a byte; its log:\n%s", readFile(folder + "/sshuttle.log").c_str());

        std::vector<std::string> ssh = {"ssh", "-N", "-p", std::to_string(kSshPort)};
        for (const auto &word : QString::fromStdString(sshOptions).split(u' '))
            ssh.push_back(word.toStdString());
        for (const std::string forward : {"19000:10.99.0.1:9000", "19001:10.99.0.1:9001"}) {
            ssh.push_back("-L");
            ssh.push_back("127.0.0.1:" + forward);
        }
        ssh.push_back(std::string("root@") + kServer);
        sshL = spawn(ssh, folder + "/ssh.log");
        const Way forwarded{"ssh -L", "127.0.0.1", 19000, 19001, sshL};
        if (reachable(forwarded, 20))
            ways.push_back({forwarded, {}});
        else
            std::fprintf(stderr, "ssh -L did not carry a byte; its log:\n%s", readFile(folder + "/ssh.log").c_str());
    }

    // The rounds alternate the ways (each way's run of a round right after the other's), so that
    // they all see the same load on the machine.
    for (int i = 0; i < rounds; ++i)
        for (Measured &m : ways)
            round(m, bytes, i, rounds);
    const std::string loadAfterRounds = loadNow();
    for (Measured &m : ways)
        finish(m, bytes);
    const auto named = [&](const char *name) -> Measured * {
        for (Measured &m : ways)
            if (m.way.name == name)
                return &m;
        return nullptr;
    };
    static const Measured none{};
    const Measured &tunnelWay = named("vantle-tunnel") ? *named("vantle-tunnel") : none;
    const Measured &sshuttleWay = named("sshuttle") ? *named("sshuttle") : none;
    const Measured &sshWay = named("ssh -L") ? *named("ssh -L") : none;
    const Figures &tunnel = tunnelWay.figures, &viaSshuttle = sshuttleWay.figures, &viaSsh = sshWay.figures;

    // The ways' figures against each other as soon as their rounds have ended, before the crowds
    // (which a slow way can take minutes over).
    if (!tunnelOnly) {
        // One flow's throughput against each of the others: the median over the rounds of the ratio
        // within a round.
        std::printf(
            "\none flow, median of the rounds' ratios (%d rounds alternating the ways, each way's within %.0f s; load %s after "
            "them, %d cores):\n",
            rounds, g_bound, loadAfterRounds.c_str(), int(sysconf(_SC_NPROCESSORS_ONLN)));
        for (const char *other : {"ssh -L", "sshuttle"})
            std::printf("vantle-tunnel against %-9s down %s, up %s (target >= 1.0x)\n", (std::string(other) + ":").c_str(),
                        against(tunnelWay, named(other), true, 1.0).c_str(),
                        against(tunnelWay, named(other), false, 1.0).c_str());
        std::printf("CPU per MB carried: vantle-tunnel down %.2f ms, up %.2f ms; ssh -L's client down %.2f ms, up %.2f ms\n",
                    tunnel.downCpu, tunnel.upCpu, viaSsh.downCpu, viaSsh.upCpu);
        std::printf(
            "sshd's CPU per MB: through vantle-tunnel down %.2f ms, up %.2f ms; through ssh -L down %.2f ms, up %.2f ms\n",
            tunnel.sshdDownCpu, tunnel.sshdUpCpu, viaSsh.sshdDownCpu, viaSsh.sshdUpCpu);
        const double added = tunnel.latency.p50 - direct.latency.p50;
        std::printf("added round trip p50: vantle-tunnel %.1f us %s, sshuttle %.1f us, ssh -L %.1f us (target < 1000 us)\n",
                    added, bench_times::verdict(added < 1000), viaSshuttle.latency.p50 - direct.latency.p50,
                    viaSsh.latency.p50 - direct.latency.p50);
        std::fflush(stdout);
    }

    Crowd crowded, sshuttleCrowd;
    long idleRss = -1;
    if (named("vantle-tunnel")) {
        idleRss = rssKb(helper);
        crowded = crowd(tunnelWay.way, flowCount, 16384, helper);
    }
    if (named("sshuttle"))
        sshuttleCrowd = crowd(sshuttleWay.way, flowCount, 16384, -1);
    end(sshL);
    end(sshuttle);
    if (const int ended = end(helper); ended != -1 && !(WIFEXITED(ended) && WEXITSTATUS(ended) == 0))
        std::fprintf(stderr, "the helper did not end cleanly: %s %d\n", WIFSIGNALED(ended) ? "signal" : "exit code",
                     WIFSIGNALED(ended) ? WTERMSIG(ended) : WEXITSTATUS(ended));
    // The helper's own count of what it carried and dropped.
    const std::string helperLog = readFile(folder + "/helper.log");
    if (const auto at = helperLog.rfind("closed after"); at != std::string::npos)
        std::printf("  (helper: %s)\n", helperLog.substr(at, helperLog.find('\n', at) - at).c_str());
    rig.close();

    const bool intact = crowded.intact == flowCount && tunnel.down >= 0 && tunnel.up >= 0;
    if (tunnelOnly) {
        std::printf("%d flows at once, 16 KiB echoed each: vantle-tunnel %d intact in %.2f s\n", flowCount, crowded.intact,
                    crowded.seconds);
        std::printf("helper RSS: %ld KiB idle after the bulk rounds, %ld KiB with %d flows open\n", idleRss, crowded.helperRssKb,
                    flowCount);
        shell("rm -rf " + folder);
        return intact ? 0 : 1;
    }

    std::printf("%d flows at once, 16 KiB echoed each: vantle-tunnel %d intact in %.2f s, sshuttle %d intact in %.2f s\n",
                flowCount, crowded.intact, crowded.seconds, sshuttleCrowd.intact, sshuttleCrowd.seconds);
    std::printf("helper RSS: %ld KiB idle after the bulk rounds, %ld KiB with %d flows open\n", idleRss, crowded.helperRssKb,
                flowCount);
    std::printf("load at the end %s\n", loadNow().c_str());
    shell("rm -rf " + folder);
    return intact ? 0 : 1;
}
