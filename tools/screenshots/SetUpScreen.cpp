#include "SetUpScreen.h"

#include "agents/ApiKeyLibrary.h"
#include "app/model/AppModel.h"
#include "connection/ServerConnection.h"
#include "servers/ServerStore.h"
#include "servers/screens/setup/SetupServerModel.h"
#include "servers/views/EngineApp.h"
#include "testing/ConnectionFakes.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

#include <QCoro/QCoroTimer>

#include <chrono>
#include <cstdio>
#include <memory>

namespace {

const char setUpWindow[] = R"(
import QtQuick
import Vantle.Ui
import Vantle.ServerSetup
AppWindow {
    id: window
    property alias sheet: sheet
    property string serverID
    width: 600
    height: 860
    visible: true
    SetupServerView {
        id: sheet
        anchors.fill: parent
        serverID: window.serverID
        chosen: ["claude", "codex"]
    }
}
)";

// A Debian server with the daemon and Claude, whose sudo asks for a password, without bubblewrap
// or lingering.
const char setUpProbe[] = "kernel=Linux\nmachine=x86_64\nos_name=Debian GNU/Linux 12 (bookworm)\nuser=deploy\nuid=1000\n"
                          "home=/home/deploy\ndir=/home/deploy/.vantled\npm=apt-get\nhas=npm\nhas=git\nhas=sudo\n"
                          "sudo=password\nhas=systemctl\nhas=loginctl\nuser_manager=1\nunit_file=1\nunit_enabled=1\n"
                          "linger=no\ndaemon_sha256=ab\nfree_kib=9000000\nagent=claude @zed-industries/claude-code-acp@0.16.2\n";

bool setUpWaitFor(const std::function<bool()> &done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

QString setUpAgents()
{
    const auto agent = [](const char *id, const char *name, bool installed) {
        return QJsonObject{{"id", id},
                           {"name", name},
                           {"installed", installed},
                           {"ready", installed},
                           {"keys", QJsonArray{installed ? "ANTHROPIC_API_KEY" : "OPENAI_API_KEY"}}};
    };
    return QString::fromUtf8(
        QJsonDocument(QJsonObject{{"agents",
                                   QJsonArray{agent("claude", "Claude", true), agent("codex", "Codex", false),
                                              agent("opencode", "OpenCode", false)}},
                                  {"watching", true}})
            .toJson(QJsonDocument::Compact));
}

} // namespace

