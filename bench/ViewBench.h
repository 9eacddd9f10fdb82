#pragma once

// Helpers of the view benchmarks: the main thread's CPU time, the process's resident memory and
// its peak, waiting for the next frame of a window without spinning, and percentiles.

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QMetaEnum>
#include <QQuickWindow>
#include <QTimer>

#include <malloc.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace ViewBench {

// CPU time of the calling thread, in milliseconds.
inline double cpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Wall time on the monotonic clock, in milliseconds.
inline double wallMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// A field of /proc/self/status in MB ("VmRSS", "VmHWM").
inline double statusMB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

inline double rssMB()
{
    return statusMB("VmRSS");
}

inline double peakMB()
{
    return statusMB("VmHWM");
}

// Starts the peak over again from the memory resident now; false where the kernel does not allow it.
inline bool resetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

// The memory the allocator has handed out and not had back, in MB: what resident memory holds
// of the heap (the script engine's own pages and the program's code are the rest).
inline double heapInUseMB()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd) / 1048576.0;
}

// Returns the memory that the allocator keeps free to the system, so that resident memory counts
// what is in use.
inline void trimHeap()
{
    malloc_trim(0);
}

// Processes events, sleeping between them, until the window has swapped `frames` more frames or
// `timeoutMs` went by; true when the frames came.
inline bool waitFrames(QQuickWindow &window, int frames = 1, int timeoutMs = 5000)
{
    int swapped = 0;
    QEventLoop loop;
    const auto connection = QObject::connect(&window, &QQuickWindow::frameSwapped, &loop, [&] {
        if (++swapped >= frames)
            loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    // A change that shows nothing new (all of it outside the window) asks for no frame: without
    // asking here, the wait would last its whole time.
    window.update();
    loop.exec();
    QObject::disconnect(connection);
    return swapped >= frames;
}

// Processes events, sleeping between them, for `ms` of wall time.
inline void idle(double ms)
{
    if (ms <= 0) {
        QCoreApplication::processEvents();
        return;
    }
    QEventLoop loop;
    QTimer::singleShot(int(ms), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Spread {
    double median = 0;
    double p99 = 0;
    double max = 0;
    double mean = 0;
};

inline Spread spread(std::vector<double> values)
{
    Spread s;
    if (values.empty())
        return s;
    std::sort(values.begin(), values.end());
    const auto at = [&](double q) { return values[std::min(values.size() - 1, size_t(q * double(values.size())))]; };
    s.median = at(0.5);
    s.p99 = at(0.99);
    s.max = values.back();
    double sum = 0;
    for (double v : values)
        sum += v;
    s.mean = sum / double(values.size());
    return s;
}

// Programs that keep a core busy each, beside the benchmark, until stopped: a load of `count`.
class BusyLoad {
public:
    explicit BusyLoad(int count)
    {
        for (int i = 0; i < count; ++i) {
            const pid_t pid = fork();
            if (pid == 0) {
                volatile unsigned long spin = 0;
                while (true)
                    spin = spin + 1;
            }
            if (pid > 0)
                m_children.push_back(pid);
        }
    }
    ~BusyLoad() { stop(); }
    BusyLoad(const BusyLoad &) = delete;
    BusyLoad &operator=(const BusyLoad &) = delete;

    void stop()
    {
        for (pid_t pid : m_children)
            kill(pid, SIGKILL);
        for (pid_t pid : m_children)
            waitpid(pid, nullptr, 0);
        m_children.clear();
    }
    static int cores() { return int(sysconf(_SC_NPROCESSORS_ONLN)); }

private:
    std::vector<pid_t> m_children;
};

// The longest stretch of main-thread work, with what it was.
struct Longest {
    double cpu = 0;
    double wall = 0;
    QString what;

    void note(double cpuMs, double wallMs, const QString &name)
    {
        // VANTLE_BENCH_BLOCKS_OVER=<ms> lists each block that long, with when it began on the
        // monotonic clock (to match it with a profile recorded with `perf record -k mono`).
        static const double over = qEnvironmentVariableIsSet("VANTLE_BENCH_BLOCKS_OVER")
            ? qEnvironmentVariable("VANTLE_BENCH_BLOCKS_OVER").toDouble()
            : -1;
        if (over >= 0 && std::max(cpuMs, wallMs) >= over)
            std::fprintf(stderr, "block: CPU %.1f ms, wall %.1f ms, from %.6f s: %s\n", cpuMs, wallMs,
                         (ViewBench::wallMs() - wallMs) / 1000, qPrintable(name));
        if (cpuMs > cpu) {
            cpu = cpuMs;
            what = name;
        }
        wall = std::max(wall, wallMs);
    }
};

// The app, timing each event its loop delivers while `timing` is set (nested deliveries count
// with the outer one).
class TimedApp : public QGuiApplication {
public:
    using QGuiApplication::QGuiApplication;
    Longest longest;
    bool timing = false;

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (m_depth > 0 || !timing) {
            ++m_depth;
            const bool done = QGuiApplication::notify(receiver, event);
            --m_depth;
            return done;
        }
        ++m_depth;
        const double cpu = cpuMs();
        const double wall = wallMs();
        const char *type = QMetaEnum::fromType<QEvent::Type>().valueToKey(event->type());
        const QString name = QString::fromLatin1(receiver->metaObject()->className());
        const bool done = QGuiApplication::notify(receiver, event);
        --m_depth;
        longest.note(cpuMs() - cpu, wallMs() - wall,
                     QStringLiteral("%1 to a %2").arg(QString::fromLatin1(type ? type : "an event"), name));
        return done;
    }

private:
    int m_depth = 0;
};

} // namespace ViewBench
