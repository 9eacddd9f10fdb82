// Start-up of the app to the first frame of its main window, beside the app with nothing saved
// and beside pentobi (a Qt Quick program of Debian's of about the same size), measured alike in
// the same run.
//
// Each program is started as a new process (offscreen, software renderer; with --desktop on the X
// display DISPLAY names, drawing with OpenGL as on a Linux desktop) in turn, round after
// round, the order turning each round so that a busy moment of the machine falls on each alike;
// a run counts from just before the process is started until the scene graph reports its first
// frame rendered (the same report for every program), and takes the process's CPU time (user and
// system) at that moment too. The programs:
// - the app with a servers.json of 50 servers and the stores of 500 chats (their looks, and the
//   20 most recent) in a temporary VANTLE_HOME;
// - the app with an empty VANTLE_HOME (its home with nothing saved);
// - pentobi, with a temporary HOME (scripts/setup installs it; where it is missing it is left out).
// Before the first round the page cache is dropped before each program starts, where the system
// allows it, so the first round is a cold start and says so; the rounds after are warm. Prints
// every run, then per program the first (cold or warm) run and the median of the warm runs, wall
// and CPU time, and the ratios of the app with its stores to the other two.
// At the first frame it also takes the process's peak resident memory (VmHWM) and whether Qt
// WebEngine's core library is mapped (it must not be before a web page shows).
// Targets: the app with its stores within 1.3 times each of the other two; its peak resident
// memory at the first frame within 1.2 times pentobi's (MET or MISSED).
//
// Offscreen, a display named in the environment is left out: Qt's offscreen platform would draw
// nothing with it, yet make its OpenGL there (the app shares one OpenGL context among its windows,
// so it makes that context at start), loading the system's OpenGL driver into the app alone.
//
// bench_startup [--runs N] [--pentobi path] [--desktop] [--write-home folder] [path of the vantle program]
//   --write-home: writes the stores of 50 servers and 500 chats into the folder (to profile the app
//   with them) and ends.

#include "app/model/RecentChats.h"
#include "app/model/SessionSelection.h"
#include "chat/looks/ChatLookStore.h"
#include "core/Date.h"
#include "servers/Server.h"
#include "servers/ServerStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

namespace {

constexpr int servers = 50;
constexpr int chats = 500;

double median(QList<double> values)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

QList<QUuid> writeServers(const QString &home)
{
    ServerStore store(home + QStringLiteral("/Application Support/Vantle/servers.json"));
    QList<Server> list;
    for (int i = 0; i < servers; ++i) {
        Server server;
        server.name = QStringLiteral("server-%1").arg(i);
        // On this machine, at a port where nothing listens: the app's connections at start are
        // refused at once and no packet leaves the machine.
        server.host = QStringLiteral("127.0.%1.%2").arg(i / 250).arg(i % 250 + 1);
        server.port = 1;
        server.user = QStringLiteral("dev");
        server.group = i % 3 == 0 ? QStringLiteral("Work") : QString();
        server.setTags({QStringLiteral("tag%1").arg(i % 5)});
        list.append(server);
    }
    store.setServers(list);
    store.write();
    QList<QUuid> ids;
    for (const Server &server : list)
        ids.append(server.id);
    return ids;
}

// Ten chats on each server with a look of their own; the most recent twenty in the recent list.
void writeChats(const QString &home, const QList<QUuid> &serverIDs)
{
    const QString folder = home + QStringLiteral("/Application Support/Vantle");
    ChatLookStore looks(folder + QStringLiteral("/chat-looks.json"));
    RecentChats recent(folder + QStringLiteral("/recent-chats.json"));
    for (int i = 0; i < chats; ++i) {
        const QUuid server = serverIDs[i % serverIDs.size()];
        const QString chat = QStringLiteral("chat-%1").arg(i);
        looks.setLook(ChatLook{{QStringLiteral("colour"), QStringLiteral("c%1").arg(i % 12)},
                               {QStringLiteral("figure"), QStringLiteral("f%1").arg(i % 30)}},
                      server, chat);
        recent.record(SessionSelection{server, chat}, Date::fromUnix(1.7e9 + i));
    }
}

// The CPU time (user and system) a running process has spent, in milliseconds.
std::optional<double> processCpuMs(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray line = stat.readAll();
    // The fields after the command's closing parenthesis; utime and stime are the 14th and 15th.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return std::nullopt;
    const double ticks = double(sysconf(_SC_CLK_TCK));
    return (fields[11].toDouble() + fields[12].toDouble()) * 1000.0 / ticks;
}

bool dropCaches()
{
    ::sync();
    QFile drop(QStringLiteral("/proc/sys/vm/drop_caches"));
    return drop.open(QIODevice::WriteOnly) && drop.write("1\n") == 2 && drop.flush();
}

// The peak resident memory of a running process, in MB.
std::optional<double> processPeakMB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return std::nullopt;
}

