// Hostile replies in the reply view.
//
// Each reply below is given to a reply view (the one the transcript shows) in a window, offscreen
// with the software renderer, as the transcript hands it on (a MarkdownText, never a script
// string), and the app's event loop runs until the reply is drawn or the time limit passes.
// Prints, for each, the longest stretch the main thread spent on one thing (setting the text, or
// one event or timer of the loop, drawing included) as CPU and wall time, the time until the reply
// was drawn, and the process's memory it took:
// - "![[]()" 40,000 times (240 KB, one paragraph of brackets);
// - ">" 20,000 times then "a*" 20,000 times (60 KB: quotes nested 20,000 deep, then emphasis);
// - "|a|\n|-|\n" then "|" 40,000 times (40 KB: a table row of 40,000 cells);
// - a table whose header has 1,500 columns, with 1,500 rows of one cell (12 KB);
// - the largest table drawn as a table: 64 columns by 64 rows (the header one of them), every
//   cell a few words; and one row more, which is past the cell budget and shown as its text;
// - lists and quotes nested as deep as is drawn nested (32), each level a paragraph;
// - 200 short code blocks at once, as a settled reply opened in a chat;
// - a reply streamed in 1 KB steps to 48 KB, every step a paragraph of brackets that goes on;
// - a list alone streamed item by item to 8,000 items, a flush every 20 items: the main thread's
//   CPU per flush (until the next frame) at the start and the end;
// - a 2 MB reply of ordinary mixed Markdown, every chunk unique (20 MB with --big), opened settled
//   in a window-sized view that scrolls it, as the transcript shows it: the time until its first
//   screen is drawn (every piece in sight made and filled), then the view scrolled to the reply's
//   end a screen a frame; the longest block over both, and the memory the reply holds at the end
//   per byte of reply (its text, its pieces, and the views near the end).
// Every case runs several times (each in a new view, with the builder's cache emptied first); a
// line per run, then the worst of the runs. Target: no main-thread block of 16 ms or more, and
// memory in proportion to the reply.
//
// Replies are shown as the transcript shows them: with the band of their row (the pieces' views
// are made only near the window); a streaming reply growing, its pieces far outside the window out
// of the scene.
//
// bench_reply_hostile [--limit seconds] [--only name] [--runs n] [--big] [--bare]
//   --runs: runs of each case (5); --big: the memory case with a 20 MB reply; --bare: replies in
//   a bare reply view, neither growing nor banded (the memory case keeps its scrolling view).

#include "ViewBench.h"

#include "ui/FrameGarbageCollector.h"
#include "ui/FrameIncubationController.h"

#include "chat/reply/MarkdownText.h"
#include "chat/reply/ReplyBuilder.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>

namespace {

using ViewBench::TimedApp;

QString repeated(const char *unit, int count)
{
    return QString::fromLatin1(unit).repeated(count);
}

struct Result {
    double blockCpu = 0;
    double blockWall = 0;
    QString what;
    double drawnMs = -1; // wall time until drawn; -1 when the limit passed first
    double memoryMB = 0;
    qsizetype bytes = 0;
    // A further line of the case's own figures.
    QString note;
};

// The worst of several runs: the longest blocks, the latest drawing and the most memory.
Result worstOf(const std::vector<Result> &runs)
{
    Result worst;
    worst.drawnMs = 0;
    for (const Result &r : runs) {
        if (r.blockCpu >= worst.blockCpu) {
            worst.blockCpu = r.blockCpu;
            worst.what = r.what;
            worst.note = r.note;
        }
        worst.blockWall = std::max(worst.blockWall, r.blockWall);
        worst.drawnMs = worst.drawnMs < 0 || r.drawnMs < 0 ? -1 : std::max(worst.drawnMs, r.drawnMs);
        worst.memoryMB = std::max(worst.memoryMB, r.memoryMB);
        worst.bytes = r.bytes;
    }
    return worst;
}

void print(const QString &name, const Result &r)
{
    std::printf("%-44s %8.1f KB  longest block CPU %8.1f ms  wall %8.1f ms  ", qPrintable(name), r.bytes / 1024.0, r.blockCpu,
                r.blockWall);
    if (r.drawnMs >= 0)
        std::printf("drawn after %8.1f ms", r.drawnMs);
    else
        std::printf("NOT DRAWN within the limit");
    std::printf("  memory %+7.1f MB%s\n", r.memoryMB, r.blockCpu < 16 && r.blockWall < 16 ? "" : "  (over 16 ms)");
    if (!r.what.isEmpty())
        std::printf("%-44s   longest was %s\n", "", qPrintable(r.what));
    if (!r.note.isEmpty())
        std::printf("%-44s   %s\n", "", qPrintable(r.note));
    std::fflush(stdout);
}

class Bench {
public:
    Bench(TimedApp &app, QQmlEngine &engine, QQuickWindow &window, double limitMs)
        : m_app(app), m_engine(engine), m_window(window), m_limitMs(limitMs)
    {
        m_component = std::make_unique<QQmlComponent>(&m_engine);
        m_component->setData("import Vantle.Transcript\nReplyView {}\n", QUrl());
        if (m_component->isError()) {
            std::fprintf(stderr, "%s\n", qPrintable(m_component->errorString()));
            std::exit(1);
        }
    }

