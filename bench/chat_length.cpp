// The cost of a chat's events as the chat grows, with the rows a transcript list shows following
// the model (the list the chat view reads).
//
// Prints:
// - filling a chat of 100,000 rows (mixed turns: messages, work, replies, plans, approvals,
//   questions), every event applied and published on its own: wall and CPU time;
// - the heap the chat holds then (its state, its model and the row list: malloc's bytes in use,
//   its mapped blocks included, after filling less before), the events themselves not counted;
// - the mean and median cost of each kind of event at 1,000 and at 100,000 rows, and their
//   ratio (target: the same at both).
// Run by hand: build/bench/bench_chat_length [rows]

#include "MixedChat.h"

#include "chat/transcript/TranscriptRowList.h"
#include "core/Clock.h"
#include "core/Overloaded.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMap>

#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double cpuNow()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Bytes in use from malloc: the heap's chunks and the large blocks it maps on their own (a long
// list's array is one of those).
size_t heapInUse()
{
    const auto info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

const char *kindName(const SessionEvent &event)
{
    return std::visit(Overloaded{
                          [](const SessionEvent::UserMessage &) { return "user_message"; },
                          [](const SessionEvent::AgentMessage &) { return "agent_message"; },
                          [](const SessionEvent::AgentThought &) { return "agent_thought"; },
                          [](const SessionEvent::ToolCall &) { return "tool_call"; },
                          [](const SessionEvent::Plan &) { return "plan"; },
                          [](const SessionEvent::ApprovalRequest &) { return "approval_request"; },
                          [](const SessionEvent::ApprovalResolved &) { return "approval_resolved"; },
                          [](const SessionEvent::Question &) { return "question"; },
                          [](const SessionEvent::QuestionClosed &) { return "question_closed"; },
                          [](const SessionEvent::TurnEnd &) { return "turn_end"; },
                          [](const auto &) { return "other"; },
                      },
                      event.value);
}

struct Chat {
    SampleConnection connection;
    std::unique_ptr<SessionModel> model;
    std::unique_ptr<TranscriptRowList> list;
    qint64 seq = 1;
    int turn = 0;

    Chat()
    {
        SessionInfo info = SampleChat::info();
        info.status = SessionStatus::idle;
        model = std::make_unique<SessionModel>(info, &connection, false);
        list = std::make_unique<TranscriptRowList>();
        list->setSession(model.get());
    }
    qsizetype rows() const { return model->settledRows().size() + model->liveRows().size(); }
    // The next 50 turns' events (made outside the timed part).
    QList<EventEnvelope> nextTurns()
    {
        QList<EventEnvelope> events;
        for (int k = 0; k < 50; ++k)
            events += MixedChat::turn(++turn, seq);
        return events;
    }
};

struct Fill {
    double wall = 0;
    double cpu = 0;
};

// Applies turns until the chat holds `rows` rows, each event published on its own.
Fill fillTo(Chat &chat, qsizetype rows)
{
    Fill out;
    while (chat.rows() < rows) {
        const auto events = chat.nextTurns();
        QElapsedTimer timer;
        timer.start();
        const double cpu = cpuNow();
        for (const auto &e : events)
            chat.model->handle(e);
        out.cpu += cpuNow() - cpu;
        out.wall += double(timer.nsecsElapsed()) / 1e9;
    }
    return out;
}

// Microseconds per event of each kind over the next `turns` turns.
QMap<QString, std::vector<double>> costs(Chat &chat, int turns)
{
    QMap<QString, std::vector<double>> out;
    for (int done = 0; done < turns; done += 50) {
        const auto events = chat.nextTurns();
        for (const auto &e : events) {
            QElapsedTimer timer;
            timer.start();
            chat.model->handle(e);
            out[QString::fromLatin1(kindName(e.event))].push_back(double(timer.nsecsElapsed()) / 1e3);
        }
    }
    return out;
}

double mean(const std::vector<double> &v)
{
    double sum = 0;
    for (double x : v)
        sum += x;
    return v.empty() ? 0 : sum / double(v.size());
}

double longest(const std::vector<double> &v)
{
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::nth_element(v.begin(), v.begin() + qsizetype(v.size() / 2), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ScopedManualClock clock;
    const qsizetype big = argc > 1 ? std::max(2000, atoi(argv[1])) : 100000;
    const int sampleTurns = 400;

    // Small: 1,000 rows.
    QMap<QString, std::vector<double>> small;
    {
        Chat chat;
        fillTo(chat, 1000);
        small = costs(chat, sampleTurns);
    }

    // Big: filled from empty, then measured.
    malloc_trim(0);
    const size_t before = heapInUse();
    auto chat = std::make_unique<Chat>();
    const Fill fill = fillTo(*chat, big);
    malloc_trim(0);
    const size_t held = heapInUse() - before;
    const qsizetype rows = chat->rows();
    std::printf("filling a chat of %lld rows (%d turns, %lld events), every event published: wall %.2f s, CPU %.2f s "
                "(target < 2 s)\n",
                qlonglong(rows), chat->turn, qlonglong(chat->seq - 1), fill.wall, fill.cpu);
    std::printf("heap held by the chat (state, model, row list): %.1f MB for %lld rows, %lld items (target < 80 MB "
                "at 100,000 rows)\n",
                double(held) / 1048576.0, qlonglong(rows), qlonglong(chat->model->state.items.size()));
    const auto large = costs(*chat, sampleTurns);

    std::printf("cost per event in us (median / mean / longest) at about 1,000 and %lld rows, and the ratio of the "
                "medians:\n",
                qlonglong(rows));
    for (auto it = large.cbegin(); it != large.cend(); ++it) {
        const auto &at1k = small.value(it.key());
        const double m1 = median(at1k), m2 = median(it.value());
        std::printf("  %-18s %6.1f / %6.1f / %7.1f   %6.1f / %6.1f / %7.1f   %.2f  (%zu events)\n", qPrintable(it.key()), m1,
                    mean(at1k), longest(at1k), m2, mean(it.value()), longest(it.value()), m1 > 0 ? m2 / m1 : 0.0,
                    it.value().size());
    }
    return 0;
}
