// Find in chat over a chat of 20,000 events.
//
// The chat (user messages, agent replies in Markdown, tool calls with their updates) is applied to
// a chat model whole. The find searches in slices on the event loop; every event the main thread
// handles is timed (the app's notify), and so is every call into the find. Measured:
// - opening the find with a query whose only match lies in the oldest event, cold and with the
//   searcher's cache warm: the time to the selected match (here also the full count);
// - a query with a match in every agent reply: the time to the first match shown and to the full
//   count;
// - typing a query one key at a time, each key after the 0.1 s pause so that every prefix is
//   searched: the longest time the main thread was held at once, and the times to the first match
//   and to the full count of the last prefix;
// - the same chat loaded 300 events at a time from its newest end, the match only in its oldest
//   page: the time until the find has paged back and selected it.

#include "chat/session/SessionModel.h"
#include "chat/window/ChatFind.h"
#include "chat/window/OpenTools.h"
#include "core/Clock.h"
#include "testing/SampleChat.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <coroutine>
#include <cstdio>
#include <functional>

namespace {

int eventCount = 20000;

QByteArray eventJson(int seq)
{
    const QByteArray n = QByteArray::number(seq);
    switch (seq % 10) {
    case 1:
        return R"({"type":"user_message","clientId":"c)" + n + R"(","content":[{"type":"text","text":"Step )" + n
               + (seq == 1 ? " zanzibar" : "") + R"(, please look at the failing build."}]})";
    case 2:
    case 4:
        return R"({"type":"tool_call","toolCallId":"t)" + n + R"(","title":"Run `make test`","kind":"execute","status":"pending"})";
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
        QMetaObject::invokeMethod(QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
    }
    void await_resume() const {}
};

// Times every event the main thread handles; `longest` is the longest, in ms.
class TimedApp : public QCoreApplication {
public:
    using QCoreApplication::QCoreApplication;
    double longest = 0;
    bool notify(QObject *receiver, QEvent *event) override
    {
        QElapsedTimer timer;
        timer.start();
        const bool handled = QCoreApplication::notify(receiver, event);
        longest = std::max(longest, ms(timer));
        return handled;
    }
};

// Runs `call` as one step of the main thread, then the event loop until the find has counted;
// reports the longest time the main thread was held, and when the first match was selected and
// when the count was done (ms after `call` began).
struct Timing {
    double longest = 0;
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
    QElapsedTimer step;
    step.start();
    call();
    timing.longest = ms(step);
    while (find.counting() || find.searchingOlder())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    timing.count = ms(timer);
    timing.longest = std::max(timing.longest, app.longest);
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
    const auto report = [](const char *what, const Timing &t, int matches) {
        std::printf("%s: first match %.1f ms, full count %.1f ms (%d matches), longest main-thread block %.1f ms\n",
                    what, t.first, t.count, matches, t.longest);
    };

    Timing t = timed(app, find, [&] { find.open(QStringLiteral("zanzibar")); });
    report("oldest event only, cold", t, find.matchCount());
    find.close();
    t = timed(app, find, [&] { find.open(); });
    report("oldest event only, warm", t, find.matchCount());
    t = timed(app, find, [&] { find.setQuery(QStringLiteral("linker"), true); });
    report("common word", t, find.matchCount());

    // Typing, one key every 0.11 s: each prefix is searched after the pause.
    find.setQuery(QString(), true);
    double longest = 0;
    const QString typed = QStringLiteral("make: ***");
    for (int i = 1; i <= typed.size(); ++i) {
        t = timed(app, find, [&] { find.setQuery(typed.left(i), false); });
        longest = std::max(longest, t.longest);
        t = timed(app, find, [&] { clock.clock.advanceSeconds(0.11); });
        longest = std::max(longest, t.longest);
        std::printf("  key %d: block %.1f ms, %d matches\n", i, t.longest, find.matchCount());
    }
    std::printf("typing \"%s\" key by key: longest main-thread block %.1f ms; last key: first match %.1f ms, "
                "full count %.1f ms (%d matches)\n",
                qPrintable(typed), longest, t.first, t.count, find.matchCount());

    // Paging back: the newest 300 events loaded, earlier pages of 300 on demand.
    struct Paged {
        QList<QList<TranscriptRow>> pages;
        QList<TranscriptRow> loaded;
    } paged;
    {
        const QList<TranscriptRow> all = model.settledRows();
        for (qsizetype end = all.size(); end > 0; end -= 150) {
            const qsizetype start = std::max<qsizetype>(0, end - 150);
            paged.pages.prepend(all.mid(start, end - start));
        }
        paged.loaded = paged.pages.takeLast();
    }
    ChatFind::Source source;
    source.rows = [&paged] { return paged.loaded; };
    source.hasEarlier = [&paged] { return !paged.pages.isEmpty(); };
    source.loadEarlier = [&paged](TaskHandle) -> QCoro::Task<bool> {
        // A page arrives in a later turn of the event loop, as from the daemon.
        co_await NextTurn{};
        if (paged.pages.isEmpty())
            co_return false;
        paged.loaded = paged.pages.takeLast() + paged.loaded;
        co_return true;
    };
    const int pageCount = int(paged.pages.size());
    ChatFind pagedFind(source, &tools);
    t = timed(app, pagedFind, [&] { pagedFind.open(QStringLiteral("zanzibar")); });
    std::printf("paged back through %d pages to the oldest match: %.1f ms, longest main-thread block %.1f ms, "
                "status \"%s\"\n",
                pageCount, t.count, t.longest, qPrintable(pagedFind.statusText()));
    return 0;
}
