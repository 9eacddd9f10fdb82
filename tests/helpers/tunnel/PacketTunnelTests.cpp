// The helper program carrying real traffic: in network namespaces the test makes, a client side
// with the helper's TUN device and a server side, joined by a veth pair, with sshd, a small web
// server and a name server of its own (its /etc/resolv.conf names it). A page is fetched through
// the tunnel by address and a name is resolved through it by the server's resolver; much traffic
// both ways, and a large download and upload, go through whole, the large ones in segments larger
// than the device's MTU; a new uplink makes the helper open its chain again; asked to end with
// hundreds of flows open, it ends cleanly. All of it once with
// the device's offloads and once with the plain device a system that refuses them gives, whose
// packets are no larger than its MTU.

#include "TunnelRig.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <linux/if_tun.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace tunnel_test {
namespace {

using tunnel_rig::connectTo;
using tunnel_rig::listenOn;
using tunnel_rig::readSome;
using tunnel_rig::shell;
using tunnel_rig::TunnelRig;

constexpr int kSkip = 77;
constexpr const char *kPage = "a page from behind the tunnel 5f3a";

constexpr std::size_t kEchoed = 8 << 20;
constexpr std::size_t kDownloaded = 100 << 20;

char patternAt(std::size_t i)
{
    return char(i * 7 % 251);
}

// The `size` bytes of a download, the same each time, handed to `take` until it answers false.
void downloadBytes(std::size_t size, const std::function<bool(const char *, std::size_t)> &take)
{
    std::string block(1 << 20, '\0');
    for (std::size_t at = 0; at < size; at += block.size()) {
        for (std::size_t i = 0; i < block.size(); ++i)
            block[i] = char((at + i) * 13 % 241);
        if (!take(block.data(), std::min(block.size(), size - at)))
            return;
    }
}

QByteArray downloadHash(std::size_t size)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    downloadBytes(size, [&](const char *data, std::size_t n) {
        hash.addData(QByteArrayView(data, qsizetype(n)));
        return true;
    });
    return hash.result();
}

// Echoes `size` bytes as they come.
void echo(int fd, std::size_t size)
{
    char buffer[65536];
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = read(fd, buffer, std::min(sizeof buffer, size - done));
        if (n <= 0)
            return;
        for (ssize_t sent = 0; sent < n;) {
            const ssize_t m = write(fd, buffer + sent, size_t(n - sent));
            if (m <= 0)
                return;
            sent += m;
        }
        done += std::size_t(n);
    }
}

// Takes the download's bytes and answers whether they came whole.
void takeUpload(int fd)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    std::size_t taken = 0;
    char buffer[65536];
    while (taken < kDownloaded) {
        const ssize_t n = read(fd, buffer, std::min(sizeof buffer, kDownloaded - taken));
        if (n <= 0)
            break;
        hash.addData(QByteArrayView(buffer, n));
        taken += std::size_t(n);
    }
    const bool whole = taken == kDownloaded && hash.result() == downloadHash(kDownloaded);
    [[maybe_unused]] const auto sent = write(fd, whole ? "OK\n" : "BAD\n", whole ? 3 : 4);
}

// Bytes and packets through the helper's device so far: what the system took from it, and what
// it handed over.
struct DeviceCounts {
    double taken = 0, takenPackets = 0, handed = 0, handedPackets = 0;
};
DeviceCounts deviceCounts()
{
    // /proc/net is this namespace's own (sysfs would show the namespace that mounted it).
    QFile f(QStringLiteral("/proc/net/dev"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray &line : f.readAll().split('\n')) {
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words.size() >= 11 && words[0].startsWith("vantle"))
            return {words[1].toDouble(), words[2].toDouble(), words[9].toDouble(), words[10].toDouble()};
    }
    return {};
}

