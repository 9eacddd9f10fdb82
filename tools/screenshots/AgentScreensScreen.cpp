#include "AgentScreensScreen.h"

#include "agents/ApiKeyLibrary.h"
#include "agents/ApiKeysPage.h"
#include "app/model/AppModel.h"
#include "chat/screens/ConnectAgentCard.h"
#include "chat/screens/PlanSignInAction.h"
#include "chat/screens/PlanSignInServer.h"
#include "terminal/TerminalModel.h"
#include "testing/FakeSsh.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

#include <cstdio>
#include <memory>

namespace {

void settleAgentScreens(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

const char agentScreensWindow[] = R"(
import QtQuick
import Vantle.Ui
import Vantle.Agents
import Vantle.ChatActions
AppWindow {
    id: window
    property QtObject page
    property QtObject card
    property QtObject signIns
    width: window.page ? 620 : window.card ? 600 : 700
    height: window.page ? 560 : window.card ? 220 : 660
    visible: true
    CanvasBackground { anchors.fill: parent }
    Loader {
        anchors.fill: parent
        anchors.margins: window.card ? 24 : 0
        sourceComponent: window.page ? keys : window.card ? connect : terminal
    }
    Component {
        id: keys
        ApiKeysView { page: window.page }
    }
    Component {
        id: connect
        Item {
            ConnectAgentCardView { width: 520; card: window.card }
        }
    }
    Component {
        id: terminal
        PlanSignInPresenter { action: window.signIns }
    }
}
)";

// A daemon whose sign-in program runs in a terminal that shows the agent's sign-in address.
class TerminalServer : public PlanSignInServer {
public:
    std::optional<QString> serverName() const override { return QStringLiteral("atlas"); }
    QCoro::Task<void> connect() override { co_return; }
    QCoro::Task<void> checkAlive() override { co_return; }
    QCoro::Task<void> refresh() override { co_return; }
    QCoro::Task<AgentLogin> login(QString, Duration, int, std::function<void()>, TaskHandle) override { co_return AgentLogin(); }
    QCoro::Task<AgentLogin> loginInTerminal(QString, int, int, Duration, int, std::function<void()>, TaskHandle) override
    {
        AgentLogin login;
        login.signedIn = false;
        TerminalInfo info;
        info.id = QStringLiteral("sign-in");
        info.title = QStringLiteral("claude");
        info.cols = 80;
        info.rows = 24;
        info.status = QStringLiteral("running");
        login.terminal = info;
        co_return login;
    }
    QCoro::Task<AgentLoginResult> loginWait(QString, Duration limit, int, std::function<void()>, TaskHandle handle) override
    {
        co_await sleep(limit, handle);
        co_return AgentLoginResult{false, std::nullopt};
    }
    void cancelLogin(QString) override {}
    std::shared_ptr<TerminalModel> signInTerminal(const TerminalInfo &info) override
    {
        shell = std::make_shared<FakeSshTerminal>();
        model = std::make_shared<TerminalModel>(info, nullptr, shell);
        shell->push(
            "Welcome to Claude Code\r\n\r\nOpen this address to sign in:\r\nhttps://claude.example/oauth?code=7QX-22\r\n\r\nPaste code here if prompted > ");
        return model;
    }
    std::shared_ptr<FakeSshTerminal> shell;
    std::shared_ptr<TerminalModel> model;
    void releaseSignInTerminal(const QString &) override {}
    QList<SessionInfo> sessions() const override { return {}; }
};

// A daemon whose sign-in program could not reach its provider and ended: its words stay on show.
class FailedTerminalServer : public TerminalServer {
public:
    std::shared_ptr<TerminalModel> signInTerminal(const TerminalInfo &info) override
    {
        auto made = TerminalServer::signInTerminal(info);
        shell->push("\r\nError: Failed to connect to api.anthropic.example: getaddrinfo ENOTFOUND\r\n"
                    "Check your network, or see https://docs.anthropic.example/supported-countries\r\n");
        return made;
    }
    QCoro::Task<AgentLoginResult> loginWait(QString, Duration, int, std::function<void()>, TaskHandle handle) override
    {
        co_await sleep(std::chrono::milliseconds(150), handle);
        co_return AgentLoginResult{false, QStringLiteral("The sign-in program stopped (exit code 1).")};
    }
};

// A daemon whose sign-in program printed a web address and a code, and that waits for the
// approval.
class DeviceServer : public TerminalServer {
public:
    QCoro::Task<AgentLogin> login(QString, Duration, int, std::function<void()>, TaskHandle) override
    {
        AgentLogin login;
        login.signedIn = false;
        login.url = QStringLiteral("https://auth.openai.example/codex/device");
        login.code = QStringLiteral("QRST-98765");
        login.expiresIn = 900;
        co_return login;
    }
    // Asked first whether a sign-in is over: none runs yet. Then waits for the approval.
    QCoro::Task<AgentLoginResult> loginWait(QString, Duration limit, int, std::function<void()>, TaskHandle handle) override
    {
        if (!checked) {
            checked = true;
            co_return AgentLoginResult{false, QStringLiteral("No sign-in is running.")};
        }
        co_await sleep(limit, handle);
        co_return AgentLoginResult{false, std::nullopt};
    }
    bool checked = false;
};

} // namespace

