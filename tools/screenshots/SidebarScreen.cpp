#include "SidebarScreen.h"

#include "app/model/AppModel.h"
#include "app/model/GroupFolding.h"
#include "app/model/VantleApp.h"
#include "app/sidebar/ScheduleRowContent.h"
#include "browser/BrowserAgent.h"
#include "browser/BrowserItemStore.h"
#include "core/Clock.h"
#include "connection/ServerConnection.h"
#include "connection/wire/ScheduleInfo.h"
#include "files/FilesItemStore.h"
#include "forwards/ForwardLibrary.h"
#include "forwards/ForwardRunner.h"
#include "servers/KeyLoginOutcome.h"
#include "servers/ServerStore.h"
#include "testing/FakeForwards.h"
#include "testing/FakeTunnel.h"

#include <QEventLoop>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QVariantList>

#include <cstdio>

namespace SidebarScreen {

namespace {

// The stand-in for the servers' sessions: forwards run on nothing.
FakeStarter &forwardStarter()
{
    static FakeStarter starter;
    return starter;
}

SavedForward forwardOf(const QUuid &serverID, const QString &name, SavedForward::Kind kind, qint64 listenPort, qint64 targetPort)
{
    SavedForward f = SavedForward::newFor(serverID);
    f.name = name;
    f.kind = kind;
    f.listenPort = listenPort;
    f.targetPort = targetPort;
    return f;
}

void startNow(ForwardRunner &runner, const SavedForward &forward)
{
    QEventLoop loop;
    bool done = false;
    [](ForwardRunner &r, SavedForward f, bool &finished, QEventLoop &l) -> QCoro::Task<void> {
        co_await r.start(f);
        finished = true;
        l.quit();
    }(runner, forward, done, loop);
    if (!done)
        loop.exec();
}

Date ago(double seconds)
{
    return Clock::current().now().addingSeconds(-seconds);
}

Server server(AppModel &app, const QString &name, const QString &group, const QStringList &tags = {})
{
    Server s;
    s.name = name;
    s.host = name + QStringLiteral(".invalid"); // answered here, never asked of a name server
    s.user = QStringLiteral("ann");
    s.group = group;
    s.hostKey = QStringLiteral("ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAI") + name;
    s.setTags(tags);
    app.store().add(s);
    return s;
}

} // namespace

// A server's forwards as the sidebar and the forward screens show them: a web port that runs
// (moved to 5174: its own port was taken), a proxy that is off, and a shared port that waits.
QList<SavedForward> addForwards(AppModel &app, const QUuid &serverID)
{
    const QList<SavedForward> forwards = {
        forwardOf(serverID, QStringLiteral("Grafana"), SavedForward::Kind::local, 3000, 3000),
        forwardOf(serverID, QStringLiteral("Vite dev server"), SavedForward::Kind::local, 5173, 5173),
        forwardOf(serverID, QStringLiteral("Proxy"), SavedForward::Kind::dynamic, 1080, 0),
        forwardOf(serverID, QStringLiteral("Webhook receiver"), SavedForward::Kind::remote, 9000, 4000),
    };
    for (const SavedForward &f : forwards)
        app.forwards().put(f);
    ForwardRunner &runner = app.forwardRunner();
    runner.setStarter(forwardStarter().starter());
    forwardStarter().openNext();
    startNow(runner, forwards[0]);
    forwardStarter().openNext(5174);
    startNow(runner, forwards[1]);
    forwardStarter().failNextWith(ForwardRunner::NotConnected(QStringLiteral("web-1")));
    startNow(runner, forwards[3]);
    auto &vite = *forwardStarter().opened.back();
    vite.change([](ForwardStatus &s) {
        s.openConnections = 2;
        s.totalConnections = 57;
        s.bytesSent = 48213;
        s.bytesReceived = 18734512;
    });
    runner.refreshStatus(forwards[1].id);
    return forwards;
}

namespace {

SessionInfo chat(const QString &id, const std::optional<QString> &title, SessionStatus status, double secondsAgo)
{
    SessionInfo c;
    c.id = id;
    c.agent = QStringLiteral("claude");
    c.title = title;
    c.cwd = QStringLiteral("/home/ann");
    c.status = status;
    c.updatedAt = ago(secondsAgo);
    c.createdAt = c.updatedAt;
    return c;
}

TerminalInfo terminal(const QString &id, const QString &title, double secondsAgo, std::optional<QString> fromChat = {})
{
    TerminalInfo t;
    t.id = id;
    t.title = title;
    t.status = QStringLiteral("running");
    t.updatedAt = ago(secondsAgo);
    t.createdAt = t.updatedAt;
    t.fromChat = std::move(fromChat);
    return t;
}

DaemonHello hello(const QString &os, std::optional<DaemonHello::AgentSandbox> sandbox)
{
    DaemonHello h;
    h.protocolVersion = 1;
    h.daemon.version = QStringLiteral("1.4.0");
    h.host.os = os;
    h.host.agentSandbox = std::move(sandbox);
    return h;
}

DaemonHello::AgentSandbox sandbox(bool enabled, std::optional<QString> reason = {})
{
    DaemonHello::AgentSandbox s;
    s.enabled = enabled;
    s.reason = std::move(reason);
    return s;
}

ScheduleInfo schedule(const QString &name, ScheduleEvery every, bool enabled, std::optional<QString> result,
                      std::optional<Date> next)
{
    ScheduleInfo s;
    s.name = name;
    s.every = std::move(every);
    s.enabled = enabled;
    s.lastResult = std::move(result);
    s.nextRunAt = next;
    return s;
}

} // namespace

testing_support::FakeTunnelSystem *sampleTunnel = nullptr;
testing_support::FakeHelperInstall *sampleInstall = nullptr;

std::unique_ptr<AppModel> makeSample()
{
    // The VPN runs on a stand-in: the screens show it on, through the first server.
    AppStores stores = VantleApp::makeStores();
    auto tunnel = std::make_unique<testing_support::FakeTunnelSystem>();
    sampleTunnel = tunnel.get();
    stores.tunnelSystem = std::move(tunnel);
    auto install = std::make_unique<testing_support::FakeHelperInstall>();
    sampleInstall = install.get();
    stores.helperInstall = std::move(install);
    auto model = std::make_unique<AppModel>(std::move(stores));
    AppModel &app = *model;

    const Server web = server(app, QStringLiteral("web-1"), QStringLiteral("Production"), {QStringLiteral("edge")});
    ServerConnection &webLink = app.connection(web.id);
    webLink.setState(ServerConnection::State::connected());
    webLink.setHello(hello(QStringLiteral("linux"), sandbox(true)));
    SessionInfo deploy = chat(QStringLiteral("deploy"), QStringLiteral("Deploy the new landing page"), SessionStatus::working,
                              40);
    GoalState goal;
    goal.text = QStringLiteral("ship it");
    goal.state = GoalPhase::running;
    deploy.goal = goal;
    SessionInfo flaky = chat(QStringLiteral("flaky"), QStringLiteral("Fix flaky checkout test"), SessionStatus::needsApproval,
                             600);
    SessionInfo review = chat(QStringLiteral("review"), QStringLiteral("Review nginx config"), SessionStatus::idle, 7200);
    review.unread = true;
    webLink.setSessions({deploy, flaky, review, chat(QStringLiteral("old"), std::nullopt, SessionStatus::idle, 86400 * 3)});
    webLink.setArchived({chat(QStringLiteral("arch"), QStringLiteral("Migrate to HTTP/3"), SessionStatus::closed, 86400 * 20)});
    webLink.setTerminals({terminal(QStringLiteral("t1"), QStringLiteral("npm run build"), 50, QStringLiteral("deploy")),
                          terminal(QStringLiteral("t2"), QStringLiteral("htop"), 1800)});
    const FilesItem site = app.fileItems().add(web.id);
    app.fileItems().update(site.id, [](FilesItem &item) {
        item.fromChat = QStringLiteral("deploy");
        item.right.path = QStringLiteral("/srv/www/landing");
    });
    // Browser entries: a page of the server beside its chat (where the agent waits to be let in),
    // a document of an archived chat at the server's level, and an outside page.
    const BrowserItem local = app.browserItems().open(BrowserItem::Kind::web(QUrl(QStringLiteral("http://localhost:5173/"))),
                                                      web.id, QStringLiteral("deploy"));
    BrowserAgent::AccessAsk ask;
    ask.id = QUuid::createUuid();
    ask.itemID = local.id;
    ask.words = QStringLiteral("Deploy the landing page wants to use localhost:5173");
    app.browserAgent().putAsk(ask);
    app.browserItems().open(BrowserItem::Kind::document(QStringLiteral("/srv/www/landing/CHANGES.md")), web.id,
                            QStringLiteral("arch"));
    app.browserItems().open(BrowserItem::Kind::web(QUrl(QStringLiteral("https://nginx.org/en/docs/"))), web.id, std::nullopt);
    addForwards(app, web.id);

    const Server db = server(app, QStringLiteral("db-primary"), QStringLiteral("Production"));
    ServerConnection &dbLink = app.connection(db.id);
    dbLink.setState(ServerConnection::State::noDaemon());
    dbLink.setLingerOff(true);
    dbLink.setTerminals({terminal(QStringLiteral("p1"), QStringLiteral("psql"), 300)});

    const Server gpu = server(app, QStringLiteral("gpu-box"), QStringLiteral("Lab"));
    ServerConnection &gpuLink = app.connection(gpu.id);
    gpuLink.setState(ServerConnection::State::failed(QStringLiteral("Connection refused.")));
    SessionInfo waiting = chat(QStringLiteral("train"), QStringLiteral("Train the model"), SessionStatus::needsApproval, 100);
    SessionInfo unread = chat(QStringLiteral("eval"), QStringLiteral("Evaluate"), SessionStatus::idle, 100);
    unread.unread = true;
    gpuLink.setSessions({waiting, unread});
    app.folding().setFolded(QStringLiteral("Lab"), true);

    const Server pi = server(app, QStringLiteral("raspberry"), QString());
    ServerConnection &piLink = app.connection(pi.id);
    piLink.setState(ServerConnection::State::connected());
    piLink.setHello(hello(QStringLiteral("linux"), sandbox(false, QStringLiteral("This kernel has no user namespaces."))));
    piLink.setSessions({chat(QStringLiteral("leds"), QStringLiteral("Blink the status LEDs"), SessionStatus::error, 900)});

    const Server staging = server(app, QStringLiteral("staging"), QString());
    app.connection(staging.id).setState(ServerConnection::State::connecting());

    const Server vps = server(app, QStringLiteral("old-vps"), QString());
    ServerConnection &vpsLink = app.connection(vps.id);
    vpsLink.setState(ServerConnection::State::failed(QStringLiteral("The network is unreachable.")));
    vpsLink.setReconnecting(true);
    vpsLink.setQuietFailure(true);

    const Server mail = server(app, QStringLiteral("mail"), QString());
    ServerConnection &mailLink = app.connection(mail.id);
    mailLink.setState(ServerConnection::State::failed(QStringLiteral("mail didn't accept any of this computer's keys.")));
    mailLink.setNeedsLogin(true);
    KeyLoginOutcome refused;
    refused.passwordRefused = true;
    mailLink.setKeyOutcome(refused);

    const Server nas = server(app, QStringLiteral("nas"), QString());
    ServerConnection &nasLink = app.connection(nas.id);
    nasLink.setResting(true);
    nasLink.setCheckedAt(ago(25 * 60));

    app.openChatFromSidebar(SessionSelection{web.id, QStringLiteral("deploy")});
    return model;
}

QQuickWindow *makeWindow(QQmlEngine &engine, AppModel &model)
{
    const Date now = Clock::current().now();
    QVariantList schedules;
    const QList<ScheduleInfo> samples{
        schedule(QStringLiteral("Nightly tests"), ScheduleEvery{ScheduleEvery::Daily{QStringLiteral("02:30")}}, true,
                 QStringLiteral("ok"), now.addingSeconds(9 * 3600)),
        schedule(QStringLiteral("Dependency updates"),
                 ScheduleEvery{ScheduleEvery::Weekly{QStringLiteral("monday"), QStringLiteral("09:00")}}, false, std::nullopt,
                 std::nullopt),
        schedule(QStringLiteral("Backup check"), ScheduleEvery{ScheduleEvery::Hourly{15}}, true,
                 QStringLiteral("failed: exit status 3"), now.addingSeconds(600)),
    };
    for (const ScheduleInfo &s : samples)
        schedules << QVariantMap{{QStringLiteral("name"), s.name},
                                 {QStringLiteral("symbol"), ScheduleRowContent::symbol(s)},
                                 {QStringLiteral("subtitle"), ScheduleRowContent::subtitle(s, now)},
                                 {QStringLiteral("failed"), ScheduleRowContent::failed(s)},
                                 {QStringLiteral("enabled"), s.enabled}};

    QQmlComponent component(&engine);
    component.setData(R"(
import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Sidebar
import Vantle.ChatActions
import Vantle.SchedulesPage
import Vantle.Window
AppWindow {
    id: window
    required property var app
    required property var schedules
    ActionHost { id: actions }
    width: 620
    height: 760
    Row {
        anchors.fill: parent
        Item {
            width: 320
            height: parent.height
            SidebarTint { anchors.fill: parent }
            Sidebar {
                objectName: "sidebarList"; anchors.fill: parent; anchors.topMargin: 8; app: window.app
                actions: actions.host
            }
        }
        Column {
            width: 300
            padding: 16
            spacing: 10
            Label { text: "Schedules"; font.weight: Font.DemiBold; color: Env.colors.secondaryText }
            Repeater {
                model: window.schedules
                ScheduleRow {
                    required property var modelData
                    name: modelData.name
                    symbol: modelData.symbol
                    subtitle: modelData.subtitle
                    failed: modelData.failed
                    enabled: modelData.enabled
                }
            }
        }
    }
}
)",
                      QUrl(QStringLiteral("qrc:/screenshots/Sidebar.qml")));
    if (!component.isReady()) {
        std::fprintf(stderr, "sidebar: %s\n", qPrintable(component.errorString()));
        return nullptr;
    }
    QObject *object = component.createWithInitialProperties(
        {{QStringLiteral("app"), QVariant::fromValue(&model)}, {QStringLiteral("schedules"), schedules}});
    auto *window = qobject_cast<QQuickWindow *>(object);
    if (!window) {
        std::fprintf(stderr, "sidebar: %s\n", qPrintable(component.errorString()));
        delete object;
    }
    return window;
}

