// Line differences of two 5,000-line files with 1% of their lines changed.
//
// Prints the time of one diff and the memory it uses: the most heap in use at once while it
// runs, and what its result keeps. Also the worst case of the edit script, the same lines in
// another order (every line is found on both sides, so none can be set aside before the search,
// and the script is as long as it gets), run many times, beside GNU diff on the same files; the
// same with every line found about ten times (too many pairs of equal lines to match them up
// directly, so the middle-snake search's own worst case); and two unrelated files, which the
// diff settles before its search. GNU diff runs as a program, so
// its time is given whole and less the time the program takes on two empty files (its start and
// exit); the line diff here runs in this process on texts already read.

#include "chat/reply/LineDiff.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QStringList>
#include <QTemporaryDir>

#include <malloc.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char **environ;

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

// Every allocation of the program (Qt's strings and lists included) passes through these, which
// count the bytes in use and the most in use at once. They call glibc's own allocator.
extern "C" {
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *p, size_t size);
void __libc_free(void *p);
}

namespace {

std::atomic<long long> inUse{0};
std::atomic<long long> peak{0};
// Counting is on only while memory is measured; the timed runs go without it.
std::atomic<bool> counting{false};

void note(long long change)
{
    if (!counting.load(std::memory_order_relaxed))
        return;
    const long long now = inUse.fetch_add(change) + change;
    long long seen = peak.load();
    while (now > seen && !peak.compare_exchange_weak(seen, now)) {
    }
}

} // namespace

extern "C" {
void *malloc(size_t size)
{
    void *p = __libc_malloc(size);
    if (p)
        note((long long)malloc_usable_size(p));
    return p;
}
void *calloc(size_t count, size_t size)
{
    void *p = __libc_calloc(count, size);
    if (p)
        note((long long)malloc_usable_size(p));
    return p;
}
void *realloc(void *old, size_t size)
{
    const long long before = old ? (long long)malloc_usable_size(old) : 0;
    void *p = __libc_realloc(old, size);
    if (p)
        note((long long)malloc_usable_size(p) - before);
    else if (size == 0)
        note(-before);
    return p;
}
void free(void *p)
{
    if (p)
        note(-(long long)malloc_usable_size(p));
    __libc_free(p);
}
}