    // A reply view at the top of the window, with the band of its row as the transcript gives it,
    // from a screen above the window's top to two below, in steps of half a screen (the window is
    // the transcript's view here); a live one (still streaming) growing.
    std::unique_ptr<QQuickItem> make(bool live = false)
    {
        QVariantMap properties{{QStringLiteral("width"), 600}};
        if (m_live) {
            const double height = m_window.height();
            const double step = height / 2;
            properties[QStringLiteral("growing")] = live;
            properties[QStringLiteral("bandTop")] = std::floor(-height / step) * step;
            properties[QStringLiteral("bandBottom")] = std::ceil(2 * height / step) * step;
        }
        std::unique_ptr<QQuickItem> view(qobject_cast<QQuickItem *>(m_component->createWithInitialProperties(properties)));
        if (!view) {
            std::fprintf(stderr, "cannot make the reply view: %s\n", qPrintable(m_component->errorString()));
            std::exit(1);
        }
        view->setParentItem(m_window.contentItem());
        ViewBench::waitFrames(m_window, 1, 200);
        return view;
    }

    static QObject *data(QQuickItem *view) { return view->findChild<QObject *>(QStringLiteral("replyData")); }

    // Whether something in the view still has more to show on later turns: a table rows for its
    // view, a long code block lines for its text.
    static bool pending(QQuickItem *item)
    {
        for (QObject *child : item->children())
            if (child->property("pending").toBool())
                return true;
        const QList<QQuickItem *> children = item->childItems();
        return std::any_of(children.cbegin(), children.cend(), &Bench::pending);
    }

    // The reply view shows the pieces of `text`: its data holds them and builds nothing more, its
    // list has them all (a long reply's come a few at a time), its tables all their rows and its
    // code blocks all their lines.
    static bool drawn(QQuickItem *view, qsizetype pieces = 1)
    {
        QObject *d = data(view);
        if (!d)
            return false;
        const QVariant building = d->property("building");
        const qsizetype built = d->property("count").toInt();
        const auto *model = d->property("model").value<QObject *>();
        return built >= pieces && !(building.isValid() && building.toBool()) && (!model || d->property("shown").toInt() >= built)
            && !pending(view);
    }

    // Sets the text, timing the call, then lets the loop run (timing each event) until drawn.
    Result show(QQuickItem *view, const QString &text, const std::function<bool()> &done)
    {
        Result r;
        m_app.longest = {};
        m_app.timing = true;
        const double start = ViewBench::wallMs();
        const double cpu = ViewBench::cpuMs();
        // As the transcript hands a reply on: its text stays out of the script engine.
        view->setProperty("text", QVariant::fromValue(MarkdownText{text}));
        m_app.longest.note(ViewBench::cpuMs() - cpu, ViewBench::wallMs() - start, QStringLiteral("setting the text"));
        while (ViewBench::wallMs() - start < m_limitMs) {
            if (done()) {
                // The frame that shows it.
                ViewBench::waitFrames(m_window, 1, 500);
                r.drawnMs = ViewBench::wallMs() - start;
                break;
            }
            ViewBench::idle(2);
        }
        m_app.timing = false;
        r.blockCpu = m_app.longest.cpu;
        r.blockWall = m_app.longest.wall;
        r.what = m_app.longest.what;
        return r;
    }

    Result single(const QString &text)
    {
        ViewBench::trimHeap();
        const double before = ViewBench::rssMB();
        auto view = make();
        Result r = show(view.get(), text, [&] { return drawn(view.get()); });
        ViewBench::trimHeap();
        r.memoryMB = ViewBench::rssMB() - before;
        r.bytes = text.size();
        release(std::move(view));
        return r;
    }

