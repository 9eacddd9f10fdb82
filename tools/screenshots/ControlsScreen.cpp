#include "ControlsScreen.h"

#include "chat/controls/ControlsRowModel.h"
#include "chat/controls/ControlsServer.h"
#include "chat/controls/DraftModel.h"
#include "chat/controls/GoalControlModel.h"
#include "chat/session/SessionModel.h"
#include "core/Defaults.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <cstdio>
#include <memory>

namespace {

// A chat link that answers every request and changes nothing.
class StillLink : public SessionConnection {
public:
    QUuid serverID() const override { return QUuid(); }
    bool isConnected() const override { return true; }
    std::optional<QString> daemonVersion() const override { return QStringLiteral("0.6.0"); }
    std::optional<QString> approvalDeviceID() const override { return std::nullopt; }
    std::optional<QString> home() const override { return QStringLiteral("/home/ann"); }
    QList<AgentInfo> agents() const override { return {}; }
    QList<SessionInfo> sessions() const override { return {}; }
    void replaceSession(const SessionInfo &) override {}
    QCoro::Task<void> refreshAgents() override { co_return; }
    // Completes without suspending and gives the same fixed reply whatever method and parameters
    // are sent, so a caller awaiting it goes straight on.
    QCoro::Task<QByteArray> send(QString, QJsonObject) override { co_return QByteArrayLiteral("{\"queued\":false}"); }
};

// Sets installed for each sample agent, so the ready flag is what tells them apart.
AgentInfo agent(const char *id, const char *name, bool ready)
{
    AgentInfo a;
    a.id = QString::fromLatin1(id);
    a.name = QString::fromLatin1(name);
    a.installed = true;
    a.ready = ready;
    return a;
}

// Malformed text gives a null document whose object() is empty, so a typo in the sample JSON
// reaches fromJson as an empty object and raises no error here.
ConfigOption option(const char *json)
{
    return ConfigOption::fromJson(QJsonDocument::fromJson(QByteArray(json)).object());
}

// A server with Claude ready and Codex waiting for a key; Codex's models load at once.
class SampleServer : public ControlsServer {
public:
    // Read afresh by link() on each call, which lets render() turn the one server from connected
    // to noDaemon between pictures. Nothing is signalled when it changes, so set it before
    // building the model that should see it.
    ControlsServer::Link state = Link::connected;
    QUuid serverID() const override { return QUuid(); }
    std::optional<QString> serverName() const override { return QStringLiteral("Atlas"); }
    Link link() const override { return state; }
    QString failureText() const override { return QString(); }
    bool reconnecting() const override { return false; }
    bool waitingForUnlock() const override { return false; }
    bool needsLogin() const override { return false; }
    bool isWindowsWithoutAgents() const override { return false; }
    bool aiOff() const override { return false; }
    std::optional<QString> daemonVersion() const override { return QStringLiteral("0.6.0"); }
    QList<AgentInfo> agents() const override
    {
        AgentInfo codex = agent("codex", "Codex", false);
        codex.keys = QStringList{QStringLiteral("OPENAI_API_KEY")};
        return {agent("claude", "Claude", true), codex};
    }
    // The agent's id is ignored: any agent asked about gets the same model option with two values.
    // No current_value is given.
    QCoro::Task<QList<ConfigOption>> agentOptions(QString) override
    {
        co_return QList<ConfigOption>{option(R"({"id":"model","name":"Model","category":"model","type":"select",
            "options":[{"value":"gpt-5","name":"GPT-5"},{"value":"o3","name":"o3"}]})")};
    }
    // Zero for any variable, including the one agents() lists for the agent that isn't ready.
    int keysFor(const QString &) const override { return 0; }
    void tryAgain() override {}
    void requestLogIn() override {}
    void turnOnAI() override {}
    void openChat(const QString &) override {}
};

// Keeps the event loop turning for about ms milliseconds instead of sleeping, so bindings, timers
// and animations go on. processEvents can return early when nothing is pending, hence the loop;
// its limit of 10 ms per pass keeps a steady stream of events from running far past the deadline.
// settle(0) handles no events at all.
void settle(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The required property must be given when the object is created, so the name passed to make() has
// to stay "controls". The column hangs from the bottom edge, which leaves the rest of the 440
// pixels of height free above the row.
const char rowWindow[] = R"(
import QtQuick
import QtQuick.Controls
import Vantle.Ui
import Vantle.Controls
AppWindow {
    id: window
    required property ControlsRowModel controls
    width: 720
    height: 440
    visible: true
    Column {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 12
        spacing: 6
        ChoiceNoteLine {
            width: parent.width
            note: window.controls.note
        }
        ControlsRow {
            width: parent.width
            controls: window.controls
        }
    }
}
)";

const char bannerWindow[] = R"(
import QtQuick
import Vantle.Ui
import Vantle.Controls
AppWindow {
    id: window
    required property DraftModel draft
    width: 560
    height: 90
    visible: true
    DraftRequirementBanner {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.margins: 12
        draft: window.draft
    }
}
)";

