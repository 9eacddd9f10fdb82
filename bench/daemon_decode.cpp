// Decoding speed of the daemon wire model on one core: a realistic mixed event stream (streamed
// agent text, tool calls with input, output and diffs, usage, status) read as EventEnvelope, and
// chat lists of 1,000 chats read as SessionList. Prints events/s and MB/s.

#include "connection/wire/DaemonMethods.h"
#include "connection/wire/SessionEvent.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>

#include <chrono>
#include <cstdio>
#include <ctime>

namespace {

// Draws one random word per step from the caller's generator and joins them with single spaces; a
// count of 0 gives an empty string. The generator is taken by reference, so each call moves it on,
// and adding, removing or reordering calls changes the texts made after that point.
QString words(QRandomGenerator &random, int count)
{
    // The last four entries are there for the decoder's slower paths: two are not ASCII, and the
    // quotes and the newline must be escaped in JSON and unescaped again on reading.
    static const char *vocabulary[] = {"the",     "file", "function", "returns", "value", "when", "config",     "is",
                                       "missing", "we",   "should",   "check",   "error", "path", "and",        "update",
                                       "tests",   "for",  "this",     "case",    "é",     "→",    "\"quoted\"", "line\n"};
    QString out;
    for (int i = 0; i < count; ++i) {
        if (i)
            out += QLatin1Char(' ');
        // The bound is exclusive, so the index stays inside the table. The literals are UTF-8
        // bytes, which fromUtf8 turns into proper characters.
        out += QString::fromUtf8(vocabulary[random.bounded(int(std::size(vocabulary)))]);
    }
    return out;
}

// Wraps one event in the outer object that every message of the stream carries, as compact JSON
// text. QJsonObject keeps its keys sorted, so the text has at, event, seq, session_id whatever the
// order written here.
QByteArray envelope(const QString &session, qint64 seq, const QJsonObject &event)
{
    // The time is made from seq alone: seq 1234 gives second 1234 % 60 = 34 and fraction 234, so
    // 12:00:34.234Z. The padding keeps both parts at a fixed width. The time wraps every 60
    // events, so only seq orders the stream.
    QJsonObject o{{QStringLiteral("session_id"), session},
                  {QStringLiteral("seq"), seq},
                  {QStringLiteral("at"),
                   QStringLiteral("2025-03-01T12:00:%1.%2Z")
                       .arg(seq % 60, 2, 10, QLatin1Char('0'))
                       .arg(seq % 1000, 3, 10, QLatin1Char('0'))},
                  {QStringLiteral("event"), event}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// The stream of one busy chat: mostly streamed text, with tool calls, their updates, usage and status.
QList<QByteArray> eventStream(int count)
{
    // A fixed seed gives the same texts on every run, so the figures and the checksum can be
    // compared between runs.
    QRandomGenerator random(42);
    QList<QByteArray> out;
    out.reserve(count);
    const QString session = QStringLiteral("4f1c2a9e-7d7b-4c1e-9a53-0b8f2f4d8e11");
    // Each pass appends exactly one event, so seq runs from 1 to count without gaps.
    for (qint64 seq = 1; out.size() < count; ++seq) {
        // One draw from 0 to 99 picks the kind, and the thresholds are cumulative percentages: 55
        // message, 10 thought, 10 tool call, 13 tool call update, 8 usage, 4 status.
        const int pick = random.bounded(100);
        QJsonObject event;
        if (pick < 55) {
            // 3 to 22 words, the size of a short streamed piece; thoughts below take 10 to 39.
            event = {{QStringLiteral("type"), QStringLiteral("agent_message")},
                     {QStringLiteral("text"), words(random, 3 + random.bounded(20))}};
        } else if (pick < 65) {
            event = {{QStringLiteral("type"), QStringLiteral("agent_thought")},
                     {QStringLiteral("text"), words(random, 10 + random.bounded(30))}};
        } else if (pick < 75) {
            event = {{QStringLiteral("type"), QStringLiteral("tool_call")},
                     {QStringLiteral("tool_call_id"), QStringLiteral("call_%1").arg(seq)},
                     {QStringLiteral("title"), QStringLiteral("Edit src/module_%1.cpp").arg(seq % 17)},
                     {QStringLiteral("kind"), QStringLiteral("edit")},
                     {QStringLiteral("status"), QStringLiteral("pending")},
                     {QStringLiteral("raw_input"),
                      QJsonObject{{QStringLiteral("file_path"), QStringLiteral("/home/u/src/module.cpp")},
                                  {QStringLiteral("old_string"), words(random, 20)},
                                  {QStringLiteral("new_string"), words(random, 25)}}},
                     {QStringLiteral("locations"),
                      QJsonArray{QJsonObject{{QStringLiteral("path"), QStringLiteral("/home/u/src/module.cpp")},
                                             {QStringLiteral("line"), 120}}}}};
        } else if (pick < 88) {
            // By far the heaviest kind: 60 + 70 + 150 words here and 40 in raw_output make 320 per
            // event. At 13% of the events that is about three quarters of all generated words, so
            // changing these counts moves the events/s and MB/s figures most.
            QJsonArray content;
            content.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("diff")},
                                       {QStringLiteral("path"), QStringLiteral("/home/u/src/module.cpp")},
                                       {QStringLiteral("old_text"), words(random, 60)},
                                       {QStringLiteral("new_text"), words(random, 70)}});
            content.append(QJsonObject{
                {QStringLiteral("type"), QStringLiteral("content")},
                {QStringLiteral("content"),
                 QJsonObject{{QStringLiteral("type"), QStringLiteral("text")}, {QStringLiteral("text"), words(random, 150)}}}});
            // The id is taken from the previous sequence number, so the update at seq 8 names
            // call_7.
            event = {{QStringLiteral("type"), QStringLiteral("tool_call_update")},
                     {QStringLiteral("tool_call_id"), QStringLiteral("call_%1").arg(seq - 1)},
                     {QStringLiteral("status"), QStringLiteral("completed")},
                     {QStringLiteral("raw_output"),
                      QJsonObject{{QStringLiteral("exit_code"), 0}, {QStringLiteral("stdout"), words(random, 40)}}},
                     {QStringLiteral("content"), content}};
        } else if (pick < 96) {
            event = {{QStringLiteral("type"), QStringLiteral("usage")},
                     {QStringLiteral("used"), 1000 + seq * 37},
                     {QStringLiteral("size"), 200000},
                     {QStringLiteral("cost"),
                      QJsonObject{{QStringLiteral("amount"), 0.0123 * double(seq)},
                                  {QStringLiteral("currency"), QStringLiteral("USD")}}}};
        } else {
            // pick is 96 to 99 here, so its parity splits the two states evenly without another
            // draw.
            event = {{QStringLiteral("type"), QStringLiteral("status")},
                     {QStringLiteral("status"), pick % 2 ? QStringLiteral("working") : QStringLiteral("idle")}};
        }
        out.append(envelope(session, seq, event));
    }
    return out;
}

