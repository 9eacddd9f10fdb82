// The tunnel helper's DNS under load, in network namespaces of its own (a client side with the
// helper's TUN device, a server side with sshd, a web server and a name server over TCP that takes
// many queries a connection). Measured:
//   (a) one name's round trip through the tunnel's DNS server (198.18.0.2), p50 and p99, unloaded;
//   (b) a flood of queries from one asker as fast as it can send for some seconds, and beside it
//       pages fetched one after another: their round trip p50 and p99, how many queries were sent
//       and answered, and how many connections the server's name server took;
//   (c) (a) again right after the flood.
// Needs root, sshd and /dev/net/tun. Run by hand:
//   build/bench/bench_tunnel_dns [flood seconds]

#include "TunnelRig.h"

#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using tunnel_rig::connectTo;
using tunnel_rig::listenOn;
using tunnel_rig::readSome;
using tunnel_rig::TunnelRig;

// The web server sends this text as its body and the page loop in main searches each reply for it,
// so a page counts as fetched when its content came through, not when the connection merely
// opened.
constexpr const char *kPage = "a page from behind the tunnel";

double seconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Accepts until accept fails, with a detached thread for each connection, so a slow client does
// not hold up the next one.
void serveWeb(int listener)
{
    while (true) {
        const int fd = accept(listener, nullptr, nullptr);
        if (fd < 0)
            return;
        std::thread([fd] {
            readSome(fd, 4096, 5, true);
            std::string reply = "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(std::string(kPage).size()) + "\r\n\r\n";
            reply += kPage;
            [[maybe_unused]] const auto sent = write(fd, reply.data(), reply.size());
            close(fd);
        }).detach();
    }
}

// Answers DNS over TCP, where a two-byte length, high byte first, precedes every message. A
// connection stays open for further queries until a read comes up short or a write fails.
void serveNames(int listener, std::string count)
{
    static std::atomic<int> connections{0};
    while (true) {
        const int fd = accept(listener, nullptr, nullptr);
        if (fd < 0)
            return;
        // The running total goes through a file, which main reads once the flood has ended. It
        // counts from the start, so connections taken during the unloaded lookups are in it too.
        tunnel_rig::writeFile(count, std::to_string(++connections));
        std::thread([fd] {
            while (true) {
                const std::string length = readSome(fd, 2, 30);
                if (length.size() != 2)
                    break;
                // The casts to unsigned char matter where char is signed: a length byte of 0x80 or
                // more would otherwise turn negative and spoil the sum.
                std::string reply = readSome(fd, std::size_t((unsigned char)length[0] << 8 | (unsigned char)length[1]), 5);
                // A DNS header alone is 12 bytes, so anything up to that size holds no question to
                // answer and ends the connection.
                if (reply.size() <= 12)
                    break;
                // The query itself becomes the reply: its id and question stay, the flags mark it
                // as a response, and the answer count is set to one for the record appended below.
                reply[2] = char(0x81);
                reply[3] = char(0x80);
                reply[7] = 1;
                // The length is given because the literal holds zero bytes, at the first of which
                // a plain C string would end.
                reply.append("\xc0\x0c\x00\x01\x00\x01\x00\x00\x00\x3c\x00\x04\x0a\x63\x00\x01", 16);
                const std::string framed = std::string{char(reply.size() >> 8), char(reply.size())} + reply;
                if (write(fd, framed.data(), framed.size()) != ssize_t(framed.size()))
                    break;
            }
            close(fd);
        }).detach();
    }
}

// Builds a query whose id and name both follow the low 16 bits of n, so they repeat after 65,536
// queries. For n = 300 the id bytes are 1 and 44 and the name is name300.example; for n = 65,536
// they are 0 and 0 and name0.example.
std::string nameQuery(unsigned n)
{
    std::string q{char(n >> 8), char(n), 1, 0, 0, 1, 0, 0, 0, 0, 0, 0};
    const std::string label = "name" + std::to_string(n & 0xffff);
    q += char(label.size()) + label + char(7) + "example" + std::string("\0\0\1\0\1", 5);
    return q;
}

sockaddr_in dnsServer()
{
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(53);
    inet_pton(AF_INET, "198.18.0.2", &at.sin_addr);
    return at;
}

// Round trips of `count` lookups one after another, in ms; a lost one counts as 1,000 ms.
std::vector<double> lookups(int count)
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in at = dnsServer();
    std::vector<double> out;
    for (int i = 0; i < count; ++i) {
        const std::string q = nameQuery(unsigned(i + 1));
        const double start = seconds();
        sendto(fd, q.data(), q.size(), 0, reinterpret_cast<sockaddr *>(&at), sizeof at);
        pollfd p{fd, POLLIN, 0};
        char buffer[1500];
        // A datagram no longer than the DNS header counts as lost, like a timeout.
        const bool got = poll(&p, 1, 1000) == 1 && recv(fd, buffer, sizeof buffer, 0) > 12;
        out.push_back(got ? (seconds() - start) * 1000 : 1000);
        // The pause comes after the time is taken, so it spaces the lookups out without adding to
        // their figures.
        usleep(2000);
    }
    close(fd);
    return out;
}

