// Scrolling a long chat in the chat view.
//
// A settled chat of 10,000 rows of mixed items (user messages, work stretches, tool calls with
// their output or diff, Markdown replies with code, tables and lists, plans, approvals and
// questions) is opened in the chat view (the view a chat window shows, with its transcript list
// and the list's real delegates) offscreen with the software renderer, 760 x 800 points, on the
// manual clock (16 ms of it per frame); as in the app, the window's incubation controller makes
// what the views make asynchronously in its idle time. Prints:
// - the time to open it: from the start of filling the chat's model (the events of a chat opened
//   anew) to the view's first frame, wall and main-thread CPU, and the share of filling the model;
// - the process's memory for the chat: resident after opening minus before the model was
//   filled (and the share of the model alone), and the peak over the same;
// - the frames while scrolling from the end to the start, one screen height (or with --wheel,
//   one wheel notch of 72 points) a frame, with the earlier rows revealed a page at a time as
//   the top comes near: the main thread's CPU time from the scroll to the frame on screen
//   (median, 99th percentile, largest), the wall time over the same (which counts what other
//   programs took of the core), and its CPU time over the whole frame interval, which
//   adds the work done between frames (delegates made ahead, deferred deletes); and how many of
//   the chat's rows came on screen (every one must: the run says MISSED otherwise), and how many
//   frames' steps ended short at the top of the shown rows, the rows above not in yet (the reader
//   waits on the reveal there, and those frames bring fewer rows).
//   Qt's platform layer holds back a frame the window asks for by 5 ms (QT_QPA_UPDATE_IDLE_TIME),
//   gathering further changes into it. A person sees that wait, so the bench keeps it: the wall
//   time to the frame counts it, with the frame's own work and what other programs took
//   meanwhile (--no-platform-wait sets it to 0, for the frame's work alone).
// Targets: the main thread's CPU to the frame under 8 ms at the median; the wall time to the
// frame and the CPU over the frame interval under 16 ms at the 99th percentile, at 10,000 rows
// and at 100,000; under 150 MB for the chat, and under 80 MB after scrolling to the start and
// back to the end.
// --load N runs N programs that keep a core busy each while the chat scrolls (the figures are
// meant to hold under a load of 4).
//
// Offscreen, Qt Quick draws with its software renderer; the app on a Linux desktop without a GPU
// draws with OpenGL through Mesa's software rasteriser instead, on a render thread of its own:
// --gl does so too, on the X display DISPLAY names (an Xvfb), for the main thread's share there.
//
// bench_transcript_scroll [--rows N] [--wheel] [--list] [--kinds] [--slowest] [--no-platform-wait]
//                         [--load N] [--maps] [--frames N] [--gl] [--back N]
//   --back N: at the start, also N frames back down over the rows seen on the way up (the figures
//   of those frames alone);
//   --list: the transcript list alone with every row (no paging), instead of the chat view;
//   --kinds: the cost of making one row's view, by kind of row (a reply also by the blocks it
//   holds, and +copy when it is the last of a finished turn and carries the row that copies the
//   turn), with the share of making its objects before the frame that lays them out and draws
//   them, and of handing a view of the kind the row's item as the list's pool does, instead of
//   scrolling;
//   --slowest: also the slowest hundredth of the frames (and then of the frame intervals, with a
//   garbage collection in them), each with its start on the monotonic
//   clock (to find it in a profile recorded with `perf record -k CLOCK_MONOTONIC`), its CPU time
//   in syncing and rendering the scene, how many views were still being made ahead when it began,
//   how many rows' views were made for it and how many were handed on from rows gone out of the
//   look-ahead,
//   whether a page of earlier rows came in (or how many frames before), and the kinds of its rows;
//   --maps: also what grew in resident memory from opening to back at the end, by kind of mapping;
//   --frames N: scrolls only N frames (for a profiler: `valgrind --tool=callgrind
//   --toggle-collect='*scrollFrame*'` counts the scrolling alone, what each frame asks for and
//   what is done before the next one).

#include "MemoryMaps.h"
#include "MixedChat.h"
#include "ViewBench.h"

#include "chat/reply/MarkdownCache.h"
#include "chat/reply/ReplyBuilder.h"
#include "chat/reply/ReplyPiecesCache.h"
#include "chat/session/SessionModel.h"
#include "chat/transcript/views/TranscriptContext.h"
#include "core/Clock.h"
#include "testing/SampleChat.h"
#include "ui/BackgroundThreads.h"
#include "ui/FrameGarbageCollector.h"
#include "ui/FrameIncubationController.h"

