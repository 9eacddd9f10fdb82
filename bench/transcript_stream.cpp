// A reply streaming into a long open chat.
//
// A settled chat of 10,000 rows of mixed items is open in the chat view (offscreen, software
// renderer, 760 x 800 points) and stands at its bottom. The user's message comes in, then the
// agent's reply as the daemon sends it: 2,000 chunks of its Markdown at 200 events a second, each
// handed to the chat model's intake as the connection does. The chat model's own timing (it
// applies streamed events in batches) runs on the manual clock, moved 5 ms an event; between
// events the app's event loop runs in real time, so frames come as they would. Prints:
// - the longest stretch the main thread spends on one thing (an event or timer of the loop, or
//   one chunk's intake with the clock's work it sets off): CPU and wall time. Target: under 12 ms, in every run;
// - the main thread's CPU time per event (everything it did until the next event), over the
//   first and the last tenth of the run. Target: flat (the last within 1.5 times the first);
// - the same per batch the model applies, and the frames drawn.
//
// bench_transcript_stream [--rows N] [--events N] [--prose] [--model-only] [--census]
//   --prose: a reply of prose alone (one run of text that keeps growing), not mixed;
//   --model-only: the chat model without its view, for the model's share;
//   --census: counts the items in the window after a tenth of the run and at its end (all, shown,
//   shown with content of their own by type, hidden with content): what a frame walks, and what grows.

#include "MixedChat.h"
#include "ViewBench.h"

#include "ui/BackgroundThreads.h"
#include "ui/FrameGarbageCollector.h"
#include "ui/FrameIncubationController.h"

#include "chat/session/SessionModel.h"
#include "core/Clock.h"
#include "testing/SampleChat.h"

#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <numeric>

namespace {

using ViewBench::TimedApp;

// The reply's Markdown cut into chunks of 20 to 40 characters: mixed (code blocks and tables among
// the text), or prose alone (headings, paragraphs and lists).
QList<QString> chunks(int count, bool prose)
{
    QString text;
    for (int turn = 1; text.size() < count * 40; ++turn)
        text += QString::fromUtf8(MixedChat::reply(prose ? 1 : turn)).replace(QStringLiteral("\\n"), QStringLiteral("\n"))
            + QStringLiteral("\n\n");
    QList<QString> out;
    qsizetype at = 0;
    for (int i = 0; i < count; ++i) {
        const qsizetype size = 20 + (i * 7) % 21;
        out.append(text.mid(at, size));
        at += size;
    }
    return out;
}

QByteArray agentChunk(const QString &text)
{
    QJsonObject event{{QStringLiteral("type"), QStringLiteral("agent_message")}, {QStringLiteral("text"), text}};
    return QJsonDocument(event).toJson(QJsonDocument::Compact);
}

// The items a frame draws: shown ones (with their ancestors), by type, those with content of their
// own, and those of them that lie outside the window.
void countItems(QQuickItem *root, const char *when)
{
    QMap<QString, int> byType;
    int shown = 0, withContent = 0, outside = 0, all = 0, hiddenContent = 0;
    const QRectF windowRect(0, 0, root->window()->width(), root->window()->height());
    std::function<void(QQuickItem *, bool)> walk = [&](QQuickItem *item, bool drawn) {
        ++all;
        drawn = drawn && item->isVisible() && item->opacity() > 0;
        if (drawn) {
            ++shown;
            if (item->flags() & QQuickItem::ItemHasContents) {
                ++withContent;
                byType[QString::fromLatin1(item->metaObject()->className())]++;
                if (!item->mapRectToScene(item->boundingRect()).intersects(windowRect))
                    ++outside;
            }
        } else if (item->flags() & QQuickItem::ItemHasContents) {
            ++hiddenContent;
        }
        for (QQuickItem *child : item->childItems())
            walk(child, drawn);
    };
    walk(root, true);
    std::printf("%s: %d items, %d shown, %d shown with content (%d outside the window), %d hidden with content\n", when, all,
                shown, withContent, outside, hiddenContent);
    for (auto it = byType.begin(); it != byType.end(); ++it)
        std::printf("    %-40s %d\n", qPrintable(it.key()), it.value());
}

double mean(const std::vector<double> &values, size_t from, size_t to)
{
    double sum = 0;
    for (size_t i = from; i < to; ++i)
        sum += values[i];
    return to > from ? sum / double(to - from) : 0;
}

} // namespace