// Builds one reply holding the given number of chats. The remainders of i vary the fields in a
// fixed pattern: of 1,000 chats, 334 have the second agent name, 143 are working and 200 are
// unread.
QByteArray sessionList(int chats)
{
    // A generator of its own, so changes to the event stream leave the chat titles as they are.
    QRandomGenerator random(7);
    QJsonArray list;
    for (int i = 0; i < chats; ++i) {
        // Two details exercise different decoding paths: created_at has microseconds while
        // updated_at has no fraction, and current_value is a string in the first config entry but
        // a boolean in the second.
        QJsonObject chat{
            {QStringLiteral("id"), QStringLiteral("chat-%1").arg(i)},
            {QStringLiteral("agent"), i % 3 ? QStringLiteral("claude") : QStringLiteral("codex")},
            {QStringLiteral("title"), words(random, 5)},
            {QStringLiteral("cwd"), QStringLiteral("/home/u/projects/p%1").arg(i % 40)},
            {QStringLiteral("status"), i % 7 ? QStringLiteral("idle") : QStringLiteral("working")},
            {QStringLiteral("created_at"), QStringLiteral("2025-02-01T10:00:00.123456Z")},
            {QStringLiteral("updated_at"), QStringLiteral("2025-03-01T12:34:56Z")},
            {QStringLiteral("last_seq"), 1000 + i},
            {QStringLiteral("pending_approvals"), 0},
            {QStringLiteral("pending_questions"), 0},
            {QStringLiteral("queued_prompts"), 0},
            {QStringLiteral("config"),
             QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("model")},
                                    {QStringLiteral("name"), QStringLiteral("Model")},
                                    {QStringLiteral("category"), QStringLiteral("model")},
                                    {QStringLiteral("type"), QStringLiteral("select")},
                                    {QStringLiteral("current_value"), QStringLiteral("opus")},
                                    {QStringLiteral("options"),
                                     QJsonArray{QJsonObject{{QStringLiteral("value"), QStringLiteral("opus")},
                                                            {QStringLiteral("name"), QStringLiteral("Opus")}},
                                                QJsonObject{{QStringLiteral("value"), QStringLiteral("sonnet")},
                                                            {QStringLiteral("name"), QStringLiteral("Sonnet")}}}}},
                        QJsonObject{{QStringLiteral("id"), QStringLiteral("thinking")},
                                    {QStringLiteral("name"), QStringLiteral("Thinking")},
                                    {QStringLiteral("category"), QStringLiteral("thought_level")},
                                    {QStringLiteral("type"), QStringLiteral("boolean")},
                                    {QStringLiteral("current_value"), true}}}},
            {QStringLiteral("context"), QJsonObject{{QStringLiteral("used"), 50000 + i}, {QStringLiteral("size"), 200000}}},
            {QStringLiteral("cost"),
             QJsonObject{{QStringLiteral("amount"), 1.25}, {QStringLiteral("currency"), QStringLiteral("USD")}}},
            {QStringLiteral("permissions"), QStringLiteral("auto")},
            {QStringLiteral("keys"), QJsonObject{{QStringLiteral("ANTHROPIC_API_KEY"), QStringLiteral("plan:claude")}}},
            {QStringLiteral("unread"), i % 5 == 0},
            {QStringLiteral("read_seq"), 990 + i},
        };
        list.append(chat);
    }
    // The outer object has just two members, which is what the parse-only loop in main counts per
    // round.
    return QJsonDocument(QJsonObject{{QStringLiteral("sessions"), list}, {QStringLiteral("watching"), true}})
        .toJson(QJsonDocument::Compact);
}