// The server side's web server: every request gets the page; an "ECHO" line gets its bytes back,
// a "DOWNLOAD" line the download's bytes, and an "UPLOAD" line is followed by them.
void serveWeb(int listener)
{
    while (true) {
        const int fd = accept(listener, nullptr, nullptr);
        if (fd < 0)
            return;
        std::string line;
        for (std::string byte; line.size() < 256 && (byte = readSome(fd, 1, 5)).size() == 1 && byte != "\n";)
            line += byte;
        if (line == "DOWNLOAD") {
            std::thread([fd] {
                downloadBytes(kDownloaded, [fd](const char *data, std::size_t n) {
                    for (std::size_t sent = 0; sent < n;) {
                        const ssize_t m = send(fd, data + sent, n - sent, MSG_NOSIGNAL);
                        if (m <= 0)
                            return false;
                        sent += std::size_t(m);
                    }
                    return true;
                });
                close(fd);
            }).detach();
            continue;
        }
        if (line == "UPLOAD") {
            std::thread([fd] {
                takeUpload(fd);
                close(fd);
            }).detach();
            continue;
        }
        if (line == "ECHO") {
            std::thread([fd] {
                echo(fd, kEchoed);
                close(fd);
            }).detach();
            continue;
        }
        const std::string reply = std::string("HTTP/1.0 200 OK\r\nContent-Length: ") + std::to_string(std::strlen(kPage))
            + "\r\n\r\n" + kPage;
        [[maybe_unused]] const auto sent = write(fd, reply.data(), reply.size());
        close(fd);
    }
}

// `count` connections to the web server at once, each asking for the page: how many got it whole.
int pagesAtOnce(int count, const std::string &request)
{
    struct Fetch {
        int fd = -1;
        bool asked = false;
        bool done = false;
        std::string reply;
    };
    std::vector<Fetch> fetches(static_cast<std::size_t>(count));
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(8080);
    inet_pton(AF_INET, "10.99.0.1", &at.sin_addr);
    for (Fetch &f : fetches) {
        f.fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        [[maybe_unused]] const int started = connect(f.fd, reinterpret_cast<sockaddr *>(&at), sizeof at);
    }
    const auto start = std::chrono::steady_clock::now();
    for (int left = count; left > 0 && std::chrono::steady_clock::now() - start < std::chrono::seconds(60);) {
        std::vector<pollfd> fds;
        std::vector<Fetch *> which;
        for (Fetch &f : fetches) {
            if (f.done)
                continue;
            fds.push_back({f.fd, short(f.asked ? POLLIN : POLLOUT), 0});
            which.push_back(&f);
        }
        if (poll(fds.data(), nfds_t(fds.size()), 1000) < 0)
            break;
        for (std::size_t i = 0; i < fds.size(); ++i) {
            Fetch &f = *which[i];
            if (!fds[i].revents)
                continue;
            if (!f.asked) {
                // Connected (or refused, and then the send fails).
                f.asked = send(f.fd, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size());
                f.done = !f.asked;
                left -= f.done;
                continue;
            }
            char buffer[4096];
            const ssize_t n = read(f.fd, buffer, sizeof buffer);
            if (n > 0) {
                f.reply.append(buffer, std::size_t(n));
            } else if (n == 0 || errno != EAGAIN) {
                f.done = true;
                --left;
            }
        }
    }
    int whole = 0;
    for (Fetch &f : fetches) {
        whole += f.done && f.reply.find(kPage) != std::string::npos;
        close(f.fd);
    }
    return whole;
}

// `count` echoing connections to the web server, each of which has carried its first bytes both
// ways and is left open: their descriptors.
std::vector<int> openEchoes(int count)
{
    std::vector<int> open;
    const std::string first = "ECHO\n" + std::string(1024, 'e');
    for (int i = 0; i < count; ++i) {
        const int fd = connectTo("10.99.0.1", 8080);
        if (fd < 0)
            break;
        if (!tunnel_rig::writeAll(fd, first.data(), first.size()) || readSome(fd, 1024, 20) != first.substr(5)) {
            close(fd);
            break;
        }
        open.push_back(fd);
    }
    return open;
}