    // A reply growing in steps of `step` characters to the whole of `text`, a step a frame.
    Result streamed(const QString &text, qsizetype step)
    {
        auto view = make(true);
        Result r;
        std::vector<double> perStep;
        bool allDrawn = true;
        for (qsizetype end = step; end <= text.size(); end += step) {
            const double cpu = ViewBench::cpuMs();
            const Result one = show(view.get(), text.left(end), [&] { return drawn(view.get()); });
            perStep.push_back(ViewBench::cpuMs() - cpu);
            allDrawn = allDrawn && one.drawnMs >= 0;
            if (one.blockCpu > r.blockCpu) {
                r.blockCpu = one.blockCpu;
                r.what = one.what;
            }
            r.blockWall = std::max(r.blockWall, one.blockWall);
            if (one.drawnMs < 0)
                break;
        }
        r.drawnMs = allDrawn ? 0 : -1;
        r.bytes = text.size();
        r.note = QString::asprintf("main-thread CPU per step: first %.1f ms, last %.1f ms (%zu steps)",
                                   perStep.empty() ? 0 : perStep.front(), perStep.empty() ? 0 : perStep.back(), perStep.size());
        release(std::move(view));
        return r;
    }

    // A list alone, flushed every `perFlush` items: the main thread's CPU per flush, until the
    // frame after it, over the first and the last tenth of the flushes.
    Result list(int items, int perFlush)
    {
        auto view = make(true);
        QString text;
        std::vector<double> perFlushCpu;
        Result r;
        for (int i = 1; i <= items; ++i) {
            text += QStringLiteral("- item %1 of the list, with `code` and a [link](https://example.com/%1)\n").arg(i);
            if (i % perFlush != 0)
                continue;
            const double cpu = ViewBench::cpuMs();
            const Result one = show(view.get(), text, [&] { return drawn(view.get()); });
            ViewBench::waitFrames(m_window, 1, 100);
            perFlushCpu.push_back(ViewBench::cpuMs() - cpu);
            if (one.blockCpu > r.blockCpu) {
                r.blockCpu = one.blockCpu;
                r.what = one.what;
            }
            r.blockWall = std::max(r.blockWall, one.blockWall);
            if (one.drawnMs < 0) {
                r.drawnMs = -1;
                break;
            }
            r.drawnMs = 0;
        }
        const size_t tenth = std::max<size_t>(1, perFlushCpu.size() / 10);
        double first = 0, last = 0;
        for (size_t i = 0; i < tenth && i < perFlushCpu.size(); ++i) {
            first += perFlushCpu[i] / double(tenth);
            last += perFlushCpu[perFlushCpu.size() - 1 - i] / double(tenth);
        }
        r.bytes = text.size();
        r.note = QString::asprintf("main-thread CPU per flush: first tenth %.2f ms, last tenth %.2f ms (%zu flushes)", first,
                                   last, perFlushCpu.size());
        release(std::move(view));
        return r;
    }

    // Every piece of the reply that lies in the view's sight [top, bottom) has taken the height of
    // its views (they are made and hold their content), and the pieces reach past it or are all in.
    static bool sightDrawn(QQuickItem *reply, double top, double bottom)
    {
        QObject *d = data(reply);
        const auto *model = d ? d->property("model").value<QObject *>() : nullptr;
        if (!model || d->property("building").toBool() || d->property("count").toInt() == 0)
            return false;
        double lowest = 0;
        for (QQuickItem *piece : reply->childItems()) {
            const QVariant kind = piece->property("kind");
            if (!kind.isValid() || kind.toString() == QLatin1String("space"))
                continue;
            lowest = std::max(lowest, piece->y() + piece->height());
            if (piece->y() < bottom && piece->y() + piece->height() > top && piece->property("viewHeight").toDouble() < 0)
                return false;
        }
        return lowest >= bottom || d->property("shown").toInt() >= d->property("count").toInt();
    }

    static int madePieces(QQuickItem *reply)
    {
        int made = 0;
        for (QQuickItem *piece : reply->childItems())
            for (QQuickItem *child : piece->childItems())
                made += child->property("sourceComponent").isValid() && child->property("item").value<QObject *>();
        return made;
    }

