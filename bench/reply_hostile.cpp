// Hostile replies in the reply view.
//
// Each reply below is given to a reply view (the one the transcript shows) in a window, offscreen
// with the software renderer, and the app's event loop runs until the reply is drawn or the time
// limit passes. Prints, for each, the longest stretch the main thread spent on one thing (setting
// the text, or one event or timer of the loop, drawing included) as CPU and wall time, the time
// until the reply was drawn, and the process's memory it took:
// - "![[]()" 40,000 times (240 KB, one paragraph of brackets);
// - ">" 20,000 times then "a*" 20,000 times (60 KB: quotes nested 20,000 deep, then emphasis);
// - "|a|\n|-|\n" then "|" 40,000 times (40 KB: a table row of 40,000 cells);
// - a table whose header has 1,500 columns, with 1,500 rows of one cell (12 KB);
// - the largest table drawn as a table: 64 columns by 64 rows, every cell a few words;
// - lists and quotes nested as deep as is drawn nested (32), each level a paragraph;
// - 200 short code blocks at once, as a settled reply opened in a chat;
// - a reply streamed in 1 KB steps to 48 KB, every step a paragraph of brackets that goes on;
// - a list alone streamed item by item to 8,000 items, a flush every 20 items: the main thread's
//   CPU per flush (until the next frame) at the start and the end;
// - a 2 MB reply of ordinary mixed Markdown, every chunk unique: memory per byte of reply.
// Target: no main-thread block of 16 ms or more.
//
// bench_reply_hostile [--limit seconds] [--only name] [--big]
//   --big: the memory case with a 20 MB reply.

#include "ViewBench.h"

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
};