// Takes its values by copy because it sorts them. The index is p times the size, cut to a whole
// number: for 200 values, 0.5 picks index 100, the 101st smallest. The cap keeps p = 1 inside the
// list, and an empty list gives 0.
double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(p * double(values.size())))];
}

} // namespace

int main(int argc, char **argv)
{
    // An argument that is not a number reads as 0 and so becomes one second.
    const int floodSeconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    if (geteuid() != 0 || access("/usr/sbin/sshd", X_OK) != 0 || access("/dev/net/tun", R_OK | W_OK) != 0) {
        std::fprintf(stderr, "needs root, sshd and /dev/net/tun\n");
        return 77;
    }
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    const std::string count = folder + "/resolver-connections";
    // Interrupted, it takes its folder along; the client side and all it started end with it.
    tunnel_rig::endWithThisProcess(folder);
    // The child does the measuring and leaves through _exit, which skips the destructor of dir;
    // the folder is thus removed by the parent, after it has waited.
    const pid_t clientSide = fork();
    if (clientSide == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        TunnelRig rig(folder, {.serverResolvConf = "nameserver 127.0.0.1\n", .serve = [count] {
                                   // Both ports are bound before either server thread starts, so a
                                   // failure on one reports false with no thread running.
                                   const int web = listenOn(tunnel_rig::kTargetAddress, 8080), names = listenOn("127.0.0.1", 53);
                                   if (web < 0 || names < 0)
                                       return false;
                                   std::thread(serveWeb, web).detach();
                                   std::thread(serveNames, names, count).detach();
                                   return true;
                               }});
        std::string why;
        if (rig.setUp(&why) != TunnelRig::Outcome::up) {
            std::fprintf(stderr, "the namespaces: %s\n", why.c_str());
            _exit(1);
        }
        std::string report;
        const pid_t helper = rig.startHelper(VANTLE_TUNNEL_PATH, "/dev/null", &report);
        if (helper < 0) {
            std::fprintf(stderr, "start: %s\n", report.c_str());
            rig.close();
            _exit(2);
        }
        const std::vector<double> before = lookups(200);
        std::printf("(a) a lookup, unloaded: p50 %.2f ms, p99 %.2f ms\n", percentile(before, 0.5), percentile(before, 0.99));

        std::atomic<bool> flooding{true};
        std::atomic<long> sent{0}, answered{0};
        std::thread flood([&] {
            // Non-blocking, so that the drain below stops as soon as no answer is waiting, and the
            // next query goes out at once.
            const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            sockaddr_in at = dnsServer();
            char sink[1500];
            for (unsigned n = 100; flooding; ++n) {
                const std::string q = nameQuery(n);
                // Counts what the socket accepted; a send it refuses is not counted, and the loop
                // moves on to the next name.
                if (sendto(fd, q.data(), q.size(), 0, reinterpret_cast<sockaddr *>(&at), sizeof at) > 0)
                    ++sent;
                while (recv(fd, sink, sizeof sink, 0) > 0)
                    ++answered;
            }
            close(fd);
        });
        std::vector<double> pages;
        int failed = 0;
        const double until = seconds() + floodSeconds;
        const std::string request = "GET / HTTP/1.0\r\n\r\n";
        while (seconds() < until) {
            const double start = seconds();
            const int web = connectTo(tunnel_rig::kTargetAddress, 8080);
            // The checks stop at the first failure, so nothing is written to a connection that was
            // not made. The time of a page covers connecting, asking and reading.
            const bool ok = web >= 0 && write(web, request.data(), request.size()) > 0
                && readSome(web, 1 << 16, 5).find(kPage) != std::string::npos;
            if (web >= 0)
                close(web);
            if (ok)
                pages.push_back((seconds() - start) * 1000);
            else
                ++failed;
        }
        flooding = false;
        // Joined before the counters are printed, so that they are final, and because the thread
        // works on this block's variables by reference.
        flood.join();
        std::printf("(b) a flood of %ld queries in %d s (%.0f a second), %ld answered; beside it %zu pages, %d failed: "
                    "p50 %.2f ms, p99 %.2f ms; the name server took %s connection(s)\n",
                    sent.load(), floodSeconds, double(sent.load()) / floodSeconds, answered.load(), pages.size(), failed,
                    percentile(pages, 0.5), percentile(pages, 0.99), tunnel_rig::readFile(count).c_str());
        sleep(1);
        // Asks the same names as the first run, name1 to name200, on a new socket.
        const std::vector<double> after = lookups(200);
        std::printf("(c) a lookup after the flood: p50 %.2f ms, p99 %.2f ms\n", percentile(after, 0.5), percentile(after, 0.99));
        // _exit does not flush stdio, so without this the figures could be lost when the output
        // goes to a pipe or a file.
        std::fflush(stdout);
        tunnel_rig::end(helper);
        rig.close();
        _exit(0);
    }
    int status = 0;
    waitpid(clientSide, &status, 0);
    // Passes on the child's code: 0 after a full run, 1 when the namespaces failed, 2 when the
    // helper did not start. A child ended by a signal gives 1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
