// Find in chat over a chat of 20,000 events.
//
// The chat (user messages, agent replies in Markdown, tool calls with their updates) is applied to
// a chat model whole. Measured on the main thread:
// - opening the find with a query whose only match lies in the oldest event: the time to the
//   selected match, which is also the full count (the loaded rows are searched in one pass), cold
//   and again with the searcher's cache warm;
// - a query with a match in every agent reply: the full count;
// - typing a ten-letter query one key at a time, the search running 0.1 s after the last key as
//   in a long chat: the longest single stretch the main thread spends in one step;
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
#include <cstdio>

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

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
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
    QElapsedTimer timer;
    timer.start();
    find.open(QStringLiteral("zanzibar"));
    std::printf("first match (oldest event), cold: %.1f ms, matches %d\n", ms(timer), find.matchCount());
    find.close();
    timer.restart();
    find.open();
    std::printf("first match, searcher warm: %.1f ms\n", ms(timer));
    timer.restart();
    find.setQuery(QStringLiteral("linker"), true);
    std::printf("full count of a common word: %.1f ms, %d matches\n", ms(timer), find.matchCount());

    // Typing: each key returns at once; the one search runs after the pause.
    find.setQuery(QString(), true);
    double longest = 0;
    const QString typed = QStringLiteral("make: ***");
    for (int i = 1; i <= typed.size(); ++i) {
        timer.restart();
        find.setQuery(typed.left(i), false);
        longest = std::max(longest, ms(timer));
        timer.restart();
        clock.clock.advanceSeconds(i == typed.size() ? 0.11 : 0.05);
        longest = std::max(longest, ms(timer));
    }
    std::printf("typing \"%s\": longest main-thread step %.1f ms, %d matches\n", qPrintable(typed), longest,
                find.matchCount());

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
        if (paged.pages.isEmpty())
            co_return false;
        paged.loaded = paged.pages.takeLast() + paged.loaded;
        co_return true;
    };
    const int pageCount = int(paged.pages.size());
    ChatFind pagedFind(source, &tools);
    timer.restart();
    pagedFind.open(QStringLiteral("zanzibar"));
    while (pagedFind.searchingOlder())
        QCoreApplication::processEvents();
    std::printf("paged back through %d pages to the oldest match: %.1f ms, status \"%s\"\n", pageCount, ms(timer),
                qPrintable(pagedFind.statusText()));
    return 0;
}