    Result memory(qsizetype size)
    {
        QString text;
        for (int i = 1; text.size() < size; ++i)
            text += QStringLiteral("## Section %1\n\nThe reader in `src/reader%1.cpp` keeps **every** block of section %1; see "
                                   "[notes %1](https://example.com/%1).\n\n- item %1 a\n- item %1 b\n\n"
                                   "```cpp\nint part%1() { return %1; }\n```\n\n| part | size |\n|---|---|\n| %1 | %1 KB |\n\n")
                        .arg(i);
        text.truncate(size);
        const qsizetype utf8 = text.toUtf8().size();
        ViewBench::trimHeap();
        const double before = ViewBench::rssMB();
        // The reply in a view of the window's size that scrolls it, with the band the transcript
        // gives a row at the top of the content.
        QQmlComponent component(&m_engine);
        component.setData("import QtQuick\nimport Vantle.Transcript\n"
                          "Flickable {\n"
                          "    id: flick\n"
                          "    readonly property alias reply: reply\n"
                          "    contentWidth: width\n"
                          "    contentHeight: reply.height\n"
                          "    clip: true\n"
                          "    ReplyView {\n"
                          "        id: reply\n"
                          "        width: flick.width\n"
                          "        bandTop: TranscriptRules.liveBandTop(-flick.contentY, flick.height)\n"
                          "        bandBottom: TranscriptRules.liveBandBottom(-flick.contentY, flick.height)\n"
                          "    }\n"
                          "}\n",
                          QUrl());
        std::unique_ptr<QQuickItem> flick(qobject_cast<QQuickItem *>(component.createWithInitialProperties(
            {{QStringLiteral("width"), 600}, {QStringLiteral("height"), m_window.height()}})));
        if (!flick) {
            std::fprintf(stderr, "cannot make the scrolling view: %s\n", qPrintable(component.errorString()));
            std::exit(1);
        }
        flick->setParentItem(m_window.contentItem());
        auto *reply = flick->property("reply").value<QQuickItem *>();
        ViewBench::waitFrames(m_window, 1, 200);

        Result r;
        m_app.longest = {};
        m_app.timing = true;
        const double start = ViewBench::wallMs();
        const double cpu = ViewBench::cpuMs();
        reply->setProperty("text", QVariant::fromValue(MarkdownText{text}));
        m_app.longest.note(ViewBench::cpuMs() - cpu, ViewBench::wallMs() - start, QStringLiteral("setting the text"));
        const double viewHeight = flick->height();
        while (ViewBench::wallMs() - start < m_limitMs && !sightDrawn(reply, 0, viewHeight))
            ViewBench::idle(1);
        ViewBench::waitFrames(m_window, 1, 500);
        const double firstMs = ViewBench::wallMs() - start;
        // A screen a frame to the end, until the reply is all in and the view stands at its end.
        int frames = 0;
        const double scrollStart = ViewBench::wallMs();
        double y = 0;
        while (ViewBench::wallMs() - start < m_limitMs) {
            const double end = std::max(0.0, reply->height() - viewHeight);
            if (y >= end && Bench::drawn(reply) && sightDrawn(reply, y, y + viewHeight))
                break;
            y = std::min(end, y + viewHeight);
            flick->setProperty("contentY", y);
            ViewBench::waitFrames(m_window, 1, 100);
            ++frames;
        }
        const double scrollMs = ViewBench::wallMs() - scrollStart;
        const bool reached = ViewBench::wallMs() - start < m_limitMs;
        m_app.timing = false;
        r.blockCpu = m_app.longest.cpu;
        r.blockWall = m_app.longest.wall;
        r.what = m_app.longest.what;
        r.drawnMs = reached ? firstMs : -1;
        ViewBench::waitFrames(m_window, 2, 1000);
        ViewBench::trimHeap();
        r.memoryMB = ViewBench::rssMB() - before;
        r.bytes = text.size();
        QObject *d = data(reply);
        r.note = QString::asprintf("first screen after %.0f ms; to the end in %d frames (%.0f ms); %.1f bytes of memory "
                                   "per byte of reply; %d of %d pieces made at the end; %.0f points tall",
                                   firstMs, frames, scrollMs, r.memoryMB * 1048576.0 / double(utf8), madePieces(reply),
                                   d ? d->property("count").toInt() : 0, reply->height());
        release(std::move(flick));
        return r;
    }

private:
    void release(std::unique_ptr<QQuickItem> view)
    {
        view.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ViewBench::idle(20);
    }

    TimedApp &m_app;
    QQmlEngine &m_engine;
    QQuickWindow &m_window;
    double m_limitMs;
    std::unique_ptr<QQmlComponent> m_component;

public:
    // Replies are shown with their row's band (see make()).
    bool m_live = true;
};

} // namespace

