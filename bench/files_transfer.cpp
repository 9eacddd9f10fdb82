// The server file layer side by side with OpenSSH on one loopback sshd, in the same run:
//   (a) copying one file of 1 GB from the server to this computer, against `sftp` getting the
//       same file (target: at least 0.8 of sftp's throughput);
//   (b) listing a folder of 100,000 entries over SFTP (time, and the process's peak memory
//       growth), against `ssh ... ls -la` of the same folder.
// Run by hand: build/bench/bench_files_transfer [megabytes] [entries]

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

long peakKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

QStringList options(const SshServer &server, const QString &keyPath)
{
    return {"-o", "BatchMode=yes", "-o", "StrictHostKeyChecking=no", "-o", "UserKnownHostsFile=/dev/null", "-o", "LogLevel=ERROR",
            "-i", keyPath};
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const qint64 megabytes = argc > 1 ? std::max(1, atoi(argv[1])) : 1024;
    const int entries = argc > 2 ? std::max(1, atoi(argv[2])) : 100000;
    QTemporaryDir home;
    qputenv("VANTLE_HOME", home.path().toUtf8());

    SshServer server;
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
    auto session = wait(SshSession::connectWithPrivateKey(server.host(), server.port(), server.hostKey(), user, key.privateOpenssh));
    auto browser = wait(session->openFileBrowser());

    // (a) one large file, server to this computer; the two clients take turns.
    const QString remote = server.homeFolder() + QStringLiteral("/big.bin");
    {
        QProcess make;
        make.setStandardOutputFile(remote);
        make.start(QStringLiteral("head"), {QStringLiteral("-c"), QString::number(megabytes * 1024 * 1024), QStringLiteral("/dev/urandom")});
        make.waitForFinished(-1);
    }
    const double bytes = double(megabytes) * 1024 * 1024;
    double ours = 0;
    double theirs = 0;
    for (int round = 0; round < 2; ++round) {
        const QString mine = home.filePath(QStringLiteral("ours.bin"));
        QFile::remove(mine);
        QElapsedTimer t;
        t.start();
        wait(copyFiles(FilePlace::server(browser), remote, FilePlace::thisDevice(), mine, false, nullptr));
        ours += seconds(t);

        const QString batch = home.filePath(QStringLiteral("batch"));
        QFile f(batch);
        f.open(QIODevice::WriteOnly);
        f.write(("get " + remote + " " + home.filePath(QStringLiteral("theirs.bin")) + "\n").toUtf8());
        f.close();
        QProcess sftp;
        sftp.setStandardOutputFile(QProcess::nullDevice());
        t.restart();
        sftp.start(QStringLiteral("sftp"), options(server, keyPath) + QStringList{"-P", QString::number(server.port()), "-b", batch,
                                                                                 user + "@" + server.host()});
        sftp.waitForFinished(-1);
        theirs += seconds(t);
        if (sftp.exitCode() != 0)
            std::fprintf(stderr, "sftp failed: %s\n", sftp.readAllStandardError().constData());
        QFile::remove(home.filePath(QStringLiteral("theirs.bin")));
    }
    std::printf("(a) %lld MB server -> this computer: %.0f MB/s, sftp %.0f MB/s, ratio %.2f (target >= 0.8)\n", (long long)megabytes,
                2 * bytes / ours / 1e6, 2 * bytes / theirs / 1e6, theirs / ours);
    QFile::remove(remote);

    // (b) a folder of many entries.
    const QString folder = server.homeFolder() + QStringLiteral("/many");
    QDir().mkpath(folder);
    for (int i = 0; i < entries; ++i) {
        const QByteArray path = (folder + QStringLiteral("/entry-%1.txt").arg(i)).toLocal8Bit();
        ::close(::open(path.constData(), O_WRONLY | O_CREAT, 0644));
    }
    const long before = peakKilobytes();
    QElapsedTimer t;
    t.start();
    const QList<FileEntry> listed = wait(browser->list(folder));
    const double listing = seconds(t);
    const long grown = peakKilobytes() - before;
    QProcess ls;
    ls.setStandardOutputFile(QProcess::nullDevice());
    t.restart();
    ls.start(QStringLiteral("ssh"), options(server, keyPath) + QStringList{"-p", QString::number(server.port()), user + "@" + server.host(),
                                                                          "ls -la " + folder});
    ls.waitForFinished(-1);
    const double lsTime = seconds(t);
    std::printf("(b) listing %lld entries: %.2f s (peak memory +%ld MB), ssh ls -la %.2f s, ratio %.2f\n", (long long)listed.size(),
                listing, grown / 1024, lsTime, listing / lsTime);
    return 0;
}
