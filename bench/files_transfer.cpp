// The server file layer side by side with OpenSSH on one loopback sshd, in the same run, like
// with like: the server offers one cipher and libssh's key exchange only, each side connects and
// logs in inside its timing (a fresh session here, the `sftp` program there), and the rounds
// alternate which side goes first:
//   (a) copying one file of 1 GB from the server to this computer, against `sftp` getting the
//       same file (target: at least 0.9 of sftp's throughput); CPU time beside wall time;
//   (b) listing a folder of 100,000 entries over SFTP (time, and the process's peak memory
//       growth), against `ssh ... ls -la` of the same folder.
// Run by hand: build/bench/bench_files_transfer [megabytes] [entries] [--rounds N] [--cipher NAME]

#include "ProcessTimes.h"
#include "SshServer.h"

#include "core/keys/SshKeys.h"
#include "core/ssh/FileBrowser.h"
#include "core/ssh/FileCopy.h"
#include "core/ssh/SshSession.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <cstdio>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

using testing_support::SshServer;

namespace {
template <typename T>
T wait(QCoro::Task<T> task)
{
    QEventLoop loop;
    std::optional<T> out;
    std::exception_ptr error;
    bool done = false;
    auto run = [&]() -> QCoro::Task<void> {
        try {
            out.emplace(co_await std::move(task));
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    run();
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
    return std::move(*out);
}

double seconds(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e9;
}

// Page faults of this process so far: fresh memory touched for the first time.
long pageFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

long peakKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    qint64 megabytes = 1024;
    int entries = 100000;
    int rounds = 3;
    QString cipher = QStringLiteral("aes128-gcm@openssh.com");
    int positional = 0;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--cipher") && i + 1 < args.size())
            cipher = args[++i];
        else if (args[i] == QLatin1String("--rounds") && i + 1 < args.size())
            rounds = std::max(1, args[++i].toInt());
        else if (positional++ == 0)
            megabytes = std::max(1, args[i].toInt());
        else
            entries = std::max(1, args[i].toInt());
    }
    QTemporaryDir home;
    qputenv("VANTLE_HOME", home.path().toUtf8());

    SshServer::Options serverOptions;
    serverOptions.extraConfig = bench_times::likeForLikeServer(cipher);
    SshServer server(serverOptions);
    const SshKey key = generateSshKey(QStringLiteral("ed25519"), QStringLiteral("bench"));
    server.authorize(key.publicLine);
    const QString keyPath = home.filePath(QStringLiteral("id"));
    {
        QFile f(keyPath);
        f.open(QIODevice::WriteOnly);
        f.write(key.privateOpenssh.toUtf8());
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
    const QString user = SshServer::currentUser();
    const auto connect = [&] {
        return wait(SshSession::connectWithPrivateKey(server.host(), server.port(), server.hostKey(), user, key.privateOpenssh));
    };
    const auto close = [](std::shared_ptr<SshSession> session) {
        wait([](std::shared_ptr<SshSession> s) -> QCoro::Task<bool> {
            co_await s->close();
            co_return true;
        }(std::move(session)));
    };
    const QStringList sftpOptions = bench_times::opensshOptions(keyPath) + QStringList{"-P", QString::number(server.port())};
    std::printf("cipher %s and key exchange curve25519-sha256 on both sides (the only ones the server offers); %d rounds, "
                "the order alternating; load %s\n",
                qPrintable(cipher), rounds, bench_times::machineLoad().constData());

    // (a) one large file, server to this computer; the two clients take turns.
    const QString remote = server.homeFolder() + QStringLiteral("/big.bin");
    {
        QProcess make;
        make.setStandardOutputFile(remote);
        make.start(QStringLiteral("head"), {QStringLiteral("-c"), QString::number(megabytes * 1024 * 1024), QStringLiteral("/dev/urandom")});
        make.waitForFinished(-1);
    }
    const QString batch = home.filePath(QStringLiteral("batch"));
    {
        QFile f(batch);
        f.open(QIODevice::WriteOnly);
        f.write(("get " + remote + " " + home.filePath(QStringLiteral("theirs.bin")) + "\n").toUtf8());
    }
    const double bytes = double(megabytes) * 1024 * 1024;
    bench_times::Timed ours, theirs;
    std::vector<double> ourWalls, theirWalls; // each round's
    bool failed = false;
    long ourFaults = 0;
    const auto copyOurs = [&] {
        const QString mine = home.filePath(QStringLiteral("ours.bin"));
        const double wall = bench_times::wallNow();
        const double cpu = bench_times::processCpu();
        const long faults = pageFaults();
        auto session = connect();
        auto browser = wait(session->openFileBrowser());
        wait(copyFiles(FilePlace::server(browser), remote, FilePlace::thisDevice(), mine, false, nullptr));
        browser.reset();
        close(std::move(session));
        ourWalls.push_back(bench_times::wallNow() - wall);
        ours.wall += ourWalls.back();
        ours.cpu += bench_times::processCpu() - cpu;
        ourFaults += pageFaults() - faults;
        failed = failed || QFileInfo(mine).size() != qint64(bytes);
        QFile::remove(mine);
    };
    const auto copyTheirs = [&] {
        const bench_times::Timed run = bench_times::runProgram("sftp", bench_times::utf8(sftpOptions + QStringList{"-b", batch, user + "@" + server.host()}));
        theirWalls.push_back(run.wall);
        theirs.wall += run.wall;
        theirs.cpu += run.cpu;
        QFile::remove(home.filePath(QStringLiteral("theirs.bin")));
    };
    for (int round = 0; round < rounds; ++round) {
        if (round % 2 == 0) {
            copyOurs();
            copyTheirs();
        } else {
            copyTheirs();
            copyOurs();
        }
    }
    const double mb = rounds * bytes / 1e6;
    std::printf("(a) %lld MiB server -> this computer, x %d: %.0f MB/s (CPU %.2f s per GB) against sftp %.0f MB/s (CPU %.2f s "
                "per GB), ratio %.2f (target >= 0.9)%s\n",
                (long long)megabytes, rounds, mb / ours.wall, ours.cpu / mb * 1000, mb / theirs.wall, theirs.cpu / mb * 1000,
                theirs.wall / ours.wall, failed ? " — our copy came out the wrong size" : "");
    std::printf("    median of the rounds' own ratios %.2f (each round's two copies ran one right after the other); page faults "
                "of this process per GB copied: %.0f\n",
                bench_times::pairedRatio(theirWalls, ourWalls), double(ourFaults) / mb * 1000);
    QFile::remove(remote);

    // (b) a folder of many entries.
    const QString folder = server.homeFolder() + QStringLiteral("/many");
    QDir().mkpath(folder);
    for (int i = 0; i < entries; ++i) {
        const QByteArray path = (folder + QStringLiteral("/entry-%1.txt").arg(i)).toLocal8Bit();
        ::close(::open(path.constData(), O_WRONLY | O_CREAT, 0644));
    }
    // Both sides connect and log in inside the timing here too.
    const long before = peakKilobytes();
    QElapsedTimer t;
    t.start();
    auto session = connect();
    auto browser = wait(session->openFileBrowser());
    const QList<FileEntry> listed = wait(browser->list(folder));
    const double listing = seconds(t);
    const long grown = peakKilobytes() - before;
    const bench_times::Timed ls = bench_times::runProgram(
        "ssh", bench_times::utf8(bench_times::opensshOptions(keyPath)
                                 + QStringList{"-p", QString::number(server.port()), user + "@" + server.host(), "ls -la " + folder}));
    std::printf("(b) listing %lld entries: %.2f s (peak memory +%ld MB), ssh ls -la %.2f s, ratio %.2f\n", (long long)listed.size(),
                listing, grown / 1024, ls.wall, listing / ls.wall);
    std::printf("load at the end %s\n", bench_times::machineLoad().constData());
    browser.reset();
    close(std::move(session));
    return failed ? 1 : 0;
}
