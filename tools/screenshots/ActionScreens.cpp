// The chat actions over the sample model's first server: the chat menu, a confirmation, the agent
// switch, the chat's settings and connections, each drawn in every look.

#include "ActionScreens.h"

#include "SampleRecords.h"
#include "Shooter.h"

#include "app/model/AppModel.h"
#include "browser/BrowserAgent.h"
#include "chat/connections/ChatConnectionLibrary.h"
#include "chat/connections/ConnectionRelay.h"
#include "chat/screens/SessionActionHost.h"
#include "connection/ServerConnection.h"
#include "connection/wire/AgentInfo.h"
#include "core/Json.h"

#include <QJsonDocument>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

// One window's chat actions: the presenter of its pending action and the chat menu opened on demand.
const char actionsWindow[] = R"(
import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.ChatActions
AppWindow {
    id: window
    width: 720
    height: 700
    visible: true
    ActionHost {
        id: actions
        objectName: "actions"
    }
    Loader {
        anchors.fill: parent
        active: actions.host !== null
        sourceComponent: SessionActionPresenter {
            host: actions.host
        }
    }
    function openMenu(serverID, chatID) {
        const menu = menuComponent.createObject(window.contentItem,
                                                { host: actions.host, entries: actions.host.chatMenu(serverID, chatID, true, true) })
        menu.popup(40, 30)
        return menu
    }
    Component {
        id: menuComponent
        ActionMenu {}
    }
}
)";

} // namespace

namespace ActionScreens {

void run(Shooter &shooter, AppModel &app, const QList<Server> &servers, QQmlEngine &engine)
{
    AppModel *const model = &app;
    // The chat actions over the first server: its menu, a confirmation, the agent switch and
    // the Chat Settings sheet.
    ServerConnection &atlas = model->connection(servers[0].id);
    atlas.setHello(DaemonHello::fromJson(
        QJsonDocument::fromJson(
            R"({"protocolVersion":1,"daemon":{"version":"0.6.23"},"host":{"hostname":"atlas","os":"linux","arch":"x86_64","desktopSession":false}})")
            .object()));
    AgentInfo claude;
    claude.id = QStringLiteral("claude");
    claude.name = QStringLiteral("Claude Code");
    claude.installed = true;
    claude.ready = true;
    claude.canMoveFolder = true;
    AgentInfo codex = claude;
    codex.id = QStringLiteral("codex");
    codex.name = QStringLiteral("Codex");
    codex.keys = QStringList{QStringLiteral("OPENAI_API_KEY")};
    codex.ready = false;
    atlas.setAgents({claude, codex});
    SessionInfo listed = sampleChat("c2", "Nightly backups", SessionStatus::idle, true, 3 * 60);
    listed.cost = Cost{0.42, QStringLiteral("USD")};
    listed.cwd = QStringLiteral("/home/ann/ops/backups");
    listed.permissions = Permissions::autoMode;
    listed.keys = StringMap{{QStringLiteral("ANTHROPIC_API_KEY"), QStringLiteral("server")}};
    listed.config = {
        ConfigOption::fromJson(QJsonDocument::fromJson(
                                   R"({"id":"model","name":"Model","type":"select","category":"model","current_value":"opus",
            "options":[{"value":"opus","name":"Opus"},{"value":"sonnet","name":"Sonnet"}]})")
                                   .object())};
    atlas.setSessions({sampleChat("c1", "Fix the login page", SessionStatus::needsApproval, false, 12), listed});
    const SessionSelection selected{servers[0].id, QStringLiteral("c2")};