#include <QAbstractItemModel>
#include <QGuiApplication>
#include <QHash>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlIncubationController>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>

namespace {

struct Options {
    int rows = 10000;
    bool wheel = false;
    bool bareList = false;
    bool kinds = false;
    bool slowest = false;
    bool platformWait = true;
    bool maps = false;
    int load = 0;
    int frames = 0;
    bool gl = false;
    int back = 0;
};

Options parse(int argc, char **argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--rows") && i + 1 < argc)
            options.rows = std::max(100, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--wheel"))
            options.wheel = true;
        else if (!std::strcmp(argv[i], "--list"))
            options.bareList = true;
        else if (!std::strcmp(argv[i], "--kinds"))
            options.kinds = true;
        else if (!std::strcmp(argv[i], "--slowest"))
            options.slowest = true;
        else if (!std::strcmp(argv[i], "--maps"))
            options.maps = true;
        else if (!std::strcmp(argv[i], "--no-platform-wait"))
            options.platformWait = false;
        else if (!std::strcmp(argv[i], "--load") && i + 1 < argc)
            options.load = std::max(0, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--back") && i + 1 < argc)
            options.back = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--gl"))
            options.gl = true;
        else if (!std::strcmp(argv[i], "--frames") && i + 1 < argc)
            options.frames = std::max(1, std::atoi(argv[++i]));
    }
    return options;
}

// The chat on screen: the chat view, or the transcript list alone with its context.
struct OpenChat {
    std::unique_ptr<TranscriptContext> context;
    std::unique_ptr<QQuickItem> view;
    QQuickItem *list = nullptr;
};

// The transcript's rows in a list of their own, as the chat view lays them out but without its
// scroll keeping and paging.
const char bareListSource[] = R"(
import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Transcript
ListView {
    id: list
    property TranscriptContext context
    clip: true
    spacing: 14
    topMargin: 16
    bottomMargin: 16
    leftMargin: 20
    rightMargin: 20
    boundsBehavior: Flickable.StopAtBounds
    reuseItems: false
    cacheBuffer: 400
    ScrollBar.vertical: ScrollBar {}
    model: TranscriptRowList { session: list.context ? list.context.session : null }
    delegate: Item {
        id: row
        required property string rowId
        required property string kind
        required property var item
        required property var stretch
        required property bool live
        required property bool inLiveTurn
        required property var turn
        readonly property bool inSight: inLiveTurn || (y + height > list.contentY && y < list.contentY + list.height)
        width: list.width - list.leftMargin - list.rightMargin
        implicitHeight: loader.item ? loader.item.implicitHeight : 0
        Env.transcriptSelectable: inSight
        Loader {
            id: loader
            width: row.width
            sourceComponent: row.kind === "work" ? workRow : itemRow
        }
        Component {
            id: itemRow
            TranscriptItemView { item: row.item; turn: row.turn; context: list.context }
        }
        Component {
            id: workRow
            WorkStretchView { stretch: row.stretch; live: row.live; context: list.context }
        }
    }
}
)";

OpenChat open(QQmlEngine &engine, QQuickWindow &window, SessionModel &chat, const SampleConnection &connection, bool bareList)
{
    OpenChat out;
    QQmlComponent component(&engine);
    QVariantMap properties{{QStringLiteral("width"), window.width()}, {QStringLiteral("height"), window.height()}};
    if (bareList) {
        out.context = std::make_unique<TranscriptContext>();
        out.context->setSession(&chat);
        out.context->setInChat(true);
        component.setData(bareListSource, QUrl());
        properties.insert(QStringLiteral("context"), QVariant::fromValue(out.context.get()));
    } else {
        component.setData("import Vantle.ChatWindow\nChatView {}\n", QUrl());
        properties.insert(QStringLiteral("session"), QVariant::fromValue(&chat));
        properties.insert(QStringLiteral("serverID"), connection.id.toString(QUuid::WithoutBraces));
        properties.insert(QStringLiteral("makesComposer"), false);
    }
    out.view.reset(qobject_cast<QQuickItem *>(component.createWithInitialProperties(properties)));
    if (!out.view) {
        std::fprintf(stderr, "cannot make the view: %s\n", qPrintable(component.errorString()));
        std::exit(1);
    }
    out.view->setParentItem(window.contentItem());
    out.list = bareList ? out.view.get() : out.view->findChild<QQuickItem *>(QStringLiteral("transcriptList"));
    if (!out.list) {
        std::fprintf(stderr, "no transcript list in the view\n");
        std::exit(1);
    }
    return out;
}

// The list's row at a height of the view (0 at its top), or -1.
int rowAt(QQuickItem *list, double y)
{
    int index = -1;
    QMetaObject::invokeMethod(list, "indexAt", Q_RETURN_ARG(int, index), Q_ARG(qreal, list->width() / 2),
                              Q_ARG(qreal, list->property("contentY").toDouble() + y));
    return index;
}

QQuickItem *contentItem(QQuickItem *list)
{
    return list->property("contentItem").value<QQuickItem *>();
}

double contentY(QQuickItem *list)
{
    return list->property("contentY").toDouble();
}

// The list's top edge: where contentY stands with the first row at the top.
double topEdge(QQuickItem *list)
{
    return list->property("originY").toDouble() - list->property("topMargin").toDouble();
}

int shownFrom(QQuickItem *view, bool bareList)
{
    if (bareList)
        return 0;
    auto *vm = view->property("viewModel").value<QObject *>();
    auto *paging = vm ? vm->property("paging").value<QObject *>() : nullptr;
    return paging ? paging->property("firstShown").toInt() : 0;
}

// The objects a view is made of: those it owns and the items it shows (a delegate made by a
// repeater or a list is owned by no object, only placed in the view), each once.
qsizetype objectCount(QObject *root)
{
    QSet<QObject *> seen;
    QList<QObject *> todo{root};
    while (!todo.isEmpty()) {
        QObject *object = todo.takeLast();
        if (seen.contains(object))
            continue;
        seen.insert(object);
        for (QObject *child : object->children())
            todo.append(child);
        if (auto *item = qobject_cast<QQuickItem *>(object))
            for (QQuickItem *child : item->childItems())
                todo.append(child);
    }
    return seen.size();
}

// The CPU time of making one row's view and laying it out to its first frame, and of deleting it,
// by kind of row, over the rows of a short chat.
void timeKinds(QQmlEngine &engine, QQuickWindow &window, SessionModel &chat)
{
    TranscriptContext context;
    context.setSession(&chat);
    context.setInChat(true);
    QQmlComponent itemView(&engine), workView(&engine);
    itemView.setData("import Vantle.Transcript\nTranscriptItemView {}\n", QUrl());
    workView.setData("import Vantle.Transcript\nWorkStretchView {}\n", QUrl());
    struct Cost {
        std::vector<double> make, build, remove, handed, handedBuild;
        double height = 0;
        qsizetype objects = 0;
    };
    std::map<QString, Cost> costs;
    // A view of each kind that waits, hidden, to be handed the next row of its kind, as the list's
    // pool does.
    std::map<QString, std::unique_ptr<QQuickItem>> waiting;
    for (int pass = 0; pass < 2; ++pass) {
        for (const TranscriptRow &row : chat.settledRows()) {
            QVariantMap properties{{QStringLiteral("context"), QVariant::fromValue(&context)}, {QStringLiteral("width"), 720}};
            if (const WorkStretch *stretch = row.stretch())
                properties.insert(QStringLiteral("stretch"), QVariant::fromValue(*stretch));
            else
                properties.insert(QStringLiteral("item"), QVariant::fromValue(*row.itemValue()));
            // The last reply of a finished turn shows the row that copies the turn, as in the list.
            if (const TranscriptItem *item = row.itemValue(); item && item->is<AgentMessageItem>()) {
                if (const auto turn = chat.settledTurns().constFind(item->id()); turn != chat.settledTurns().constEnd()) {
                    QStringList texts;
                    for (const PackedText &text : *turn)
                        texts.append(text.toString());
                    properties.insert(QStringLiteral("turn"), texts);
                }
            }
            const double start = ViewBench::cpuMs();
            std::unique_ptr<QQuickItem> view(
                qobject_cast<QQuickItem *>((row.isWork() ? workView : itemView).createWithInitialProperties(properties)));
            view->setParentItem(window.contentItem());
            QCoreApplication::processEvents();
            const double built = ViewBench::cpuMs();
            ViewBench::waitFrames(window, 1, 200);
            const double made = ViewBench::cpuMs();
            QString kind = row.isWork() ? QStringLiteral("work") : view->property("kind").toString();
            // A reply, by the blocks it holds.
            if (const auto *reply = row.isWork() ? nullptr : row.itemValue()->as<AgentMessageItem>()) {
                const QString text = reply->text.toString();
                kind += text.contains(QLatin1String("```")) ? QStringLiteral("+code") : QString();
                kind += text.contains(QLatin1String("|---")) ? QStringLiteral("+table") : QString();
                // The last reply of a finished turn, with the row that copies the turn.
                kind += properties.contains(QStringLiteral("turn")) ? QStringLiteral("+copy") : QString();
            }
            const double height = view->height() > 0 ? view->height() : view->implicitHeight();
            const qsizetype objects = objectCount(view.get());
            view.reset();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            const double removed = ViewBench::cpuMs();
            // The waiting view of the kind is handed the row's item and shown.
            std::unique_ptr<QQuickItem> &kept = waiting[kind];
            double handedStart = 0, handedBuilt = 0, handedShown = 0;
            if (kept) {
                handedStart = ViewBench::cpuMs();
                kept->setVisible(true);
                if (const WorkStretch *stretch = row.stretch())
                    kept->setProperty("stretch", QVariant::fromValue(*stretch));
                else
                    kept->setProperty("item", QVariant::fromValue(*row.itemValue()));
                QCoreApplication::processEvents();
                handedBuilt = ViewBench::cpuMs();
                ViewBench::waitFrames(window, 1, 200);
                handedShown = ViewBench::cpuMs();
                kept->setVisible(false);
            } else {
                kept.reset(
                    qobject_cast<QQuickItem *>((row.isWork() ? workView : itemView).createWithInitialProperties(properties)));
                kept->setParentItem(window.contentItem());
                kept->setVisible(false);
            }
            if (pass == 0)
                continue; // the first pass loads the kinds' types
            Cost &cost = costs[kind];
            if (handedStart > 0) {
                cost.handed.push_back(handedShown - handedStart);
                cost.handedBuild.push_back(handedBuilt - handedStart);
            }
            cost.make.push_back(made - start);
            cost.build.push_back(built - start);
            cost.remove.push_back(removed - made);
            cost.height = std::max(cost.height, height);
            cost.objects = std::max(cost.objects, objects);
        }
    }
    waiting.clear();
    std::printf("one row's view, by kind (median CPU to make and show it, and of it to make its objects before the "
                "frame; to hand a view of the kind waiting hidden the row's item and show it, and of it before the "
                "frame; to delete it; tallest; most objects):\n");
    for (const auto &[kind, cost] : costs)
        std::printf("  %-22s %4zu rows  make %5.2f ms (objects %5.2f ms)  handed %5.2f ms (before the frame %5.2f ms)  "
                    "delete %5.2f ms  %4.0f points  %4lld objects\n",
                    qPrintable(kind), cost.make.size(), ViewBench::spread(cost.make).median, ViewBench::spread(cost.build).median,
                    ViewBench::spread(cost.handed).median, ViewBench::spread(cost.handedBuild).median,
                    ViewBench::spread(cost.remove).median, cost.height, qlonglong(cost.objects));
}

// One frame of the scroll: the view moves by a step and is drawn (false when no frame came).
// Kept out of line so that a profiler can count it alone.
[[gnu::noinline]] bool scrollFrame(QQuickItem *list, QQuickWindow &window, double contentY)
{
    list->setProperty("contentY", contentY);
    return ViewBench::waitFrames(window, 1, 2000);
}

// The rest of the frame interval after the frame at `frameStart`, with 16 ms of the clock (the
// paging's timers). Out of line, as scrollFrame.
[[gnu::noinline]] void scrollInterval(ManualClock &clock, double frameStart)
{
    clock.advanceSeconds(0.016);
    ViewBench::idle(16 - (ViewBench::wallMs() - frameStart));
}

} // namespace