// The caller's root owns the created object; the returned pointer is only a view of it and dies
// when root is reset. The value goes in as an initial property because both windows declare theirs
// as required, and setting it after creation would be too late. The result is null if loading
// fails or if the root object is not a window.
QQuickWindow *make(QQmlEngine &engine, const char *source, const char *property, QObject *value, std::unique_ptr<QObject> &root)
{
    QQmlComponent component(&engine);
    // The text is compiled from memory; the URL serves as its base address and its name in error
    // messages.
    component.setData(source, QUrl(QStringLiteral("file:///screenshots/Controls.qml")));
    root.reset(component.isReady()
                   ? component.createWithInitialProperties({{QString::fromLatin1(property), QVariant::fromValue(value)}})
                   : nullptr);
    if (!root)
        std::fprintf(stderr, "controls: the window could not be loaded: %s\n", qPrintable(component.errorString()));
    return qobject_cast<QQuickWindow *>(root.get());
}

// Both objects are looked up by objectName, and a name that finds nothing is passed over in
// silence, so a renamed control shows up as a picture without its popover. The 50 ms after the
// click let anything it creates exist before the second lookup. The explicit open means the
// picture doesn't hang on the click alone.
void openPopover(QQuickWindow *window, const char *control, const char *popover)
{
    if (QObject *button = window->findChild<QObject *>(QString::fromLatin1(control)))
        QMetaObject::invokeMethod(button, "clicked");
    settle(50);
    if (QObject *popup = window->findChild<QObject *>(QString::fromLatin1(popover)))
        QMetaObject::invokeMethod(popup, "open");
}

// Asks each known popover to close without needing to know which one is open; absent ones are
// skipped.
void closePopovers(QQuickWindow *window)
{
    for (const char *name : {"permissionsPopover", "goalOptions", "modelPopover", "effortPopover", "contextPopover"})
        if (QObject *popup = window->findChild<QObject *>(QString::fromLatin1(name)))
            QMetaObject::invokeMethod(popup, "close");
}

} // namespace

// The order of the locals matters, as they are destroyed in reverse: the windows go before the
// engine and the models they show, and the models before the link and server they point to.
int ControlsScreen::render(const std::function<void(QQuickWindow *, const QString &stem)> &save)
{
    StillLink link;
    SampleServer server;
    SessionInfo info;
    info.id = QStringLiteral("c1");
    info.agent = QStringLiteral("claude");
    info.status = SessionStatus::idle;
    info.permissions = Permissions::autoMode;
    info.context = ContextUsage{132000, 200000};
    info.cost = Cost{0.84, QStringLiteral("USD")};
    info.keys = QMap<QString, QString>{{QStringLiteral("ANTHROPIC_API_KEY"), QStringLiteral("plan:claude")}};
    // Each current_value names one of the option's own values: opus, high and off. Keep them in
    // step when editing the lists.
    info.config = {
        option(R"({"id":"model","name":"Model","category":"model","type":"select","current_value":"opus",
            "options":[{"value":"opus","name":"Opus","description":"Opus · For the hardest work"},
                       {"value":"sonnet","name":"Sonnet","description":"Fast and capable"}]})"),
        option(R"({"id":"effort","name":"Effort","category":"thought_level","type":"select","current_value":"high",
            "options":[{"value":"default","name":"Default"},{"value":"low","name":"Low"},{"value":"medium","name":"Medium"},
                       {"value":"high","name":"High"},{"value":"max","name":"Max"}]})"),
        option(R"({"id":"fast","name":"Fast","category":"model_config","type":"toggle","current_value":"off",
            "options":[{"value":"on","name":"On"},{"value":"off","name":"Off"}]})"),
    };
    SessionModel model(info, &link, false);
    // Set before the row model is built, so the row finds an attached session from the start.
    model.setIsAttached(true);
    ControlsRowModel row(&model, &server);

    int failures = 0;
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    std::unique_ptr<QObject> root;
    QQuickWindow *window = make(engine, rowWindow, "controls", &row, root);
    if (!window)
        return 1;
    window->show();
    settle(200);
    save(window, QStringLiteral("controls-row"));
    // Picture name, then the control to click and the popover to open: "controls-model" clicks
    // modelControl and opens modelPopover.
    const std::pair<const char *, std::pair<const char *, const char *>> popovers[] = {
        {"controls-permissions", {"permissionsControl", "permissionsPopover"}},
        {"controls-model", {"modelControl", "modelPopover"}},
        {"controls-effort", {"effortControl", "effortPopover"}},
        {"controls-context", {"contextControl", "contextPopover"}},
    };
    for (const auto &[stem, names] : popovers) {
        openPopover(window, names.first, names.second);
        settle(300);
        save(window, QString::fromLatin1(stem));
        // Closed and given 100 ms before the next turn, so that one popover doesn't linger in the
        // following picture.
        closePopovers(window);
        settle(100);
    }
    row.goal()->turnOn();
    settle(300);
    save(window, QStringLiteral("controls-goal"));
    // Switched off again before the note is set, so the next picture shows the note without the
    // goal.
    row.goal()->turnOff();
    model.setChoiceProblem(QStringLiteral("Sonnet isn't available on this plan."));
    settle(300);
    save(window, QStringLiteral("controls-note"));

    SessionModel draft(&link, std::nullopt);
    // Changed only now, after the row's last picture, because the row uses the same server; and
    // before the draft model is built, so that model starts from the new state.
    server.state = ControlsServer::Link::noDaemon;
    DraftModel draftModel(&draft, &server);
    std::unique_ptr<QObject> bannerRoot;
    if (QQuickWindow *banner = make(engine, bannerWindow, "draft", &draftModel, bannerRoot)) {
        banner->show();
        settle(200);
        save(banner, QStringLiteral("controls-draft"));
    } else {
        ++failures;
    }
    return failures;
}