// The server side's name server, over TCP: every name is 10.99.0.1.
void serveNames(int listener)
{
    while (true) {
        const int fd = accept(listener, nullptr, nullptr);
        if (fd < 0)
            return;
        const std::string length = readSome(fd, 2, 5);
        if (length.size() == 2) {
            std::string query = readSome(fd, std::size_t(quint8(length[0]) << 8 | quint8(length[1])), 5);
            if (query.size() > 12) {
                std::string reply = query;
                reply[2] = char(0x81);
                reply[3] = char(0x80);
                reply[7] = 1;
                reply.append("\xc0\x0c\x00\x01\x00\x01\x00\x00\x00\x3c\x00\x04\x0a\x63\x00\x01", 16);
                const std::string framed = std::string{char(reply.size() >> 8), char(reply.size())} + reply;
                [[maybe_unused]] const auto sent = write(fd, framed.data(), framed.size());
            }
        }
        close(fd);
    }
}

// How the system opens the helper's device: with the offloads the helper asks for, or refusing them.
struct DeviceKind {
    const char *name;
    bool offloadsRefused;
};

void PrintTo(const DeviceKind &kind, std::ostream *out)
{
    *out << kind.name;
}

class PacketTunnel : public ::testing::TestWithParam<DeviceKind> {};

