#include "KeySheetsScreen.h"

#include "agents/AddApiKeyForm.h"
#include "agents/ApiKeyLibrary.h"
#include "agents/UseWhichKey.h"
#include "chat/screens/PlanSignInAction.h"
#include "chat/screens/PlanSignInServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

#include <cstdio>
#include <memory>

namespace {

// Lets events, timers and coroutines run for about the given time; sleeping instead would leave
// the windows undrawn.
void settle(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The Loader shows the adding sheet when form is set and the choosing sheet otherwise, so a null
// form is what selects the chooser. The window takes its size from the loaded sheet.
const char keySheetWindow[] = R"(
import QtQuick
import Vantle.Ui
import Vantle.Agents
AppWindow {
    id: window
    property QtObject form
    property QtObject chooser
    width: sheet.implicitWidth
    height: sheet.implicitHeight
    visible: true
    CanvasBackground { anchors.fill: parent }
    Loader {
        id: sheet
        anchors.fill: parent
        sourceComponent: window.form ? adder : chooserSheet
    }
    Component {
        id: adder
        AddApiKeySheet { form: window.form }
    }
    Component {
        id: chooserSheet
        UseWhichKeySheet { chooser: window.chooser }
    }
}
)";

const char signInWindow[] = R"(
import QtQuick
import Vantle.Ui
import Vantle.ChatActions
AppWindow {
    id: window
    property PlanSignInAction signIns
    width: 560
    height: 640
    visible: true
    CanvasBackground { anchors.fill: parent }
    PlanSignInPresenter {
        anchors.fill: parent
        action: window.signIns
    }
}
)";

// A server whose daemon hands out one code and then waits for the approval.
class WaitingServer : public PlanSignInServer {
public:
    std::optional<QString> serverName() const override { return QStringLiteral("atlas"); }
    QCoro::Task<void> connect() override { co_return; }
    QCoro::Task<void> checkAlive() override { co_return; }
    QCoro::Task<void> refresh() override { co_return; }
    // Hands out the same code for any agent and completes at once, so the action moves straight on
    // to waiting.
    QCoro::Task<AgentLogin> login(QString, Duration, int, std::function<void()>, TaskHandle) override
    {
        AgentLogin login;
        login.url = QStringLiteral("https://auth.openai.com/codex/device");
        login.code = QStringLiteral("K7PD-3XQM");
        login.expiresIn = 900;
        co_return login;
    }
    QCoro::Task<AgentLoginResult> loginWait(QString, Duration limit, int, std::function<void()>, TaskHandle handle) override
    {
        // A wait of more than ten seconds sleeps for its full limit, far longer than the 200 ms
        // before the picture, which keeps the code on show. A shorter one returns at once: with a
        // limit of exactly ten seconds the test is false. Both end in the same result.
        if (limit > seconds(10))
            co_await sleep(limit, handle);
        co_return AgentLoginResult{false, std::nullopt};
    }
    void cancelLogin(QString) override {}
    // This daemon's agent signs in by code: none of the terminal flow's calls come.
    QCoro::Task<AgentLogin> loginInTerminal(QString, int, int, Duration, int, std::function<void()>, TaskHandle) override
    {
        co_return AgentLogin();
    }
    std::shared_ptr<TerminalModel> signInTerminal(const TerminalInfo &) override { return nullptr; }
    void releaseSignInTerminal(const QString &) override {}
    QList<SessionInfo> sessions() const override { return {}; }
};

} // namespace

int KeySheetsScreen::render(const std::function<void(QQuickWindow *, const QString &)> &save)
{
    int failures = 0;
    // Declared before the form and the chooser, which are both given a pointer to it and so must
    // be destroyed first.
    ApiKeyLibrary library;
    library.add(QStringLiteral("gsk_personal_4f2a"), QStringLiteral("Personal Groq"), QStringLiteral("GROQ_API_KEY"), true);
    // A second key for the same variable, so the choosing sheet has more than one to offer.
    library.add(QStringLiteral("gsk_work_91bc"), QStringLiteral("Work"), QStringLiteral("GROQ_API_KEY"), false);
    AddApiKeyForm form(&library, KeyProvider::forEnv(QStringLiteral("GROQ_API_KEY")));
    // Filled in beforehand, so the sheet is drawn with a value entered.
    form.setValue(QStringLiteral("gsk_new_key_value"));
    UseWhichKey chooser(&library, KeyProvider::forEnv(QStringLiteral("GROQ_API_KEY")), QStringLiteral("atlas"));

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    {
        QQmlComponent component(&engine);
        component.setData(keySheetWindow, QUrl(QStringLiteral("file:///screenshots/KeySheets.qml")));
        // Exactly one of the two pointers is set in each row, matching the Loader's choice in
        // keySheetWindow.
        const struct {
            const char *stem;
            QObject *form;
            QObject *chooser;
        } shots[] = {{"add-api-key", &form, nullptr}, {"use-which-key", nullptr, &chooser}};
        for (const auto &shot : shots) {
            // A new window for each sheet, destroyed at the end of the turn; the component is
            // compiled once and used for both.
            std::unique_ptr<QObject> root(component.isReady() ? component.createWithInitialProperties(
                                              {{QStringLiteral("form"), QVariant::fromValue(shot.form)},
                                               {QStringLiteral("chooser"), QVariant::fromValue(shot.chooser)}})
                                                              : nullptr);
            auto *window = qobject_cast<QQuickWindow *>(root.get());
            if (!window) {
                std::fprintf(stderr, "%s: the window could not be loaded: %s\n", shot.stem, qPrintable(component.errorString()));
                ++failures;
                continue;
            }
            settle(150);
            save(window, QString::fromLatin1(shot.stem));
        }
    }
    {
        auto server = std::make_shared<WaitingServer>();
        // Returns the one shared server whatever id is asked for, which is why the request below
        // can carry freshly made ids that belong to nothing. The lambda's copy of the pointer
        // keeps the server alive as long as the action holds it.
        PlanSignInAction signIns([server](QUuid) { return server; });
        AgentInfo codex;
        codex.id = QStringLiteral("codex");
        codex.name = QStringLiteral("Codex");
        AgentPlan plan;
        plan.id = QStringLiteral("chatgpt");
        plan.name = QStringLiteral("ChatGPT Plus");
        QQmlComponent component(&engine);
        component.setData(signInWindow, QUrl(QStringLiteral("file:///screenshots/PlanSignIn.qml")));
        std::unique_ptr<QObject> root(component.isReady() ? component.createWithInitialProperties(
                                          {{QStringLiteral("signIns"), QVariant::fromValue<QObject *>(&signIns)}})
                                                          : nullptr);
        auto *window = qobject_cast<QQuickWindow *>(root.get());
        if (!window) {
            std::fprintf(stderr, "plan-sign-in: the window could not be loaded: %s\n", qPrintable(component.errorString()));
            return failures + 1;
        }
        // Shown only once the window is loaded, so the presenter is already there to react; the
        // 200 ms then let the login's answer reach the sheet.
        signIns.show(PlanSignInRequest{QUuid::createUuid(), QUuid::createUuid(), codex, plan, nullptr});
        settle(200);
        save(window, QStringLiteral("plan-sign-in"));
        // Dismissed while the window and server still exist, with 100 ms for the open wait to wind
        // down before this block destroys them.
        signIns.dismiss();
        settle(100);
    }
    return failures;
}