namespace {

QString file(const QStringList &lines)
{
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

double cpuNow()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

struct Timed {
    double wall = 0; // ms
    double cpu = 0;  // ms
};

// One run of GNU diff on two files, its output thrown away: wall time and the CPU time of the
// program (user and system).
Timed gnuDiff(const QByteArray &left, const QByteArray &right)
{
    char *arguments[] = {const_cast<char *>("diff"), const_cast<char *>(left.constData()), const_cast<char *>(right.constData()),
                         nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    Timed out;
    if (posix_spawnp(&pid, "diff", &actions, nullptr, arguments, environ) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return out;
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    out.wall = double(timer.nsecsElapsed()) / 1e6;
    out.cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    posix_spawn_file_actions_destroy(&actions);
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QRandomGenerator random(15);
    QStringList oldLines;
    for (int i = 0; i < 5000; ++i)
        oldLines << QStringLiteral("    value_%1 = compute(%2, \"%3\"); // line %1").arg(i).arg(random.bounded(1000)).arg(i % 37);
    QStringList newLines = oldLines;
    // 1%: 50 lines changed in place, some removed and some added.
    for (int k = 0; k < 50; ++k) {
        const int at = random.bounded(int(newLines.size()));
        switch (k % 3) {
        case 0:
            newLines[at] = QStringLiteral("    changed_%1();").arg(k);
            break;
        case 1:
            newLines.removeAt(at);
            break;
        default:
            newLines.insert(at, QStringLiteral("    added_%1();").arg(k));
            break;
        }
    }
    const QString oldText = file(oldLines), newText = file(newLines);

    double fastest = 1e30;
    LineDiff::Result result;
    for (int run = 0; run < 20; ++run) {
        QElapsedTimer timer;
        timer.start();
        LineDiff::Result r = LineDiff::compute(oldText, newText, 1);
        fastest = std::min(fastest, double(timer.nsecsElapsed()) / 1e6);
        result = std::move(r);
    }
    result = {};
    counting = true;
    peak = 0;
    inUse = 0;
    result = LineDiff::compute(oldText, newText, 1);
    const long long peakBytes = peak.load(), keptBytes = inUse.load();
    counting = false;
    std::printf("line diff of two 5,000-line files, 1%% changed: %.2f ms; peak heap %.2f MB, result keeps %.2f MB "
                "(%lld rows, +%d -%d)\n",
                fastest, double(peakBytes) / 1048576.0, double(keptBytes) / 1048576.0, qlonglong(result.rows.size()),
                result.added, result.removed);

    // The worst case for the edit script: the old file's lines shuffled. Two unrelated files are
    // measured too, though the diff sets their lines aside before it searches.
    QStringList shuffled = oldLines;
    for (qsizetype i = shuffled.size() - 1; i > 0; --i)
        shuffled.swapItemsAt(i, random.bounded(int(i + 1)));
    QStringList other;
    for (int i = 0; i < 5000; ++i)
        other << QStringLiteral("unrelated %1").arg(i);
    QStringList repeated = oldLines, repeatedShuffled;
    for (int i = 0; i < 5000; ++i)
        repeated[i] = oldLines[random.bounded(500)];
    repeatedShuffled = repeated;
    for (qsizetype i = repeatedShuffled.size() - 1; i > 0; --i)
        repeatedShuffled.swapItemsAt(i, random.bounded(int(i + 1)));
    QTemporaryDir dir;
    const auto write = [&dir](const char *name, const QString &text) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        f.open(QIODevice::WriteOnly);
        f.write(text.toUtf8());
        return QFile::encodeName(f.fileName());
    };
    const QByteArray oldPath = write("old.txt", oldText);
    const QString repeatedText = file(repeated);
    const QByteArray repeatedPath = write("repeated.txt", repeatedText);
    const QByteArray emptyA = write("a.txt", QString()), emptyB = write("b.txt", QString());
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 30;
    const struct {
        const char *name;
        const char *file;
        const QString &oldText;
        const QByteArray &oldPath;
        QString text;
        bool judged;
    } cases[] = {{"the same 5,000 lines in another order", "shuffled.txt", oldText, oldPath, file(shuffled), true},
                 {"5,000 lines of 500 in another order", "repeated-shuffled.txt", repeatedText, repeatedPath,
                  file(repeatedShuffled), true},
                 {"two unrelated 5,000-line files", "other.txt", oldText, oldPath, file(other), false}};
    for (const auto &c : cases) {
        const QByteArray path = write(c.file, c.text);
        // Each run of ours is followed by GNU diff on the same files, and by its start on two
        // empty ones, so that a busy moment of the machine falls on each alike.
        std::vector<double> oursWall, oursCpu, gnuWall, gnuCpu, startWall, startCpu;
        LineDiff::Result r;
        for (int run = 0; run < runs; ++run) {
            QElapsedTimer timer;
            timer.start();
            const double cpu = cpuNow();
            r = LineDiff::compute(c.oldText, c.text, 1);
            oursCpu.push_back(cpuNow() - cpu);
            oursWall.push_back(double(timer.nsecsElapsed()) / 1e6);
            const Timed gnu = gnuDiff(c.oldPath, path);
            gnuWall.push_back(gnu.wall);
            gnuCpu.push_back(gnu.cpu);
            const Timed start = gnuDiff(emptyA, emptyB);
            startWall.push_back(start.wall);
            startCpu.push_back(start.cpu);
        }
        r = {};
        counting = true;
        peak = 0;
        inUse = 0;
        r = LineDiff::compute(c.oldText, c.text, 1);
        counting = false;
        const double ours = median(oursWall), gnu = median(gnuWall), gnuNet = gnu - median(startWall);
        std::printf("%s, median of %d runs: %.2f ms wall, %.2f ms CPU; peak heap %.2f MB (+%d -%d)\n", c.name, runs, ours,
                    median(oursCpu), double(peak.load()) / 1048576.0, r.added, r.removed);
        std::printf("  GNU diff on the same files: %.2f ms wall, %.2f ms CPU; less its start and exit (two empty "
                    "files: %.2f ms wall, %.2f ms CPU): %.2f ms wall, %.2f ms CPU\n",
                    gnu, median(gnuCpu), median(startWall), median(startCpu), gnuNet, median(gnuCpu) - median(startCpu));
        std::printf("  ratio to GNU diff, wall: %.2f whole, %.2f less its start%s\n", ours / gnu,
                    gnuNet > 0 ? ours / gnuNet : 0.0, c.judged ? " (target <= 1)" : "");
    }
    return 0;
}
