/*
 * Loads small QML windows held as strings over the caller's model and hands each one, once it has
 * had time to draw, to `save`. A sample chat and two web tabs are first added to the first server,
 * and the browser agent is given access and a log for them. The five tab pictures share that one
 * agent and change it as they go, so their order matters: the working state set for the fourth is
 * still there in the fifth. The settings page follows, with more access entries added. At the end
 * the access entries are forgotten, and the sessions and browser items read at the start are put
 * back.
 */
#include "BrowserAccessScreen.h"

#include "app/model/AppModel.h"
#include "browser/BrowserAgent.h"
#include "browser/BrowserItemStore.h"
#include "core/Clock.h"
#include "core/Json.h"
#include "connection/ServerConnection.h"
#include "servers/ServerStore.h"
#include "servers/views/EngineApp.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <cstdio>
#include <memory>

namespace {

// Keeps this thread's event loop turning for at least `ms` milliseconds. The QML windows live on
// this thread, so a plain sleep would hold up their bindings, timers and animations. Each pass is
// capped at 10 ms, so the clock is looked at again soon even when events keep coming.
void settle(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// A web tab of the chat: a made-up page under what floats over it, the waiting tray below.
const char tabWindow[] = R"(
import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Web
import Vantle.ChatPanes
AppWindow {
    id: window
    required property string itemID
    width: 900
    height: 560
    visible: true
    Item {
        id: page
        width: parent.width
        height: parent.height - tray.height
        Rectangle {
            anchors.fill: parent
            color: "white"
            Column {
                x: 48; y: 40; spacing: 14
                Label { text: "Release notes"; font.pixelSize: 26; font.bold: true; color: "#222" }
                Repeater {
                    model: 5
                    Rectangle { width: 560 - index * 40; height: 12; radius: 6; color: "#e4e6ea" }
                }
                Rectangle {
                    width: 120; height: 34; radius: 6; color: "#2f6fdf"
                    Label { anchors.centerIn: parent; text: "Deploy"; color: "white"; font.bold: true }
                }
            }
        }
        AgentOverlay {
            anchors.fill: parent
            itemID: window.itemID
            url: "https://example.com/releases"
        }
    }
    WaitingTray {
        id: tray
        y: window.height - height
        width: window.width
        height: implicitHeight
        itemID: window.itemID
    }
}
)";

const char settingsWindow[] = R"(
import QtQuick
import Vantle.Ui
import Vantle.Browser
AppWindow {
    width: 640
    height: 520
    visible: true
    BrowserAccessView { anchors.fill: parent }
}
)";

// Searches all levels of QObject children by objectName. The result is null if there is no such
// child, or if the one with that name is not a QQuickItem.
QQuickItem *findItem(QObject *root, const char *name)
{
    return root->findChild<QQuickItem *>(QString::fromLatin1(name));
}

} // namespace

