#pragma once

// Wall and CPU time of this process and of the programs a benchmark sets beside it, and the
// machine's load, for the benchmarks that compare with OpenSSH.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

extern char **environ;

namespace bench_times {

// This process's user and system time so far, every thread counted.
inline double processCpu()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

inline double wallNow()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// User and system time of another (running) process so far, from /proc; 0 once it has gone.
inline double cpuOfProcess(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray stat = f.readAll();
    // The fields after the command name, which ends with the last ')'.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

// The load average over the last minute, five and fifteen minutes, as /proc/loadavg gives them.
inline QByteArray machineLoad()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return "?";
    return f.readAll().split(' ').mid(0, 3).join(' ');
}

// The median of a[i] / b[i] over the rounds: each round's two runs came one right after the
// other, so a swing of the machine's load between rounds cancels out of its ratio. A round in
// which either run failed (no figure above 0) gives no ratio.
inline double pairedRatio(const std::vector<double> &a, const std::vector<double> &b)
{
    std::vector<double> ratios;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        if (a[i] > 0 && b[i] > 0)
            ratios.push_back(a[i] / b[i]);
    if (ratios.empty())
        return 0;
    std::sort(ratios.begin(), ratios.end());
    const size_t n = ratios.size();
    return n % 2 ? ratios[n / 2] : (ratios[n / 2 - 1] + ratios[n / 2]) / 2;
}

// What a benchmark prints after a figure and its target.
inline const char *verdict(bool met)
{
    return met ? "MET" : "MISSED";
}

struct Timed {
    double wall = 0; // s
    double cpu = 0;  // s
    bool ok = false;
};

// Runs a program to its end with nothing on its standard input and its output (and, when
// `quiet`, its errors) into nothing: its wall time and its CPU time (its children's included).
inline Timed runProgram(const QByteArray &program, const QList<QByteArray> &arguments, bool quiet = false)
{
    std::vector<char *> argv{const_cast<char *>(program.constData())};
    for (const QByteArray &a : arguments)
        argv.push_back(const_cast<char *>(a.constData()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (quiet)
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const double started = wallNow();
    pid_t pid = 0;
    Timed out;
    if (posix_spawnp(&pid, program.constData(), &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        out.wall = wallNow() - started;
        out.cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
            + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
        out.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (!out.ok)
            std::fprintf(stderr, "%s failed (status %d)\n", program.constData(), status);
    }
    posix_spawn_file_actions_destroy(&actions);
    return out;
}

inline QList<QByteArray> utf8(const QStringList &list)
{
    QList<QByteArray> out;
    for (const QString &s : list)
        out << s.toUtf8();
    return out;
}

// The options that put the OpenSSH client on the same footing as this app's sessions on the
// benchmarks' sshd: no config of the user's, no known-hosts file, the key given, no compression.
inline QStringList opensshOptions(const QString &keyPath)
{
    return {"-F", "/dev/null",
            "-o", "BatchMode=yes",
            "-o", "StrictHostKeyChecking=no",
            "-o", "UserKnownHostsFile=/dev/null",
            "-o", "LogLevel=ERROR",
            "-o", "Compression=no",
            "-i", keyPath};
}

// The sshd settings that make both clients use one cipher and libssh's key exchange: the server
// offers only these, so neither side can pick faster or slower ones than the other.
inline QStringList likeForLikeServer(const QString &cipher)
{
    return {QStringLiteral("Ciphers %1").arg(cipher), QStringLiteral("KexAlgorithms curve25519-sha256")};
}

} // namespace bench_times