namespace SetUpScreen {

int render(AppModel &model, const std::function<void(QQuickWindow *, const QString &)> &grab)
{
    Server server;
    server.name = QStringLiteral("web-1");
    server.host = QStringLiteral("web-1.example.com");
    server.user = QStringLiteral("deploy");
    server.hostKey = QStringLiteral("ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIAcUIS47SFVib3yJlqOwvcrX5PH+CxglMj9MWWZzgI2a");
    model.store().add(server);
    const ApiKey work = model.keys().add(QStringLiteral("sk-ant-api03-screenshots-0001"), QStringLiteral("Work"),
                                         QStringLiteral("ANTHROPIC_API_KEY"), true);
    const ApiKey home = model.keys().add(QStringLiteral("sk-ant-api03-screenshots-0002"), QStringLiteral("Home"),
                                         QStringLiteral("ANTHROPIC_API_KEY"), false);
    const ApiKey openai = model.keys().add(QStringLiteral("sk-proj-screenshots-0003"), QStringLiteral("Team"),
                                           QStringLiteral("OPENAI_API_KEY"), true);

    // Every login reaches the scripted server; the probe and the steps wait while `holding`.
    bool holding = true;
    bool refuse = false;
    bool serviceStopped = false; // the server's account service is installed and stopped
    auto daemon = std::make_shared<FakeDaemon>();
    daemon->onCall = [](QString method, QString) -> QCoro::Task<QString> {
        if (method == QLatin1String("agents.available"))
            co_return setUpAgents();
        if (method == QLatin1String("terminals.list"))
            co_return QStringLiteral(R"({"terminals":[]})");
        if (method == QLatin1String("credentials.set") || method == QLatin1String("credentials.list"))
            co_return QStringLiteral(R"({"names":[]})");
        co_return FakeDaemon::defaultReply(method);
    };
    const auto keyLogin = model.keyLogin;
    model.keyLogin = [&holding, &refuse, &serviceStopped, daemon](QList<ManagedKey>, std::optional<QString>, Server,
                                                                  std::shared_ptr<SshSession>) -> QCoro::Task<KeyLoginSuccess> {
        if (refuse)
            throw CoreError::connectionFailed(CoreError::ConnectionKind::timedOut, QStringLiteral("timed out"));
        auto session = std::make_shared<FakeSsh>();
        session->daemon = daemon;
        FakeSsh *raw = session.get();
        session->onRun = [&holding, &serviceStopped, raw](QString command) -> QCoro::Task<CommandResult> {
            while (holding)
                co_await QCoro::sleepFor(std::chrono::milliseconds(20));
            CommandResult result;
            result.exitStatus = 0;
            if (command == QLatin1String("uname -s -m"))
                result.stdOut = "Linux x86_64\n";
            else if (command == QLatin1String("sh -s") && raw->inputs.last().contains("kernel="))
                result.stdOut = setUpProbe;
            else if (command.startsWith(QLatin1String("printf")))
                result.stdOut = "/home/deploy";
            else if (serviceStopped && command.contains(QLatin1String("vantle-service-look")))
                result.stdOut = "installed=1\nhow=process\naddress=0.0.0.0\nport=8443\n";
            co_return result;
        };
        co_return KeyLoginSuccess{session, 0, {}};
    };

    int failures = 0;
    const auto fail = [&](const char *what, SetupServerModel *setup) {
        std::fprintf(stderr, "set-up: %s (%s: %s)\n", what, setup ? qPrintable(setup->phase()) : "no sheet",
                     setup ? qPrintable(setup->failure()) : "");
        ++failures;
    };
    {
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        EngineApp::set(engine, &model);
        QQmlComponent component(&engine);
        component.setData(setUpWindow, QUrl(QStringLiteral("file:///screenshots/SetUp.qml")));
        std::unique_ptr<QObject> root(component.isReady() ? component.createWithInitialProperties(
                                          {{QStringLiteral("serverID"), server.id.toString(QUuid::WithoutBraces)}})
                                                          : nullptr);
        auto *window = qobject_cast<QQuickWindow *>(root.get());
        QObject *sheet = window ? window->property("sheet").value<QObject *>() : nullptr;
        auto *setup = sheet ? qobject_cast<SetupServerModel *>(sheet->property("setup").value<QObject *>()) : nullptr;
        if (!setup) {
            std::fprintf(stderr, "set-up: the sheet could not be loaded: %s\n", qPrintable(component.errorString()));
            model.keyLogin = keyLogin;
            return 1;
        }
        const auto phase = [&](const char *name) { return setUpWaitFor([&] { return setup->phase() == QLatin1String(name); }); };

        if (!phase("checking"))
            fail("the check did not show", setup);
        grab(window, QStringLiteral("setup-checking"));

        holding = false;
        if (!phase("ready"))
            fail("the plan did not show", setup);
        setup->setSudoPassword(QStringLiteral("a password"));
        grab(window, QStringLiteral("setup-ready"));
        setup->setShowingCommands(true);
        grab(window, QStringLiteral("setup-ready-commands"));
        setup->setShowingCommands(false);
        // The offer of the account service, as an app that carries one shows it, turned on.
        setup->setServiceFolder(QCoreApplication::applicationDirPath());
        setup->setInstallingService(true);
        grab(window, QStringLiteral("setup-ready-service"));
        setup->setServiceOnEveryAddress(true);
        grab(window, QStringLiteral("setup-ready-service-every-address"));
        // A service Set Up installed before, found stopped: offered on, to start as it was.
        serviceStopped = true;
        setup->setServiceOnEveryAddress(false);
        setup->setInstallingService(false);
        setup->startCheck();
        if (!phase("checking") || !phase("ready") || !setup->serviceStopped())
            fail("the stopped service was not offered", setup);
        grab(window, QStringLiteral("setup-ready-service-stopped"));
        serviceStopped = false;
        setup->startCheck();
        if (!phase("checking") || !phase("ready"))
            fail("the plan did not show again", setup);
        setup->setServiceOnEveryAddress(false);
        setup->setInstallingService(false);
        setup->setServiceFolder(QString());
        // Reached as root, with an agent that won't run as root here: the ordinary login offered.
        setup->loginOffer()->setRefusers({QStringLiteral("Claude Code")});
        setup->loginOffer()->setHost(QStringLiteral("web-1.example"));
        grab(window, QStringLiteral("setup-ready-agent-login"));
        setup->loginOffer()->setRefusers({});

        holding = true;
        setup->startSetUp();
        if (!phase("running"))
            fail("the run did not show", setup);
        grab(window, QStringLiteral("setup-running"));

        holding = false;
        if (!phase("choosingKeys"))
            fail("the key offer did not show", setup);
        setup->keys()->toggle(work.fingerprint);
        grab(window, QStringLiteral("setup-keys"));
        setup->dontSendAny();
        if (!phase("finished"))
            fail("the results did not show", setup);
        grab(window, QStringLiteral("setup-finished"));

        // Without the password: the Admin steps are left for later.
        setup->startRun();
        if (!phase("choosingKeys"))
            fail("the key offer did not show again", setup);
        setup->dontSendAny();
        grab(window, QStringLiteral("setup-finished-later"));

        refuse = true;
        model.connection(server.id).reset();
        setup->startCheck();
        if (!phase("failed"))
            fail("the failure did not show", setup);
        grab(window, QStringLiteral("setup-failed"));
    }
    model.keyLogin = keyLogin;
    for (const ApiKey &key : {work, home, openai})
        model.keys().remove(key);
    model.store().remove(server.id);
    return failures;
}

} // namespace SetUpScreen