QQuickWindow *makeFrameWindow(QQmlEngine &engine, AppModel &model)
{
    QQmlComponent component(&engine);
    component.setData(R"(
import QtQuick
import Vantle.Ui
import Vantle.Sidebar
AppWindow {
    id: window
    required property var app
    width: 300
    height: 620
    SidebarTint { anchors.fill: parent }
    SidebarView { objectName: "sidebarView"; anchors.fill: parent; app: window.app }
}
)",
                      QUrl(QStringLiteral("qrc:/screenshots/SidebarFrame.qml")));
    QObject *object = component.createWithInitialProperties({{QStringLiteral("app"), QVariant::fromValue(&model)}});
    auto *window = qobject_cast<QQuickWindow *>(object);
    if (!window) {
        std::fprintf(stderr, "sidebar frame: %s\n", qPrintable(component.errorString()));
        delete object;
    }
    return window;
}

QQuickWindow *makePrivacyWindow(QQmlEngine &engine, AppModel &model, const QUuid &serverID)
{
    QQmlComponent component(&engine);
    component.setData(R"(
import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Sidebar
AppWindow {
    id: window
    required property var app
    required property string serverID
    width: 520
    height: sheet.implicitHeight
    SolidCanvas { anchors.fill: parent }
    TunnelPrivacySheet { id: sheet; anchors.fill: parent; app: window.app; serverID: window.serverID }
}
)",
                      QUrl(QStringLiteral("qrc:/screenshots/TunnelPrivacy.qml")));
    QObject *object = component.createWithInitialProperties(
        {{QStringLiteral("app"), QVariant::fromValue(&model)},
         {QStringLiteral("serverID"), serverID.toString(QUuid::WithoutBraces)}});
    auto *window = qobject_cast<QQuickWindow *>(object);
    if (!window) {
        std::fprintf(stderr, "tunnel privacy sheet: %s\n", qPrintable(component.errorString()));
        delete object;
    }
    return window;
}

