#pragma once

// The benchmarks' `--rtt MS [--loss PERCENT] [--rate MIB_PER_S] [--queue KIB]`: the benchmark runs
// itself again inside bench/latency-rig, in the client's namespace of a link with that round trip
// (and that bottleneck), where the test sshd (SshServer) starts in the server's namespace; the
// rig checks its link first and runs the benchmark on the cores the link's process leaves it.
// Without the options it runs on loopback.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace bench_rig {

inline bool inside()
{
    return !qEnvironmentVariableIsEmpty("VANTLE_RIG_SERVER_NS");
}

// Call first in main(): returns only on loopback or once inside the rig.
inline void enter(int argc, char **argv)
{
    if (inside())
        return;
    std::vector<QByteArray> rig{QByteArray(VANTLE_LATENCY_RIG)};
    std::vector<QByteArray> rest;
    bool wanted = false;
    for (int i = 1; i < argc; ++i) {
        const bool rtt = !std::strcmp(argv[i], "--rtt");
        const bool other = !std::strcmp(argv[i], "--loss") || !std::strcmp(argv[i], "--rate") || !std::strcmp(argv[i], "--queue");
        if ((rtt || other) && i + 1 < argc) {
            wanted = wanted || rtt;
            rig.push_back(argv[i]);
            rig.push_back(argv[++i]);
        } else {
            rest.push_back(argv[i]);
        }
    }
    if (!wanted)
        return;
    char self[4096] = {};
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    rig.push_back("--");
    rig.push_back(n > 0 ? QByteArray(self, n) : QByteArray(argv[0]));
    rig.insert(rig.end(), rest.begin(), rest.end());
    std::vector<char *> args;
    for (QByteArray &a : rig)
        args.push_back(a.data());
    args.push_back(nullptr);
    // The rig ends, taking its link down, when what started the benchmark goes.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    ::setenv("VANTLE_EMULATED_LINK", VANTLE_EMULATED_LINK, 0);
    ::execv(args[0], args.data());
    std::perror("latency-rig");
    std::exit(2);
}

// The arguments without the rig's own options (already taken by the rig).
inline QStringList withoutRigOptions(QStringList args)
{
    for (int i = 0; i < args.size();) {
        const bool rig = args[i] == QLatin1String("--rtt") || args[i] == QLatin1String("--loss")
            || args[i] == QLatin1String("--rate") || args[i] == QLatin1String("--queue");
        if (rig && i + 1 < args.size())
            args.remove(i, 2);
        else
            ++i;
    }
    return args;
}

// The link a figure was measured over, for its line.
inline QByteArray link()
{
    if (!inside())
        return "loopback";
    return "a link of " + qgetenv("VANTLE_RIG_RTT") + " ms round trip, " + qgetenv("VANTLE_RIG_RATE") + " MiB/s with a "
        + qgetenv("VANTLE_RIG_QUEUE") + " KiB queue, " + qgetenv("VANTLE_RIG_LOSS") + "% loss each way (latency-rig; "
        + qgetenv("VANTLE_RIG_CORES") + ")\n  " + qgetenv("VANTLE_RIG_CHECK");
}

} // namespace bench_rig

namespace bench_rig {

// While it lives, this thread (and the threads it starts) is in the rig's server namespace, so a
// listener it opens serves on the server's side of the link; on loopback it does nothing.
class ServerSide {
public:
    ServerSide()
    {
        if (!inside())
            return;
        m_own = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
        const QByteArray path = "/var/run/netns/" + qgetenv("VANTLE_RIG_SERVER_NS");
        const int server = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        if (m_own < 0 || server < 0 || ::setns(server, CLONE_NEWNET) != 0) {
            std::perror("entering the rig's server namespace");
            std::exit(2);
        }
        ::close(server);
    }
    ~ServerSide()
    {
        if (m_own >= 0) {
            ::setns(m_own, CLONE_NEWNET);
            ::close(m_own);
        }
    }
    ServerSide(const ServerSide &) = delete;
    ServerSide &operator=(const ServerSide &) = delete;

private:
    int m_own = -1;
};

} // namespace bench_rig