// CPU time of this thread: the figures are for one core, undisturbed by other work on the machine.
struct CpuClock {
    using duration = std::chrono::nanoseconds;
    // Returns the CPU time the thread has used so far as a plain duration, not a time point, so
    // only the difference of two readings is meaningful. Time spent blocked is not counted, nor is
    // work done on other threads.
    static duration now()
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
    }
};

// Converts to fractional seconds: 1,500,000 ns becomes 0.0015.
double seconds(CpuClock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);

    // Built before any clock is read, so the cost of making the texts stays out of the figures.
    const QList<QByteArray> stream = eventStream(50000);
    qint64 bytes = 0;
    for (const auto &text : stream)
        bytes += text.size();

    // Warm up, then the best of three passes.
    double best = 1e9;
    qint64 decoded = 0;
    for (int pass = 0; pass < 4; ++pass) {
        const auto start = CpuClock::now();
        // Summing seq uses every decoded result and gives a checksum: for 1 to 50,000 it should be
        // 50,000 x 50,001 / 2 = 1,250,025,000.
        qint64 seqSum = 0;
        for (const auto &text : stream)
            seqSum += daemonJSONDecoder.decode<EventEnvelope>(text).seq;
        const double elapsed = seconds(CpuClock::now() - start);
        // Overwritten, not added up, since each pass reads the same texts and should reach the
        // same sum.
        decoded = seqSum;
        if (pass > 0)
            best = std::min(best, elapsed);
    }
    // Rates come from the fastest counted pass: a best of 0.4 s would be 125,000 events/s. MB
    // means 1,000,000 bytes.
    std::printf("events: %lld events, %.1f MB, %.0f events/s, %.1f MB/s (target 100000 events/s; checksum %lld)\n",
                static_cast<long long>(stream.size()), bytes / 1e6, stream.size() / best, bytes / 1e6 / best,
                static_cast<long long>(decoded));

    // For reference: the JSON parser alone on the same texts.
    {
        // A single pass, not the best of several, so it is a rougher figure than the one above.
        // Each envelope adds its four top-level members to the count.
        const auto start = CpuClock::now();
        qint64 members = 0;
        for (const auto &text : stream)
            members += daemonJSONDecoder.parse(text).toObject().size();
        const double elapsed = seconds(CpuClock::now() - start);
        std::printf("  of which JSON parsing alone: %.0f events/s (%lld members)\n", stream.size() / elapsed,
                    static_cast<long long>(members));
    }

    const QByteArray list = sessionList(1000);
    // Each pass times 20 decodes together and divides by 20, which evens out the noise of a single
    // one.
    constexpr int rounds = 20;
    double bestList = 1e9;
    // All three passes count here; a slow first one simply loses to the minimum.
    for (int pass = 0; pass < 3; ++pass) {
        const auto start = CpuClock::now();
        qint64 count = 0;
        for (int i = 0; i < rounds; ++i)
            count += decodeReply<DaemonMethods::SessionsList>(list).sessions.size();
        const double elapsed = seconds(CpuClock::now() - start) / rounds;
        // 20 rounds of 1,000 chats must give 20,000. A mismatch is printed but the run goes on.
        if (count != qint64(rounds) * 1000)
            std::printf("unexpected chat count %lld\n", static_cast<long long>(count));
        bestList = std::min(bestList, elapsed);
    }
    {
        const auto start = CpuClock::now();
        qint64 count = 0;
        for (int i = 0; i < rounds; ++i)
            count += daemonJSONDecoder.parse(list).toObject().size();
        // Seconds for all rounds become milliseconds per list: 0.1 s / 20 x 1,000 = 5 ms. The zero
        // term adds nothing to the figure; it only makes use of count.
        std::printf("  of which JSON parsing alone: %.2f ms per list\n",
                    seconds(CpuClock::now() - start) / rounds * 1e3 + 0 * double(count));
    }
    std::printf("chat lists: 1000 chats, %.2f MB, %.2f ms per list, %.0f chats/s, %.1f MB/s\n", list.size() / 1e6, bestList * 1e3,
                1000 / bestList, list.size() / 1e6 / bestList);
    // The targets are only printed, so a slow run still exits with 0.
    return 0;
}
