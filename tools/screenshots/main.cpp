// Renders the app's screens offscreen to PNG files for review: vantle-screenshots <out-folder>.
//
// Each screen is drawn in a few themes and appearances. The app's settings and files live in a
// temporary home and its secrets in memory, so the user's own are never read or changed; nothing
// connects to a server. The screens come by family, in the order below; each family's file says
// how its screens are set up.

#include "ActionScreens.h"
#include "AddServerScreen.h"
#include "AgentScreensScreen.h"
#include "AppScreenKit.h"
#include "BrowserAccessScreen.h"
#include "ChatPanesScreen.h"
#include "ChatPicturesScreen.h"
#include "ChatToolbarScreen.h"
#include "ComposerShots.h"
#include "ControlsScreen.h"
#include "DictationBarScreen.h"
#include "FilesScreen.h"
#include "KeySheetsScreen.h"
#include "MainWindowScreens.h"
#include "PickerScreens.h"
#include "ReplyScreen.h"
#include "SampleRecords.h"
#include "SettingsScreens.h"
#include "SetUpScreen.h"
#include "Shooter.h"
#include "SidebarScreen.h"
#include "SidebarShots.h"
#include "SnippetsScreen.h"
#include "TranscriptScreen.h"
#include "WebSheetsScreen.h"
#include "WebTabScreen.h"
#include "WrenScreen.h"