int main(int argc, char **argv)
{
    const Options options = parse(argc, argv);
    QTemporaryDir home;
    qputenv("VANTLE_HOME", home.path().toUtf8());
    if (options.gl) {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) {
            std::fprintf(stderr, "--gl draws on an X display: set DISPLAY (an Xvfb will do)\n");
            return 1;
        }
        qputenv("QT_QPA_PLATFORM", "xcb");
    } else {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("QT_QUICK_BACKEND", "software");
    }
    if (!options.platformWait && !qEnvironmentVariableIsSet("QT_QPA_UPDATE_IDLE_TIME"))
        qputenv("QT_QPA_UPDATE_IDLE_TIME", "0");
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Fusion"));
    // As in the app: a few threads in the process-wide pool.
    if (!qEnvironmentVariableIsSet("VANTLE_BENCH_CORE_THREADS"))
        BackgroundThreads::limit();
    ScopedManualClock time;
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQuickWindow window;
    // As in the app: objects made asynchronously are made in short slices between the window's
    // events (without a controller the engine would make them at once), and the script engine
    // collects its garbage after a frame, while the window draws.
    FrameIncubationController incubation;
    engine.setIncubationController(&incubation);
    std::unique_ptr<FrameGarbageCollector> collector;
    if (!qEnvironmentVariableIsSet("VANTLE_BENCH_NO_CALM_GC"))
        collector = std::make_unique<FrameGarbageCollector>(engine);
    window.resize(760, 800);
    window.show();
    ViewBench::waitFrames(window);

    // The view's types are loaded once with a short chat, as after the app's first chat.
    SampleConnection connection;
    {
        auto small = MixedChat::model(connection, 100);
        OpenChat warm = open(engine, window, *small, connection, options.bareList);
        ViewBench::waitFrames(window);
        warm.view.reset();
        ViewBench::idle(50);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    if (options.kinds) {
        auto small = MixedChat::model(connection, 200);
        timeKinds(engine, window, *small);
        return 0;
    }
    ViewBench::trimHeap();
    const double rssBefore = ViewBench::rssMB();
    const double heapBefore = ViewBench::heapInUseMB();
    const bool peakReset = ViewBench::resetPeak();

    // Open: the chat's model is filled with its events, then the view is made and shown until its
    // first frame.
    const double openWall = ViewBench::wallMs();
    const double openCpu = ViewBench::cpuMs();
    auto chat = MixedChat::model(connection, options.rows);
    const double fillMs = ViewBench::wallMs() - openWall;
    const double fillCpu = ViewBench::cpuMs() - openCpu;
    const qsizetype rows = chat->settledRows().size() + chat->liveRows().size();
    const bool software = window.rendererInterface()->graphicsApi() == QSGRendererInterface::Software;
    std::printf("chat: %lld rows (%lld settled); %s, %s steps, %s; the platform holds frames back %s ms\n", qlonglong(rows),
                qlonglong(chat->settledRows().size()), options.bareList ? "the transcript list alone" : "the chat view",
                options.wheel ? "wheel" : "screen", software ? "Qt's software renderer" : "OpenGL (the window's render thread)",
                qEnvironmentVariableIsSet("QT_QPA_UPDATE_IDLE_TIME") ? qgetenv("QT_QPA_UPDATE_IDLE_TIME").constData() : "5");
    OpenChat view = open(engine, window, *chat, connection, options.bareList);
    if (!ViewBench::waitFrames(window)) {
        std::fprintf(stderr, "no first frame\n");
        return 1;
    }
    const double firstFrameMs = ViewBench::wallMs() - openWall;
    const double firstFrameCpu = ViewBench::cpuMs() - openCpu;
    double cpu = 0;
    // Then the opening runs its course (its follow-up scrolls are timed on the clock).
    for (int i = 0; i < 40; ++i) {
        time.clock.advanceSeconds(0.016);
        ViewBench::idle(2);
    }
    if (options.bareList)
        QMetaObject::invokeMethod(view.list, "positionViewAtEnd");
    ViewBench::waitFrames(window, 1, 200);
    ViewBench::trimHeap();
    const double rssOpen = ViewBench::rssMB();
    const double heapOpen = ViewBench::heapInUseMB();
    const std::vector<MemoryMaps::Mapping> mapsOpen = MemoryMaps::read();
    // VANTLE_BENCH_EXIT_AT=open or =back ends the run there without freeing anything, so that a
    // heap profiler's list of what was never freed is what the process held at that point
    // (`heaptrack_print -d` between the two shows what scrolling through left behind).
    const QByteArray exitAt = qgetenv("VANTLE_BENCH_EXIT_AT");
    if (exitAt == "open") {
        std::fflush(stdout);
        std::_Exit(0);
    }
    std::printf("open: first frame %.1f ms after the model began to fill (main-thread CPU %.1f ms); filling the model "
                "%.1f ms (CPU %.1f ms)\n",
                firstFrameMs, firstFrameCpu, fillMs, fillCpu);
    // The model and its views together: the model reuses memory the short chat left free, so a
    // share of each would not mean much.
    std::printf("memory: %.1f MB resident for the chat, its model and views; ", rssOpen - rssBefore);
    if (peakReset)
        std::printf("peak %.1f MB over the start\n", ViewBench::peakMB() - rssBefore);
    else
        std::printf("peak not measured (the kernel keeps the process's peak)\n");

    // Scrolling from the end to the start.
    // A screen is the list's own height (the window's holds the toolbar too): a step of it brings
    // every row on screen.
    const double step = options.wheel ? 72 : view.list->height();
    std::vector<double> toFrame, toFrameWall, interval;
    // Whether a garbage collection ran in each frame interval.
    std::vector<bool> collectedIn;
    int collections = collector ? collector->collections() : 0;
    double lastSwapCpu = ViewBench::cpuMs();
    int stalled = 0;
    int reveals = 0;
    // Frames whose step ended at the top of the shown rows, the rows above not in yet: the reader
    // waited on the reveal there (those frames bring fewer rows, so they flatter the figures).
    int shortSteps = 0;
    // Frames since the last page of earlier rows came in.
    int sinceReveal = 1000;
    int firstShown = shownFrom(view.view.get(), options.bareList);
    // The rows that were on screen, by their place among all rows.
    std::vector<bool> seen(size_t(rows), false);
    // What each frame brought on screen (with --slowest): the kinds of its rows, and a reveal.
    std::vector<QString> brought;
    QString shownKinds;
    auto *listModel = view.list->property("model").value<QAbstractItemModel *>();
    const int kindRole = listModel ? listModel->roleNames().key("kind", -1) : -1;
    // The share of the frame's CPU in syncing the scene and in rendering it (with --slowest).
    double syncCpu = 0, renderCpu = 0, mark = 0;
    if (options.slowest) {
        QObject::connect(&window, &QQuickWindow::beforeSynchronizing, [&] { mark = ViewBench::cpuMs(); });
        QObject::connect(&window, &QQuickWindow::afterSynchronizing, [&] { syncCpu += ViewBench::cpuMs() - mark; });
        QObject::connect(&window, &QQuickWindow::beforeRendering, [&] { mark = ViewBench::cpuMs(); });
        QObject::connect(&window, &QQuickWindow::afterRendering, [&] { renderCpu += ViewBench::cpuMs() - mark; });
    }
    const auto noteSeen = [&] {
        // A probe may fall between two rows: the next one past the spacing finds a row.
        int top = -1;
        int bottom = -1;
        for (double d = 1; d < view.list->height() / 2 && (top < 0 || bottom < 0); d += 8) {
            top = top < 0 ? rowAt(view.list, d) : top;
            bottom = bottom < 0 ? rowAt(view.list, view.list->height() - d) : bottom;
        }
        if (top < 0 || bottom < 0)
            return;
        shownKinds.clear();
        for (int i = top; i <= bottom; ++i) {
            if (size_t(firstShown + i) < seen.size())
                seen[size_t(firstShown + i)] = true;
            if (options.slowest && listModel && kindRole >= 0)
                shownKinds += listModel->index(i, 0).data(kindRole).toString() + QLatin1Char(' ');
        }
    };
    ViewBench::resetPeak();
    ViewBench::BusyLoad load(options.load);
    // The reader scrolls on; at the top edge they let go, the page above comes in, and they go on.
    QObject *vm = options.bareList ? nullptr : view.view->property("viewModel").value<QObject *>();
    const auto phase = [vm](int value) {
        if (vm)
            QMetaObject::invokeMethod(vm, "phase", Q_ARG(int, value));
    };
    phase(2);
    noteSeen();
    while (options.frames == 0 || int(toFrame.size()) < options.frames) {
        const double y = contentY(view.list);
        const double top = topEdge(view.list);
        if (y <= top + 0.5) {
            if (firstShown == 0)
                break;
            phase(0);
            phase(2);
        }
        const double frameStart = ViewBench::wallMs();
        timespec monotonicNow{};
        clock_gettime(CLOCK_MONOTONIC, &monotonicNow);
        const double frameAt = double(monotonicNow.tv_sec) + monotonicNow.tv_nsec / 1e9;
        cpu = ViewBench::cpuMs();
        syncCpu = renderCpu = 0;
        const int incubating = engine.incubationController()->incubatingObjectCount();
        // The rows' views there are now: a view not among them when the frame is drawn was made
        // for it (a view handed to another row is the same item).
        QHash<QQuickItem *, QString> madeBefore;
        if (options.slowest)
            for (QQuickItem *child : contentItem(view.list)->childItems())
                madeBefore.insert(child, child->objectName());
        const bool cutShort = y - step < top && firstShown > 0;
        if (!scrollFrame(view.list, window, std::max(top, y - step))) {
            // Nothing moved: the reader waits a frame for the rows above.
            time.clock.advanceSeconds(0.016);
            if (++stalled > 300) {
                std::fprintf(stderr, "the list stopped at %.0f with row %d first shown\n", y, firstShown);
                break;
            }
            continue;
        }
        const double swapped = ViewBench::cpuMs();
        toFrame.push_back(swapped - cpu);
        toFrameWall.push_back(ViewBench::wallMs() - frameStart);
        interval.push_back(swapped - lastSwapCpu);
        collectedIn.push_back(collector && collector->collections() != collections);
        collections = collector ? collector->collections() : 0;
        scrollInterval(time.clock, frameStart);
        lastSwapCpu = swapped;
        stalled = 0;
        shortSteps += cutShort;
        const int shown = shownFrom(view.view.get(), options.bareList);
        const bool revealed = shown != firstShown;
        ++sinceReveal;
        if (revealed) {
            ++reveals;
            sinceReveal = 0;
            firstShown = shown;
        }
        noteSeen();
        int made = 0, handed = 0;
        if (options.slowest)
            for (QQuickItem *child : contentItem(view.list)->childItems()) {
                const auto before = madeBefore.constFind(child);
                if (before == madeBefore.constEnd())
                    ++made;
                else if (*before != child->objectName() && !child->objectName().isEmpty())
                    ++handed;
            }
        if (options.slowest)
            brought.push_back(QStringLiteral("at %1 s: ").arg(frameAt, 0, 'f', 6)
                              + QStringLiteral("sync %1 render %2; ").arg(syncCpu, 0, 'f', 1).arg(renderCpu, 0, 'f', 1)
                              + (incubating ? QStringLiteral("%1 views still being made; ").arg(incubating) : QString())
                              + (made ? QStringLiteral("%1 rows made; ").arg(made) : QString())
                              + (handed ? QStringLiteral("%1 handed on; ").arg(handed) : QString())
                              + (revealed               ? QStringLiteral("reveal; ")
                                     : sinceReveal <= 3 ? QStringLiteral("%1 after a reveal; ").arg(sinceReveal)
                                                        : QString())
                              + shownKinds);
    }
    if (options.slowest) {
        std::vector<size_t> order(toFrame.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::sort(order.begin(), order.end(), [&](size_t x, size_t y) { return toFrame[x] > toFrame[y]; });
        std::printf("the slowest frames (CPU to the frame; what came on screen):\n");
        for (size_t i = 0; i < std::min<size_t>(order.size(), order.size() / 100 + 1); ++i)
            std::printf("  %5.1f ms  %s\n", toFrame[order[i]], qPrintable(brought[order[i]]));
        // The interval before a frame holds what was made ahead for it after the frame before.
        std::sort(order.begin(), order.end(), [&](size_t x, size_t y) { return interval[x] > interval[y]; });
        std::printf("the slowest frame intervals (CPU over the interval, of it to the frame; garbage collections in it; "
                    "what came on screen):\n");
        for (size_t i = 0; i < std::min<size_t>(order.size(), order.size() / 100 + 1); ++i)
            std::printf("  %5.1f ms (%5.1f ms)  %s%s\n", interval[order[i]], toFrame[order[i]],
                        collectedIn[order[i]] ? "collected; " : "", qPrintable(brought[order[i]]));
    }
    const ViewBench::Spread a = ViewBench::spread(toFrame);
    const ViewBench::Spread w = ViewBench::spread(toFrameWall);
    const ViewBench::Spread b = ViewBench::spread(interval);
    const qsizetype seenRows = std::count(seen.begin(), seen.end(), true);
    std::printf("scroll to the start: %zu frames, %d reveals of earlier rows, %d steps cut short at the top of the "
                "shown rows; %lld of the %lld rows came on screen%s\n",
                toFrame.size(), reveals, shortSteps, qlonglong(seenRows), qlonglong(rows), seenRows == rows ? "" : "  MISSED");
    if (seenRows != rows) {
        std::printf("  the first rows not seen:");
        int listed = 0;
        for (size_t i = 0; i < seen.size() && listed < 40; ++i)
            if (!seen[i]) {
                std::printf(" %zu", i);
                ++listed;
            }
        std::printf("\n");
    }
    std::printf("  CPU to frame:     median %5.1f ms  p99 %5.1f ms  max %6.1f ms  mean %5.1f ms   (target: median < 8)%s\n",
                a.median, a.p99, a.max, a.mean, a.median < 8 ? "" : "  MISSED");
    std::printf("  wall to frame:    median %5.1f ms  p99 %5.1f ms  max %6.1f ms  mean %5.1f ms   (%s; target: p99 < 16)%s\n",
                w.median, w.p99, w.max, w.mean, options.platformWait ? "Qt's platform wait kept" : "no platform wait",
                w.p99 < 16 ? "" : "  MISSED");
    std::printf("  CPU over the frame interval: median %5.1f ms  p99 %5.1f ms  max %6.1f ms  mean %5.1f ms   (target: p99 < "
                "16)%s\n",
                b.median, b.p99, b.max, b.mean, b.p99 < 16 ? "" : "  MISSED");
    if (options.load > 0)
        std::printf("  under a load of %d busy programs beside it (%d cores)\n", options.load, load.cores());
    load.stop();
    ViewBench::trimHeap();
    const double rssTop = ViewBench::rssMB() - rssBefore;
    std::printf("memory at the start: %.1f MB resident for the chat (peak while scrolling %.1f MB)%s\n", rssTop,
                ViewBench::peakMB() - rssBefore,
                ViewBench::peakMB() - rssBefore < 150 && rssOpen - rssBefore < 150 ? "" : "  (target 150 MB MISSED)");
    // The reader goes back down over rows they saw, as they came up.
    if (options.back > 0) {
        std::vector<double> backFrame, backWall, backInterval;
        double last = ViewBench::cpuMs();
        for (int i = 0; i < options.back; ++i) {
            const double frameStart = ViewBench::wallMs();
            const double start = ViewBench::cpuMs();
            if (!scrollFrame(view.list, window, contentY(view.list) + step)) {
                time.clock.advanceSeconds(0.016);
                continue;
            }
            const double swapped = ViewBench::cpuMs();
            backFrame.push_back(swapped - start);
            backWall.push_back(ViewBench::wallMs() - frameStart);
            backInterval.push_back(swapped - last);
            scrollInterval(time.clock, frameStart);
            last = swapped;
        }
        const ViewBench::Spread f = ViewBench::spread(backFrame), w = ViewBench::spread(backWall),
                                i = ViewBench::spread(backInterval);
        std::printf("back down over rows seen before: %zu frames\n", backFrame.size());
        std::printf("  CPU to frame:     median %5.1f ms  p99 %5.1f ms  max %6.1f ms\n", f.median, f.p99, f.max);
        std::printf("  wall to frame:    median %5.1f ms  p99 %5.1f ms  max %6.1f ms\n", w.median, w.p99, w.max);
        std::printf("  CPU over the frame interval: median %5.1f ms  p99 %5.1f ms  max %6.1f ms\n", i.median, i.p99, i.max);
    }
    // Back to the end, where the reader began: what the rows far above took is given back.
    QMetaObject::invokeMethod(view.list, "positionViewAtEnd");
    for (int i = 0; i < 60; ++i) {
        ViewBench::waitFrames(window, 1, 200);
        time.clock.advanceSeconds(0.016);
        ViewBench::idle(2);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ViewBench::trimHeap();
    const double rssBack = ViewBench::rssMB() - rssBefore;
    std::printf("memory back at the end: %.1f MB resident for the chat (%.1f MB after opening; target < 80)%s\n", rssBack,
                rssOpen - rssBefore, rssBack < 80 ? "" : "  MISSED");
    if (exitAt == "back") {
        std::fflush(stdout);
        std::_Exit(0);
    }
    std::printf("  of it on the heap: %.1f MB in use (%.1f MB after opening)\n", ViewBench::heapInUseMB() - heapBefore,
                heapOpen - heapBefore);
    if (options.maps)
        MemoryMaps::printGrowth(mapsOpen, MemoryMaps::read());
    std::printf("  the shared caches hold (by their own count): reply parts %lld entries, %.1f MB; Markdown chunks "
                "%lld, %.1f MB; Markdown blocks %lld, %.1f MB; replies' pieces %lld, %.1f MB\n",
                qlonglong(ReplyBuilder::cachedCount()), double(ReplyBuilder::cachedBytes()) / 1048576.0,
                qlonglong(MarkdownCache::chunkCache().count()), double(MarkdownCache::chunkCache().bytes()) / 1048576.0,
                qlonglong(MarkdownCache::blockCache().count()), double(MarkdownCache::blockCache().bytes()) / 1048576.0,
                qlonglong(ReplyPiecesCache::count()), double(ReplyPiecesCache::bytes()) / 1048576.0);
    // What they take of the resident memory: the same, with them emptied.
    ReplyBuilder::clearCache();
    MarkdownCache::clear();
    ReplyPiecesCache::clear();
    ViewBench::trimHeap();
    std::printf("  with them emptied: %.1f MB resident for the chat\n", ViewBench::rssMB() - rssBefore);
    view.view.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
