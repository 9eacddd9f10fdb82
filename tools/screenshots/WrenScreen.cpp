#include "WrenScreen.h"

#include "app/model/AppModel.h"
#include "chat/looks/LooksUpdater.h"
#include "connection/ServerConnection.h"
#include "servers/ServerStore.h"
#include "servers/views/EngineApp.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

#include <cstdio>
#include <memory>

namespace {

void settle(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

const char sheetWindow[] = R"(
import QtQuick
import Vantle.Ui
import Vantle.Looks
AppWindow {
    id: window
    required property QtObject app
    required property string serverID
    width: 560
    height: 900
    visible: true
    SolidCanvas { anchors.fill: parent }
    ChatLookSheet {
        anchors.fill: parent
        app: window.app
        serverID: window.serverID
        sessionID: "review"
        chrome: true
    }
}
)";

// Every status of one server's chats, as the sidebar (badged) and the header (slot) draw them,
// the foot wren with its text, and a header wren before a title.
const char stripWindow[] = R"(
import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Looks
AppWindow {
    id: window
    required property QtObject app
    required property string serverID
    width: 1000
    height: 440
    visible: true
    SolidCanvas { anchors.fill: parent }
    Column {
        x: 16
        y: 16
        spacing: 18
        Repeater {
            model: [2, 4]
            Row {
                id: line
                required property int modelData
                spacing: 18
                Repeater {
                    model: ["deploy", "flaky", "review", "old", "arch"]
                    Column {
                        required property string modelData
                        spacing: 6
                        ChatWrenModel { id: m; app: window.app; serverID: window.serverID; sessionID: modelData }
                        Row {
                            spacing: 10
                            ChatWren { model: m; devicePixels: line.modelData; badged: true; animated: false }
                            ChatWren { model: m; mark: m.headerMark; devicePixels: line.modelData; badged: false; animated: false }
                        }
                        Label { text: modelData + (m.spokenText ? " · " + m.spokenText : ""); font.pixelSize: 10; color: Env.colors.secondaryText }
                    }
                }
            }
        }
        Row {
            spacing: 40
            ChatFootWren { app: window.app; serverID: window.serverID; sessionID: "deploy"; text: "Working…" }
            Row {
                spacing: 0
                ChatHeaderWren { id: h; app: window.app; serverID: window.serverID; sessionID: "flaky"; shown: true }
                Item { width: 6; height: 1 }
                Label { anchors.verticalCenter: parent.verticalCenter; text: "Fix flaky checkout test"; font.bold: true; color: Env.colors.text }
            }
        }
    }
}
)";

} // namespace

int WrenScreen::render(AppModel &model, const std::function<void(QQuickWindow *, const QString &)> &save)
{
    int failures = 0;
    QString serverID;
    for (const Server &s : model.store().servers())
        if (s.name == QLatin1String("web-1"))
            serverID = uuidText(s.id);
    // The sheet's catalogue check asks nobody outside.
    model.looks().fetch = [](QUrl) -> QCoro::Task<std::optional<QByteArray>> { co_return std::nullopt; };
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    EngineApp::set(engine, &model);
    for (const auto &[stem, source] : {std::pair{"wren-look-sheet", sheetWindow}, std::pair{"wren-states", stripWindow}}) {
        QQmlComponent component(&engine);
        component.setData(source, QUrl(QStringLiteral("file:///screenshots/%1.qml").arg(QString::fromLatin1(stem))));
        std::unique_ptr<QObject> root(
            component.isReady() ? component.createWithInitialProperties(
                {{QStringLiteral("app"), QVariant::fromValue<QObject *>(&model)}, {QStringLiteral("serverID"), serverID}})
                                : nullptr);
        auto *window = qobject_cast<QQuickWindow *>(root.get());
        if (!window) {
            std::fprintf(stderr, "%s: the window could not be loaded: %s\n", stem, qPrintable(component.errorString()));
            ++failures;
            continue;
        }
        settle(300);
        save(window, QString::fromLatin1(stem));
    }
    return failures;
}
