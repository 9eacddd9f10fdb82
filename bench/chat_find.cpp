// Find in chat over a chat of 100,000 events (or as many as the first argument says): the long
// chat the chat view's benchmarks scroll and fill.
//
// The chat (user messages, agent replies in Markdown, tool calls with their updates) is applied to
// a chat model whole. The find searches in slices on the event loop; every event the main thread
// handles is timed (the app's notify), and so is every call into the find. Measured:
// - opening the find with a query whose only match lies in the oldest event, cold and with the
//   searcher's cache warm: the time to the selected match (here also the full count);
// - a query with a match in every agent reply: the time to the first match shown and to the full
//   count;
// - a reply streaming in while the find shows a common word's matches (the find follows the rows
//   each time they change): the longest time the main thread was held;
// - typing a query one key at a time, each key after the 0.1 s pause so that every prefix is
//   searched: the longest time the main thread was held at once, and the times to the first match
//   and to the full count of the last prefix;
// - the same chat attached with its newest 300 events, its history paged back 200 events at a
//   time from a connection double as the daemon would send it (each reply in a later turn of the
//   event loop), the match only in its oldest page: the time until the find has paged back and
//   selected it, the longest block, and the time of each tenth of the pages (flat: the paging is
//   linear in the pages).
// Wall time throughout; a block is also given in the main thread's CPU time (what the find itself
// took, however busy the machine), and so is the paging.
// Target: no main-thread block of 16 ms of CPU or more anywhere (the window keeps drawing while
// the find searches), at the machine's load, which is printed with it.
// VANTLE_BENCH_BLOCKS_OVER=<ms> lists every block at least that long.

#include "chat/session/HistoryPager.h"
#include "chat/session/SessionModel.h"
#include "chat/window/ChatFind.h"
#include "chat/window/OpenTools.h"
#include "core/Clock.h"
#include "testing/SampleChat.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <time.h>

#include <algorithm>
#include <coroutine>
#include <cstdio>
#include <functional>

namespace {

int eventCount = 100000;

QByteArray eventJson(int seq)
{
    const QByteArray n = QByteArray::number(seq);
    switch (seq % 10) {
    case 1:
        return R"({"type":"user_message","clientId":"c)" + n + R"(","content":[{"type":"text","text":"Step )" + n
            + (seq == 1 ? " zanzibar" : "") + R"(, please look at the failing build."}]})";
    case 2:
    case 4:
        return R"({"type":"tool_call","toolCallId":"t)" + n
            + R"(","title":"Run `make test`","kind":"execute","status":"pending"})";
    case 3:
    case 5:
        return R"({"type":"tool_call_update","toolCallId":"t)" + QByteArray::number(seq - 1)
            + R"(","status":"completed","output":"ok 12 tests\nall passed"})";
    default:
        return R"({"type":"agent_message","text":"Working on step )" + n
            + R"(. The **build** fails in `src/main.cpp`:\n\n- the linker misses a symbol\n- a test times out\n\n```\nmake: *** [all] Error 2\n```\n\nNext I'll fix it."})";
    }
}

QList<EventEnvelope> events(int from, int to)
{
    QList<EventEnvelope> out;
    for (int seq = from; seq <= to; ++seq)
        out.append(SampleChat::event(seq, eventJson(seq)));
    return out;
}

