// The terminal's speed and size, offscreen with the software renderer:
//   (a) `cat` of mixed text (default 100 MB) through the terminal model, the engine and the view,
//       drawing a frame whenever 16 ms have passed, against libvterm alone on the same bytes
//       (target: at least half its throughput), and the engine alone (its guard and scrollback);
//       and, like for like, `cat` of the file in a pseudo-terminal whose output this terminal
//       reads and draws, against `cat` of it in xterm under Xvfb (target: at least xterm's), when
//       Xvfb and xterm are there: both from `cat`'s start to its end, neither terminal's own
//       start counted;
//   (b) a key press to the drawn glyph, the shell echoing at once (target: p99 under 16 ms);
//   (c) the memory of a terminal view holding 10,000 lines of scrollback (target: under 20 MB).
// Run by hand: build/bench/bench_terminal_throughput [megabytes]
//
// The libvterm baseline calls the library directly: it is what the engine wraps.

#include "core/terminal/TerminalEngine.h"
#include "core/terminal/VtermInputGuard.h"
#include "connection/ConnectionTerminals.h"
#include "connection/ServerConnection.h"
#include "terminal/TerminalModel.h"
#include "terminal/views/TerminalView.h"
#include "testing/FakeSsh.h"
#include "testing/RecordingServices.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QProcess>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <vterm.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {
// Mixed output: plain lines, coloured compiler-like lines, 256-colour and truecolor runs, wide
// characters, combining marks and a progress bar redrawn with CR.
QByteArray mixedText(qsizetype size)
{
    QByteArray out;
    out.reserve(size + 4096);
    quint32 seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7fff;
    };
    int line = 0;
    while (out.size() < size) {
        switch (line++ % 8) {
        case 0:
            out += "src/module_" + QByteArray::number(next() % 100) + ".cpp:" + QByteArray::number(next() % 900)
                + ": \x1b[1;31merror:\x1b[0m expected ';' before '}' token\r\n";
            break;
        case 1:
            out += "\x1b[38;5;" + QByteArray::number(next() % 256) + "m" + QByteArray(40 + next() % 40, 'x') + "\x1b[0m\r\n";
            break;
        case 2:
            out += "\x1b[38;2;" + QByteArray::number(next() % 256) + ";80;200mtruecolor line " + QByteArray::number(line)
                + "\x1b[0m\r\n";
            break;
        case 3:
            out += QStringLiteral("漢字とかなの行 — café naïve e\u0301 %1\r\n").arg(line).toUtf8();
            break;
        case 4:
            for (int p = 0; p <= 100; p += 25)
                out += "\r[" + QByteArray(p / 5, '#') + QByteArray(20 - p / 5, ' ') + "] " + QByteArray::number(p) + "%";
            out += "\r\n";
            break;
        default:
            out += "drwxr-xr-x  2 user user  4096 Jan  1 12:00 directory-" + QByteArray::number(next()) + "\r\n";
            break;
        }
    }
    out.truncate(size);
    return out;
}

double seconds(const QElapsedTimer &timer)
{
    return timer.nsecsElapsed() / 1e9;
}

double libvtermAlone(const QByteArray &bytes)
{
    VTerm *vt = vterm_new(24, 80);
    vterm_set_utf8(vt, 1);
    VTermScreen *screen = vterm_obtain_screen(vt);
    vterm_screen_enable_altscreen(screen, 1);
    vterm_screen_reset(screen, 1);
    QElapsedTimer timer;
    timer.start();
    constexpr qsizetype chunk = 64 * 1024;
    for (qsizetype at = 0; at < bytes.size(); at += chunk)
        vterm_input_write(vt, bytes.constData() + at, size_t(std::min(chunk, bytes.size() - at)));
    vterm_screen_flush_damage(screen);
    const double s = seconds(timer);
    vterm_free(vt);
    return s;
}

// The engine alone on the same bytes: libvterm behind the guard that reads every byte first and
// the scrollback kept in the engine's own form.
double engineAlone(const QByteArray &bytes)
{
    const auto engine = TerminalEngine::create(24, 80);
    QElapsedTimer timer;
    timer.start();
    constexpr qsizetype chunk = 64 * 1024;
    for (qsizetype at = 0; at < bytes.size(); at += chunk)
        engine->feed(bytes.constData() + at, std::min(chunk, bytes.size() - at));
    engine->takeDamage();
    return seconds(timer);
}

// The guard alone: the pass over every byte that the engine adds in front of libvterm.
double guardAlone(const QByteArray &bytes)
{
    VtermInputGuard guard;
    QByteArray out;
    std::vector<VtermInputGuard::Held> held;
    QElapsedTimer timer;
    timer.start();
    constexpr qsizetype chunk = 64 * 1024;
    for (qsizetype at = 0; at < bytes.size(); at += chunk) {
        out.resize(0);
        held.clear();
        guard.feed(bytes.constData() + at, std::min(chunk, bytes.size() - at), out, held);
    }
    return seconds(timer);
}

