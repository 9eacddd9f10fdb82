#pragma once

// Two network namespaces of a test's own for the tunnel helper, joined by a veth pair (or an
// emulated link with a set round trip, rate and queue, as bench/latency-rig makes): a server
// side with sshd (a throwaway host key, a client key it takes, root's logins) and whatever the test
// serves, its own loopback holding an address only it reaches; and a client side, which the calling
// process becomes, whose only way out is the pair, with a default route through the server side.
// Never the machine's own routes or names: everything is set inside the namespaces.

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace tunnel_rig {

inline constexpr const char *kServerAddress = "192.0.2.1"; // the server side's end of the pair, where sshd listens
inline constexpr const char *kClientAddress = "192.0.2.2";
inline constexpr const char *kTargetAddress = "10.99.0.1"; // on the server side's loopback
inline constexpr int kSshPort = 2222;

bool shell(const std::string &command);
std::string readFile(const std::string &path);
void writeFile(const std::string &path, const std::string &text);

int listenOn(const char *address, int port);
// A TCP connection with ten seconds' timeouts and no delay for small writes; -1 when refused.
// Unblocking, it may be still on its way.
int connectTo(const char *address, int port, bool blocking = true);
bool writeAll(int fd, const char *data, std::size_t size);
// Reads until `size` bytes, the peer's end or (with `untilLine`) a newline, for at most `seconds`.
std::string readSome(int fd, std::size_t size, int seconds, bool untilLine = false);

// A program in a process group of its own, ended with it when this process ends; its output to
// `log` (empty: where this process's goes). `inChild` runs in the new process before the program.
pid_t spawn(const std::vector<std::string> &argv, const std::string &log, const std::function<void()> &inChild = {});
// Asks the process group to end, and ends it after five seconds. How the process ended, as
// waitpid() gives it (-1 for no process).
int end(pid_t pid);
// For a program run by hand (a benchmark): when it is interrupted or ended (SIGINT, SIGTERM,
// SIGHUP), or the process that started it goes, what it spawned ends by its pid and `folder` is
// removed before it ends itself. The server side ends as its parent does.
void endWithThisProcess(const std::string &folder);

// Makes this process's ioctl `request` (and that of the programs it starts) fail with `error`, as
// a system without the feature fails it. False where no such filter can be set.
bool refuseIoctl(unsigned long request, int error);

class TunnelRig {
public:
    struct Options {
        std::string sshdConfig;       // lines added to sshd's configuration
        std::string serverResolvConf; // when set, the server side's /etc/resolv.conf (in a mount namespace of its own)
        // Runs on the server side once its addresses are set and before sshd starts: starts what it
        // serves, on threads of its own. False when it could not.
        std::function<bool()> serve;
        // A link with this round trip (and this share of frames lost each way) in place of the
        // veth pair: the emulated link (tools/link) with a bottleneck of `rateMiBps` and a queue
        // of `queueKiB` (0: one bandwidth-delay product, at least 256 KiB), as bench/latency-rig
        // makes, checked before setUp() returns (checkLine() says what it measured). Its process
        // runs on the last core this process may run on, and this process, with all it starts
        // after, on the others.
        int rttMs = 0;
        double lossPercent = 0;
        double rateMiBps = 25;
        int queueKiB = 0;
    };
    enum class Outcome { up, unsupported, failed };

    // The keys and sshd's configuration in `folder`.
    TunnelRig(std::string folder, Options options);
    ~TunnelRig();
    TunnelRig(const TunnelRig &) = delete;
    TunnelRig &operator=(const TunnelRig &) = delete;

    // Starts the server side and moves this process to the client side. `unsupported` where this
    // machine has no namespaces or veth pairs for it; `failed` when the link's check found it not
    // the link that was set; `why` says what went wrong.
    Outcome setUp(std::string *why);
    // Ends the server side and all it serves.
    void close();

    const std::string &folder() const { return m_folder; }
    const std::string &hostKey() const { return m_hostKey; } // "ssh-ed25519 AAAA…"
    std::string clientKeyPath() const { return m_folder + "/client"; }
    std::string sshdLog() const { return m_folder + "/sshd.log"; }
    pid_t serverSide() const { return m_server; }
    // What the emulated link's check measured (empty over a veth pair), and the cores the link and
    // the rest run on.
    const std::string &checkLine() const { return m_check; }
    const std::string &cores() const { return m_cores; }

    // Starts the helper (`program`, its output to `log`) on the client side and hands it a work of
    // all traffic (or, with `networksOnly`, the server's networks) through the server side's sshd
    // with the client key; its pid once it says it runs, else -1 (`report` holds what it said).
    // `inChild` runs in its process before it starts.
    pid_t startHelper(const std::string &program, const std::string &log, std::string *report,
                      const std::function<void()> &inChild = {}, bool networksOnly = false) const;
    // Sends the running helper one line and gives the line it answers with (empty: none).
    std::string ask(const std::string &line) const;

private:
    [[noreturn]] void runServerSide(int toClient, int fromClient);
    bool delayed() const { return m_options.rttMs > 0 || m_options.lossPercent > 0; }
    // The emulated link's arguments for both of its commands, between the namespaces of these
    // processes.
    std::vector<std::string> linkEnds(pid_t server, pid_t client) const;

    std::string m_folder;
    Options m_options;
    std::string m_hostKey;
    pid_t m_server = -1;
    int m_toServer = -1;
    int m_linkCore = -1;
    std::vector<int> m_otherCores;
    std::string m_check, m_cores;
};

} // namespace tunnel_rig