int main(int argc, char **argv)
{
    double limitSeconds = 120;
    QString only;
    bool big = false;
    int runs = 5;
    bool bare = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--big"))
            big = true;
        else if (!std::strcmp(argv[i], "--limit") && i + 1 < argc)
            limitSeconds = std::atof(argv[++i]);
        else if (!std::strcmp(argv[i], "--only") && i + 1 < argc)
            only = QString::fromLocal8Bit(argv[++i]);
        else if (!std::strcmp(argv[i], "--bare"))
            bare = true;
        else if (!std::strcmp(argv[i], "--runs") && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
    }
    QTemporaryDir home;
    qputenv("VANTLE_HOME", home.path().toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    TimedApp app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Fusion"));
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQuickWindow window;
    // As in the app: objects made asynchronously are made in short slices between the window's events.
    FrameIncubationController incubation;
    engine.setIncubationController(&incubation);
    // As in the app: the script engine collects its garbage after a frame, while the window draws.
    std::unique_ptr<FrameGarbageCollector> collector;
    if (!qEnvironmentVariableIsSet("VANTLE_BENCH_NO_CALM_GC"))
        collector = std::make_unique<FrameGarbageCollector>(engine);
    window.resize(760, 800);
    window.show();
    ViewBench::waitFrames(window);

    Bench bench(app, engine, window, limitSeconds * 1000);
    bench.m_live = !bare;
    // The view's types and the code font are loaded once, as after the app's first reply with code.
    print(QStringLiteral("(warm-up: a short reply)"),
          bench.single(QStringLiteral("Hello *there*.\n\n- a\n- b\n\n```\nint a;\n```\n\n| a | b |\n|---|---|\n| 1 | 2 |\n")));
    const auto run = [&](const char *key, const char *name, const std::function<Result()> &once) {
        if (!only.isEmpty() && only != QLatin1String(key))
            return;
        std::vector<Result> results;
        for (int i = 1; i <= runs; ++i) {
            // Each run builds its reply anew, as a reply seen for the first time.
            ReplyBuilder::clearCache();
            results.push_back(once());
            if (runs > 1)
                print(QStringLiteral("%1, run %2").arg(QLatin1String(name)).arg(i), results.back());
        }
        print(runs > 1 ? QStringLiteral("%1: WORST OF %2").arg(QLatin1String(name)).arg(runs) : QLatin1String(name),
              worstOf(results));
    };
    const auto table = [](int rows) {
        QString text = repeated("| head ", 64) + QStringLiteral("|\n") + repeated("|---", 64) + QStringLiteral("|\n");
        for (int row = 1; row < rows; ++row)
            text += repeated("| cell `x` ", 64) + QStringLiteral("|\n");
        return text;
    };

    run("images", "\"![[]()\" x 40,000", [&] { return bench.single(repeated("![[]()", 40000)); });
    run("quotes", "\">\" x 20,000 + \"a*\" x 20,000", [&] { return bench.single(repeated(">", 20000) + repeated("a*", 20000)); });
    run("pipes", "\"|a|\\n|-|\\n\" + \"|\" x 40,000",
        [&] { return bench.single(QStringLiteral("|a|\n|-|\n") + repeated("|", 40000)); });
    run("square", "1,500 columns, 1,500 rows of one", [&] {
        return bench.single(repeated("|a", 1500) + QStringLiteral("|\n") + repeated("|-", 1500) + QStringLiteral("|\n")
                            + repeated("|b|\n", 1500));
    });
    run("table", "table of 64 columns by 64 rows", [&] { return bench.single(table(64)); });
    run("overtable", "table of 64 by 65 rows, as text", [&] { return bench.single(table(65)); });
    run("nested", "lists and quotes 32 deep", [&] {
        QString nested;
        for (int level = 0; level < 32; ++level)
            nested += QStringLiteral("  ").repeated(level) + (level % 2 ? QStringLiteral("- ") : QStringLiteral("1. "))
                + QStringLiteral("level %1 with *some* text\n").arg(level);
        nested += repeated(">", 31) + QStringLiteral(" quoted deep\n");
        return bench.single(nested);
    });
    run("blocks", "200 code blocks at once", [&] {
        QString blocks;
        for (int i = 0; i < 200; ++i)
            blocks += QStringLiteral("Step %1:\n\n```sh\necho step %1\n```\n\n").arg(i);
        return bench.single(blocks);
    });
    run("stream", "brackets streamed to 48 KB", [&] { return bench.streamed(repeated("![[]()", 8192).left(48 * 1024), 1024); });
    run("list", "list streamed to 8,000 items", [&] { return bench.list(8000, 20); });
    run("memory", big ? "mixed reply, 20 MB" : "mixed reply, 2 MB",
        [&] { return bench.memory(big ? 20 * 1024 * 1024 : 2 * 1024 * 1024); });
    return 0;
}