// The model, the engine and the view in an offscreen window, as the app runs them.
struct Rig {
    ScopedManualClock time;
    ServicesApp app;
    Server record = app.add(QStringLiteral("box"));
    ServerConnection conn{record.id, &app};
    std::shared_ptr<FakeSshTerminal> shell = std::make_shared<FakeSshTerminal>();
    std::shared_ptr<TerminalModel> model;
    QQuickWindow window;
    TerminalView *view = nullptr;

    Rig()
    {
        TerminalInfo info;
        info.id = QStringLiteral("ssh-bench");
        info.cols = 80;
        info.rows = 24;
        info.status = QStringLiteral("running");
        model = std::make_shared<TerminalModel>(info, conn.terminalConnection(), shell);
        window.resize(80 * 9 + 24, 24 * 18 + 12);
        view = new TerminalView(window.contentItem());
        view->setSize(window.size());
        view->setModel(model.get());
        window.show();
        frame();
        // The grid of the baselines (80 by 24), whatever the font's cell: more cells would move
        // more bytes on each scroll.
        for (int tries = 0; tries < 4 && (view->cols() != 80 || view->rows() != 24); ++tries) {
            window.resize(window.width() + int(std::ceil((80 - view->cols()) * view->cellWidth())),
                          window.height() + int(std::ceil((24 - view->rows()) * view->cellHeight())));
            view->setSize(window.size());
            frame();
        }
    }
    void frame()
    {
        QCoreApplication::processEvents();
        window.grabWindow();
    }
};

// The load average over the last one, five and fifteen minutes.
QString loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll().split(' ').mid(0, 3).join(' ')) : QStringLiteral("?");
}

long rssKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

// `cat` of the file in a pseudo-terminal of 80 by 24 whose output the rig's terminal takes as it
// comes and draws, a frame whenever 16 ms have passed: from `cat`'s start to its end and the last
// frame; none when no pseudo-terminal could be had.
std::optional<double> throughPty(Rig &rig, const QString &file, quint64 &frames)
{
    const QByteArray path = QFile::encodeName(file);
    winsize size{};
    size.ws_col = 80;
    size.ws_row = 24;
    int master = -1;
    QElapsedTimer timer, sinceFrame;
    timer.start();
    sinceFrame.start();
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
    if (pid < 0)
        return std::nullopt;
    if (pid == 0) {
        ::execlp("cat", "cat", path.constData(), static_cast<char *>(nullptr));
        ::_exit(127);
    }
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::read(master, buffer.data(), size_t(buffer.size()));
        if (n > 0) {
            rig.shell->push(buffer.left(n));
            if (sinceFrame.nsecsElapsed() >= 16'000'000) {
                rig.frame();
                ++frames;
                sinceFrame.restart();
            }
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN) {
            pollfd ready{master, POLLIN, 0};
            ::poll(&ready, 1, 1000);
            continue;
        }
        break; // EIO: cat has ended and its side is closed
    }
    rig.frame();
    const double s = seconds(timer);
    ::close(master);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return s;
}

