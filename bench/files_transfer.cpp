// The server file layer side by side with OpenSSH on one sshd, in the same run, like with like:
// the server offers one cipher and libssh's key exchange only, each side connects and logs in
// inside its timing (a fresh session here, the `sftp` program there), and the rounds alternate
// which side goes first:
//   (a) one file of 1 GB from the server to this computer, against `sftp` getting it;
//   (b) the same file from this computer to the server, against `sftp` putting it;
//   (c) a folder of 10,000 small files both ways, against `sftp -r`, `scp -r` and `rsync -a`
//       (and `scp -O -r`, the old scp protocol, when asked for);
//   (d) listing a folder of 100,000 entries over SFTP (time, and the process's peak memory
//       growth), against `ssh ... ls -la` of the same folder;
//   (e) removing a folder of 10,000 small files on the server (the folder of (c)), against
//       `ssh ... rm -rf` of the same folder;
//   (f) 100 files of 4 KB chosen one by one in a folder and copied, each its own copy started
//       together with the others (as the files window's transfers run), both ways, against `sftp`
//       getting or putting them in one session and `scp` of the same files.
// Each prints the ratio of the totals (the peer's time over ours: above 1 is faster) and the
// median of the rounds' own ratios, with the machine's load. A download here syncs each file to the
// disk before taking the file's name: each download's first line sets it against the peer's copy
// synced the same way (rsync with its own --fsync; sftp and scp, which cannot, with their files
// synced right after they end), its second against the peer's plain copy, unsynced, saying so.
// Uploads sync the server's copy on neither side. Every round ends with its session
// ended on the server too: a round whose sshd processes are still there 5 s later says so.
// Stopped (SIGINT, SIGTERM, SIGHUP), the benchmark ends what it started (sshd, its sessions, the
// peer running) and removes its folders.
// Run by hand: build/bench/bench_files_transfer [megabytes] [entries] [--files N] [--rounds N]
//   [--cipher NAME] [--phases LIST] [--peers LIST] [--rtt MS [--loss PERCENT]]
//   --phases (or --only): of file (a and b), folder (c both ways), folder-down, folder-up,
//     list (d), remove (e), chosen (f); all by default.
//   --peers: the folder's peers, of sftp, scp, scp-O, rsync; sftp, scp and rsync by default
//     (sftp -r and scp -r, which moves a file at a time over SFTP, take over 10 minutes a round
//     for 10,000 files across 20 ms); the chosen files take sftp and scp of them.
// The rig needs root: see bench/latency-rig.
#include "ChildProcesses.h"
#include "LatencyRig.h"
#include "ProcessTimes.h"
#include "SshServer.h"

#include "core/keys/SshKeys.h"
#include "core/ssh/FileBrowser.h"
#include "core/ssh/FileCopy.h"
#include "core/ssh/SshSession.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <QCoro/QCoroTask>

#include <cstdio>
#include <functional>
#include <numeric>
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


void makeTree(const QString &root, int files)
{
    // Ten files a folder, as a source tree holds them; 1 KB each.
    const QByteArray body(1024, 'x');
    for (int i = 0; i < files; ++i) {
        const QString folder = root + QStringLiteral("/d%1").arg(i / 10);
        if (i % 10 == 0)
            QDir().mkpath(folder);
        QFile f(folder + QStringLiteral("/f%1.txt").arg(i));
        f.open(QIODevice::WriteOnly);
        f.write(body);
    }
}

int countFiles(const QString &root)
{
    int n = 0;
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++n;
    }
    return n;
}

struct Pair {
    std::vector<double> ours;
    // The peer's times, like for like: for a download, its copy synced to the disk as ours is
    // (ours syncs each file before it takes its name; the peer with its own --fsync where it has
    // one, else its files synced right after it ends).
    std::vector<double> theirs;
    // The peer's downloads as it makes them by default, not synced (where that differs).
    std::vector<double> plain;
    double ourCpu = 0, theirCpu = 0;
    bool failed = false;
    double ourTotal() const { return std::accumulate(ours.begin(), ours.end(), 0.0); }
    double theirTotal() const { return std::accumulate(theirs.begin(), theirs.end(), 0.0); }
};

// Runs the two sides `rounds` times, the order alternating.
void alternate(int rounds, const std::function<void()> &ours, const std::function<void()> &theirs)
{
    for (int round = 0; round < rounds; ++round) {
        if (round % 2 == 0) {
            ours();
            theirs();
        } else {
            theirs();
            ours();
        }
    }
}