double ms(QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

struct NextTurn {
    bool await_ready() const { return false; }
    void await_suspend(std::coroutine_handle<> waiter) const
    {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
    }
    void await_resume() const {}
};

double cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

QJsonObject storedEvent(qint64 seq)
{
    return {{"seq", seq}, {"at", "2026-01-01T00:00:00Z"}, {"event", QJsonDocument::fromJson(eventJson(int(seq))).object()}};
}

// Serves the chat from memory as the daemon would: the attach sends the newest events' place,
// history pages the events before a seq, each reply in a later turn of the event loop. The
// replies are made beforehand, so that the daemon's work is not timed as the app's. Notes the
// time of every page asked for.
class MemoryConnection : public SampleConnection {
public:
    QList<double> pageTimes;
    QElapsedTimer clock;
    QHash<qint64, QByteArray> replies;

    MemoryConnection()
    {
        for (qint64 before = eventCount - SessionModel::tailEvents + 1; before > 1;) {
            const qint64 from = std::max<qint64>(1, before - SessionModel::historyPage);
            QJsonArray events;
            for (qint64 seq = from; seq < before; ++seq)
                events.append(storedEvent(seq));
            replies.insert(before,
                           QJsonDocument(QJsonObject{{"events", events}, {"earlier", from > 1}, {"first_seq", from}})
                               .toJson(QJsonDocument::Compact));
            before = from;
        }
    }
    QCoro::Task<QByteArray> send(QString method, QJsonObject params) override
    {
        if (method == QLatin1String("session.attach")) {
            QJsonObject session{{"id", SampleChat::chatID},
                                {"agent", "claude"},
                                {"cwd", "/home/me"},
                                {"status", "idle"},
                                {"created_at", "2026-01-01T00:00:00Z"},
                                {"updated_at", "2026-01-01T00:00:00Z"},
                                {"last_seq", eventCount},
                                {"pending_approvals", 0},
                                {"queued_prompts", 0},
                                {"config", QJsonArray()}};
            co_return QJsonDocument(QJsonObject{{"session", session},
                                                {"replayed_to", eventCount},
                                                {"earlier", true},
                                                {"first_seq", eventCount - SessionModel::tailEvents + 1}})
                .toJson(QJsonDocument::Compact);
        }
        if (method == QLatin1String("session.history")) {
            pageTimes.append(ms(clock));
            co_await NextTurn{};
            co_return replies.value(params.value("before_seq").toInteger());
        }
        co_return QByteArray("{}");
    }
};

// Times every event the main thread handles; `longest` is the longest, in ms of wall time, and
// `longestCpu` the longest in the thread's CPU time.
class TimedApp : public QCoreApplication {
public:
    using QCoreApplication::QCoreApplication;
    double longest = 0;
    double longestCpu = 0;
    bool notify(QObject *receiver, QEvent *event) override
    {
        QElapsedTimer timer;
        timer.start();
        const double cpu = cpuMs();
        const bool handled = QCoreApplication::notify(receiver, event);
        note(ms(timer), cpuMs() - cpu, receiver->metaObject()->className());
        return handled;
    }
    // VANTLE_BENCH_BLOCKS_OVER=<ms> lists each block that long, with when it began on the
    // monotonic clock (to match it with a profile recorded with `perf record -k mono`).
    void note(double wall, double cpu, const char *what)
    {
        static const double over = qEnvironmentVariableIsSet("VANTLE_BENCH_BLOCKS_OVER")
            ? qEnvironmentVariable("VANTLE_BENCH_BLOCKS_OVER").toDouble()
            : -1;
        if (over >= 0 && std::max(wall, cpu) >= over) {
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            std::fprintf(stderr, "block: CPU %.1f ms, wall %.1f ms, from %.6f s: %s\n", cpu, wall,
                         double(now.tv_sec) + double(now.tv_nsec) / 1e9 - wall / 1000, what);
        }
        longest = std::max(longest, wall);
        longestCpu = std::max(longestCpu, cpu);
    }
};

// Runs `call` as one step of the main thread, then the event loop until the find has counted;
// reports the longest time the main thread was held, and when the first match was selected and
// when the count was done (ms after `call` began).
struct Timing {
    double longest = 0;
    double longestCpu = 0;
    double first = -1;
    double count = 0;
};

Timing timed(TimedApp &app, ChatFind &find, const std::function<void()> &call)
{
    Timing timing;
    QElapsedTimer timer;
    timer.start();
    QMetaObject::Connection selected = QObject::connect(&find, &ChatFind::requestChanged, [&] {
        if (timing.first < 0)
            timing.first = ms(timer);
    });
    app.longest = 0;
    app.longestCpu = 0;
    QElapsedTimer step;
    step.start();
    const double cpu = cpuMs();
    call();
    timing.longest = ms(step);
    timing.longestCpu = cpuMs() - cpu;
    app.note(timing.longest, timing.longestCpu, "the step timed");
    // The app clock is a manual one here: what the find puts off to a later turn of the event
    // loop (a zero sleep) is due at once.
    while (find.counting() || find.searchingOlder()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        static_cast<ManualClock &>(Clock::current()).advance(Duration(0));
    }
    timing.count = ms(timer);
    timing.longest = std::max(timing.longest, app.longest);
    timing.longestCpu = std::max(timing.longestCpu, app.longestCpu);
    QObject::disconnect(selected);
    return timing;
}

} // namespace