int main(int argc, char **argv)
{
    int rowCount = 10000;
    int eventCount = 2000;
    bool noView = false;
    bool prose = false;
    bool census = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--help")) {
            std::printf("bench_transcript_stream [--rows N] [--events N] [--prose] [--model-only] [--census]\n"
                        "  --rows N: settled rows in the chat (10,000); --events N: chunks of the reply (2,000)\n"
                        "  --prose: a reply of prose alone; --model-only: the chat model without its view\n"
                        "  --census: the items in the window after a tenth of the run and at its end\n"
                        "  VANTLE_BENCH_BLOCKS_OVER=<ms>: lists every main-thread block that long, with what it was\n");
            return 0;
        }
        if (!std::strcmp(argv[i], "--model-only"))
            noView = true;
        else if (!std::strcmp(argv[i], "--prose"))
            prose = true;
        else if (!std::strcmp(argv[i], "--census"))
            census = true;
        if (i + 1 >= argc)
            continue;
        if (!std::strcmp(argv[i], "--rows"))
            rowCount = std::max(100, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--events"))
            eventCount = std::max(100, std::atoi(argv[++i]));
    }
    QTemporaryDir home;
    qputenv("VANTLE_HOME", home.path().toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    TimedApp app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Fusion"));
    // As in the app: a few threads in the process-wide pool.
    if (!qEnvironmentVariableIsSet("VANTLE_BENCH_CORE_THREADS"))
        BackgroundThreads::limit();
    ScopedManualClock time;
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQuickWindow window;
    // As in the app: objects made asynchronously are made in short slices between the window's
    // events (without a controller the engine would make them at once).
    FrameIncubationController incubation;
    engine.setIncubationController(&incubation);
    // As in the app: the script engine collects its garbage after a frame, while the window draws.
    std::unique_ptr<FrameGarbageCollector> collector;
    if (!qEnvironmentVariableIsSet("VANTLE_BENCH_NO_CALM_GC"))
        collector = std::make_unique<FrameGarbageCollector>(engine);
    window.resize(760, 800);
    window.show();

    SampleConnection connection;
    auto chat = MixedChat::model(connection, rowCount);
    QQmlComponent component(&engine);
    component.setData("import Vantle.ChatWindow\nChatView {}\n", QUrl());
    std::unique_ptr<QQuickItem> view;
    if (noView)
        view = std::make_unique<QQuickItem>();
    else
        view.reset(qobject_cast<QQuickItem *>(
            component.createWithInitialProperties({{QStringLiteral("session"), QVariant::fromValue(chat.get())},
                                                   {QStringLiteral("serverID"), connection.id.toString(QUuid::WithoutBraces)},
                                                   {QStringLiteral("makesComposer"), false},
                                                   {QStringLiteral("width"), window.width()},
                                                   {QStringLiteral("height"), window.height()}})));
    if (!view) {
        std::fprintf(stderr, "cannot make the view: %s\n", qPrintable(component.errorString()));
        return 1;
    }
    view->setParentItem(window.contentItem());
    for (int i = 0; i < 60; ++i) {
        time.clock.advanceSeconds(0.016);
        ViewBench::idle(5);
    }
    std::printf("chat: %lld settled rows %s; streaming %d chunks of a %s reply at 200 a second\n",
                qlonglong(chat->settledRows().size()), noView ? "(the model alone)" : "in the chat view", eventCount,
                prose ? "prose" : "mixed");

    // The turn starts: the user's message, the chat working, then the reply in chunks.
    qint64 seq = chat->lastSeq() + 1;
    chat->receive(SampleChat::event(
        seq++, R"({"type":"user_message","clientId":"stream","content":[{"type":"text","text":"Write it up."}]})"));
    // The daemon says the chat works before the agent's first chunk, as it does on every turn.
    chat->receive(SampleChat::event(seq++, R"({"type":"status","status":"working"})"));
    ViewBench::idle(20);
    int frames = 0;
    QObject::connect(&window, &QQuickWindow::frameSwapped, [&frames] { ++frames; });
    int batches = 0;
    QObject::connect(chat.get(), &SessionModel::liveRowsChanged, [&batches] { ++batches; });
    std::vector<double> perEvent;
    std::vector<std::pair<int, double>> perBatch; // the event at which a batch was applied, its CPU
    const QList<QString> texts = chunks(eventCount, prose);
    app.timing = true;
    const double startWall = ViewBench::wallMs();
    for (int i = 0; i < eventCount; ++i) {
        const double eventStart = ViewBench::cpuMs();
        const double wall = ViewBench::wallMs();
        const EventEnvelope envelope = SampleChat::event(seq++, agentChunk(texts[i]));
        // One chunk's intake, then 5 ms of the clock (a batch is applied when its delay is up).
        const int batchesBefore = batches;
        chat->receive(envelope);
        const double clockStart = ViewBench::cpuMs();
        time.clock.advanceSeconds(0.005);
        const double clockEnd = ViewBench::cpuMs();
        app.longest.note(clockEnd - eventStart, ViewBench::wallMs() - wall, QStringLiteral("a chunk's intake"));
        if (batches != batchesBefore)
            perBatch.emplace_back(i, clockEnd - clockStart);
        // The loop runs until the next event is due, 5 ms after this one.
        ViewBench::idle(std::max(0.0, 5 - (ViewBench::wallMs() - wall)));
        perEvent.push_back(ViewBench::cpuMs() - eventStart);
        if (census && (i == eventCount / 10 || i == eventCount - 1))
            countItems(window.contentItem(), i == eventCount - 1 ? "at the end" : "after a tenth");
    }
    const double runWall = ViewBench::wallMs() - startWall;
    app.timing = false;
    // The last batch.
    time.clock.advanceSeconds(1);
    ViewBench::idle(50);

    const size_t tenth = perEvent.size() / 10;
    const double first = mean(perEvent, 0, tenth);
    const double last = mean(perEvent, perEvent.size() - tenth, perEvent.size());
    std::printf("run: %.1f s of wall time for %.1f s of stream; %d frames, %zu batches applied; live rows now %lld "
                "(reply %lld characters)\n",
                runWall / 1000, eventCount * 0.005, frames, perBatch.size(), qlonglong(chat->liveRows().size()),
                qlonglong(std::accumulate(texts.begin(), texts.end(), qsizetype(0),
                                          [](qsizetype n, const QString &s) { return n + s.size(); })));
    std::printf("longest main-thread block: CPU %.1f ms (%s), wall %.1f ms   (target < 12 ms)%s\n", app.longest.cpu,
                qPrintable(app.longest.what), app.longest.wall, app.longest.cpu < 12 ? "" : "  MISSED");
    std::printf("per event (main-thread CPU until the next): first tenth %.3f ms, last tenth %.3f ms: %.2fx%s\n", first, last,
                last / std::max(1e-6, first), last <= 1.5 * first ? " (flat)" : "  (not flat)");
    if (perBatch.size() >= 10) {
        std::vector<double> costs;
        for (const auto &[at, cost] : perBatch)
            costs.push_back(cost);
        const size_t batchTenth = std::max<size_t>(1, costs.size() / 10);
        std::printf("per batch applied (%zu chunks each): first tenth %.2f ms, last tenth %.2f ms\n",
                    size_t(eventCount) / perBatch.size(), mean(costs, 0, batchTenth),
                    mean(costs, costs.size() - batchTenth, costs.size()));
    }
    view.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
