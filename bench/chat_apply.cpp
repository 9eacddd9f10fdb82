// Applying streamed events to one chat, publication included.
//
// Prints: the memory held per 10,000 transcript items; the rate of streamed events applied and
// published, with the chat holding 1,000 and 50,000 settled rows, once in timed batches (a flush
// every 100 events, as the clock would do) and once with a publication after every event. A
// streamed piece costs the same however long the chat is: settled rows are not touched.

#include "chat/session/SessionModel.h"
#include "core/Clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <malloc.h>

#include <cstdio>

namespace {

Date timeOf(qint64 seq)
{
    return Date::fromReference(800000000.0 + double(seq) * 0.01);
}

template <typename Event>
EventEnvelope envelope(qint64 seq, Event event)
{
    EventEnvelope e;
    e.sessionId = QStringLiteral("bench");
    e.seq = seq;
    e.at = timeOf(seq);
    e.event.value = std::move(event);
    return e;
}

EventEnvelope userMessage(qint64 seq)
{
    return envelope(seq,
                    SessionEvent::UserMessage{{Content{Content::Text{QStringLiteral("Please go on with the next step.")}}},
                                              std::nullopt,
                                              QStringLiteral("c%1").arg(seq)});
}

const QString piece = QStringLiteral("streamed words of a reply ");
const QString outputLine = QStringLiteral("src/chat/SessionModel.cpp:120: a line of tool output that goes on a bit\n");

// One turn of streamed events: blocks of 10 thought pieces, 4 tool calls with 4 updates each
// and 70 pieces of reply text.
QList<EventEnvelope> streamedTurn(qint64 &seq, int events)
{
    QList<EventEnvelope> out;
    out.reserve(events);
    int call = 0;
    while (out.size() < events) {
        for (int i = 0; i < 10 && out.size() < events; ++i)
            out.append(envelope(++seq, SessionEvent::AgentThought{piece}));
        for (int c = 0; c < 4 && out.size() < events; ++c) {
            ToolCallFields fields;
            fields.toolCallId = QStringLiteral("call-%1-%2").arg(seq).arg(++call);
            fields.title = QStringLiteral("Run tests");
            fields.kind = QStringLiteral("execute");
            fields.status = QStringLiteral("in_progress");
            out.append(envelope(++seq, SessionEvent::ToolCall{fields}));
            for (int u = 0; u < 4 && out.size() < events; ++u) {
                ToolCallFields update;
                update.toolCallId = fields.toolCallId;
                update.content = QList<ToolContent>{ToolContent{ToolContent::Text{outputLine.repeated(u + 1)}}};
                if (u == 3)
                    update.status = QStringLiteral("completed");
                out.append(envelope(++seq, SessionEvent::ToolCallUpdate{update}));
            }
        }
        for (int i = 0; i < 70 && out.size() < events; ++i)
            out.append(envelope(++seq, SessionEvent::AgentMessage{piece}));
    }
    return out;
}

// A model whose chat holds about `settledRows` settled rows.
std::unique_ptr<SessionModel> chatWith(int settledRows, qint64 &seq)
{
    SessionInfo info;
    info.id = QStringLiteral("bench");
    info.agent = QStringLiteral("claude");
    auto model = std::make_unique<SessionModel>(info, nullptr, false);
    ++model->batchDepth;
    while (model->state.rows.size() < settledRows) {
        model->handle(userMessage(++seq));
        for (const auto &e : streamedTurn(seq, 100))
            model->handle(e);
    }
    model->handle(userMessage(++seq));
    --model->batchDepth;
    model->publish();
    return model;
}

struct Run {
    double eventsPerSecond;
    qsizetype settled;
};

// Streams `total` events into a chat of `settledRows` settled rows, a new turn every 1,000 events.
Run stream(int settledRows, int total, int perBatch, ManualClock &clock)
{
    qint64 seq = 0;
    auto model = chatWith(settledRows, seq);
    const auto settled = model->settledRows().size();
    QList<EventEnvelope> events;
    events.reserve(total + total / 1000);
    while (events.size() < total) {
        events.append(userMessage(++seq));
        events.append(streamedTurn(seq, 999));
    }
    QElapsedTimer timer;
    timer.start();
    int sinceFlush = 0;
    for (const auto &e : events) {
        if (perBatch == 1) {
            model->handle(e); // applied and published at once
            continue;
        }
        model->receive(e);
        if (++sinceFlush == perBatch) {
            clock.advanceSeconds(0.2); // the flush task's delay passes
            sinceFlush = 0;
        }
    }
    model->flushStreamed();
    QCoreApplication::processEvents();
    const double elapsed = double(timer.nsecsElapsed()) / 1e9;
    if (model->lastSeq() != seq)
        std::fprintf(stderr, "not every event was applied (%lld of %lld)\n", qlonglong(model->lastSeq()), qlonglong(seq));
    return Run{double(events.size()) / elapsed, settled};
}

// Bytes in use from malloc: the heap's chunks and the large blocks it maps on their own (a long
// list's array is one of those).
size_t heapInUse()
{
    const auto info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ScopedManualClock time;

    {
        const auto before = heapInUse();
        qint64 seq = 0;
        SessionInfo info;
        info.id = QStringLiteral("bench");
        auto state = std::make_unique<SessionState>(info);
        while (state->items.size() < 10000) {
            state->apply(userMessage(++seq));
            for (const auto &e : streamedTurn(seq, 100))
                state->apply(e);
        }
        const auto after = heapInUse();
        const double perTenThousand = double(after - before) / double(state->items.size()) * 10000.0;
        std::printf("memory held per 10,000 transcript items: %.1f MB (%lld items, %lld rows)\n",
                    perTenThousand / (1024.0 * 1024.0), qlonglong(state->items.size()), qlonglong(state->rows.size()));
    }

    const int total = 100000;
    for (const int perBatch : {100, 1}) {
        for (const int settled : {1000, 50000}) {
            const auto run = stream(settled, total, perBatch, time.clock);
            std::printf("%s, %lld settled rows: %.0f events/s%s\n",
                        perBatch == 1 ? "published after every event" : "flushed every 100 events", qlonglong(run.settled),
                        run.eventsPerSecond, run.eventsPerSecond >= 200000 ? "" : "  (below 200,000)");
        }
    }
    return 0;
}