TEST_P(PacketTunnel, CarriesAPageAndANameThroughTheHelperToAServerOfItsOwn)
{
    const bool plain = GetParam().offloadsRefused;
    // Large segments cross an offloaded device; a plain one carries packets of its MTU at most.
    const auto segmentsFit = [plain](double average) { return plain ? average <= 1400 : average > 1400; };
    if (geteuid() != 0 || access("/usr/sbin/sshd", X_OK) != 0 || access("/dev/net/tun", R_OK | W_OK) != 0)
        GTEST_SKIP() << "needs root, sshd and /dev/net/tun";
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();

    const pid_t clientSide = fork();
    if (clientSide == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The server side's resolver is its own name server.
        TunnelRig rig(folder, {.serverResolvConf = "nameserver 127.0.0.1\n", .serve = [] {
                                   const int web = listenOn(tunnel_rig::kTargetAddress, 8080), names = listenOn("127.0.0.1", 53);
                                   if (web < 0 || names < 0)
                                       return false;
                                   std::thread(serveWeb, web).detach();
                                   std::thread(serveNames, names).detach();
                                   return true;
                               }});
        std::string why;
        if (const auto outcome = rig.setUp(&why); outcome != TunnelRig::Outcome::up) {
            std::fprintf(stderr, "the namespaces: %s\n", why.c_str());
            rig.close();
            _exit(outcome == TunnelRig::Outcome::unsupported ? kSkip : 1);
        }
        // The helper, started from here, inherits the refusal.
        if (plain && !tunnel_rig::refuseIoctl(TUNSETOFFLOAD, EINVAL)) {
            std::fprintf(stderr, "no seccomp filter can be set here\n");
            rig.close();
            _exit(kSkip);
        }
        std::string report;
        const pid_t helper = rig.startHelper(VANTLE_TUNNEL_PATH, {}, &report, [] {
            // A low soft limit on descriptors, as many systems give: the helper takes what its
            // flows need up to the hard limit.
            rlimit limit{};
            getrlimit(RLIMIT_NOFILE, &limit);
            if (limit.rlim_max >= 2048) {
                limit.rlim_cur = 512;
                setrlimit(RLIMIT_NOFILE, &limit);
            }
        });
        if (helper < 0) {
            std::fprintf(stderr, "start: %s\n", report.c_str());
            rig.close();
            _exit(2);
        }
        const auto finish = [&](int code) {
            tunnel_rig::end(helper);
            rig.close();
            _exit(code);
        };

        // By address: the route sends 10.99.0.1 into the tunnel, and the server makes the connection.
        const int web = connectTo("10.99.0.1", 8080);
        if (web < 0)
            finish(3);
        const std::string request = "GET / HTTP/1.0\r\n\r\n";
        [[maybe_unused]] const auto asked = write(web, request.data(), request.size());
        const std::string page = readSome(web, 1 << 20, 20);
        if (page.find(kPage) == std::string::npos) {
            std::fprintf(stderr, "page: %s\n", page.c_str());
            finish(4);
        }

        // Hundreds of flows at once, each answered whole: their channels on the one session are
        // ready together, more of them than the session's thread takes in one batch.
        if (const int whole = pagesAtOnce(400, request); whole != 400) {
            std::fprintf(stderr, "%d of 400 pages at once came whole\n", whole);
            finish(11);
        }

        // Many megabytes both ways at once, each byte in its place: the flow's windows open and close
        // with what each side takes.
        const int bulk = connectTo("10.99.0.1", 8080);
        if (bulk < 0)
            finish(6);
        std::thread writer([bulk] {
            std::string chunk(65536, '\0');
            [[maybe_unused]] const auto head = write(bulk, "ECHO\n", 5);
            for (std::size_t at = 0; at < kEchoed; at += chunk.size()) {
                for (std::size_t i = 0; i < chunk.size(); ++i)
                    chunk[i] = patternAt(at + i);
                for (std::size_t sent = 0; sent < chunk.size();) {
                    const ssize_t n = send(bulk, chunk.data() + sent, chunk.size() - sent, MSG_NOSIGNAL);
                    if (n <= 0) {
                        std::fprintf(stderr, "the bulk upload ended at %zu: %s\n", at + sent, std::strerror(errno));
                        return;
                    }
                    sent += std::size_t(n);
                }
            }
        });
        const std::string back = readSome(bulk, kEchoed, 60);
        writer.join();
        std::size_t wrong = back.size() == kEchoed ? 0 : 1;
        for (std::size_t i = 0; i < back.size() && !wrong; ++i)
            wrong = back[i] != patternAt(i) ? i + 1 : 0;
        if (wrong) {
            std::fprintf(stderr, "echoed %zu of %zu bytes, first wrong at %zu\n", back.size(), kEchoed, wrong);
            finish(7);
        }
        close(bulk);

        // A large download arrives whole and in order, its end after its last byte; through an
        // offloaded device the helper hands it to the system in segments larger than the device's MTU
        // (which the system cuts, if at all).
        const DeviceCounts beforeDownload = deviceCounts();
        const int download = connectTo("10.99.0.1", 8080);
        if (download < 0)
            finish(6);
        [[maybe_unused]] const auto asked2 = write(download, "DOWNLOAD\n", 9);
        QCryptographicHash hash(QCryptographicHash::Sha256);
        std::size_t downloaded = 0;
        for (int idle = 0; idle < 300;) {
            pollfd p{download, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) {
                ++idle;
                continue;
            }
            char buffer[65536];
            const ssize_t n = read(download, buffer, sizeof buffer);
            if (n <= 0)
                break;
            hash.addData(QByteArrayView(buffer, n));
            downloaded += std::size_t(n);
        }
        close(download);
        if (downloaded != kDownloaded || hash.result() != downloadHash(kDownloaded)) {
            std::fprintf(stderr, "downloaded %zu of %zu bytes%s\n", downloaded, kDownloaded,
                         downloaded == kDownloaded ? ", not the bytes sent" : "");
            finish(8);
        }
        const DeviceCounts afterDownload = deviceCounts();
        const double segmentDown = (afterDownload.taken - beforeDownload.taken)
            / (afterDownload.takenPackets - beforeDownload.takenPackets);
        if (!segmentsFit(segmentDown)) {
            std::fprintf(stderr, "the download went in packets of %.0f bytes on average\n", segmentDown);
            finish(12);
        }

        // A large upload arrives whole; the system hands it to an offloaded device in large segments.
        const int upload = connectTo("10.99.0.1", 8080);
        if (upload < 0)
            finish(6);
        bool uploaded = write(upload, "UPLOAD\n", 7) == 7;
        downloadBytes(kDownloaded, [&](const char *data, std::size_t n) {
            for (std::size_t sent = 0; uploaded && sent < n;) {
                const ssize_t m = send(upload, data + sent, n - sent, MSG_NOSIGNAL);
                uploaded = m > 0;
                sent += uploaded ? std::size_t(m) : 0;
            }
            return uploaded;
        });
        const std::string verdict = uploaded ? readSome(upload, 3, 30, true) : std::string();
        close(upload);
        if (verdict != "OK\n") {
            std::fprintf(stderr, "the upload %s\n", uploaded ? "came to the server changed or cut short" : "could not be sent");
            finish(13);
        }
        const DeviceCounts afterUpload = deviceCounts();
        const double segmentUp = (afterUpload.handed - afterDownload.handed)
            / (afterUpload.handedPackets - afterDownload.handedPackets);
        if (!segmentsFit(segmentUp)) {
            std::fprintf(stderr, "the upload came in packets of %.0f bytes on average\n", segmentUp);
            finish(14);
        }

        // By name: a query to the tunnel's DNS address is answered by the server's own resolver.
        const int udp = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in dns{};
        dns.sin_family = AF_INET;
        dns.sin_port = htons(53);
        inet_pton(AF_INET, "198.18.0.2", &dns.sin_addr);
        const char query[] = "\xab\xcd\x01\x00\x00\x01\x00\x00\x00\x00\x00\x00\x03web\x04test\x00\x00\x01\x00\x01";
        sendto(udp, query, sizeof query - 1, 0, reinterpret_cast<sockaddr *>(&dns), sizeof dns);
        pollfd waiting{udp, POLLIN, 0};
        char datagram[1500];
        const ssize_t got = poll(&waiting, 1, 20000) == 1 ? recv(udp, datagram, sizeof datagram, 0) : -1;
        const std::string answer = got > 0 ? std::string(datagram, size_t(got)) : std::string();
        if (answer.size() < 16 || answer.substr(0, 2) != "\xab\xcd"
            || answer.substr(answer.size() - 4) != std::string("\x0a\x63\x00\x01", 4)) {
            std::fprintf(stderr, "answer of %zu bytes\n", answer.size());
            finish(5);
        }

        // A new uplink is a new path: the chain is dropped and made again, and carries on.
        const auto logins = [&rig] {
            QFile log(QString::fromStdString(rig.sshdLog()));
            return log.open(QIODevice::ReadOnly) ? log.readAll().count("Accepted publickey") : -1;
        };
        const qsizetype before = logins();
        if (!shell("ip link add up2 type veth peer name up3 && ip link set up3 up && ip link set up2 up && "
                   "ip addr add 198.51.100.2/24 dev up2"))
            finish(9);
        for (int i = 0; i < 100 && logins() == before; ++i)
            usleep(100000);
        if (logins() == before) {
            std::fprintf(stderr, "no new login after the path changed: %lld before\n", qlonglong(before));
            finish(9);
        }
        std::string again;
        for (int i = 0; i < 50 && again.find(kPage) == std::string::npos; ++i) {
            const int fd = connectTo("10.99.0.1", 8080);
            if (fd >= 0) {
                [[maybe_unused]] const auto sent = write(fd, request.data(), request.size());
                again = readSome(fd, 1 << 20, 5);
                close(fd);
            }
            if (again.find(kPage) == std::string::npos)
                usleep(100000);
        }
        if (again.find(kPage) == std::string::npos)
            finish(10);

        // Asked to end while hundreds of flows are open, the helper closes them and their chain and
        // ends by itself, with no signal on the way out.
        const std::vector<int> echoes = openEchoes(1000);
        if (echoes.size() != 1000)
            finish(15);
        const int ended = tunnel_rig::end(helper);
        for (const int fd : echoes)
            close(fd);
        rig.close();
        if (!WIFEXITED(ended) || WEXITSTATUS(ended) != 0) {
            std::fprintf(stderr, "the helper ended %s %d\n", WIFSIGNALED(ended) ? "by signal" : "with code",
                         WIFSIGNALED(ended) ? WTERMSIG(ended) : WEXITSTATUS(ended));
            _exit(16);
        }
        _exit(0);
    }
    int status = 0;
    waitpid(clientSide, &status, 0);
    const int result = WIFEXITED(status) ? WEXITSTATUS(status) : 100;
    if (result == kSkip)
        GTEST_SKIP() << "no network namespaces, veth pairs or seccomp filters here (see above)";
    EXPECT_EQ(result, 0)
        << "1: the namespaces could not be set up, 2: the helper did not start, 3: no connection by address, 4: no page, 5: no name, "
           "6: no bulk connection, 7: bulk bytes lost or changed, 8: the download lost or changed, "
           "9: no new chain after a path change, 10: no page after it, 11: pages lost among many at once, "
           "12: the download not in the device's packets (large with offloads, within the MTU without), "
           "13: the upload lost or changed, 14: the upload not in the device's packets, "
           "15: flows lost before the helper was asked to end, 16: the helper did not end cleanly with flows open";
}