int BrowserAccessScreen::render(AppModel &app, const std::function<void(QQuickWindow *, const QString &)> &save)
{
    // Without a server there is nowhere to hang the sample chat. The result is 0, so a model with
    // no servers counts as no failure.
    if (app.store().servers().isEmpty())
        return 0;
    int failures = 0;
    const Server server = app.store().servers().first();
    const QString chatID = QStringLiteral("screens-browser-chat");
    ServerConnection &connection = app.connection(server.id);
    // Copied before the sample chat goes in. setSessions takes a whole list, so this copy serves
    // twice: the sample is appended to it now, and it is handed back alone at the end.
    const QList<SessionInfo> sessionsBefore = connection.sessions();
    SessionInfo chat;
    chat.id = chatID;
    chat.title = QStringLiteral("Ship the release");
    connection.setSessions(sessionsBefore + QList<SessionInfo>{chat});
    const QUrl releases(QStringLiteral("https://example.com/releases"));
    BrowserItem tab, other;
    for (BrowserItem *item : {&tab, &other}) {
        item->id = QUuid::createUuid();
        item->serverID = server.id;
        item->fromChat = chatID;
    }
    tab.kind = BrowserItem::Kind::web(releases);
    other.kind = BrowserItem::Kind::web(QUrl(QStringLiteral("https://status.example.org/")));
    // The same pattern as for the sessions: the list as it was, to extend now and to restore at
    // the end.
    const QList<BrowserItem> itemsBefore = app.browserItems().items();
    app.browserItems().setItems(itemsBefore + QList<BrowserItem>{tab, other});
    BrowserAgent &agent = app.browserAgent();
    AgentAccess &access = agent.access();
    // The first three pictures are drawn at this level, `look`. The working picture raises the
    // same chat and site to `drive`.
    access.setAccess(AgentAccess::Access::look, releases, chatID, AgentAccess::AccessSource::person, false);
    // Three entries for the log picture, the last with a different outcome from the others. The
    // words go through fromUtf8 because they hold curly quotes, which fromLatin1 would garble; the
    // other two strings are plain ASCII.
    for (const auto &[op, words, outcome] : {std::tuple{"read", "Read the page", "done"},
                                             {"click", "Click “Changelog”", "done"},
                                             {"type", "Type into “Search”", "not allowed"}})
        agent.log(QString::fromUtf8(words), QString::fromLatin1(op), QString::fromLatin1(outcome), tab.id);

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    // The model is handed to the engine before any component is created from it, so that the views
    // find it from their first binding on.
    EngineApp::set(engine, &app);
    QQmlComponent tabComponent(&engine);
    // The text comes from the string above; the URL gives it a base address and a name in error
    // messages. The component is compiled once and makes a new window in each round.
    tabComponent.setData(tabWindow, QUrl(QStringLiteral("file:///screenshots/AgentTab.qml")));
    // Gives the caller sole ownership, so a window goes away at the end of its round and no open
    // menu carries over into the next picture. A component that is not ready gives null, which the
    // loop reports.
    const auto openTab = [&]() -> std::unique_ptr<QObject> {
        return std::unique_ptr<QObject>(
            tabComponent.isReady() ? tabComponent.createWithInitialProperties({{QStringLiteral("itemID"), uuidText(tab.id)}})
                                   : nullptr);
    };
    // Invokes `clicked` by name instead of sending a mouse event, so neither the item's position
    // nor the window's focus matters.
    const auto press = [](QObject *root, const char *name) {
        if (QQuickItem *item = findItem(root, name))
            QMetaObject::invokeMethod(item, "clicked");
    };
    // What a round changes on `access` and `agent` stays for the rounds after it. Moving the
    // working or waiting stem forward would change the pictures that then follow it.
    for (const char *stem : {"agent-tab-idle", "agent-tab-menu", "agent-tab-log", "agent-tab-working", "agent-tab-waiting"}) {
        const QLatin1String is(stem);
        if (is == QLatin1String("agent-tab-working")) {
            access.setAccess(AgentAccess::Access::drive, releases, chatID, AgentAccess::AccessSource::person, false);
            agent.setActivity(tab.id,
                              BrowserAgent::Activity{QStringLiteral("Ship the release"), QStringLiteral("Clicking “Deploy”"),
                                                     QUuid::createUuid()});
            agent.pointAt(tab.id, QPointF(0.1, 0.49));
        }
        if (is == QLatin1String("agent-tab-waiting")) {
            // An ask in the chat's other tab while the agent works here: the control stays.
            BrowserAgent::Approval ask;
            ask.id = QUuid::createUuid();
            ask.itemID = other.id;
            ask.op = QStringLiteral("click");
            ask.words = QStringLiteral("Press “Acknowledge”");
            ask.why = QStringLiteral("the incident is resolved");
            ask.site = QStringLiteral("status.example.org");
            // Dated 25 seconds back, so that the ask has already been waiting for a while when the
            // tray is drawn.
            ask.asked = Clock::current().now().addingSeconds(-25);
            agent.putAsk(ask);
        }
        std::unique_ptr<QObject> root = openTab();
        auto *window = qobject_cast<QQuickWindow *>(root.get());
        // A failed window is counted and the loop goes on. The changes to the agent were made
        // above, so the next round still starts from the state it expects.
        if (!window) {
            std::fprintf(stderr, "%s: the window could not be loaded: %s\n", stem, qPrintable(tabComponent.errorString()));
            ++failures;
            continue;
        }
        settle(300);
        // The log is reached through the menu, so both stems open the menu, and the log's round
        // goes on from there.
        if (is == QLatin1String("agent-tab-menu") || is == QLatin1String("agent-tab-log"))
            press(root.get(), "agentControlMenu");
        if (is == QLatin1String("agent-tab-log")) {
            // The menu needs time to open before its entry is looked up. The entry is sought as a
            // plain QObject, so it need not be a QQuickItem as `press` requires.
            settle(200);
            if (QObject *item = root->findChild<QObject *>(QStringLiteral("agentActivity")))
                QMetaObject::invokeMethod(item, "triggered");
        }
        settle(400);
        save(window, QString::fromLatin1(stem));
    }
    for (const auto &[id, ask] : agent.approvals().asKeyValueRange())
        agent.endAsk(ask.id);
    agent.stop(tab.id);

    // The settings' Browser page with a few chats.
    access.setAccess(AgentAccess::Access::driveAny, releases, chatID, AgentAccess::AccessSource::person, false);
    // A second site for the same chat, with the source `carried` where the other entries have
    // `person`, so the page has both kinds to show.
    access.setAccess(AgentAccess::Access::look, QUrl(QStringLiteral("https://mail.example.net")), chatID,
                     AgentAccess::AccessSource::carried, false);
    access.setAskPolicy(AgentAccess::AskPolicy::every, chatID);
    // No session with this ID is added above, so the page also gets an entry for a chat outside
    // the sample sessions.
    access.setAccess(AgentAccess::Access::look, QUrl(QStringLiteral("http://localhost:5173")), QStringLiteral("screens-gone"),
                     AgentAccess::AccessSource::person, false);
    QQmlComponent settings(&engine);
    settings.setData(settingsWindow, QUrl(QStringLiteral("file:///screenshots/BrowserAccess.qml")));
    std::unique_ptr<QObject> root(settings.isReady() ? settings.create() : nullptr);
    if (auto *window = qobject_cast<QQuickWindow *>(root.get())) {
        settle(300);
        save(window, QStringLiteral("settings-browser-access"));
    } else {
        std::fprintf(stderr, "settings-browser-access: the window could not be loaded: %s\n", qPrintable(settings.errorString()));
        ++failures;
    }
    // The window goes first, so that no live view reacts while its data is taken away below.
    root.reset();
    // Both chat IDs that were given access above have to be forgotten here. A further sample chat
    // would need its own call.
    access.forget(chatID);
    access.forget(QStringLiteral("screens-gone"));
    app.browserItems().setItems(itemsBefore);
    connection.setSessions(sessionsBefore);
    return failures;
}