// Whether the process has Qt WebEngine's core library mapped.
bool mapsWebEngine(qint64 pid)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6WebEngineCore");
}

struct Program {
    QString name;
    QString path;
    QStringList arguments;
    QProcessEnvironment environment;
    QList<double> wall, cpu, peak;
    std::optional<double> firstWall, firstCpu;
    bool firstCold = false;
    bool webEngine = false;
};

struct Run {
    double wall = 0;
    double cpu = 0;
    double peakMB = 0;
    bool webEngine = false;
};

// Starts the program and waits for its first frame; the process is ended then.
std::optional<Run> runOnce(const Program &program, QByteArray *output)
{
    QProcess process;
    process.setProcessEnvironment(program.environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    // The basic render loop (offscreen) says "Frame rendered with …" once the frame is drawn; the
    // threaded one (a desktop) "Frame prepared …" once its render thread took the frame and the
    // GUI thread goes on (its first "frame rendered in 0ms" comes before the window shows).
    static const QRegularExpression rendered(QStringLiteral("Frame rendered with|Frame prepared"));
    QElapsedTimer timer;
    timer.start();
    process.start(program.path, program.arguments);
    std::optional<Run> run;
    while (!run && process.waitForReadyRead(60000)) {
        *output += process.readAll();
        if (rendered.match(QString::fromUtf8(*output)).hasMatch()) {
            const double wall = double(timer.nsecsElapsed()) / 1e6;
            run = Run{wall, processCpuMs(process.processId()).value_or(0), processPeakMB(process.processId()).value_or(0),
                      mapsWebEngine(process.processId())};
        }
    }
    if (process.state() != QProcess::NotRunning) {
        process.terminate();
        if (!process.waitForFinished(10000)) {
            process.kill();
            process.waitForFinished(10000);
        }
    }
    return run;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    int runs = 11;
    bool desktop = false;
    QString vantle = QStringLiteral(VANTLE_APP_PATH);
    QString pentobi = QStringLiteral("/usr/games/pentobi");
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--runs") && i + 1 < argc)
            runs = std::max(2, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--desktop"))
            desktop = true;
        else if (!std::strcmp(argv[i], "--pentobi") && i + 1 < argc)
            pentobi = QString::fromLocal8Bit(argv[++i]);
        else if (!std::strcmp(argv[i], "--write-home") && i + 1 < argc) {
            const QString home = QString::fromLocal8Bit(argv[++i]);
            writeChats(home, writeServers(home));
            return 0;
        } else
            vantle = QString::fromLocal8Bit(argv[i]);
    }
    QTemporaryDir stored, empty, pentobiHome;
    if (!stored.isValid() || !empty.isValid() || !pentobiHome.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    writeChats(stored.path(), writeServers(stored.path()));

    QProcessEnvironment base = QProcessEnvironment::systemEnvironment();
    base.remove(QStringLiteral("QT_QUICK_BACKEND"));
    if (desktop) {
        if (!base.contains(QStringLiteral("DISPLAY"))) {
            std::fprintf(stderr, "--desktop: no X display (DISPLAY is not set)\n");
            return 1;
        }
        base.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    } else {
        base.remove(QStringLiteral("DISPLAY"));
        base.remove(QStringLiteral("WAYLAND_DISPLAY"));
        base.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        base.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    }
    base.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qt.scenegraph.time.renderloop=true"));
    QList<Program> programs;
    const auto appProgram = [&](const QString &name, const QString &home) {
        Program program{name, vantle, {}, base, {}, {}, {}, {}, false};
        program.environment.insert(QStringLiteral("VANTLE_HOME"), home);
        program.environment.insert(QStringLiteral("VANTLE_STARTUP_PROBE"), QStringLiteral("1"));
        return program;
    };
    programs.append(appProgram(QStringLiteral("vantle, 50 servers and 500 chats"), stored.path()));
    programs.append(appProgram(QStringLiteral("vantle, nothing saved"), empty.path()));
    if (QFileInfo(pentobi).isExecutable()) {
        Program program{QStringLiteral("pentobi"), pentobi, {}, base, {}, {}, {}, {}, false};
        program.environment.insert(QStringLiteral("HOME"), pentobiHome.path());
        program.environment.insert(QStringLiteral("XDG_CONFIG_HOME"), pentobiHome.path() + QStringLiteral("/config"));
        program.environment.insert(QStringLiteral("XDG_DATA_HOME"), pentobiHome.path() + QStringLiteral("/data"));
        programs.append(program);
    } else {
        std::printf("pentobi not found at %s: compared with the app with nothing saved only\n", qPrintable(pentobi));
    }

    std::printf("%s\n",
                desktop ? qPrintable(
                    QStringLiteral("on the X display %1, drawing with OpenGL").arg(base.value(QStringLiteral("DISPLAY"))))
                        : "offscreen, Qt's software renderer");
    for (int round = 0; round < runs; ++round) {
        for (qsizetype k = 0; k < programs.size(); ++k) {
            Program &program = programs[(k + round) % programs.size()];
            const bool cold = round == 0 && dropCaches();
            QByteArray output;
            const std::optional<Run> run = runOnce(program, &output);
            if (!run) {
                std::fprintf(stderr, "%s: no first frame\n%s\n", qPrintable(program.name), output.constData());
                return 1;
            }
            program.peak.append(run->peakMB);
            program.webEngine = program.webEngine || run->webEngine;
            if (round == 0) {
                program.firstWall = run->wall;
                program.firstCpu = run->cpu;
                program.firstCold = cold;
            } else {
                program.wall.append(run->wall);
                program.cpu.append(run->cpu);
            }
            std::printf("round %2d  %-34s %7.1f ms wall, %6.0f ms CPU, peak %6.1f MB%s\n", round + 1, qPrintable(program.name),
                        run->wall, run->cpu, run->peakMB,
                        round == 0 ? (cold ? "  (cold: page cache dropped)" : "  (first; caches not dropped)") : "");
            std::fflush(stdout);
        }
    }
    std::printf("\n%-34s %20s %24s\n", "", "first run (wall, CPU)", "median of warm runs (wall, CPU)");
    for (const Program &program : programs)
        std::printf("%-34s %8.1f ms %6.0f ms %-6s %10.1f ms %8.0f ms\n", qPrintable(program.name), *program.firstWall,
                    *program.firstCpu, program.firstCold ? "cold" : "warm", median(program.wall), median(program.cpu));
    const double mine = median(programs[0].wall);
    for (qsizetype k = 1; k < programs.size(); ++k) {
        const double ratio = mine / std::max(1.0, median(programs[k].wall));
        const double cpuRatio = median(programs[0].cpu) / std::max(1.0, median(programs[k].cpu));
        const double coldRatio = *programs[0].firstWall / std::max(1.0, *programs[k].firstWall);
        std::printf("the app with its stores / %s: %.2fx wall, %.2fx CPU (warm medians); %.2fx wall in the first run%s\n",
                    qPrintable(programs[k].name), ratio, cpuRatio, coldRatio, ratio <= 1.3 ? "" : "  (over 1.3x)");
    }
    std::printf("\npeak resident memory at the first frame (median of all runs):\n");
    for (const Program &program : programs)
        std::printf("%-34s %7.1f MB%s\n", qPrintable(program.name), median(program.peak),
                    program.webEngine ? "  (Qt WebEngine's core library mapped)" : "");
    for (const Program &program : programs)
        if (program.name == QLatin1String("pentobi")) {
            const double ratio = median(programs[0].peak) / std::max(1.0, median(program.peak));
            std::printf("the app with its stores / pentobi: %.2fx peak memory (target: within 1.2x) %s\n", ratio,
                        ratio <= 1.2 ? "MET" : "MISSED");
        }
    return 0;
}