// Runs `body` on the client side of a rig of its own, in a child process; its exit code, kSkip
// where this machine has no namespaces for it.
int onClientSide(const std::string &folder, TunnelRig::Options options, const std::function<int(TunnelRig &)> &body)
{
    const pid_t clientSide = fork();
    if (clientSide == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        TunnelRig rig(folder, std::move(options));
        std::string why;
        if (const auto outcome = rig.setUp(&why); outcome != TunnelRig::Outcome::up) {
            std::fprintf(stderr, "the namespaces: %s\n", why.c_str());
            rig.close();
            _exit(outcome == TunnelRig::Outcome::unsupported ? kSkip : 1);
        }
        const int code = body(rig);
        rig.close();
        _exit(code);
    }
    int status = 0;
    waitpid(clientSide, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

std::string commandOutput(const std::string &command)
{
    std::string out;
    if (FILE *pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

// The client is on 192.0.2.0/24 itself, which the server reports among its networks: the
// network stays on the client's own link and is listed as skipped; the server's private
// network beyond it goes through the tunnel.
TEST(PacketTunnelNetworks, NetworkModeLeavesTheComputersOwnNetworkAlone)
{
    if (geteuid() != 0 || access("/usr/sbin/sshd", X_OK) != 0 || access("/dev/net/tun", R_OK | W_OK) != 0)
        GTEST_SKIP() << "needs root, sshd and /dev/net/tun";
    QTemporaryDir dir;
    const int result = onClientSide(
        dir.path().toStdString(),
        {.serve =
             [] {
                 const int web = listenOn(tunnel_rig::kTargetAddress, 8080);
                 if (web < 0)
                     return false;
                 std::thread(serveWeb, web).detach();
                 return true;
             }},
        [](TunnelRig &rig) {
            const std::string lanBefore = commandOutput("ip -4 route show 192.0.2.0/24");
            std::string report;
            const pid_t helper = rig.startHelper(VANTLE_TUNNEL_PATH, {}, &report, {}, true);
            if (helper < 0) {
                std::fprintf(stderr, "start: %s\n", report.c_str());
                return 2;
            }
            const auto finish = [&](int code) {
                tunnel_rig::end(helper);
                return code;
            };
            std::string status;
            for (int i = 0; i < 100 && status.find("\"skippedNetworks\":[\"192.0.2.0/24\"]") == std::string::npos; ++i) {
                status = rig.ask("{\"status\":{}}");
                usleep(100000);
            }
            if (status.find("\"skippedNetworks\":[\"192.0.2.0/24\"]") == std::string::npos) {
                std::fprintf(stderr, "status: %s\n", status.c_str());
                return finish(3);
            }
            const std::string lanAfter = commandOutput("ip -4 route show 192.0.2.0/24");
            if (lanAfter != lanBefore || lanAfter.find("dev up0") == std::string::npos) {
                std::fprintf(stderr, "the LAN route was\n%s and is\n%s", lanBefore.c_str(), lanAfter.c_str());
                return finish(4);
            }
            if (commandOutput("ip -4 route show table main").find("10.99.0.1 dev vantle") == std::string::npos) {
                std::fprintf(stderr, "routes: %s", commandOutput("ip -4 route show table main").c_str());
                return finish(5);
            }
            const int web = connectTo(tunnel_rig::kTargetAddress, 8080);
            const std::string request = "GET / HTTP/1.0\r\n\r\n";
            if (web < 0 || write(web, request.data(), request.size()) <= 0
                || readSome(web, 1 << 20, 20).find(kPage) == std::string::npos)
                return finish(6);
            close(web);
            return finish(0);
        });
    if (result == kSkip)
        GTEST_SKIP() << "no network namespaces or veth pairs here (see above)";
    EXPECT_EQ(result, 0)
        << "1: the namespaces could not be set up, 2: the helper did not start, 3: the own network not listed as "
           "skipped, 4: the LAN route changed, 5: the server's private network not routed, 6: no page through it";
}

// A name server over TCP that takes many queries a connection, as resolvers do: every name is
// 10.99.0.1. Each connection it takes is counted in the file `count`.
void serveManyNames(int listener, std::string count)
{
    static std::atomic<int> connections{0};
    while (true) {
        const int fd = accept(listener, nullptr, nullptr);
        if (fd < 0)
            return;
        tunnel_rig::writeFile(count, std::to_string(++connections));
        std::thread([fd] {
            while (true) {
                const std::string length = readSome(fd, 2, 30);
                if (length.size() != 2)
                    break;
                std::string query = readSome(fd, std::size_t(quint8(length[0]) << 8 | quint8(length[1])), 5);
                if (query.size() <= 12)
                    break;
                std::string reply = query;
                reply[2] = char(0x81);
                reply[3] = char(0x80);
                reply[7] = 1;
                reply.append("\xc0\x0c\x00\x01\x00\x01\x00\x00\x00\x3c\x00\x04\x0a\x63\x00\x01", 16);
                const std::string framed = std::string{char(reply.size() >> 8), char(reply.size())} + reply;
                if (write(fd, framed.data(), framed.size()) != ssize_t(framed.size()))
                    break;
            }
            close(fd);
        }).detach();
    }
}

// A query for "name<n>.example", type A, with the id n.
std::string nameQuery(quint16 n)
{
    std::string q{char(n >> 8), char(n), 1, 0, 0, 1, 0, 0, 0, 0, 0, 0};
    const std::string label = "name" + std::to_string(n);
    q += char(label.size()) + label + char(7) + "example" + std::string("\0\0\1\0\1", 5);
    return q;
}

// The answer to one query asked over UDP of the tunnel's DNS server, within `seconds`.
std::string askName(quint16 n, int seconds)
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(53);
    inet_pton(AF_INET, "198.18.0.2", &at.sin_addr);
    const std::string q = nameQuery(n);
    std::string reply;
    for (int tries = 0; tries < seconds && reply.empty(); ++tries) {
        sendto(fd, q.data(), q.size(), 0, reinterpret_cast<sockaddr *>(&at), sizeof at);
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 1000) == 1) {
            char buffer[1500];
            const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
            if (got > 0)
                reply.assign(buffer, std::size_t(got));
        }
    }
    close(fd);
    return reply;
}

// Hundreds of thousands of queries to the tunnel's DNS server in a few seconds neither hold up
// the flows beside them nor stop the names: a page comes over and over during the flood, a name
// resolves at once after it, and the server's resolver was asked over a few connections only.
TEST(PacketTunnelDns, AFloodOfQueriesLeavesFlowsAndNamesWorking)
{
    if (geteuid() != 0 || access("/usr/sbin/sshd", X_OK) != 0 || access("/dev/net/tun", R_OK | W_OK) != 0)
        GTEST_SKIP() << "needs root, sshd and /dev/net/tun";
    QTemporaryDir dir;
    const std::string count = dir.filePath(QStringLiteral("resolver-connections")).toStdString();
    TunnelRig::Options options{.serverResolvConf = "nameserver 127.0.0.1\n", .serve = [count] {
                                   const int web = listenOn(tunnel_rig::kTargetAddress, 8080), names = listenOn("127.0.0.1", 53);
                                   if (web < 0 || names < 0)
                                       return false;
                                   std::thread(serveWeb, web).detach();
                                   std::thread(serveManyNames, names, count).detach();
                                   return true;
                               }};
    const int result = onClientSide(dir.path().toStdString(), options, [&count](TunnelRig &rig) {
        std::string report;
        const pid_t helper = rig.startHelper(VANTLE_TUNNEL_PATH, {}, &report);
        if (helper < 0) {
            std::fprintf(stderr, "start: %s\n", report.c_str());
            return 2;
        }
        const auto finish = [&](int code) {
            tunnel_rig::end(helper);
            return code;
        };
        if (askName(1, 5).size() <= 12)
            return finish(3);

        std::atomic<bool> flooding{true};
        std::atomic<long> sent{0};
        std::thread flood([&] {
            const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            sockaddr_in at{};
            at.sin_family = AF_INET;
            at.sin_port = htons(53);
            inet_pton(AF_INET, "198.18.0.2", &at.sin_addr);
            char sink[1500];
            for (quint16 n = 100; flooding; ++n) {
                const std::string q = nameQuery(n);
                if (sendto(fd, q.data(), q.size(), 0, reinterpret_cast<sockaddr *>(&at), sizeof at) > 0)
                    ++sent;
                while (recv(fd, sink, sizeof sink, 0) > 0) {
                }
            }
            close(fd);
        });
        const std::string request = "GET / HTTP/1.0\r\n\r\n";
        int pages = 0;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(6);
        while (std::chrono::steady_clock::now() < until) {
            const int web = connectTo(tunnel_rig::kTargetAddress, 8080);
            if (web < 0 || write(web, request.data(), request.size()) <= 0
                || readSome(web, 1 << 20, 5).find(kPage) == std::string::npos) {
                flooding = false;
                flood.join();
                std::fprintf(stderr, "a page failed during the flood, after %d pages and %ld queries\n", pages, sent.load());
                return finish(4);
            }
            close(web);
            ++pages;
        }
        flooding = false;
        flood.join();
        std::fprintf(stderr, "%d pages during a flood of %ld queries\n", pages, sent.load());
        if (sent < 100000)
            return finish(5);
        // Right after it, a name resolves again (the asker's bucket refills within the second).
        usleep(1000000);
        const std::string answer = askName(2, 3);
        if (answer.size() <= 12 || (quint8(answer[3]) & 0x0f) != 0) {
            std::fprintf(stderr, "no answer after the flood\n");
            return finish(6);
        }
        const int connections = std::atoi(tunnel_rig::readFile(count).c_str());
        if (connections < 1 || connections > 4) {
            std::fprintf(stderr, "the resolver took %d connections\n", connections);
            return finish(7);
        }
        if (rig.ask("{\"status\":{}}").find("\"running\":true") == std::string::npos)
            return finish(8);
        return finish(0);
    });
    if (result == kSkip)
        GTEST_SKIP() << "no network namespaces or veth pairs here (see above)";
    EXPECT_EQ(result, 0) << "2: the helper did not start, 3: no name before the flood, 4: a page failed during it, 5: the flood "
                            "was too small to tell, 6: no name after it, 7: the resolver was asked over too many connections, "
                            "8: the helper stopped";
}

INSTANTIATE_TEST_SUITE_P(Device, PacketTunnel, ::testing::Values(DeviceKind{"Offloaded", false}, DeviceKind{"Plain", true}),
                         [](const ::testing::TestParamInfo<DeviceKind> &info) { return std::string(info.param.name); });

} // namespace
} // namespace tunnel_test
