// Line differences of two 5,000-line files with 1% of their lines changed.
//
// Prints the time of one diff and the memory it uses: the most heap in use at once while it
// runs, and what its result keeps. Also the worst case of the edit script, two unrelated files.

#include "chat/reply/LineDiff.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QStringList>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdio>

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

    // A worst case for the edit script: two unrelated files of 5,000 lines.
    QStringList other;
    for (int i = 0; i < 5000; ++i)
        other << QStringLiteral("unrelated %1").arg(i);
    const QString otherText = file(other);
    QElapsedTimer timer;
    timer.start();
    auto unrelated = LineDiff::compute(oldText, otherText, 1);
    const double unrelatedMs = double(timer.nsecsElapsed()) / 1e6;
    unrelated = {};
    counting = true;
    peak = 0;
    inUse = 0;
    unrelated = LineDiff::compute(oldText, otherText, 1);
    counting = false;
    std::printf("two unrelated 5,000-line files: %.2f ms; peak heap %.2f MB (+%d -%d)\n", unrelatedMs,
                double(peak.load()) / 1048576.0, unrelated.added, unrelated.removed);
    return 0;
}
