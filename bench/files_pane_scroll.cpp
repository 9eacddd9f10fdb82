// A files pane showing a folder of 100,000 entries.
//
// A folder of this computer with N files (100,000 by default) is made in a temporary folder, and a
// files pane (the pane view of a files window: header, column titles and the table over the
// pane's model) is shown offscreen with the software renderer, 640 x 800 points. Prints:
// - the time from asking the pane to list the folder to the first frame showing its rows, wall
//   and main-thread CPU;
// - the process's memory for the listing: resident after it is on screen minus before, and the
//   peak over the same;
// - the frames while scrolling down, one screen height a frame (or with --wheel, one wheel notch
//   of 72 points): the main thread's CPU time from the scroll to the frame on screen (median,
//   99th percentile, largest), over at most 2,000 frames.
// Targets: first rows under 1 s, frames under 16 ms at the median, under 150 MB.
//
// bench_files_pane_scroll [--entries N] [--wheel]

#include "ViewBench.h"

#include "files/AdminDocuments.h"
#include "files/FileCopier.h"
#include "files/FilePane.h"
#include "files/FilesApp.h"
#include "files/TransferQueue.h"
#include "files/views/PaneCommands.h"

#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
// Only this computer's folders are listed: nothing here reaches a server.
class LocalFilesApp : public FilesApp {
public:
    ServerConnection &connection(const QUuid &) override { std::abort(); }
    std::optional<Server> server(const QUuid &) const override { return std::nullopt; }
    TransferQueue &transfers() override { return queue; }
    AdminDocuments &adminDocuments() override { return documents; }
    ServerPasswords &passwords() override { std::abort(); }
    void adminPaneEntered(QObject *, std::function<void(bool)>) override {}
    void adminPaneLeft(QObject *) override {}
    QUuid openDocumentBeside(const QUuid &, const QString &, const QString &) override { return {}; }
    void showInFiles(const QUuid &, const QString &) override {}
    void openLocalFile(const QString &) override {}

    TransferQueue queue;
    AdminDocuments documents;
};

const char paneWindow[] = R"(
import QtQuick
import Vantle.Ui
import Vantle.Files
AppWindow {
    property alias paneView: paneView
    width: 640
    height: 800
    visible: true
    FilePaneView {
        id: paneView
        anchors.fill: parent
        pane: null
        commands: null
    }
}
)";
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QUICK_BACKEND", "software");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ViewBench::TimedApp app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Fusion"));
    int entries = 100000;
    bool wheel = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--entries") && i + 1 < argc)
            entries = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--wheel"))
            wheel = true;
    }

    QTemporaryDir home;
    qputenv("VANTLE_HOME", home.path().toUtf8());
    QTemporaryDir folder;
    for (int i = 0; i < entries; ++i) {
        QFile file(folder.filePath(QStringLiteral("file %1.txt").arg(i)));
        file.open(QIODevice::WriteOnly);
    }

    LocalFilesApp files;
    FilePane pane(FileLocation::thisDevice(), &files);
    FileCopier copier(&files);
    PaneCommands commands(&pane, &copier, &files);

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData(paneWindow, QUrl(QStringLiteral("file:///bench/FilesPane.qml")));
    std::unique_ptr<QObject> root(component.create());
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    if (!window) {
        for (const QQmlError &error : component.errors())
            std::fprintf(stderr, "the pane didn't load: %s\n", qPrintable(error.toString()));
        std::fprintf(stderr, "status %d\n", int(component.status()));
        return 1;
    }
    auto *paneView = root->property("paneView").value<QQuickItem *>();
    paneView->setProperty("pane", QVariant::fromValue(&pane));
    paneView->setProperty("commands", QVariant::fromValue(&commands));
    ViewBench::waitFrames(*window, 2);

    ViewBench::trimHeap();
    const double before = ViewBench::rssMB();
    ViewBench::resetPeak();
    const double startWall = ViewBench::wallMs();
    const double startCpu = ViewBench::cpuMs();
    pane.goToPath(folder.path());
    while (pane.path() != folder.path() || pane.loading())
        ViewBench::idle(1);
    ViewBench::waitFrames(*window, 1);
    const double openWall = ViewBench::wallMs() - startWall;
    const double openCpu = ViewBench::cpuMs() - startCpu;
    ViewBench::trimHeap();
    const double after = ViewBench::rssMB();
    const double peak = ViewBench::peakMB();

    QQuickItem *table = nullptr;
    for (QQuickItem *item : paneView->findChildren<QQuickItem *>())
        if (item->objectName() == QLatin1String("paneTable"))
            table = item;
    std::vector<double> frames;
    if (table) {
        const double page = wheel ? 72.0 : table->height();
        const double end = table->property("contentHeight").toDouble() - page;
        for (double y = 0; y <= end; y += page) {
            const double cpu = ViewBench::cpuMs();
            table->setProperty("contentY", y);
            ViewBench::waitFrames(*window, 1);
            frames.push_back(ViewBench::cpuMs() - cpu);
            if (frames.size() >= 2000)
                break;
        }
    }
    const auto spread = ViewBench::spread(frames);
    std::printf("entries %d\n", entries);
    std::printf("first rows on screen: %.0f ms wall, %.0f ms main-thread CPU (target < 1000 ms)\n", openWall, openCpu);
    std::printf("memory for the listing: %.1f MB resident, peak %.1f MB (target < 150 MB)\n", after - before,
                peak - before);
    std::printf("%s: ", wheel ? "a wheel notch a frame" : "a page a frame");
    std::printf("scroll frames (%zu): median %.2f ms, p99 %.2f ms, max %.2f ms (target median < 16 ms)\n",
                frames.size(), spread.median, spread.p99, spread.max);
    return 0;
}