    QQmlComponent component(&engine);
    component.setData(actionsWindow, QUrl(QStringLiteral("file:///screenshots/Actions.qml")));
    std::unique_ptr<QObject> root(component.isReady() ? component.create() : nullptr);
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    QObject *holder = window ? window->findChild<QObject *>(QStringLiteral("actions")) : nullptr;
    auto *host = holder ? holder->property("host").value<SessionActionHost *>() : nullptr;
    if (!host) {
        std::fprintf(stderr, "actions: the window could not be loaded: %s\n", qPrintable(component.errorString()));
        shooter.fail();
    } else {
        window->show();
        const struct {
            const char *name;
            std::function<void()> show;
        } actionScreens[] = {
            {"chat-menu",
             [&] {
                 QMetaObject::invokeMethod(window, "openMenu", Q_ARG(QVariant, uuidText(servers[0].id)),
                                           Q_ARG(QVariant, QStringLiteral("c2")));
             }},
            {"delete-chat-dialog",
             [&] {
                 host->raise(SessionActions::DeleteChat{selected, QStringLiteral("Nightly backups")});
             }},
            {"switch-agent-dialog",
             [&] {
                 host->raise(SessionActions::SwitchAgent{AgentSwitch{selected, codex, {}, std::nullopt, std::nullopt}});
             }},
            {"chat-settings", [&] { host->raise(SessionActions::Settings{selected}); }},
            {"chat-connections-sheet",
             [&] {
                 // The chat's own connections: one to a chat on another server that asks first,
                 // with a message it carried, and one it only sends on.
                 ChatConnection docs;
                 docs.id = QStringLiteral("shot-c2");
                 docs.a = {servers[0].id, QStringLiteral("c2"), QStringLiteral("Nightly backups"), std::nullopt};
                 docs.b = {servers[1].id, QStringLiteral("c3"), QStringLiteral("Tune slow queries"), std::nullopt};
                 docs.aSends = true;
                 docs.bSends = true;
                 docs.ask = true;
                 ChatConnection oneWay = docs;
                 oneWay.id = QStringLiteral("shot-c2b");
                 oneWay.bSends = false;
                 oneWay.ask = false;
                 oneWay.b = {QUuid::createUuid(), QStringLiteral("gone"), QStringLiteral("Old audit"), std::nullopt};
                 model->chatConnections().setConnections({docs, oneWay});
                 LinkMessage message;
                 message.sessionId = QStringLiteral("c3");
                 message.messageId = QStringLiteral("shot-c2-m1");
                 message.text = QStringLiteral("The slow query log is in /var/log/pg: can the backup keep a week of it?");
                 model->relay().recordTraffic(message, docs.id, QStringLiteral("Tune slow queries"),
                                              QStringLiteral("Nightly backups"), QStringLiteral("waiting"), servers[1].id);
                 host->raise(SessionActions::Connections{selected});
             }},
            // Scrolled to its foot: the chat's browser access.
            {"chat-settings-browser",
             [&] {
                 model->browserAgent().access().setAccess(AgentAccess::Access::drive,
                                                          QUrl(QStringLiteral("https://grafana.example.com")),
                                                          QStringLiteral("c2"), AgentAccess::AccessSource::person, false);
                 model->browserAgent().access().setAskPolicy(AgentAccess::AskPolicy::every, QStringLiteral("c2"));
                 host->raise(SessionActions::Settings{selected});
                 settle(200);
                 for (QObject *o : window->findChildren<QObject *>())
                     if (o->inherits("QQuickScrollView") && o->findChild<QObject *>(QStringLiteral("browserAccessSection")))
                         if (auto *flick = o->property("contentItem").value<QObject *>())
                             flick->setProperty(
                                 "contentY",
                                 std::max(0.0,
                                          flick->property("contentHeight").toDouble() - flick->property("height").toDouble()));
             }},
        };
        for (const auto &screen : actionScreens) {
            screen.show();
            shooter.shoot(window, QString::fromLatin1(screen.name), 250);
            host->dismiss();
            host->chooseSwitchButton(-1);
            model->chatConnections().setConnections({});
            for (QObject *menu : window->findChildren<QObject *>())
                if (menu->inherits("QQuickMenu"))
                    QMetaObject::invokeMethod(menu, "close");
            settle(100);
        }
        model->browserAgent().access().forget(QStringLiteral("c2"));
    }
}

} // namespace ActionScreens
