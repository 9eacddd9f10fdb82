// The folder picker over a few folders, and a draft chat's title and sidebar row with typed text,
// each drawn in every look.

#include "PickerScreens.h"

#include "SampleRecords.h"
#include "Shooter.h"

#include "app/model/AppModel.h"
#include "chat/session/SessionModel.h"
#include "files/FolderPicker.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

#include <QCoro/QCoroTask>

#include <cstdio>
#include <memory>

namespace {

// The folder picker as a sheet's content, and a draft chat's title and sidebar row.
const char pickerWindow[] = R"(
import QtQuick
import Vantle.Ui
import Vantle.Files
AppWindow {
    width: 460
    height: 420
    property alias picker: sheet.picker
    CanvasBackground { anchors.fill: parent }
    FolderPickerSheet { id: sheet; anchors.fill: parent }
}
)";
// The bindings go through the id `window` because inside DraftTitle or DraftRow a bare `draft`
// would name the item's own property and bind it to itself.
const char draftWindow[] = R"(
import QtQuick
import Vantle.Ui
import Vantle.Controls
AppWindow {
    width: 360
    height: 120
    property QtObject draft
    CanvasBackground { anchors.fill: parent }
    Column {
        x: 12; y: 12; spacing: 16
        DraftTitle { draft: window.draft; serverName: "Atlas" }
        DraftRow { width: 240; draft: window.draft }
    }
    id: window
}
)";


} // namespace

namespace PickerScreens {

// Needs at least one server, since the chat is started on `servers[0]`, and leaves that draft
// behind in `app`. A screen that fails to load is reported through `shooter`, and the next one is
// still tried.
void run(Shooter &shooter, AppModel &app, const QList<Server> &servers, QQmlEngine &engine)
{
    AppModel *const model = &app;
    // The folder picker over a few folders, and a draft's title and row with typed text.
    FolderPicker picker(
        [](QString) -> QCoro::Task<RemoteFolderList> {
            // The same listing answers whatever path is asked for, and with nothing awaited the
            // task is complete as soon as it is called.
            co_return RemoteFolderList{QStringLiteral("/home/ann/ops"),
                                       {QStringLiteral("backups"), QStringLiteral("deploy"), QStringLiteral("logs"),
                                        QStringLiteral("scripts"), QStringLiteral("very-long-folder-name-of-old-releases-2019")}};
        },
        QStringLiteral("Move Chat"), false, QStringLiteral("/home/ann/ops"));
    model->newChat(servers[0]);
    if (SessionModel *draft = model->draft())
        draft->setComposerText(QStringLiteral("Check why the nightly backup skipped the logs"));
    model->setShowingDraft(false);
    // The picker lives on this function's stack and each window is destroyed at the end of its
    // loop pass, so no window outlives the picker it points at.
    const struct {
        const char *name;
        const char *source;
        QVariantMap properties;
    } small[] = {
        {"folder-picker", pickerWindow, {{QStringLiteral("picker"), QVariant::fromValue<QObject *>(&picker)}}},
        {"draft-title", draftWindow, {{QStringLiteral("draft"), QVariant::fromValue<QObject *>(model->draft())}}},
    };
    for (const auto &screen : small) {
        QQmlComponent component(&engine);
        // The source comes from memory. The URL names it in error messages, such as
        // draft-title.qml, and is the base for relative lookups.
        component.setData(screen.source,
                          QUrl(QStringLiteral("file:///screenshots/%1.qml").arg(QString::fromLatin1(screen.name))));
        std::unique_ptr<QObject> root(component.isReady() ? component.createWithInitialProperties(screen.properties) : nullptr);
        auto *window = qobject_cast<QQuickWindow *>(root.get());
        // Null covers three cases: a source that did not compile, a creation that failed, and a
        // root object that is not a window.
        if (!window) {
            std::fprintf(stderr, "%s: the window could not be loaded: %s\n", screen.name, qPrintable(component.errorString()));
            shooter.fail();
            continue;
        }
        window->show();
        shooter.shoot(window, QString::fromLatin1(screen.name), 250);
    }
}

} // namespace PickerScreens