void print(const char *name, qsizetype bytes, const Result &r)
{
    std::printf("%-34s %8.1f KB  longest block CPU %8.1f ms  wall %8.1f ms  ", name, bytes / 1024.0, r.blockCpu,
                r.blockWall);
    if (r.drawnMs >= 0)
        std::printf("drawn after %8.1f ms", r.drawnMs);
    else
        std::printf("NOT DRAWN within the limit");
    std::printf("  memory %+7.1f MB%s\n", r.memoryMB, r.blockCpu < 16 && r.blockWall < 16 ? "" : "  (over 16 ms)");
    if (!r.what.isEmpty())
        std::printf("%-34s   longest was %s\n", "", qPrintable(r.what));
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

    std::unique_ptr<QQuickItem> make()
    {
        std::unique_ptr<QQuickItem> view(qobject_cast<QQuickItem *>(
            m_component->createWithInitialProperties({{QStringLiteral("width"), 600}})));
        if (!view) {
            std::fprintf(stderr, "cannot make the reply view: %s\n", qPrintable(m_component->errorString()));
            std::exit(1);
        }
        view->setParentItem(m_window.contentItem());
        ViewBench::waitFrames(m_window, 1, 200);
        return view;
    }

    static QObject *data(QQuickItem *view) { return view->findChild<QObject *>(QStringLiteral("replyData")); }

    // The reply view shows the pieces of `text`: its data holds them and builds nothing more.
    static bool drawn(QQuickItem *view, qsizetype pieces = 1)
    {
        QObject *d = data(view);
        if (!d)
            return false;
        const QVariant building = d->property("building");
        return d->property("pieces").toList().size() >= pieces && !(building.isValid() && building.toBool());
    }

    // Sets the text, timing the call, then lets the loop run (timing each event) until drawn.
    Result show(QQuickItem *view, const QString &text, const std::function<bool()> &done)
    {
        Result r;
        m_app.longest = {};
        m_app.timing = true;
        const double start = ViewBench::wallMs();
        const double cpu = ViewBench::cpuMs();
        view->setProperty("text", text);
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

    void single(const char *name, const QString &text)
    {
        ViewBench::trimHeap();
        const double before = ViewBench::rssMB();
        auto view = make();
        Result r = show(view.get(), text, [&] { return drawn(view.get()); });
        ViewBench::trimHeap();
        r.memoryMB = ViewBench::rssMB() - before;
        print(name, text.size(), r);
        release(std::move(view));
    }

    // A reply growing in steps of `step` characters to the whole of `text`, a step a frame.
    void streamed(const char *name, const QString &text, qsizetype step)
    {
        auto view = make();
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
        print(name, text.size(), r);
        std::printf("%-34s   main-thread CPU per step: first %.1f ms, last %.1f ms (%zu steps)\n", "",
                    perStep.empty() ? 0 : perStep.front(), perStep.empty() ? 0 : perStep.back(), perStep.size());
        release(std::move(view));
    }

    // A list alone, flushed every `perFlush` items: the main thread's CPU per flush, until the
    // frame after it, over the first and the last tenth of the flushes.
    void list(int items, int perFlush)
    {
        auto view = make();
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
        print("list streamed to 8,000 items", text.size(), r);
        std::printf("%-34s   main-thread CPU per flush: first tenth %.2f ms, last tenth %.2f ms (%zu flushes)\n", "",
                    first, last, perFlushCpu.size());
        release(std::move(view));
    }

    void memory(qsizetype size)
    {
        QString text;
        for (int i = 1; text.size() < size; ++i)
            text += QStringLiteral(
                        "## Section %1\n\nThe reader in `src/reader%1.cpp` keeps **every** block of section %1; see "
                        "[notes %1](https://example.com/%1).\n\n- item %1 a\n- item %1 b\n\n"
                        "```cpp\nint part%1() { return %1; }\n```\n\n| part | size |\n|---|---|\n| %1 | %1 KB |\n\n")
                        .arg(i);
        text.truncate(size);
        ViewBench::trimHeap();
        const double before = ViewBench::rssMB();
        auto view = make();
        Result r = show(view.get(), text, [&] { return drawn(view.get(), 2); });
        ViewBench::waitFrames(m_window, 2, 1000);
        ViewBench::trimHeap();
        r.memoryMB = ViewBench::rssMB() - before;
        print(size > 4 * 1024 * 1024 ? "mixed reply, 20 MB" : "mixed reply, 2 MB", text.size(), r);
        std::printf("%-34s   %.0f bytes of memory per byte of reply\n", "",
                    r.memoryMB * 1048576.0 / double(text.toUtf8().size()));
        release(std::move(view));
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
};

} // namespace

int main(int argc, char **argv)
{
    double limitSeconds = 120;
    QString only;
    bool big = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--big"))
            big = true;
        else if (!std::strcmp(argv[i], "--limit") && i + 1 < argc)
            limitSeconds = std::atof(argv[++i]);
        else if (!std::strcmp(argv[i], "--only") && i + 1 < argc)
            only = QString::fromLocal8Bit(argv[++i]);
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
    engine.setIncubationController(window.incubationController());
    window.resize(760, 800);
    window.show();
    ViewBench::waitFrames(window);

    Bench bench(app, engine, window, limitSeconds * 1000);
    // The view's types and the code font are loaded once, as after the app's first reply with code.
    bench.single("(warm-up: a short reply)",
                 QStringLiteral("Hello *there*.\n\n- a\n- b\n\n```\nint a;\n```\n\n| a | b |\n|---|---|\n| 1 | 2 |\n"));
    const auto wanted = [&](const char *name) { return only.isEmpty() || only == QLatin1String(name); };

    if (wanted("images"))
        bench.single("\"![[]()\" x 40,000", repeated("![[]()", 40000));
    if (wanted("quotes"))
        bench.single("\">\" x 20,000 + \"a*\" x 20,000", repeated(">", 20000) + repeated("a*", 20000));
    if (wanted("pipes"))
        bench.single("\"|a|\\n|-|\\n\" + \"|\" x 40,000", QStringLiteral("|a|\n|-|\n") + repeated("|", 40000));
    if (wanted("square"))
        bench.single("1,500 columns, 1,500 rows of one", repeated("|a", 1500) + QStringLiteral("|\n") +
                                                             repeated("|-", 1500) + QStringLiteral("|\n") +
                                                             repeated("|b|\n", 1500));
    if (wanted("table")) {
        QString table = repeated("| head ", 64) + QStringLiteral("|\n") + repeated("|---", 64) + QStringLiteral("|\n");
        for (int row = 0; row < 64; ++row)
            table += repeated("| cell `x` ", 64) + QStringLiteral("|\n");
        bench.single("64 columns by 64 rows", table);
    }
    if (wanted("nested")) {
        QString nested;
        for (int level = 0; level < 32; ++level)
            nested += QStringLiteral("  ").repeated(level) + (level % 2 ? QStringLiteral("- ") : QStringLiteral("1. ")) +
                      QStringLiteral("level %1 with *some* text\n").arg(level);
        nested += repeated(">", 31) + QStringLiteral(" quoted deep\n");
        bench.single("lists and quotes 32 deep", nested);
    }
    if (wanted("blocks")) {
        QString blocks;
        for (int i = 0; i < 200; ++i)
            blocks += QStringLiteral("Step %1:\n\n```sh\necho step %1\n```\n\n").arg(i);
        bench.single("200 code blocks at once", blocks);
    }
    if (wanted("stream"))
        bench.streamed("brackets streamed to 48 KB", repeated("![[]()", 8192).left(48 * 1024), 1024);
    if (wanted("list"))
        bench.list(8000, 20);
    if (wanted("memory"))
        bench.memory(big ? 20 * 1024 * 1024 : 2 * 1024 * 1024);
    return 0;
}
