// Attaching to a long chat and paging through all of its history.
//
// A chat of 20,000 events (user messages, agent replies, tool calls with updates) is attached
// with its newest 300 events, then paged back 200 events at a time until nothing is earlier.
// Prints the total time, the peak memory of the process, the cost of the first and the last page
// and the average cost of each tenth of the pages: a page must cost the same however many pages
// were loaded before it. Then the same pages, read beforehand, are put in front of a second
// chat model alone, without the reading of the daemon's replies.

#include "chat/session/HistoryPager.h"
#include "chat/session/SessionModel.h"
#include "core/Clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// The chat's length; the first argument, when given, sets another.
qint64 eventCount = 20000;

// Builds one event from its sequence number alone, so the daemon's reply, the live tail and the
// second model all see the same chat. The pattern repeats every ten: one user message, two tool
// calls each followed by its update, four agent messages, one turn end.
QJsonObject eventJson(qint64 seq)
{
    QJsonObject event;
    switch (seq % 10) {
    case 1:
        event = {{"type", "user_message"},
                 {"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", QStringLiteral("Step %1, please.").arg(seq)}}}},
                 {"client_id", QStringLiteral("c%1").arg(seq)}};
        break;
    case 2:
    case 4:
        event = {{"type", "tool_call"},
                 {"tool_call_id", QStringLiteral("t%1").arg(seq)},
                 {"title", "Read a file"},
                 {"kind", "read"},
                 {"status", "pending"}};
        break;
    case 3:
    case 5:
        // The update names the call just before it: event 13 completes t12. With a length that
        // isn't a multiple of ten, a page edge can fall between the two; 20,002 events start the
        // tail at 19,703, an update whose call is in the earlier page.
        event = {{"type", "tool_call_update"}, {"tool_call_id", QStringLiteral("t%1").arg(seq - 1)}, {"status", "completed"}};
        break;
    case 0:
        event = {{"type", "turn_end"}, {"stop_reason", "end_turn"}};
        break;
    default:
        event = {{"type", "agent_message"}, {"text", QStringLiteral("Working on step %1. ").arg(seq)}};
    }
    return {{"seq", seq}, {"at", "2026-01-01T00:00:00Z"}, {"event", event}};
}

// Reads eventCount at the time of the call, so main must settle the length before the first call.
QJsonObject sessionJson()
{
    return {{"id", "bench"},
            {"agent", "claude"},
            {"cwd", "/home/me"},
            {"status", "idle"},
            {"created_at", "2026-01-01T00:00:00Z"},
            {"updated_at", "2026-01-01T00:00:00Z"},
            {"last_seq", eventCount},
            {"pending_approvals", 0},
            {"queued_prompts", 0},
            {"config", QJsonArray()}};
}

// Serves the chat from memory; the replayed tail is fed back into the model by the caller.
class MemoryConnection : public SessionConnection {
public:
    // The answers up to refreshAgents are fixed: replaceSession drops what it is given, so
    // sessions() stays empty whatever the model stores.
    QUuid serverID() const override { return {}; }
    bool isConnected() const override { return true; }
    std::optional<QString> daemonVersion() const override { return QStringLiteral("0.6.23"); }
    std::optional<QString> approvalDeviceID() const override { return std::nullopt; }
    std::optional<QString> home() const override { return std::nullopt; }
    QList<AgentInfo> agents() const override { return {}; }
    QList<SessionInfo> sessions() const override { return {}; }
    void replaceSession(const SessionInfo &) override {}
    QCoro::Task<void> refreshAgents() override { co_return; }
    QCoro::Task<QByteArray> send(QString method, QJsonObject params) override
    {
        // The reply carries no events, only the range: for 20,000 events and a tail of 300,
        // first_seq is 19,701. "earlier" can be a constant because main accepts only lengths above
        // the tail.
        if (method == QLatin1String("session.attach")) {
            co_return QJsonDocument(QJsonObject{{"session", sessionJson()},
                                                {"replayed_to", eventCount},
                                                {"earlier", true},
                                                {"first_seq", eventCount - SessionModel::tailEvents + 1}})
                .toJson(QJsonDocument::Compact);
        }
        if (method == QLatin1String("session.history")) {
            const qint64 before = params.value("before_seq").toInteger();
            // before_seq is exclusive and the page runs oldest first. Before 19,701 with a limit
            // of 200 gives 19,501 to 19,700; before 101 the start is clamped to 1, which gives 100
            // events and ends the paging.
            const qint64 from = std::max<qint64>(1, before - params.value("limit").toInteger());
            QJsonArray events;
            for (qint64 seq = from; seq < before; ++seq)
                events.append(eventJson(seq));
            co_return QJsonDocument(QJsonObject{{"events", events}, {"earlier", from > 1}, {"first_seq", from}})
                .toJson(QJsonDocument::Compact);
        }
        co_return QByteArray("{}");
    }
};

// Drives a task to its end from plain code by turning the event loop until the result is there.
// The loop tests whether the optional is filled, not its value, so a task that yields false also
// ends it.
template <typename T>
T run(QCoro::Task<T> task)
{
    std::optional<T> out;
    // The closure keeps a name because the coroutine reaches out and task through its captures; a
    // temporary closure would be gone once the coroutine resumed after a suspension.
    auto body = [&]() -> QCoro::Task<void> { out = co_await std::move(task); };
    auto started = body();
    while (!out)
        QCoreApplication::processEvents();
    return *out;
}

