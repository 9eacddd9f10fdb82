// A files pane showing a server folder of 100,000 entries.
//
// A folder with N files (100,000 by default) is made in the home folder of the tests' sshd on
// loopback (the test daemon behind it), the app's connection to it is made and its files opened,
// and a files pane (the pane view of a files window: header, column titles and the table over the
// pane's model) is shown offscreen with the software renderer, 640 x 800 points. With --local the
// folder is one of this computer instead. Prints:
// - the time from asking the pane to list the folder to the first frame showing its rows (and to
//   the frame showing all of them), wall, main-thread CPU and the whole process's CPU;
// - the process's memory for the listing: resident after it is on screen minus before, and the
//   peak over the same;
// - the frames while scrolling down, one screen height a frame (or with --wheel, one wheel notch
//   of 72 points): the main thread's CPU time from the scroll to the frame on screen (median,
//   99th percentile, largest), over at most 2,000 frames (or N).
// Targets: first rows under 1 s, frames under 16 ms at the median, under 150 MB.
//
// bench_files_pane_scroll [--entries N] [--wheel] [--local] [--frames N]

#include "LiveConnectionApp.h"
#include "SshServer.h"
#include "TestDaemonProcess.h"
#include "ViewBench.h"

#include "connection/ServerConnection.h"

#include "files/AdminDocuments.h"
#include "files/FileCopier.h"
#include "files/FilePane.h"
#include "files/FilesApp.h"
#include "files/TransferQueue.h"
#include "files/views/PaneCommands.h"

#include <QDir>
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
// The folders of this computer and of the tests' sshd; nothing here asks for a password.
class BenchFilesApp : public FilesApp {
public:
    ServerConnection &connection(const QUuid &id) override { return live.connection(id); }
    std::optional<Server> server(const QUuid &id) const override { return live.server(id); }
    TransferQueue &transfers() override { return queue; }
    AdminDocuments &adminDocuments() override { return documents; }
    ServerPasswords &passwords() override { std::abort(); }
    void adminPaneEntered(QObject *, std::function<void(bool)>) override {}
    void adminPaneLeft(QObject *) override {}
    QUuid openDocumentBeside(const QUuid &, const QString &, const QString &) override { return {}; }
    void showInFiles(const QUuid &, const QString &) override {}
    void openLocalFile(const QString &) override {}

    testing_support::LiveConnectionApp live;
    TransferQueue queue;
    AdminDocuments documents;
};

double processCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The table's first row on screen shows an entry (not only the folder above).
bool rowsShown(QQuickItem *table)
{
    return table && table->property("rows").toInt() > 1;
}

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
    bool local = false;
    size_t maxFrames = 2000;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--entries") && i + 1 < argc)
            entries = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--wheel"))
            wheel = true;
        else if (!std::strcmp(argv[i], "--local"))
            local = true;
        else if (!std::strcmp(argv[i], "--frames") && i + 1 < argc)
            maxFrames = size_t(std::max(0, std::atoi(argv[++i])));
    }

    QTemporaryDir home;
    qputenv("VANTLE_HOME", home.path().toUtf8());
    std::unique_ptr<testing_support::SshServer> sshd;
    std::unique_ptr<testing_support::TestDaemonProcess> daemon;
    BenchFilesApp files;
    FileLocation location = FileLocation::thisDevice();
    QTemporaryDir localFolder;
    QString folder = localFolder.path();
    if (!local) {
        sshd = std::make_unique<testing_support::SshServer>();
        daemon = std::make_unique<testing_support::TestDaemonProcess>(QStringList{}, sshd->daemonSocketPath());
        sshd->authorize(files.live.key().publicLine);
        const QUuid id = files.live.addServer(QStringLiteral("bench"), *sshd).id;
        location = FileLocation::server(id);
        folder = sshd->homeFolder() + QStringLiteral("/big");
        QDir().mkpath(folder);
    }
    for (int i = 0; i < entries; ++i) {
        QFile file(folder + QStringLiteral("/file %1.txt").arg(i));
        file.open(QIODevice::WriteOnly);
    }

    FilePane pane(location, &files);
    FileCopier copier(&files);
    PaneCommands commands(&pane, &copier, &files);
    if (!local) {
        // The connection is up and its files open before the timing, as when a person opens a
        // folder of a server they are working on.
        pane.goToPath(sshd->homeFolder());
        while (pane.loading() || pane.path().isEmpty())
            ViewBench::idle(5);
        if (pane.problem()) {
            std::fprintf(stderr, "the server's home didn't list: %s\n", qPrintable(*pane.problem()));
            return 1;
        }
    }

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
    QQuickItem *table = nullptr;
    for (QQuickItem *item : paneView->findChildren<QQuickItem *>())
        if (item->objectName() == QLatin1String("paneTable"))
            table = item;

    ViewBench::trimHeap();
    const double before = ViewBench::rssMB();
    ViewBench::resetPeak();
    const double startWall = ViewBench::wallMs();
    const double startCpu = ViewBench::cpuMs();
    const double startProcess = processCpuMs();
    pane.goToPath(folder);
    while (!(pane.path() == folder && rowsShown(table)) && (pane.path() != folder || pane.loading()))
        ViewBench::idle(1);
    ViewBench::waitFrames(*window, 1);
    const double firstWall = ViewBench::wallMs() - startWall;
    const double firstCpu = ViewBench::cpuMs() - startCpu;
    const double firstProcess = processCpuMs() - startProcess;
    while (pane.path() != folder || pane.loading())
        ViewBench::idle(1);
    ViewBench::waitFrames(*window, 1);
    const double allWall = ViewBench::wallMs() - startWall;
    const double allCpu = ViewBench::cpuMs() - startCpu;
    const double allProcess = processCpuMs() - startProcess;
    ViewBench::trimHeap();
    const double after = ViewBench::rssMB();
    const double peak = ViewBench::peakMB();
    const int listed = table ? table->property("rows").toInt() : 0;

    std::vector<double> frames;
    if (table) {
        const double page = wheel ? 72.0 : table->height();
        const double end = table->property("contentHeight").toDouble() - page;
        for (double y = 0; y <= end && maxFrames > 0; y += page) {
            const double cpu = ViewBench::cpuMs();
            table->setProperty("contentY", y);
            ViewBench::waitFrames(*window, 1);
            frames.push_back(ViewBench::cpuMs() - cpu);
            if (frames.size() >= maxFrames)
                break;
        }
    }
    const auto spread = ViewBench::spread(frames);
    std::printf("entries %d in a folder of %s (%d rows listed)\n", entries, local ? "this computer" : "the loopback sshd",
                listed);
    std::printf("first rows on screen: %.0f ms wall, %.0f ms main-thread CPU, %.0f ms process CPU (target < 1000 ms)\n",
                firstWall, firstCpu, firstProcess);
    std::printf("all rows on screen: %.0f ms wall, %.0f ms main-thread CPU, %.0f ms process CPU\n", allWall, allCpu, allProcess);
    std::printf("memory for the listing: %.1f MB resident, peak %.1f MB (target < 150 MB)\n", after - before, peak - before);
    std::printf("%s: ", wheel ? "a wheel notch a frame" : "a page a frame");
    std::printf("scroll frames (%zu): median %.2f ms, p99 %.2f ms, max %.2f ms (target median < 16 ms)\n", frames.size(),
                spread.median, spread.p99, spread.max);
    return 0;
}