int main(int argc, char **argv)
{
    TimedApp app(argc, argv);
    if (argc > 1)
        eventCount = std::max(100, atoi(argv[1]));
    ScopedManualClock clock;
    SampleConnection connection;
    SessionInfo info = SampleChat::info();
    info.status = SessionStatus::idle;

    // The whole chat loaded.
    SessionModel model(info, &connection, false);
    model.applyEvents(events(1, eventCount));
    const qsizetype rows = model.settledRows().size() + model.liveRows().size();
    std::printf("chat: %d events, %lld rows\n", eventCount, qlonglong(rows));

    OpenTools tools;
    ChatFind find(ChatFind::Source::chat(&model), &tools);
    // The longest block of all, against the target.
    double worstCpu = 0;
    const auto report = [&worstCpu](const char *what, const Timing &t, int matches) {
        worstCpu = std::max(worstCpu, t.longestCpu);
        std::printf("%s: first match %.1f ms, full count %.1f ms (%d matches), longest main-thread block %.1f ms "
                    "wall, %.1f ms CPU\n",
                    what, t.first, t.count, matches, t.longest, t.longestCpu);
    };

    Timing t = timed(app, find, [&] { find.open(QStringLiteral("zanzibar")); });
    report("oldest event only, cold", t, find.matchCount());
    find.close();
    t = timed(app, find, [&] { find.open(); });
    report("oldest event only, warm", t, find.matchCount());
    t = timed(app, find, [&] { find.setQuery(QStringLiteral("linker"), true); });
    report("common word", t, find.matchCount());

    // A reply streaming in while the find shows the common word's matches: each piece is applied
    // and published, and the find follows the rows after its pause.
    {
        double longest = 0, longestCpu = 0;
        int seq = eventCount;
        model.receive(SampleChat::event(
            ++seq, R"({"type":"user_message","clientId":"s1","content":[{"type":"text","text":"And the linker?"}]})"));
        for (int piece = 0; piece < 40; ++piece) {
            t = timed(app, find, [&] {
                model.receive(SampleChat::event(++seq, R"({"type":"agent_message","text":"The linker misses a symbol. "})"));
                model.flushStreamed();
            });
            longest = std::max(longest, t.longest);
            longestCpu = std::max(longestCpu, t.longestCpu);
            t = timed(app, find, [&] { clock.clock.advanceSeconds(0.3); });
            longest = std::max(longest, t.longest);
            longestCpu = std::max(longestCpu, t.longestCpu);
        }
        std::printf("a reply streaming in 40 pieces with the find open on the common word: longest main-thread block "
                    "%.1f ms wall, %.1f ms CPU (%d matches)\n",
                    longest, longestCpu, find.matchCount());
        worstCpu = std::max(worstCpu, longestCpu);
    }

    // Typing, one key every 0.11 s: each prefix is searched after the pause.
    find.setQuery(QString(), true);
    double longest = 0;
    double longestCpu = 0;
    const QString typed = QStringLiteral("make: ***");
    for (int i = 1; i <= typed.size(); ++i) {
        t = timed(app, find, [&] { find.setQuery(typed.left(i), false); });
        longest = std::max(longest, t.longest);
        longestCpu = std::max(longestCpu, t.longestCpu);
        t = timed(app, find, [&] { clock.clock.advanceSeconds(0.11); });
        longest = std::max(longest, t.longest);
        longestCpu = std::max(longestCpu, t.longestCpu);
        std::printf("  key %d: block %.1f ms wall, %.1f ms CPU, %d matches\n", i, t.longest, t.longestCpu, find.matchCount());
    }
    std::printf("typing \"%s\" key by key: longest main-thread block %.1f ms wall, %.1f ms CPU; last key: first match %.1f ms, "
                "full count %.1f ms (%d matches)\n",
                qPrintable(typed), longest, longestCpu, t.first, t.count, find.matchCount());
    worstCpu = std::max(worstCpu, longestCpu);

    // Paging back through the daemon's history, 200 events a page.
    MemoryConnection link;
    SessionInfo pagedInfo = info;
    pagedInfo.lastSeq = 0;
    SessionModel paged(pagedInfo, &link, false);
    bool attached = false;
    auto attach = [&]() -> QCoro::Task<void> {
        co_await paged.attach();
        attached = true;
    };
    auto attaching = attach();
    while (!attached)
        QCoreApplication::processEvents();
    for (int seq = eventCount - int(SessionModel::tailEvents) + 1; seq <= eventCount; ++seq)
        paged.receive(SampleChat::event(seq, eventJson(seq)));
    paged.flushStreamed();
    ChatFind pagedFind(ChatFind::Source::chat(&paged), &tools);
    link.clock.start();
    const double cpu = cpuMs();
    t = timed(app, pagedFind, [&] { pagedFind.open(QStringLiteral("zanzibar")); });
    const double cpuSpent = cpuMs() - cpu;
    const auto &times = link.pageTimes;
    std::printf("paged back through %lld pages (%lld rows) to the oldest match: %.1f ms wall, %.1f ms CPU, longest "
                "main-thread block %.1f ms wall, %.1f ms CPU, status \"%s\"\n",
                qlonglong(times.size()), qlonglong(paged.settledRows().size() + paged.liveRows().size()), t.count, cpuSpent,
                t.longest, t.longestCpu, qPrintable(pagedFind.statusText()));
    worstCpu = std::max(worstCpu, t.longestCpu);
    if (times.size() >= 10) {
        std::printf("  ms per page by tenth of the paging:");
        QList<double> ends = times;
        ends.append(t.count);
        for (int tenth = 0; tenth < 10; ++tenth) {
            const qsizetype from = times.size() * tenth / 10, to = times.size() * (tenth + 1) / 10;
            std::printf(" %.2f", (ends[to] - ends[from]) / double(to - from));
        }
        std::printf("\n");
    }
    QFile loadavg(QStringLiteral("/proc/loadavg"));
    const QByteArray load = loadavg.open(QIODevice::ReadOnly) ? loadavg.readAll().split(' ').mid(0, 3).join(' ') : "?";
    std::printf("longest main-thread block of all: %.1f ms CPU (target < 16 ms over %d events) %s; load %s\n", worstCpu,
                eventCount, worstCpu < 16 ? "MET" : "MISSED", load.constData());
    return 0;
}