// Linux gives ru_maxrss in kilobytes. It is a high-water mark for the whole process and never
// falls.
long peakKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Text that isn't a number reads as 0 and leaves the default. The length must exceed the tail,
    // or there would be nothing to page back to.
    if (argc > 1 && std::atoll(argv[1]) > SessionModel::tailEvents)
        eventCount = std::atoll(argv[1]);
    MemoryConnection link;
    SessionInfo info = SessionInfo::fromJson(sessionJson());
    // The JSON gives eventCount as the last sequence; with 0 the model starts as if it had
    // received nothing. The second model starts from the same info.
    info.lastSeq = 0;
    SessionModel model(info, &link, false);

    QElapsedTimer total;
    total.start();
    bool attached = false;
    auto attach = [&]() -> QCoro::Task<void> {
        co_await model.attach();
        attached = true;
    };
    auto attaching = attach();
    while (!attached)
        QCoreApplication::processEvents();
    // Feeds the tail in ascending order, inside the attach time. eventJson wraps its event with
    // seq and at, so only the inner "event" is taken.
    for (qint64 seq = eventCount - SessionModel::tailEvents + 1; seq <= eventCount; ++seq)
        model.receive(EventEnvelope::fromJson(QJsonObject{
            {"session_id", "bench"}, {"seq", seq}, {"at", "2026-01-01T00:00:00Z"}, {"event", eventJson(seq).value("event")}}));
    const double attachMs = double(total.nsecsElapsed()) / 1e6;

    QList<double> pageMs;
    QElapsedTimer page;
    while (model.hasEarlier()) {
        page.start();
        // A failed load leaves the loop instead of asking again forever, and its time isn't
        // recorded.
        if (!run(model.loadEarlier()))
            break;
        pageMs.append(double(page.nsecsElapsed()) / 1e6);
    }
    const double totalMs = double(total.nsecsElapsed()) / 1e6;

    // Expects the times in loading order, since the first, the last and the tenths depend on it.
    const auto report = [](const QList<double> &ms) {
        if (ms.isEmpty())
            return;
        // Averages the half-open range from..to. With fewer than ten pages some tenths are empty
        // and print 0 rather than divide by zero.
        const auto average = [&](qsizetype from, qsizetype to) {
            double sum = 0;
            for (qsizetype i = from; i < to; ++i)
                sum += ms.at(i);
            return to > from ? sum / double(to - from) : 0.0;
        };
        // Sorts a copy to keep the loading order in ms. For an even count the median is the upper
        // of the two middle values.
        auto sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        std::printf("  first page %.3f ms, last page %.3f ms; median %.3f ms, slowest %.3f ms\n", ms.constFirst(), ms.constLast(),
                    sorted.at(sorted.size() / 2), sorted.constLast());
        std::printf("  average page by tenth of the paging:");
        const auto pages = ms.size();
        // Multiplying before dividing spreads the remainder: 99 pages give 0..9 for the first
        // tenth and 89..99 for the last.
        for (int tenth = 0; tenth < 10; ++tenth)
            std::printf(" %.3f", average(pages * tenth / 10, pages * (tenth + 1) / 10));
        std::printf(" ms\n");
    };
    std::printf("chat of %lld events: attach %.1f ms, %lld history pages, %lld events held, %lld rows\n",
                static_cast<long long>(eventCount), attachMs, static_cast<long long>(pageMs.size()),
                static_cast<long long>(model.history().events.size()), static_cast<long long>(model.state.rows.size()));
    // The peak is read before the second model and its pages exist, so it covers the first model
    // only.
    std::printf("total %.1f ms (paging %.1f ms); peak memory %.1f MB\n", totalMs, totalMs - attachMs,
                double(peakKilobytes()) / 1024.0);
    report(pageMs);

    // The same pages put in front of a second model without the reading of replies.
    SessionModel alone(info, nullptr, false);
    alone.history().keepsEvents = true;
    const auto envelopeAt = [](qint64 seq) {
        return EventEnvelope::fromJson(QJsonObject{
            {"session_id", "bench"}, {"seq", seq}, {"at", "2026-01-01T00:00:00Z"}, {"event", eventJson(seq).value("event")}});
    };
    const qint64 tailFrom = eventCount - SessionModel::tailEvents + 1;
    for (qint64 seq = tailFrom; seq <= eventCount; ++seq)
        alone.receive(envelopeAt(seq));
    // Done before any timer starts, so this work isn't charged to the first page.
    alone.flushStreamed();
    QList<QList<EventEnvelope>> pages;
    // Cuts the same ranges as the session.history reply, newest page first and oldest event first
    // within each. They are built ahead so that making and parsing the JSON stays out of the times
    // below.
    for (qint64 before = tailFrom; before > 1;) {
        const qint64 from = std::max<qint64>(1, before - SessionModel::historyPage);
        QList<EventEnvelope> one;
        for (qint64 seq = from; seq < before; ++seq)
            one.append(envelopeAt(seq));
        pages.append(one);
        before = from;
    }
    QList<double> applyMs;
    QElapsedTimer applying;
    for (const auto &one : std::as_const(pages)) {
        applying.start();
        alone.applyHistory(one);
        applyMs.append(double(applying.nsecsElapsed()) / 1e6);
    }
    double applied = 0;
    for (const auto ms : std::as_const(applyMs))
        applied += ms;
    std::printf("the pages put in front alone: %.1f ms for %lld pages, %lld rows\n", applied,
                static_cast<long long>(applyMs.size()), static_cast<long long>(alone.state.rows.size()));
    report(applyMs);
    return 0;
}