// The two lines of a pair: ours against the peer like for like (`peer` says how it ran), and,
// where the peer's default differs, ours against that (`plainPeer`).
void printPair(const char *what, const char *peer, const char *plainPeer, const Pair &p, double megabytes)
{
    const double ours = p.ourTotal(), theirs = p.theirTotal();
    const double plain = std::accumulate(p.plain.begin(), p.plain.end(), 0.0);
    if (megabytes > 0)
        std::printf("%s: ours %.0f MB/s (CPU %.2f s per GB) against %s %.0f MB/s (CPU %.2f s per GB); ratio %.2f, median of the "
                    "rounds' ratios %.2f (target >= 1.0)%s\n",
                    what, megabytes / ours, p.ourCpu / megabytes * 1000, peer, megabytes / theirs, p.theirCpu / megabytes * 1000,
                    theirs / ours, bench_times::pairedRatio(p.theirs, p.ours), p.failed ? " — a copy came out wrong" : "");
    else
        std::printf(
            "%s: ours %.2f s against %s %.2f s per round; ratio %.2f, median of the rounds' ratios %.2f (target >= 1.0)%s\n",
            what, ours / double(p.ours.size()), peer, theirs / double(p.theirs.size()), theirs / ours,
            bench_times::pairedRatio(p.theirs, p.ours), p.failed ? " — a copy came out wrong" : "");
    if (!p.plain.empty())
        std::printf("    ours (synced as above) against %s, its copy not synced: %.2f s per round, ratio %.2f, median %.2f\n",
                    plainPeer, plain / double(p.plain.size()), plain / ours, bench_times::pairedRatio(p.plain, p.ours));
    std::fflush(stdout);
}

} // namespace

// A comma-separated list of names, each one of `known`; exits with a clear error otherwise.
QStringList namesFrom(const QString &option, const QString &value, const QStringList &known)
{
    const QStringList names = value.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &name : names) {
        if (!known.contains(name)) {
            std::fprintf(stderr, "%s: no \"%s\" (one of %s)\n", qPrintable(option), qPrintable(name),
                         qPrintable(known.join(", ")));
            std::exit(2);
        }
    }
    if (names.isEmpty()) {
        std::fprintf(stderr, "%s takes a list of %s\n", qPrintable(option), qPrintable(known.join(", ")));
        std::exit(2);
    }
    return names;
}