int AgentScreensScreen::render(AppModel &app, const std::function<void(QQuickWindow *, const QString &stem)> &save)
{
    int failures = 0;
    ApiKeyLibrary &library = app.keys();
    library.add(QStringLiteral("sk-ant-api03-home-7c1e"), QStringLiteral("Home"), QStringLiteral("ANTHROPIC_API_KEY"), true);
    library.add(QStringLiteral("sk-ant-api03-work-22d9"), QStringLiteral("Work"), QStringLiteral("ANTHROPIC_API_KEY"), false);
    library.add(QStringLiteral("sk-proj-openai-b4f0"), QStringLiteral("OpenAI key"), QStringLiteral("OPENAI_API_KEY"), true);
    library.add(QStringLiteral("gsk_groq_value_91bc"), QStringLiteral("Groq key"), QStringLiteral("GROQ_API_KEY"), true);
    ApiKeysPage page(&library);

    AgentInfo claude;
    claude.id = QStringLiteral("claude");
    claude.name = QStringLiteral("Claude");
    claude.installed = true;
    claude.keys = QStringList{QStringLiteral("ANTHROPIC_API_KEY")};
    claude.credential = QStringLiteral("missing");
    AgentPlan plan;
    plan.id = QStringLiteral("claude");
    plan.name = QStringLiteral("Claude Pro");
    plan.replaces = {QStringLiteral("ANTHROPIC_API_KEY")};
    plan.signIn = QStringLiteral("terminal");
    claude.plan = plan;
    ConnectAgentCard card(app, QUuid::createUuid(), claude);

    auto server = std::make_shared<TerminalServer>();
    PlanSignInAction signIns([server](QUuid) { return server; });
    auto failedServer = std::make_shared<FailedTerminalServer>();
    PlanSignInAction failedSignIns([failedServer](QUuid) { return failedServer; });
    auto deviceServer = std::make_shared<DeviceServer>();
    PlanSignInAction deviceSignIns([deviceServer](QUuid) { return deviceServer; });
    AgentInfo codex;
    codex.id = QStringLiteral("codex");
    codex.name = QStringLiteral("Codex");
    codex.installed = true;
    codex.keys = QStringList{QStringLiteral("OPENAI_API_KEY")};
    codex.credential = QStringLiteral("missing");
    AgentPlan chatgpt;
    chatgpt.id = QStringLiteral("chatgpt");
    chatgpt.name = QStringLiteral("ChatGPT plan");
    chatgpt.replaces = {QStringLiteral("OPENAI_API_KEY")};
    codex.plan = chatgpt;

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData(agentScreensWindow, QUrl(QStringLiteral("file:///screenshots/AgentScreens.qml")));
    const struct {
        const char *stem;
        QObject *page;
        QObject *card;
        QObject *signIns;
    } shots[] = {{"api-keys-page", &page, nullptr, nullptr},
                 {"connect-agent-card", nullptr, &card, nullptr},
                 {"terminal-sign-in", nullptr, nullptr, &signIns},
                 {"terminal-sign-in-failed", nullptr, nullptr, &failedSignIns},
                 {"device-code-sign-in", nullptr, nullptr, &deviceSignIns}};
    for (const auto &shot : shots) {
        std::unique_ptr<QObject> root(component.isReady() ? component.createWithInitialProperties(
                                          {{QStringLiteral("page"), QVariant::fromValue(shot.page)},
                                           {QStringLiteral("card"), QVariant::fromValue(shot.card)},
                                           {QStringLiteral("signIns"), QVariant::fromValue(shot.signIns)}})
                                                          : nullptr);
        auto *window = qobject_cast<QQuickWindow *>(root.get());
        if (!window) {
            std::fprintf(stderr, "%s: the window could not be loaded: %s\n", shot.stem, qPrintable(component.errorString()));
            ++failures;
            continue;
        }
        auto *action = static_cast<PlanSignInAction *>(shot.signIns);
        if (action == &signIns || action == &failedSignIns)
            action->show(PlanSignInRequest{QUuid::createUuid(), QUuid::createUuid(), claude, plan, nullptr});
        else if (action == &deviceSignIns)
            deviceSignIns.show(PlanSignInRequest{QUuid::createUuid(), QUuid::createUuid(), codex, chatgpt, nullptr});
        if (action)
            settleAgentScreens(200);
        settleAgentScreens(250);
        save(window, QString::fromLatin1(shot.stem));
        if (action) {
            action->dismiss();
            settleAgentScreens(100);
        }
    }
    return failures;
}
