/*
 * Draws the files view twice, wide and narrow, over real files in a temporary folder and a sample
 * app model. The model's store holds one files item whose two panes point at those folders, and
 * its transfer queue gets two transfers whose progress is set by hand. Both windows find this data
 * through the engine and the item's id, so it must be in place before either is created.
 */
#include "FilesScreen.h"

#include "SidebarScreen.h"

#include "app/model/AppFiles.h"
#include "app/model/AppModel.h"
#include "files/FilePane.h"
#include "files/FilesItemStore.h"
#include "files/Transfer.h"
#include "files/TransferQueue.h"
#include "files/views/FilesViewModel.h"
#include "files/views/PaneCommands.h"
#include "servers/ServerStore.h"
#include "servers/views/EngineApp.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace {
// Runs the event loop until the time is up, so the view can list its folders and lay itself out
// between steps.
void settleFiles(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

const char filesWindow[] = R"(
import QtQuick
import Vantle.Ui
import Vantle.Files
AppWindow {
    id: window
    property string itemID
    property bool narrow: false
    property alias view: view
    width: narrow ? 380 : 1180
    height: 640
    visible: true
    CanvasBackground { anchors.fill: parent }
    FilesView {
        id: view
        anchors.fill: parent
        itemID: window.itemID
        inChatPane: window.narrow
    }
}
)";

// Sets the length without writing any content, so even the 73.4 MB archive costs no real writing.
// A size of 0 leaves an empty file. If the file can't be opened it is simply missing from the
// pane.
void writeSample(const QString &path, qint64 size)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.resize(size);
}
} // namespace

int FilesScreen::render(const std::function<void(QQuickWindow *, const QString &)> &save)
{
    int failures = 0;
    QTemporaryDir folders;
    QDir root(folders.path());
    // The folders come first because opening a file for writing doesn't create its parent folder.
    for (const char *name : {"project/src", "project/docs", "project/.git", "downloads"})
        root.mkpath(QString::fromLatin1(name));
    for (const auto &[name, size] : {std::pair{"project/README.md", 4200},
                                     {"project/Makefile", 910},
                                     {"project/main.cpp", 18300},
                                     {"project/logo.png", 48000},
                                     {"project/notes.txt", 0},
                                     {"project/.env", 120},
                                     {"downloads/backup.tar.gz", 73400000},
                                     {"downloads/report.pdf", 512000}})
        writeSample(root.filePath(QString::fromLatin1(name)), size);

    const std::unique_ptr<AppModel> model = SidebarScreen::makeSample();
    // A sample without servers still works: both panes show this device, so a fresh id is enough
    // for the item.
    const QUuid serverID = model->store().servers().isEmpty() ? QUuid::createUuid() : model->store().servers().first().id;
    const FilesItem item = model->fileItems().add(serverID);
    // The local item is a const value used for its id; the places are set on the stored one
    // through update().
    model->fileItems().update(item.id, [&](FilesItem &stored) {
        stored.left = FilesPlace{FileLocation::thisDevice(), root.filePath(QStringLiteral("downloads")), std::nullopt};
        stored.right = FilesPlace{FileLocation::thisDevice(), root.filePath(QStringLiteral("project")), std::nullopt};
    });
    TransferQueue &queue = model->files().transfers();
    auto *done = new Transfer(QStringLiteral("report.pdf"));
    done->update(512000, 512000, QString());
    done->finish(Transfer::State::finished);
    queue.insert(done);
    auto *running = new Transfer(QStringLiteral("backup.tar.gz"));
    // 31.2 of 73.4 million bytes, so this transfer stands at about 42 percent.
    running->update(31200000, 73400000, QStringLiteral("backup.tar.gz"));
    queue.insert(running);

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    // The view is given only an item id, so the model that holds the item has to be on the engine
    // before a window is created.
    EngineApp::set(engine, model.get());
    QQmlComponent component(&engine);
    component.setData(filesWindow, QUrl(QStringLiteral("file:///screenshots/Files.qml")));
    for (const bool narrow : {false, true}) {
        std::unique_ptr<QObject> window(component.isReady() ? component.createWithInitialProperties(
                                            {{QStringLiteral("itemID"), item.id.toString()}, {QStringLiteral("narrow"), narrow}})
                                                            : nullptr);
        auto *quick = qobject_cast<QQuickWindow *>(window.get());
        if (!quick) {
            std::fprintf(stderr, "files: the window could not be loaded: %s\n", qPrintable(component.errorString()));
            ++failures;
            // One form failing to load is counted and the other is still tried.
            continue;
        }
        settleFiles(400);
        // The pane's model is reached through the window's view alias, and each step may come back
        // null; the picture is then taken without a selection.
        auto *view = window->property("view").value<QObject *>();
        auto *files = view ? view->property("model").value<FilesViewModel *>() : nullptr;
        if (files && files->right())
            files->right()->setSelection({root.filePath(QStringLiteral("project/main.cpp"))});
        settleFiles(200);
        save(quick, narrow ? QStringLiteral("files-narrow") : QStringLiteral("files"));
    }
    // Nothing drives this transfer, so it is ended by hand before the model is destroyed.
    running->finish(Transfer::State::stopped);
    return failures;
}