int main(int argc, char **argv)
{
    bench_rig::enter(argc, argv);
    bench_children::EndOnSignal::install();
    QCoreApplication app(argc, argv);
    const QStringList args = bench_rig::withoutRigOptions(app.arguments().mid(1));
    qint64 megabytes = 1024;
    int entries = 100000;
    int files = 10000;
    int rounds = 3;
    QString cipher = QStringLiteral("aes128-gcm@openssh.com");
    const QStringList allPhases{"file", "folder", "folder-down", "folder-up", "list", "remove", "chosen"};
    const QStringList allPeers{"sftp", "scp", "scp-O", "rsync"};
    QStringList phases{"file", "folder", "list", "remove", "chosen"};
    QStringList peers{"sftp", "scp", "rsync"};
    int positional = 0;
    for (int i = 0; i < args.size(); ++i) {
        const bool valued = i + 1 < args.size();
        if (args[i] == QLatin1String("--cipher") && valued)
            cipher = args[++i];
        else if (args[i] == QLatin1String("--rounds") && valued)
            rounds = std::max(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--files") && valued)
            files = std::max(0, args[++i].toInt());
        else if ((args[i] == QLatin1String("--phases") || args[i] == QLatin1String("--only")) && valued)
            phases = namesFrom(args[i], args[i + 1], allPhases), ++i;
        else if (args[i] == QLatin1String("--peers") && valued)
            peers = namesFrom(args[i], args[i + 1], allPeers), ++i;
        else if (args[i].startsWith(QLatin1String("--"))) {
            std::fprintf(stderr, "unknown option %s (or its value is missing)\n", qPrintable(args[i]));
            return 2;
        } else if (positional++ == 0)
            megabytes = std::max(0, args[i].toInt());
        else
            entries = std::max(0, args[i].toInt());
    }
    const bool fileWanted = phases.contains("file");
    const bool folderDown = phases.contains("folder") || phases.contains("folder-down");
    const bool folderUp = phases.contains("folder") || phases.contains("folder-up");
    const bool listWanted = phases.contains("list");
    const bool removeWanted = phases.contains("remove");
    const bool chosenWanted = phases.contains("chosen");
    QTemporaryDir home;
    bench_children::EndOnSignal::removeOnEnd(home.path());
    qputenv("VANTLE_HOME", home.path().toUtf8());

    SshServer::Options serverOptions;
    serverOptions.extraConfig = bench_times::likeForLikeServer(cipher);
    SshServer server(serverOptions);
    bench_children::EndOnSignal::removeOnEnd(server.folder());
    // Every round's sessions end with it, on the server as well: what is left is said.
    int roundsLeftOpen = 0;
    const auto sessionsEnded = [&](const char *after) {
        for (int waited = 0; waited < 5000 && server.sessionProcesses() > 0; waited += 20)
            QThread::msleep(20);
        if (const int left = server.sessionProcesses()) {
            ++roundsLeftOpen;
            std::printf("    %d sshd processes of a session still running 5 s after %s's round\n", left, after);
            std::fflush(stdout);
        }
    };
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
    // Runs one copy of ours, from a fresh session to its close, into `pair`.
    const auto timeOurs = [&](Pair &pair, const std::function<void(const std::shared_ptr<FileBrowser> &)> &copy) {
        const double wall = bench_times::wallNow();
        const double cpu = bench_times::processCpu();
        auto session = connect();
        auto browser = wait(session->openFileBrowser());
        copy(browser);
        browser.reset();
        close(std::move(session));
        pair.ours.push_back(bench_times::wallNow() - wall);
        pair.ourCpu += bench_times::processCpu() - cpu;
        sessionsEnded("our copy");
    };
    const QStringList sshOptions = bench_times::opensshOptions(keyPath);
    const QStringList sftpOptions = sshOptions + QStringList{"-P", QString::number(server.port())};
    const QString login = user + "@" + server.host();
    const auto sftpBatch = [&](const QString &name, const QString &commands) {
        const QString path = home.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(commands.toUtf8());
        return path;
    };
    // `synced`: a copy on this computer, whose files are then synced to the disk (timed apart):
    // that time with the sync's is the like-for-like one, without it the peer's plain one.
    // `plainOnly`: a plain run of a peer whose like-for-like run is another (rsync without --fsync).
    const auto timeTheirs = [&](Pair &pair, const QByteArray &program, const QStringList &arguments, const QString &synced = {},
                                bool plainOnly = false) {
        const bench_times::Timed run = bench_times::runProgram(program, bench_times::utf8(arguments));
        pair.failed = pair.failed || !run.ok;
        if (plainOnly) {
            pair.plain.push_back(run.wall);
        } else if (!synced.isEmpty()) {
            const bench_times::Timed sync = bench_times::runProgram("find",
                                                                    {synced.toUtf8(), "-type", "f", "-exec", "sync", "{}", "+"});
            pair.theirs.push_back(run.wall + sync.wall);
            pair.plain.push_back(run.wall);
            pair.theirCpu += run.cpu + sync.cpu;
        } else {
            pair.theirs.push_back(run.wall);
            pair.theirCpu += run.cpu;
        }
        sessionsEnded(program.constData());
    };
    std::printf("cipher %s and key exchange curve25519-sha256 on both sides (the only ones the server offers); %d rounds, "
                "the order alternating; over %s; load %s\n",
                qPrintable(cipher), rounds, bench_rig::link().constData(), bench_times::machineLoad().constData());
    std::fflush(stdout);
    bool failed = false;

    if (megabytes > 0 && fileWanted) {
        const double bytes = double(megabytes) * 1024 * 1024;
        const double mb = rounds * bytes / 1e6;
        // (a) one large file, server to this computer.
        const QString remote = server.homeFolder() + QStringLiteral("/big.bin");
        const QString localBig = home.filePath(QStringLiteral("big.bin"));
        {
            QProcess make;
            make.setStandardOutputFile(localBig);
            make.start(QStringLiteral("head"),
                       {QStringLiteral("-c"), QString::number(megabytes * 1024 * 1024), QStringLiteral("/dev/urandom")});
            make.waitForFinished(-1);
            QFile::copy(localBig, remote);
        }
        Pair down;
        long ourFaults = 0;
        const QString mine = home.filePath(QStringLiteral("ours.bin"));
        const QString theirs = home.filePath(QStringLiteral("theirs.bin"));
        const QString getBatch = sftpBatch(QStringLiteral("get"), "get " + remote + " " + theirs + "\n");
        alternate(
            rounds,
            [&] {
                const long faults = pageFaults();
                timeOurs(down, [&](const std::shared_ptr<FileBrowser> &browser) {
                    wait(copyFiles(FilePlace::server(browser), remote, FilePlace::thisDevice(), mine, false, nullptr));
                });
                ourFaults += pageFaults() - faults;
                down.failed = down.failed || QFileInfo(mine).size() != qint64(bytes);
                QFile::remove(mine);
            },
            [&] {
                timeTheirs(down, "sftp", sftpOptions + QStringList{"-b", getBatch, login}, theirs);
                QFile::remove(theirs);
            });
        printPair(
            qPrintable(QStringLiteral("(a) %1 MiB server -> this computer, ours synced before it takes its name").arg(megabytes)),
            "sftp with its copy synced right after it", "sftp", down, mb);
        std::printf("    page faults of this process per GB copied: %.0f\n", double(ourFaults) / mb * 1000);

        // (b) the same file, this computer to the server.
        Pair up;
        const QString ourUpload = server.homeFolder() + QStringLiteral("/ours-up.bin");
        const QString theirUpload = server.homeFolder() + QStringLiteral("/theirs-up.bin");
        const QString putBatch = sftpBatch(QStringLiteral("put"), "put " + localBig + " " + theirUpload + "\n");
        alternate(
            rounds,
            [&] {
                timeOurs(up, [&](const std::shared_ptr<FileBrowser> &browser) {
                    wait(copyFiles(FilePlace::thisDevice(), localBig, FilePlace::server(browser), ourUpload, true, nullptr));
                });
                up.failed = up.failed || QFileInfo(ourUpload).size() != qint64(bytes);
                QFile::remove(ourUpload);
            },
            [&] {
                timeTheirs(up, "sftp", sftpOptions + QStringList{"-b", putBatch, login});
                QFile::remove(theirUpload);
            });
        printPair(
            qPrintable(
                QStringLiteral("(b) %1 MiB this computer -> server, neither side syncing the server's copy").arg(megabytes)),
            "sftp", "", up, mb);
        failed = failed || down.failed || up.failed;
        QFile::remove(remote);
        QFile::remove(localBig);
    }

    if (files > 0 && (folderDown || folderUp)) {
        // (c) a folder of many small files, both ways.
        const QString localTree = home.filePath(QStringLiteral("tree"));
        const QString remoteTree = server.homeFolder() + QStringLiteral("/tree");
        makeTree(localTree, files);
        makeTree(remoteTree, files);
        const QString ourCopy = home.filePath(QStringLiteral("tree-ours")),
                      theirCopy = home.filePath(QStringLiteral("tree-theirs"));
        const QString ourUp = server.homeFolder() + QStringLiteral("/up-ours"),
                      theirUp = server.homeFolder() + QStringLiteral("/up-theirs");
        const QString rsyncShell = QStringLiteral("ssh ")
            + (sshOptions + QStringList{"-p", QString::number(server.port())}).join(' ');
        const auto clear = [](const QString &path) { QDir(path).removeRecursively(); };
        QList<bool> ways;
        if (folderDown)
            ways.append(true);
        if (folderUp)
            ways.append(false);
        for (const bool download : ways) {
            const QString from = download ? remoteTree : localTree;
            const QString to = download ? ourCopy : ourUp;
            const QString peerTo = download ? theirCopy : theirUp;
            const QString batch = sftpBatch(
                QStringLiteral("tree-batch"),
                (download ? "get -r " + remoteTree + " " + theirCopy : "put -r " + localTree + " " + theirUp) + "\n");
            const auto ours = [&](Pair &pair) {
                timeOurs(pair, [&](const std::shared_ptr<FileBrowser> &browser) {
                    if (download)
                        wait(copyFiles(FilePlace::server(browser), from, FilePlace::thisDevice(), to, false, nullptr));
                    else
                        wait(copyFiles(FilePlace::thisDevice(), from, FilePlace::server(browser), to, false, nullptr));
                });
                pair.failed = pair.failed || countFiles(to) != files;
                clear(to);
            };
            // Each peer's program and arguments, and whether its copy came out whole.
            const auto theirs = [&](const QString &peer, Pair &pair) {
                const QString synced = download ? peerTo : QString();
                if (peer == QLatin1String("sftp")) {
                    timeTheirs(pair, "sftp", sftpOptions + QStringList{"-b", batch, login}, synced);
                } else if (peer.startsWith(QLatin1String("scp"))) {
                    const QString remoteSide = login + ":" + (download ? remoteTree : peerTo);
                    QStringList arguments = sftpOptions
                        + QStringList{"-r", "-q", download ? remoteSide : localTree, download ? peerTo : remoteSide};
                    if (peer == QLatin1String("scp-O"))
                        arguments.prepend("-O");
                    timeTheirs(pair, "scp", arguments, synced);
                } else {
                    // A download is like for like with rsync's own --fsync (each file synced before
                    // its name, as ours); its plain copy is timed in a run of its own.
                    const QString remoteSide = login + ":" + (download ? remoteTree + "/" : peerTo);
                    const QStringList arguments{"-a", "-e", rsyncShell, download ? remoteSide : localTree + "/",
                                                download ? peerTo : remoteSide};
                    timeTheirs(pair, "rsync", download ? QStringList{"--fsync"} + arguments : arguments);
                    if (download) {
                        pair.failed = pair.failed || countFiles(peerTo) != files;
                        clear(peerTo);
                        timeTheirs(pair, "rsync", arguments, {}, true);
                    }
                }
                pair.failed = pair.failed || countFiles(peerTo) != files;
                clear(peerTo);
            };
            const QString what = QStringLiteral("(c) a folder of %1 files of 1 KB, %2")
                                     .arg(files)
                                     .arg(download ? "server -> this computer, ours syncing each file before it takes its name"
                                                   : "this computer -> server, neither side syncing the server's copies");
            for (const QString &peer : peers) {
                Pair pair;
                alternate(
                    rounds, [&] { ours(pair); }, [&] { theirs(peer, pair); });
                const QString plain = peer == QLatin1String("sftp") ? QStringLiteral("sftp -r")
                    : peer == QLatin1String("scp")                  ? QStringLiteral("scp -r")
                    : peer == QLatin1String("scp-O")                ? QStringLiteral("scp -O -r")
                                                                    : QStringLiteral("rsync -a");
                const QString like = !download       ? plain
                    : peer == QLatin1String("rsync") ? QStringLiteral("rsync -a --fsync")
                                                     : plain + QStringLiteral(" with its files synced right after it");
                printPair(qPrintable(what), qPrintable(like), qPrintable(plain), pair, 0);
                failed = failed || pair.failed;
            }
        }
        clear(localTree);
        clear(remoteTree);
    }

    if (entries > 0 && listWanted) {
        // (d) a folder of many entries.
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
            "ssh", bench_times::utf8(sshOptions + QStringList{"-p", QString::number(server.port()), login, "ls -la " + folder}));
        std::printf("(d) listing %lld entries: %.2f s (peak memory +%ld MB), ssh ls -la %.2f s, ratio %.2f\n",
                    (long long)listed.size(), listing, grown / 1024, ls.wall, ls.wall / listing);
        browser.reset();
        close(std::move(session));
        sessionsEnded("the listing");
    }
    if (files > 0 && removeWanted) {
        // (e) a folder of many small files removed on the server, made again before each round.
        const QString ourTree = server.homeFolder() + QStringLiteral("/remove-ours");
        const QString theirTree = server.homeFolder() + QStringLiteral("/remove-theirs");
        Pair pair;
        alternate(
            rounds,
            [&] {
                makeTree(ourTree, files);
                timeOurs(pair, [&](const std::shared_ptr<FileBrowser> &browser) {
                    wait([](std::shared_ptr<FileBrowser> b, QString path) -> QCoro::Task<bool> {
                        co_await b->remove(path);
                        co_return true;
                    }(browser, ourTree));
                });
                pair.failed = pair.failed || QFileInfo::exists(ourTree);
                QDir(ourTree).removeRecursively();
            },
            [&] {
                makeTree(theirTree, files);
                timeTheirs(pair, "ssh",
                           sshOptions + QStringList{"-p", QString::number(server.port()), login, "rm -rf " + theirTree});
                pair.failed = pair.failed || QFileInfo::exists(theirTree);
                QDir(theirTree).removeRecursively();
            });
        printPair(qPrintable(QStringLiteral("(e) removing a folder of %1 files on the server").arg(files)), "ssh rm -rf", "",
                  pair, 0);
        failed = failed || pair.failed;
    }
    if (chosenWanted) {
        // (f) files chosen one by one, each its own copy, all started at once, both ways.
        constexpr int chosen = 100;
        const QString remoteFolder = server.homeFolder() + QStringLiteral("/chosen");
        const QString localFolder = home.filePath(QStringLiteral("chosen"));
        QStringList names;
        for (int i = 0; i < chosen; ++i) {
            names.append(QStringLiteral("file-%1.txt").arg(i));
            for (const QString &folder : {remoteFolder, localFolder}) {
                QDir().mkpath(folder);
                QFile f(folder + QLatin1Char('/') + names.last());
                f.open(QIODevice::WriteOnly);
                f.write(QByteArray(4096, char('a' + i % 26)));
            }
        }
        for (const bool download : {true, false}) {
            const QString from = download ? remoteFolder : localFolder;
            const QString ourCopy = download ? home.filePath(QStringLiteral("chosen-ours"))
                                             : server.homeFolder() + QStringLiteral("/chosen-ours");
            const QString theirCopy = download ? home.filePath(QStringLiteral("chosen-theirs"))
                                               : server.homeFolder() + QStringLiteral("/chosen-theirs");
            QString commands;
            for (const QString &name : names)
                commands += (download ? "get " : "put ") + from + "/" + name + " " + theirCopy + "/\n";
            const QString batch = sftpBatch(QStringLiteral("chosen-batch"), commands);
            const auto ours = [&](Pair &pair) {
                QDir().mkpath(ourCopy);
                timeOurs(pair, [&](const std::shared_ptr<FileBrowser> &browser) {
                    std::vector<QCoro::Task<CopyResult>> copies;
                    for (const QString &name : names) {
                        const QString source = from + QLatin1Char('/') + name, target = ourCopy + QLatin1Char('/') + name;
                        copies.push_back(
                            download
                                ? copyFiles(FilePlace::server(browser), source, FilePlace::thisDevice(), target, false, nullptr)
                                : copyFiles(FilePlace::thisDevice(), source, FilePlace::server(browser), target, false, nullptr));
                    }
                    for (QCoro::Task<CopyResult> &copy : copies)
                        wait(std::move(copy));
                });
                pair.failed = pair.failed || countFiles(ourCopy) != chosen;
                QDir(ourCopy).removeRecursively();
            };
            for (const QString &peer : peers) {
                if (peer != QLatin1String("sftp") && peer != QLatin1String("scp"))
                    continue;
                Pair pair;
                alternate(
                    rounds, [&] { ours(pair); },
                    [&] {
                        QDir().mkpath(theirCopy);
                        const QString synced = download ? theirCopy : QString();
                        if (peer == QLatin1String("sftp")) {
                            timeTheirs(pair, "sftp", sftpOptions + QStringList{"-b", batch, login}, synced);
                        } else {
                            QStringList arguments = sftpOptions + QStringList{"-q"};
                            for (const QString &name : names)
                                arguments.append(download ? login + ":" + from + "/" + name : from + "/" + name);
                            arguments.append(download ? theirCopy + "/" : login + ":" + theirCopy + "/");
                            timeTheirs(pair, "scp", arguments, synced);
                        }
                        pair.failed = pair.failed || countFiles(theirCopy) != chosen;
                        QDir(theirCopy).removeRecursively();
                    });
                printPair(
                    qPrintable(QStringLiteral("(f) %1 chosen files of 4 KB, %2, each its own copy")
                                   .arg(chosen)
                                   .arg(download ? "server -> this computer, ours syncing each" : "this computer -> server")),
                    qPrintable(download ? peer + QStringLiteral(" with its files synced right after it") : peer),
                    qPrintable(peer), pair, 0);
                failed = failed || pair.failed;
            }
        }
        QDir(remoteFolder).removeRecursively();
        QDir(localFolder).removeRecursively();
    }
    if (roundsLeftOpen)
        std::printf("%d rounds left sessions running on the server\n", roundsLeftOpen);
    std::printf("load at the end %s\n", bench_times::machineLoad().constData());
    return failed || roundsLeftOpen ? 1 : 0;
}