// xterm under Xvfb running `cat` of the file, from `cat`'s start to its end as the shell in the
// xterm notes them (xterm's own start not counted); none when either is missing or it fails.
std::optional<double> xtermTime(const QString &file)
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    const QString xterm = QStandardPaths::findExecutable(QStringLiteral("xterm"));
    if (xvfb.isEmpty() || xterm.isEmpty())
        return std::nullopt;
    QProcess server;
    const QString display = QStringLiteral(":%1").arg(90 + QCoreApplication::applicationPid() % 50);
    server.start(xvfb, {display, QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1280x800x24")});
    if (!server.waitForStarted(5000))
        return std::nullopt;
    QThread::msleep(700);
    QProcess term;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    term.setProcessEnvironment(env);
    // The shell notes the monotonic clock's nanoseconds before and after `cat` (the file's names
    // are its arguments, never part of its script).
    QTemporaryDir marks;
    const QString started = marks.filePath(QStringLiteral("started")), ended = marks.filePath(QStringLiteral("ended"));
    const QString note = QStringLiteral("date +%s%N");
    term.start(xterm,
               {QStringLiteral("-geometry"), QStringLiteral("80x24"), QStringLiteral("-e"), QStringLiteral("sh"),
                QStringLiteral("-c"), QStringLiteral("%1 >\"$1\"; cat \"$3\"; status=$?; %1 >\"$2\"; exit $status").arg(note),
                QStringLiteral("sh"), started, ended, file});
    const bool done = term.waitForFinished(600000) && term.exitStatus() == QProcess::NormalExit && term.exitCode() == 0;
    server.kill();
    server.waitForFinished(5000);
    const auto read = [](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toLongLong() : 0;
    };
    const qint64 from = read(started), to = read(ended);
    if (!done || from <= 0 || to < from)
        return std::nullopt;
    return double(to - from) / 1e9;
}
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication application(argc, argv);
    const qsizetype megabytes = argc > 1 ? QByteArray(argv[1]).toLongLong() : 100;
    const QByteArray text = mixedText(megabytes * 1024 * 1024);
    std::printf("mixed text: %lld MB\n", static_cast<long long>(megabytes));

    // (a) Throughput.
    const double vterm = libvtermAlone(text);
    const double engine = engineAlone(text);
    const double guard = guardAlone(text);
    double ours = 0;
    QString grid;
    quint64 frames = 0;
    {
        Rig rig;
        QElapsedTimer timer, sinceFrame;
        timer.start();
        sinceFrame.start();
        constexpr qsizetype chunk = 64 * 1024;
        for (qsizetype at = 0; at < text.size(); at += chunk) {
            rig.shell->push(text.mid(at, chunk));
            if (sinceFrame.nsecsElapsed() >= 16'000'000) {
                rig.frame();
                ++frames;
                sinceFrame.restart();
            }
        }
        rig.frame();
        ours = seconds(timer);
        grid = QStringLiteral("%1 by %2").arg(rig.view->cols()).arg(rig.view->rows());
    }
    const double mb = double(text.size()) / (1024 * 1024);
    std::printf("libvterm alone:          %7.2f s  %7.1f MB/s\n", vterm, mb / vterm);
    std::printf("engine alone:            %7.2f s  %7.1f MB/s  %.2fx libvterm\n", engine, mb / engine, vterm / engine);
    std::printf("its guard alone:         %7.2f s  %7.1f MB/s\n", guard, mb / guard);
    std::printf("model + engine + view:   %7.2f s  %7.1f MB/s  (%llu frames, %s cells)  %.2fx libvterm (target >= 0.5) %s; "
                "load %s\n",
                ours, mb / ours, static_cast<unsigned long long>(frames), qPrintable(grid), vterm / ours,
                vterm / ours >= 0.5 ? "MET" : "MISSED", qPrintable(loadAverage()));
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("mixed.txt"));
    {
        QFile out(file);
        if (out.open(QIODevice::WriteOnly))
            out.write(text);
    }
    // Like for like with xterm: `cat` in a pseudo-terminal, each terminal reading its output.
    quint64 ptyFrames = 0;
    std::optional<double> viaPty;
    {
        Rig rig;
        viaPty = throughPty(rig, file, ptyFrames);
    }
    if (viaPty)
        std::printf("`cat` in a pty, ours:    %7.2f s  %7.1f MB/s  (%llu frames)\n", *viaPty, mb / *viaPty,
                    static_cast<unsigned long long>(ptyFrames));
    else
        std::printf("`cat` in a pty, ours:    not measured (no pseudo-terminal, or cat failed)\n");
    if (const auto xterm = xtermTime(file); xterm && viaPty)
        std::printf("`cat` in xterm (Xvfb):   %7.2f s  %7.1f MB/s  ours %.2fx xterm's (target >= 1) %s; load %s\n", *xterm,
                    mb / *xterm, *xterm / *viaPty, *xterm / *viaPty >= 1 ? "MET" : "MISSED", qPrintable(loadAverage()));
    else
        std::printf("`cat` in xterm (Xvfb):   not measured (Xvfb or xterm missing, or it failed)\n");

    // (b) Key press to drawn glyph: the shell echoes each key at once.
    {
        Rig rig;
        std::vector<double> latencies;
        for (int i = 0; i < 1000; ++i) {
            const char c = char('a' + i % 26);
            QElapsedTimer timer;
            timer.start();
            QKeyEvent press(QEvent::KeyPress, Qt::Key_A + i % 26, Qt::NoModifier, QString(QLatin1Char(c)));
            QCoreApplication::sendEvent(rig.view, &press);
            QCoreApplication::processEvents();
            rig.shell->push(rig.shell->written);
            rig.shell->written.clear();
            rig.frame();
            latencies.push_back(timer.nsecsElapsed() / 1e6);
            if (i % 70 == 69)
                rig.shell->push("\r\n");
        }
        std::sort(latencies.begin(), latencies.end());
        const double p99 = latencies[latencies.size() * 99 / 100];
        std::printf("key press to drawn glyph: p50 %.2f ms  p99 %.2f ms  (target p99 < 16) %s; load %s\n",
                    latencies[latencies.size() / 2], p99, p99 < 16 ? "MET" : "MISSED", qPrintable(loadAverage()));
    }

    // (c) Memory with 10,000 lines of scrollback.
    {
        const long before = rssKiB();
        auto rig = std::make_unique<Rig>();
        QByteArray lines;
        for (int i = 0; i < 10100; ++i)
            lines += "\x1b[32m" + QByteArray::number(i) + "\x1b[0m " + QByteArray(70, char('a' + i % 26)) + "\r\n";
        rig->shell->push(lines);
        rig->frame();
        const long after = rssKiB();
        std::printf("terminal with %d lines of scrollback: %.1f MB (target < 20) %s\n", rig->view->scrollbackLines(),
                    (after - before) / 1024.0, (after - before) / 1024.0 < 20 ? "MET" : "MISSED");
    }
    return 0;
}