#include "app/model/AppModel.h"
#include "app/model/RecentChats.h"
#include "app/model/VantleApp.h"
#include "app/window/views/WindowManager.h"
#include "connection/ServerConnection.h"
#include "core/AppPaths.h"
#include "core/Clock.h"
#include "core/vault/SecretStore.h"
#include "servers/Server.h"
#include "servers/views/EngineApp.h"
#include "testing/SampleChat.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <memory>

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <out-folder>\n", argv[0]);
        return 2;
    }
    QTemporaryDir home;
    qputenv("VANTLE_HOME", home.path().toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    // Replies are built on worker threads; what a view shows is read (or drawn) once each build
    // is done, so a view waits for every build to its end (a minute at most).
    if (qEnvironmentVariableIsEmpty("VANTLE_REPLY_BUILD_WAIT_MS"))
        qputenv("VANTLE_REPLY_BUILD_WAIT_MS", "60000");

    QGuiApplication app(argc, argv);
    // Views hand the rows they keep for reuse to the application, and delete them later, once
    // the views are gone. Made here, this goes after everything made below and before the
    // application: it deletes those rows while what they read (the theme, a child of the
    // application) is still there; left to the application, they would go after it.
    struct DeferredDeletesBeforeTheApp {
        ~DeferredDeletesBeforeTheApp() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    } deferredDeletes;
    QGuiApplication::setApplicationName(QStringLiteral("Vantle"));
    QQuickStyle::setStyle(QStringLiteral("Fusion"));
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!out.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }

    // A few saved servers, as the app reads them at start.
    const QList<Server> servers{
        sampleServer("Atlas", "Production", "blue", nullptr, {QStringLiteral("web"), QStringLiteral("eu")}),
        sampleServer("Borealis", "Production", "green", "logo:ubuntu", {QStringLiteral("db")}),
        sampleServer("Cirrus", "", "orange", nullptr, {}),
    };
    QJsonArray saved;
    for (const auto &s : servers)
        saved.append(s.toJson());
    QDir().mkpath(AppPaths::appSupport());
    QFile file(AppPaths::appSupport() + QStringLiteral("/servers.json"));
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(saved).toJson()) < 0) {
        std::fprintf(stderr, "cannot write the servers file\n");
        return 1;
    }
    file.close();

    MemorySecretStore secrets;
    ScopedSecretStore scopedSecrets(secrets);
    const std::unique_ptr<AppModel> model = VantleApp::makeModel();
    // What the servers' daemons would have listed.
    SessionInfo sample = SampleChat::info();
    sample.updatedAt = Clock::current().now().addingSeconds(-2 * 60);
    sample.createdAt = sample.updatedAt.addingSeconds(-20 * 60);
    model->connection(servers[0].id)
        .setSessions({sampleChat("c1", "Fix the login page", SessionStatus::needsApproval, false, 12),
                      sampleChat("c2", "Nightly backups", SessionStatus::idle, true, 3 * 60), sample});
    model->connection(servers[1].id).setSessions({sampleChat("c3", "Tune slow queries", SessionStatus::working, false, 40)});
    model->connection(servers[0].id).setState(ServerConnection::State::connected());
    model->connection(servers[1].id).setState(ServerConnection::State::connected());
    model->connection(servers[2].id).setState(ServerConnection::State::failed(QStringLiteral("Cirrus can't be reached.")));
    model->connection(servers[2].id).setNeedsLogin(true);
    model->recentChats().record({servers[0].id, QStringLiteral("c2")}, Clock::current().now());
    model->recentChats().record({servers[1].id, QStringLiteral("c3")}, Clock::current().now());

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    EngineApp::set(engine, model.get());
    WindowManager windows(engine, model.get());
    windows.setSidebar(QUrl(QStringLiteral("qrc:/qt/qml/Vantle/Sidebar/SidebarView.qml")));
    windows.setOverview(QUrl(QStringLiteral("qrc:/qt/qml/Vantle/Sidebar/ServersOverview.qml")));
    windows.setServerPage(QUrl(QStringLiteral("qrc:/qt/qml/Vantle/ServerPages/ServerDetail.qml")));
    windows.setModuleView(QStringLiteral("keysPage"), QUrl(QStringLiteral("qrc:/qt/qml/Vantle/Keys/KeysView.qml")));
    windows.setModuleView(QStringLiteral("accessPage"), QUrl(QStringLiteral("qrc:/qt/qml/Vantle/Keys/AccessGridView.qml")));
    windows.setModuleView(QStringLiteral("keyBanners"), QUrl(QStringLiteral("qrc:/qt/qml/Vantle/Keys/KeyBanners.qml")));

    Shooter shooter(out);

    {
        // The browser agent on the person's side: a chat's web tab and the settings' Browser page.
        const QString only = Shooter::only();
        const auto mine = [&](const QString &prefix) { return only.startsWith(prefix) || prefix.startsWith(only); };
        if (mine(QStringLiteral("agent-tab")) || mine(QStringLiteral("settings-browser-access")))
            shooter.fail(BrowserAccessScreen::render(*model, [&](QQuickWindow *window, const QString &stem) {
                if (Shooter::wanted(stem))
                    shooter.shoot(window, stem, 200);
            }));
    }
    TranscriptScreen::run(shooter);
    {
        AppScreenKit kit(*model, servers, windows, engine);
        MainWindowScreens::run(kit, shooter);
        SettingsScreens::run(kit, shooter);
    }
    SidebarShots::run(shooter);

    // The screens that make their own windows and hand each picture over, with how long each look
    // is given to draw.
    const struct {
        std::function<int(const Grab &)> render;
        int settleMs;
    } families[] = {
        {[&](const Grab &grab) { return AddServerScreen::render(*model, grab); }, 200},
        {[&](const Grab &grab) { return SetUpScreen::render(*model, grab); }, 200},
        {ReplyScreen::render, 200},
        {DictationBarScreen::render, 150},
        // The wrens over a model of their own: the look sheet, every status with its marks, the
        // foot and header wrens.
        {[](const Grab &grab) { return WrenScreen::render(*SidebarScreen::makeSample(), grab); }, 200},
        {ChatToolbarScreen::render, 200},
        {[&](const Grab &grab) { return ChatPanesScreen::render(*model, grab); }, 200},
        {ChatPicturesScreen::render, 200},
        {FilesScreen::render, 200},
        {KeySheetsScreen::render, 150},
        {WebSheetsScreen::render, 150},
        {[&](const Grab &grab) { return AgentScreensScreen::render(*model, grab); }, 150},
        {[&](const Grab &grab) { return WebTabScreen::render(*model, grab); }, 150},
        {[&](const Grab &grab) { return SnippetsScreen::render(*model, grab); }, 150},
        {ControlsScreen::render, 150},
    };
    for (const auto &family : families)
        shooter.fail(family.render(shooter.grab(family.settleMs)));

    ComposerShots::run(shooter);
    ActionScreens::run(shooter, *model, servers, engine);
    PickerScreens::run(shooter, *model, servers, engine);
    return shooter.failures() == 0 ? 0 : 1;
}
