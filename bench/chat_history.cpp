// Attaching to a long chat and paging through all of its history.
//
// A chat of 20,000 events (user messages, agent replies, tool calls with updates) is attached
// with its newest 300 events, then paged back 200 events at a time until nothing is earlier.
// Prints the total time, the peak memory of the process, and the cost of a page near the start
// and near the end of the paging: each page rebuilds the chat's state from the events it holds.

#include "chat/SessionModel.h"
#include "core/Clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>

#include <sys/resource.h>

#include <cstdio>

namespace {

constexpr qint64 eventCount = 20000;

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
        event = {{"type", "tool_call"}, {"tool_call_id", QStringLiteral("t%1").arg(seq)}, {"title", "Read a file"},
                 {"kind", "read"}, {"status", "pending"}};
        break;
    case 3:
    case 5:
        event = {{"type", "tool_call_update"}, {"tool_call_id", QStringLiteral("t%1").arg(seq - 1)},
                 {"status", "completed"}};
        break;
    case 0:
        event = {{"type", "turn_end"}, {"stop_reason", "end_turn"}};
        break;
    default:
        event = {{"type", "agent_message"}, {"text", QStringLiteral("Working on step %1. ").arg(seq)}};
    }
    return {{"seq", seq}, {"at", "2026-01-01T00:00:00Z"}, {"event", event}};
}

QJsonObject sessionJson()
{
    return {{"id", "bench"},        {"agent", "claude"}, {"cwd", "/home/me"}, {"status", "idle"},
            {"created_at", "2026-01-01T00:00:00Z"}, {"updated_at", "2026-01-01T00:00:00Z"},
            {"last_seq", eventCount}, {"pending_approvals", 0}, {"queued_prompts", 0}, {"config", QJsonArray()}};
}

// Serves the chat from memory; the replayed tail is fed back into the model by the caller.
class MemoryConnection : public SessionConnection {
public:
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
        if (method == QLatin1String("session.attach")) {
            co_return QJsonDocument(QJsonObject{{"session", sessionJson()},
                                                {"replayed_to", eventCount},
                                                {"earlier", true},
                                                {"first_seq", eventCount - SessionModel::tailEvents + 1}})
                .toJson(QJsonDocument::Compact);
        }
        if (method == QLatin1String("session.history")) {
            const qint64 before = params.value("before_seq").toInteger();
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

template <typename T>
T run(QCoro::Task<T> task)
{
    std::optional<T> out;
    auto body = [&]() -> QCoro::Task<void> { out = co_await std::move(task); };
    auto started = body();
    while (!out)
        QCoreApplication::processEvents();
    return *out;
}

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
    MemoryConnection link;
    SessionInfo info = SessionInfo::fromJson(sessionJson());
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
    for (qint64 seq = eventCount - SessionModel::tailEvents + 1; seq <= eventCount; ++seq)
        model.receive(EventEnvelope::fromJson(QJsonObject{{"session_id", "bench"},
                                                          {"seq", seq},
                                                          {"at", "2026-01-01T00:00:00Z"},
                                                          {"event", eventJson(seq).value("event")}}));
    const double attachMs = double(total.nsecsElapsed()) / 1e6;

    QList<double> pageMs;
    QElapsedTimer page;
    while (model.hasEarlier()) {
        page.start();
        if (!run(model.loadEarlier()))
            break;
        pageMs.append(double(page.nsecsElapsed()) / 1e6);
    }
    const double totalMs = double(total.nsecsElapsed()) / 1e6;

    const auto average = [&](qsizetype from, qsizetype count) {
        double sum = 0;
        for (qsizetype i = from; i < from + count; ++i)
            sum += pageMs.at(i);
        return sum / double(count);
    };
    const qsizetype ten = std::min<qsizetype>(10, pageMs.size());
    std::printf("chat of %lld events: attach %.1f ms, %lld history pages, %lld events held, %lld rows\n",
                static_cast<long long>(eventCount), attachMs, static_cast<long long>(pageMs.size()),
                static_cast<long long>(model.events.size()), static_cast<long long>(model.state.rows.size()));
    std::printf("total %.1f ms; peak memory %.1f MB\n", totalMs, double(peakKilobytes()) / 1024.0);
    if (ten > 0) {
        std::printf("per page: first %lld pages %.2f ms each, last %lld pages %.2f ms each\n",
                    static_cast<long long>(ten), average(0, ten), static_cast<long long>(ten),
                    average(pageMs.size() - ten, ten));
    }
    return 0;
}
