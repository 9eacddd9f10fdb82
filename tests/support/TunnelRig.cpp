/*
 * Builds a two-sided network on one machine, with sshd across a veth pair or an emulated link, and
 * runs a tunnel helper against it. The client side is the calling process, moved into its own
 * network namespace; the server side is a forked child that keeps sshd and the link running. Two
 * pipes carry their handshake: "namespace", one byte back, "ready", and at the end the closing of
 * the client's pipe. spawn() and end() keep a table of running processes that a signal handler can
 * clear. setUp() has to succeed before startHelper(), and ask() talks to the helper that one
 * started.
 */
#include "TunnelRig.h"

#include "core/tunnel/TunnelMessage.h"
#include "core/tunnel/TunnelWork.h"

#include <QFile>
#include <QJsonDocument>
#include <QUuid>

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace tunnel_rig {

namespace {
#ifdef VANTLE_EMULATED_LINK
constexpr const char *kLinkProgram = VANTLE_EMULATED_LINK;
#else
// Null in a build without the link program; setUp() then reports a delayed rig as unsupported.
constexpr const char *kLinkProgram = nullptr;
#endif
} // namespace

bool shell(const std::string &command)
{
    // In a chain joined by && the first failing step leaves the later ones unrun and makes the
    // result false.
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

std::string readFile(const std::string &path)
{
    QFile f(QString::fromStdString(path));
    // A file that cannot be opened reads the same as an empty one.
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
}

void writeFile(const std::string &path, const std::string &text)
{
    QFile f(QString::fromStdString(path));
    if (f.open(QIODevice::WriteOnly))
        f.write(text.data(), qint64(text.size()));
}

int listenOn(const char *address, int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(uint16_t(port));
    inet_pton(AF_INET, address, &at.sin_addr);
    if (bind(fd, reinterpret_cast<sockaddr *>(&at), sizeof at) != 0 || listen(fd, 4096) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

int connectTo(const char *address, int port, bool blocking)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (blocking ? 0 : SOCK_NONBLOCK), 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(uint16_t(port));
    inet_pton(AF_INET, address, &at.sin_addr);
    timeval timeout{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // A non-blocking connect still under way counts as success, so its caller has to wait for the
    // outcome. A blocking one that runs into the send timeout also reports EINPROGRESS, hence the
    // test of `blocking` first.
    if (connect(fd, reinterpret_cast<sockaddr *>(&at), sizeof at) != 0 && (blocking || errno != EINPROGRESS)) {
        close(fd);
        return -1;
    }
    return fd;
}

bool writeAll(int fd, const char *data, std::size_t size)
{
    for (std::size_t sent = 0; sent < size;) {
        // On a socket from connectTo() a peer that takes nothing for ten seconds makes send()
        // fail, which ends the loop with false.
        const ssize_t n = send(fd, data + sent, size - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += std::size_t(n);
    }
    return true;
}

std::string readSome(int fd, std::size_t size, int seconds, bool untilLine)
{
    std::string out;
    // Only polls that bring nothing use up the time, 100 ms each: with `seconds` at 10, a hundred
    // of them end the wait, while a steady flow of data may go on for longer.
    for (int waited = 0; out.size() < size && waited < seconds * 10;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) {
            ++waited;
            continue;
        }
        char buffer[4096];
        const ssize_t n = read(fd, buffer, std::min(sizeof buffer, size - out.size()));
        if (n <= 0)
            break;
        out.append(buffer, size_t(n));
        // The text returned may run on past the newline, since a whole buffer is read at a time.
        if (untilLine && out.find('\n') != std::string::npos)
            break;
    }
    return out;
}

namespace {
// The processes spawn() started and end() has not ended, for a signal's handler to end: read
// there, so each slot is a lock-free atomic.
constexpr int kSpawnedSlots = 64;
// Zero marks a free slot. A forked process works on its own copy of the table, so what the server
// side spawns is not known to the client side's handler.
std::atomic<pid_t> g_spawned[kSpawnedSlots];
static_assert(std::atomic<pid_t>::is_always_lock_free);
// The folder endWithThisProcess() removes, as the handler's exec wants it.
char g_folder[4096];

void remember(pid_t pid)
{
    for (auto &slot : g_spawned) {
        pid_t none = 0;
        // A failed exchange writes the slot's value into `none`, which is why it is set to zero
        // afresh for each slot.
        if (slot.compare_exchange_strong(none, pid))
            return;
    }
}

void forget(pid_t pid)
{
    for (auto &slot : g_spawned) {
        pid_t was = pid;
        if (slot.compare_exchange_strong(was, 0))
            return;
    }
}

// Async-signal-safe only: kill, waitpid, nanosleep, fork, execve, _exit.
void endAllAndLeave(int signal)
{
    // A negative pid addresses a process group; spawn() makes each child the leader of its own, so
    // its descendants get the signal too.
    for (auto &slot : g_spawned)
        if (const pid_t pid = slot.load(); pid > 0)
            kill(-pid, SIGTERM);
    // Five seconds for them to end by themselves (the helper closes its flows), then they are killed.
    const timespec tick{0, 50 * 1000 * 1000};
    for (int i = 0; i < 100; ++i) {
        bool left = false;
        for (auto &slot : g_spawned)
            if (const pid_t pid = slot.load(); pid > 0) {
                // waitpid() reaps a child that has ended; the ESRCH test covers a pid that was
                // already reaped elsewhere and would otherwise keep the loop waiting.
                if (waitpid(pid, nullptr, WNOHANG) == pid || (kill(pid, 0) != 0 && errno == ESRCH))
                    slot.store(0);
                else
                    left = true;
            }
        if (!left)
            break;
        nanosleep(&tick, nullptr);
    }
    for (auto &slot : g_spawned)
        if (const pid_t pid = slot.exchange(0); pid > 0) {
            kill(-pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    // Still empty when endWithThisProcess() took no folder, and then nothing is removed.
    if (g_folder[0] == '/') {
        const pid_t rm = fork();
        if (rm == 0) {
            char *const argv[] = {const_cast<char *>("rm"), const_cast<char *>("-rf"), g_folder, nullptr};
            char *const env[] = {nullptr};
            execve("/bin/rm", argv, env);
            _exit(127);
        }
        if (rm > 0)
            waitpid(rm, nullptr, 0);
    }
    // The shell's convention for an end by signal: SIGTERM, 15, gives 143.
    _exit(128 + signal);
}
} // namespace

void endWithThisProcess(const std::string &folder)
{
    // This path ends up in an "rm -rf", so only one that starts with /tmp/ and fits with its
    // closing zero is taken. The handler is installed either way.
    if (folder.size() < sizeof g_folder && folder.rfind("/tmp/", 0) == 0)
        std::memcpy(g_folder, folder.c_str(), folder.size() + 1);
    struct sigaction action {};
    action.sa_handler = endAllAndLeave;
    sigfillset(&action.sa_mask); // one handler at a time: a second signal waits for the first's end
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
    // Its parent gone, nothing waits for it any more.
    const pid_t parent = getppid();
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The death signal covers only a parent that ends after the prctl() call. A changed parent pid
    // shows that it ended just before, so the signal is raised by hand.
    if (getppid() != parent)
        raise(SIGTERM);
}

// Starts a program in a process group of its own and returns its pid, which the caller hands to
// end(). A program that cannot be run shows up as exit code 127, not as a failed spawn().
pid_t spawn(const std::vector<std::string> &argv, const std::string &log, const std::function<void()> &inChild)
{
    // Written out before the fork, so that the child does not carry a copy of output still in the
    // buffers.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // This setting outlasts an ordinary exec, so the program started dies with its parent,
        // even when that crashes and end() is not reached.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        setpgid(0, 0);
        if (!log.empty()) {
            const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (out >= 0) {
                // The copies made by dup2() stay open across exec, while `out` itself closes
                // there.
                dup2(out, 1);
                dup2(out, 2);
            }
        }
        // Runs after the log is in place, so its output lands there, and before exec, so that
        // environment and core changes reach the program.
        if (inChild)
            inChild();
        std::vector<char *> args;
        for (const auto &a : argv)
            args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    if (pid > 0)
        remember(pid);
    return pid;
}

// Returns the raw wait status, to be read with WIFEXITED and its kin, or -1 when there is none. A
// pid of -1 is accepted, so callers need not check whether the start worked.
int end(pid_t pid)
{
    if (pid <= 0)
        return -1;
    // Forgotten before it is reaped: afterwards the number may belong to another process, which
    // the signal handler must not hit.
    forget(pid);
    kill(-pid, SIGTERM);
    int status = 0;
    // Fifty turns of 100 ms give the group five seconds to end by itself.
    for (int i = 0; i < 50; ++i) {
        if (waitpid(pid, &status, WNOHANG) == pid)
            return status;
        usleep(100000);
    }
    kill(-pid, SIGKILL);
    return waitpid(pid, &status, 0) == pid ? status : -1;
}

// Makes one ioctl request fail with `error` for the calling process. The filter cannot be taken
// off again and is inherited across fork and exec, so it belongs in a child. Its jumps count the
// instructions to skip: a call other than ioctl skips three and lands on the last allow, another
// request skips only the one returning the error. An added instruction means counting these again.
bool refuseIoctl(unsigned long request, int error)
{
#if defined(__x86_64__) || defined(__aarch64__)
#if defined(__x86_64__)
    constexpr quint32 arch = AUDIT_ARCH_X86_64;
#else
    constexpr quint32 arch = AUDIT_ARCH_AARCH64;
#endif
    // Both are little-endian: the request's low word comes first. Calls of another ABI pass.
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, arch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_ioctl, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[1])),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, quint32(request), 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (quint32(error) & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    // Without the first call, a process lacking CAP_SYS_ADMIN may not install a filter.
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
#else
    return false;
#endif
}

namespace {
// One line from `fd` (without its newline), waiting at most `seconds`; empty when none came.
std::string readLine(int fd, int seconds)
{
    std::string line;
    // Read byte by byte, so that nothing after the newline is taken from the pipe and a following
    // line is left for the next call.
    for (std::string byte; (byte = readSome(fd, 1, seconds)).size() == 1 && byte != "\n";)
        line += byte;
    return line;
}

TunnelRig::Outcome stopped(const std::string &line, std::string *why)
{
    // Only the first ": " splits the line: "failed: sshd did not answer: no route" gives the
    // reason "sshd did not answer: no route". An empty line means that the pipe closed or stayed
    // silent, and counts as failed.
    const auto colon = line.find(": ");
    *why = line.empty() ? "the server side ended without a word" : line.substr(colon == std::string::npos ? 0 : colon + 2);
    return line.rfind("unsupported: ", 0) == 0 ? TunnelRig::Outcome::unsupported : TunnelRig::Outcome::failed;
}
} // namespace

TunnelRig::TunnelRig(std::string folder, Options options) : m_folder(std::move(folder)), m_options(std::move(options))
{
    shell("ssh-keygen -q -t ed25519 -N '' -f " + m_folder + "/host");
    shell("ssh-keygen -q -t ed25519 -N '' -f " + m_folder + "/client");
    const std::string hostPub = readFile(m_folder + "/host.pub");
    // Keeps the first two words: "ssh-ed25519 KEY name" becomes "ssh-ed25519 KEY". With no key
    // file the result is empty, which setUp() reports, as the constructor itself raises no error.
    m_hostKey = hostPub.substr(0, hostPub.find(' ', hostPub.find(' ') + 1));
    writeFile(m_folder + "/authorized_keys", readFile(m_folder + "/client.pub"));
    // sshd takes the first value it reads for a keyword, so the caller's lines at the end add
    // settings but do not override those above them. With StrictModes off, sshd does not check the
    // owner and mode of the key file and its folders.
    writeFile(m_folder + "/sshd_config",
              "ListenAddress " + std::string(kServerAddress) + "\nPort " + std::to_string(kSshPort) + "\nHostKey " + m_folder
                  + "/host\nPidFile " + m_folder + "/sshd.pid\nAuthorizedKeysFile " + m_folder
                  + "/authorized_keys\nStrictModes no\nUsePAM no\nPermitRootLogin yes\n"
                    "PasswordAuthentication no\nAllowTcpForwarding yes\nUseDNS no\n"
                  + m_options.sshdConfig);
}

TunnelRig::~TunnelRig()
{
    close();
}

// Leaves the calling process in a new network namespace, which close() does not undo. On any
// outcome but `up`, `why` holds the reason.
TunnelRig::Outcome TunnelRig::setUp(std::string *why)
{
    const auto fail = [why](Outcome outcome, const std::string &text) {
        *why = text;
        return outcome;
    };
    if (m_hostKey.rfind("ssh-ed25519 ", 0) != 0)
        return fail(Outcome::failed, "ssh-keygen made no keys");
    // Close-on-exec keeps programs started later from holding the write end of toServer; a copy
    // left open there would hide the end of file that close() relies on.
    int toServer[2], fromServer[2];
    if (pipe2(toServer, O_CLOEXEC) != 0)
        return fail(Outcome::failed, "no pipes");
    if (pipe2(fromServer, O_CLOEXEC) != 0) {
        ::close(toServer[0]);
        ::close(toServer[1]);
        return fail(Outcome::failed, "no pipes");
    }
    if (delayed()) {
        if (!kLinkProgram)
            return fail(Outcome::unsupported, "this build has no emulated link (tools/link)");
        // The link's process on a core of its own, the last this process may run on; this process
        // and all it starts from here on (the server side, sshd, the programs measured) on the others.
        cpu_set_t mine;
        CPU_ZERO(&mine);
        sched_getaffinity(0, sizeof mine, &mine);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &mine))
                m_otherCores.push_back(cpu);
        m_linkCore = m_otherCores.back();
        // With cores 0 to 3 allowed, the link gets 3 and the rest 0, 1 and 2. A single allowed
        // core stays in the list and is shared by both.
        if (m_otherCores.size() > 1) {
            m_otherCores.pop_back();
            cpu_set_t others;
            CPU_ZERO(&others);
            for (const int cpu : m_otherCores)
                CPU_SET(cpu, &others);
            sched_setaffinity(0, sizeof others, &others);
        }
        m_cores = "the link on core " + std::to_string(m_linkCore) + ", the rest on";
        for (const int cpu : m_otherCores)
            m_cores += (cpu == m_otherCores.front() ? " " : ",") + std::to_string(cpu);
    }
    std::fflush(nullptr);
    m_server = fork();
    if (m_server == 0) {
        ::close(toServer[1]);
        ::close(fromServer[0]);
        // Does not come back: its ways out are all _exit, so the child cannot run on into the
        // client's part below.
        runServerSide(fromServer[1], toServer[0]);
    }
    ::close(toServer[0]);
    ::close(fromServer[1]);
    m_toServer = toServer[1];
    // The steps below sit in a lambda so that each early return still passes the close of this
    // pipe.
    const int said = fromServer[0];
    // The server side says each step it took, or why it stopped ("unsupported: …", "failed: …").
    const auto outcome = [&] {
        if (const std::string line = readLine(said, 60); line != "namespace")
            return stopped(line, why);
        // The far end of the pair goes into the server side's namespace only once it has its own.
        if (unshare(CLONE_NEWNET) != 0)
            return fail(Outcome::unsupported, std::string("no network namespace: ") + std::strerror(errno));
        // Over an emulated link, the server side makes both ends' taps (the link's process does) and
        // this side's is set once it is there.
        std::string address = " && ip addr add ";
        address += kClientAddress;
        address += "/24 dev up0 && ip link set up0 up && ip route add default via ";
        address += kServerAddress;
        address += " dev up0";
        std::string up = "ip link set lo up";
        if (!delayed()) {
            // The `netns` argument puts up1 straight into the namespace of the process with that
            // pid, which leaves only up0 to set up here.
            up += " && ip link add up0 type veth peer name up1 netns ";
            up += std::to_string(m_server);
            up += address;
        }
        if (!shell(up))
            return fail(Outcome::unsupported, "no veth pair between the namespaces");
        // This byte releases the server side from the read that follows its "namespace" line.
        if (write(m_toServer, "1", 1) != 1)
            return fail(Outcome::failed, "the server side is gone");
        if (const std::string line = readLine(said, 60); line != "ready")
            return stopped(line, why);
        if (!delayed())
            return Outcome::up;
        // `address` begins with " && ", so it needs a command before it.
        if (!shell("true" + address))
            return fail(Outcome::failed, "the client side's tap could not be set up");
        // The link is checked before anything runs across it.
        std::vector<std::string> check = {kLinkProgram, "check"};
        for (const std::string &arg : linkEnds(m_server, getpid()))
            check.push_back(arg);
        check.insert(check.end(), {"--server-address", kServerAddress});
        const std::string checkLog = m_folder + "/link-check.log";
        const pid_t checking = spawn(check, checkLog);
        int checked = -1;
        // At most 1200 turns of 100 ms, two minutes. -1 stands for no status yet; it also fails
        // the WIFEXITED test below, so a check that could not be started counts as a failed link.
        for (int i = 0; checking > 0 && i < 1200 && checked == -1; ++i)
            if (waitpid(checking, &checked, WNOHANG) != checking) {
                checked = -1;
                usleep(100000);
            }
        // A check still running is ended here. One already reaped is only taken off the table.
        if (checked == -1)
            checked = end(checking);
        else
            forget(checking);
        m_check = readFile(checkLog);
        while (!m_check.empty() && m_check.back() == '\n')
            m_check.pop_back();
        if (!WIFEXITED(checked) || WEXITSTATUS(checked) != 0)
            return fail(Outcome::failed, "the link is not the one set: " + m_check);
        return Outcome::up;
    }();
    ::close(said);
    return outcome;
}

// The whole life of the forked child: own namespace, link, addresses, services, then a wait for
// the client side to finish. Each stage needs the one before it, and a failed one takes down what
// is already running before it reports.
void TunnelRig::runServerSide(int toClient, int fromClient)
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    const auto say = [toClient](const std::string &line) {
        const std::string text = line + "\n";
        [[maybe_unused]] const auto told = write(toClient, text.data(), text.size());
    };
    const auto stop = [&](const char *kind, const std::string &why) {
        // This "kind: why" form is what stopped() takes apart. The exit code carries nothing, as
        // close() does not look at it.
        say(std::string(kind) + ": " + why);
        _exit(0);
    };
    const bool ownResolver = !m_options.serverResolvConf.empty();
    if (unshare(CLONE_NEWNET | (ownResolver ? CLONE_NEWNS : 0)) != 0)
        stop("unsupported", std::string("no network namespace for the server side: ") + std::strerror(errno));
    if (ownResolver) {
        const std::string resolv = m_folder + "/server-resolv.conf";
        writeFile(resolv, m_options.serverResolvConf);
        // The mounts are made private first; otherwise the bind over /etc/resolv.conf could spread
        // to the namespace this one was copied from and change the machine's own file.
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
            || mount(resolv.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0)
            stop("unsupported", std::string("no resolv.conf of the server side's own: ") + std::strerror(errno));
    }
    if (!shell(std::string("ip link set lo up && ip addr add ") + kTargetAddress + "/32 dev lo"))
        stop("unsupported", "the server side's loopback could not be set up");
    say("namespace");
    char byte = 0;
    // End of file here means that the client side gave up and already has its reason, so nothing
    // is reported.
    if (read(fromClient, &byte, 1) != 1)
        _exit(0);
    // The link's process is a child of this side, which ends with it (and it with the client side).
    pid_t link = -1;
    const auto endLink = [&] { end(link); };
    if (delayed()) {
        std::vector<std::string> args = {kLinkProgram, "run"};
        for (const std::string &arg : linkEnds(getpid(), getppid()))
            args.push_back(arg);
        const double bytesPerSecond = m_options.rateMiBps * 1024 * 1024;
        // With no size given, the queue holds what the link carries in one round trip, but at
        // least 256 KiB. 100 MiB/s at 20 ms gives 2 MiB; 10 MiB/s at 20 ms comes to about 205 KiB
        // and is raised to 256.
        const double queue = m_options.queueKiB > 0 ? m_options.queueKiB * 1024.0
                                                    : std::max(256 * 1024.0, bytesPerSecond * m_options.rttMs / 1000);
        args.insert(args.end(), {"--queue", std::to_string(std::llround(queue))});
        const int core = m_linkCore;
        // The link inherits a core mask that leaves its own core out where there are several, so
        // it is moved before its program starts.
        link = spawn(args, m_folder + "/link.log", [core] {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(core, &one);
            sched_setaffinity(0, sizeof one, &one);
        });
        bool up = false;
        for (int i = 0; link > 0 && i < 250 && !up; ++i) {
            // The counters file appearing is taken as the sign that the link is up, waited for
            // over 250 turns of 20 ms, five seconds.
            up = access((m_folder + "/link.counters").c_str(), F_OK) == 0;
            if (!up && waitpid(link, nullptr, WNOHANG) == link) {
                forget(link);
                // Already reaped: -1 ends the loop and turns endLink() into a call that does
                // nothing.
                link = -1;
            } else if (!up) {
                usleep(20000);
            }
        }
        if (!up) {
            endLink();
            stop("unsupported", "the emulated link did not come up: " + readFile(m_folder + "/link.log"));
        }
    }
    if (!shell(std::string("ip addr add ") + kServerAddress + "/24 dev up1 && ip link set up1 up")) {
        endLink();
        stop("unsupported", "the server side's end of the link did not come");
    }
    // Called once the addresses are in place, so that the callback can bind to them.
    if (m_options.serve && !m_options.serve()) {
        endLink();
        stop("failed", "what the server side serves could not listen");
    }
    // sshd wants its privilege separation folder, which only its own service makes at boot.
    if (::mkdir("/run/sshd", 0755) == 0)
        ::chmod("/run/sshd", 0755);
    // -D keeps sshd in the foreground, so the pid returned is the server itself, and -e sends its
    // messages to stderr and so into the log file.
    const pid_t sshd = spawn({"/usr/sbin/sshd", "-D", "-e", "-f", m_folder + "/sshd_config"}, sshdLog());
    bool answers = false;
    for (int i = 0; i < 200 && !answers; ++i) {
        const int probe = connectTo(kServerAddress, kSshPort);
        answers = probe >= 0;
        if (answers)
            ::close(probe);
        else
            usleep(100000);
    }
    if (!answers) {
        kill(-sshd, SIGKILL);
        endLink();
        stop("failed", "sshd did not answer: " + readFile(sshdLog()));
    }
    say("ready");
    // Until the client side is done (or gone).
    [[maybe_unused]] const auto done = read(fromClient, &byte, 1);
    kill(-sshd, SIGKILL);
    waitpid(sshd, nullptr, 0);
    endLink();
    _exit(0);
}

// Closing the pipe is the whole request: the server side reads end of file, ends sshd and the
// link, and exits. The wait holds the caller until that is done. A second call, such as the
// destructor's after an explicit close, returns at the top.
void TunnelRig::close()
{
    if (m_toServer < 0)
        return;
    ::close(m_toServer);
    m_toServer = -1;
    waitpid(m_server, nullptr, 0);
}

// Shared by the check and the run, so that both describe the same link. Each namespace is named
// through a process living in it, which has to be alive when the link program opens the path.
std::vector<std::string> TunnelRig::linkEnds(pid_t server, pid_t client) const
{
    const double bytesPerSecond = m_options.rateMiBps * 1024 * 1024;
    return {"--server-ns",  "/proc/" + std::to_string(server) + "/ns/net",
            "--server-tap", "up1",
            "--client-ns",  "/proc/" + std::to_string(client) + "/ns/net",
            "--client-tap", "up0",
            "--counters",   m_folder + "/link.counters",
            "--rtt",        std::to_string(m_options.rttMs),
            "--rate",       std::to_string(std::llround(bytesPerSecond)),
            "--loss",       std::to_string(m_options.lossPercent)};
}

// Starts the helper and hands it a plan with one hop, the rig's sshd, as a single line of JSON.
// Returns its pid for the caller to end(), or -1 with the reason in `report`. The helper is left
// running once the control connection closes.
pid_t TunnelRig::startHelper(const std::string &program, const std::string &log, std::string *report,
                             const std::function<void()> &inChild, bool networksOnly) const
{
    TunnelPlan plan;
    plan.mode = networksOnly ? TunnelPlan::Mode::network : TunnelPlan::Mode::everything;
    const QUuid server = QUuid::createUuid();
    plan.hops = {TunnelPlan::Hop{.id = server,
                                 .name = QStringLiteral("Exit"),
                                 .host = QString::fromLatin1(kServerAddress),
                                 .port = kSshPort,
                                 .user = QString::fromLocal8Bit(getpwuid(geteuid())->pw_name),
                                 .hostKey = QString::fromStdString(m_hostKey)}};
    QJsonObject logins;
    // Keyed by the hop's id without braces, so that the login can be matched to its hop.
    logins.insert(server.toString(QUuid::WithoutBraces),
                  HandedLogin{QString::fromStdString(readFile(clientKeyPath())), {}}.toJson());
    QJsonObject start;
    start.insert(QStringLiteral("work"), TunnelWork{plan, {}}.toJson());
    start.insert(QStringLiteral("logins"), logins);
    const std::string line =
        QJsonDocument(QJsonObject{{QStringLiteral("start"), start}}).toJson(QJsonDocument::Compact).toStdString() + "\n";

    const std::string socketPath = m_folder + "/tunnel.sock";
    const std::string folder = m_folder;
    const pid_t helper = spawn({program, "--socket", socketPath}, log, [&] {
        // Set in the child only, so the calling process keeps its own environment.
        setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
        if (inChild)
            inChild();
    });
    const int control = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un at{};
    at.sun_family = AF_UNIX;
    std::strncpy(at.sun_path, socketPath.c_str(), sizeof at.sun_path - 1);
    bool connected = false;
    int status = 0;
    bool ended = false;
    // Up to 200 turns of 50 ms, ten seconds, for the socket to accept. Noticing an ended helper
    // saves the rest of the wait and keeps its status for the report.
    for (int i = 0; i < 200 && !connected && !ended; ++i) {
        connected = connect(control, reinterpret_cast<sockaddr *>(&at), sizeof at) == 0;
        ended = !connected && waitpid(helper, &status, WNOHANG) == helper;
        if (!connected && !ended)
            usleep(50000);
    }
    report->clear();
    if (connected && writeAll(control, line.data(), line.size()))
        *report = readSome(control, 1 << 20, 60, true);
    ::close(control);
    // Matched as plain text without spaces. When the helper answered something else, its own words
    // stay in `report`.
    if (report->find("\"running\":true") == std::string::npos) {
        if (ended)
            *report = WIFEXITED(status) ? "the helper ended at its start with code " + std::to_string(WEXITSTATUS(status))
                                        : "the helper ended at its start by signal " + std::to_string(WTERMSIG(status));
        else if (!connected)
            *report = "no helper socket";
        // A helper that ended by itself was already reaped in the loop, so only a living one is
        // ended here.
        if (!ended)
            end(helper);
        return -1;
    }
    return helper;
}

// Opens a new connection for each question. The answer is empty both when the helper cannot be
// reached and when it says nothing for ten seconds.
std::string TunnelRig::ask(const std::string &line) const
{
    const std::string socketPath = m_folder + "/tunnel.sock";
    const int control = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un at{};
    at.sun_family = AF_UNIX;
    std::strncpy(at.sun_path, socketPath.c_str(), sizeof at.sun_path - 1);
    std::string answer;
    // The added newline ends the request, and the extra 1 in the size counts it.
    if (connect(control, reinterpret_cast<sockaddr *>(&at), sizeof at) == 0
        && writeAll(control, (line + "\n").data(), line.size() + 1))
        answer = readSome(control, 1 << 20, 10, true);
    ::close(control);
    return answer;
}

} // namespace tunnel_rig