QQuickWindow *makeVPNWindow(QQmlEngine &engine, AppModel &model, const QUuid &first, const QUuid &second)
{
    // What the servers overview hands a tile.
    const auto tileOf = [&model](const QUuid &id) {
        const auto server = model.store().server(id);
        return QVariantMap{{QStringLiteral("id"), id.toString(QUuid::WithoutBraces)},
                           {QStringLiteral("name"), server ? server->name : QString()},
                           {QStringLiteral("address"), server ? server->host : QString()},
                           {QStringLiteral("label"), server ? server->name : QString()}};
    };
    QQmlComponent component(&engine);
    component.setData(R"(
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Sidebar
import Vantle.ServerPages
AppWindow {
    id: window
    required property var app
    required property string first
    required property string second
    required property var firstTile
    required property var secondTile
    width: 860
    height: 900
    SolidCanvas { anchors.fill: parent }
    Row {
        anchors.fill: parent
        anchors.margins: 12
        spacing: 16
        Rectangle {
            width: 300
            height: parent.height
            color: "transparent"
            SidebarTint { anchors.fill: parent }
            Column {
                x: 12; y: 12
                width: parent.width - 24
                spacing: 8
                ServerVPNRow { width: parent.width; app: window.app; serverID: window.first }
                ServerVPNRow { width: parent.width; app: window.app; serverID: window.second }
                ServerVPNRow { width: 170; app: window.app; serverID: window.first }
                OverviewTile { width: parent.width; app: window.app; server: window.firstTile }
                OverviewTile { width: parent.width; app: window.app; server: window.secondTile }
            }
        }
        ColumnLayout {
            width: 500
            spacing: 18
            ServerTunnelSection { app: window.app; serverID: window.first }
            ServerTunnelSection { app: window.app; serverID: window.second }
        }
    }
}
)",
                      QUrl(QStringLiteral("qrc:/screenshots/VPNViews.qml")));
    QObject *object = component.createWithInitialProperties({{QStringLiteral("app"), QVariant::fromValue(&model)},
                                                             {QStringLiteral("first"), first.toString(QUuid::WithoutBraces)},
                                                             {QStringLiteral("second"), second.toString(QUuid::WithoutBraces)},
                                                             {QStringLiteral("firstTile"), tileOf(first)},
                                                             {QStringLiteral("secondTile"), tileOf(second)}});
    auto *window = qobject_cast<QQuickWindow *>(object);
    if (!window) {
        std::fprintf(stderr, "VPN views: %s\n", qPrintable(component.errorString()));
        delete object;
    }
    return window;
}

QQuickWindow *makeForwardPageWindow(QQmlEngine &engine, AppModel &model)
{
    QQmlComponent component(&engine);
    component.setData(R"(
import QtQuick
import Vantle.Ui
import Vantle.Forwards
AppWindow {
    id: window
    required property var app
    width: 640
    height: 720
    ForwardPage {
        anchors.fill: parent
        page: ForwardPageModel { app: window.app }
    }
}
)",
                      QUrl(QStringLiteral("qrc:/screenshots/ForwardPage.qml")));
    QObject *object = component.createWithInitialProperties({{QStringLiteral("app"), QVariant::fromValue(&model)}});
    auto *window = qobject_cast<QQuickWindow *>(object);
    if (!window) {
        std::fprintf(stderr, "forward page: %s\n", qPrintable(component.errorString()));
        delete object;
    }
    return window;
}

} // namespace SidebarScreen
