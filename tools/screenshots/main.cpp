// Renders the app's screens offscreen to PNG files for review: vantle-screenshots <out-folder>.
//
// Each screen is drawn in a few themes and appearances. The app's settings and files live in a
// temporary home and its secrets in memory, so the user's own are never read or changed; nothing
// connects to a server.

#include "AddServerScreen.h"
#include "browser/BrowserAgent.h"
#include "chat/panes/ChatOpenings.h"
#include "connection/wire/TerminalInfo.h"
#include "SetUpScreen.h"
#include "BrowserAccessScreen.h"
#include "ChatPanesScreen.h"
#include "ChatPicturesScreen.h"
#include "ChatToolbarScreen.h"
#include "ReplyScreen.h"
#include "ControlsScreen.h"
#include "FilesScreen.h"
#include "KeySheetsScreen.h"
#include "WebSheetsScreen.h"
#include "servers/SshKeyLibrary.h"
#include "servers/access/DeviceOwnerCheck.h"
#include "AgentScreensScreen.h"
#include "SidebarScreen.h"
#include "SnippetsScreen.h"
#include "WebTabScreen.h"
#include "WrenScreen.h"
#include "UsageSample.h"

#include "account/SyncService.h"
#include "core/sync/PairingOffer.h"
#include "app/model/AppModel.h"
#include "app/model/AppStatus.h"
#include "app/model/NotificationMute.h"
#include "app/model/RecentChats.h"
#include "app/model/SidebarSheet.h"
#include "app/model/TunnelChoices.h"
#include "testing/FakeTunnel.h"
#include "tunnel/DirectTunnel.h"
#include "tunnel/TunnelController.h"
#include "app/model/VantleApp.h"
#include "app/sidebar/SidebarEntries.h"
#include "app/sidebar/SidebarRow.h"
#include "app/window/views/RootViewModel.h"
#include "app/window/views/WindowManager.h"
#include "chat/screens/SessionActionHost.h"
#include "chat/composer/ComposerBar.h"
#include "chat/connections/ChatConnectionLibrary.h"
#include "chat/connections/ConnectionRelay.h"
#include "chat/composer/ComposerServer.h"
#include "chat/composer/Dictation.h"
#include "connection/ConnectionAgents.h"
#include "connection/wire/AgentInfo.h"
#include "connection/ConnectionSchedules.h"
#include "connection/wire/ScheduleInfo.h"
#include "chat/composer/PastedTextRules.h"
#include "chat/reply/LinkPrompt.h"
#include "chat/reply/views/ReplyLinks.h"
#include "chat/session/SessionModel.h"
#include "chat/transcript/views/DiffData.h"
#include "chat/transcript/views/TranscriptContext.h"
#include "core/AppPaths.h"
#include "core/Json.h"
#include "core/Clock.h"
#include "core/Defaults.h"
#include "core/TaskHandle.h"
#include "core/vault/SecretStore.h"
#include "connection/ServerConnection.h"
#include "forwards/ForwardLibrary.h"
#include "forwards/SavedForward.h"
#include "files/FolderPicker.h"
#include "servers/Server.h"
#include "servers/ServerStore.h"
#include "servers/views/EngineApp.h"
#include "testing/FakeAudioInput.h"
#include "testing/FakeSpeechRecognizer.h"
#include "testing/SampleChat.h"
#include "usage/screens/UsageWindowModel.h"

#include <QDir>
#include <QBuffer>
#include <QElapsedTimer>
#include <QLinearGradient>
#include <QPainter>
#include <QQmlContext>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <cmath>
#include <cstdio>
#include <functional>

#include <memory>

namespace {

struct Look {
    const char *suffix;
    const char *themeColor;
    const char *appearance;
};

const Look looks[] = {
    {"light", "neutral", "light"},
    {"dark", "neutral", "dark"},
    {"fern-light", "fern", "light"},
    {"ocean-dark", "ocean", "dark"},
};

// The chat's server as the composer reads it: a connected daemon that repeats messages.
class ScreenServer : public ComposerServer {
public:
    using ComposerServer::ComposerServer;
    std::optional<QString> daemonVersion() const override { return QStringLiteral("0.6.0"); }
    Link link() const override { return Link::connected; }
    bool waitingForUnlock() const override { return false; }
    bool reconnecting() const override { return false; }
    bool needsLogin() const override { return false; }
    bool hasServerRecord() const override { return true; }
    bool hasSchedule(const QString &) const override { return false; }
    QCoro::Task<void> createRepeat(QString, QString, ScheduleEvery, bool) override { co_return; }
    void requestLogIn() override {}
};

// Starts a dictation of the composer on stand-ins for the microphone and the recogniser.
void startDictating(ComposerBar &bar)
{
    auto audio = std::make_shared<FakeAudioInput>();
    auto *dictation = new Dictation(Dictation::Services{audio, std::make_shared<FakeSpeechRecognizer>(), {}}, &bar);
    bar.speech().setDictation(dictation);
    QCoro::waitFor(dictation->start(std::nullopt, {}));
    if (audio->last)
        audio->last->power = -14;
}

// The composer of a chat in one of its states, drawn in a window of its own.
struct ComposerScreen {
    const char *name;
    std::function<void(SessionModel &, ComposerBar &)> set;
};

QByteArray samplePicture(QColor from, QColor to)
{
    QImage image(240, 160, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 240, 160);
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    painter.fillRect(image.rect(), gradient);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "png");
    return bytes;
}

const ComposerScreen composerScreens[] = {
    {"composer-empty", [](SessionModel &, ComposerBar &) {}},
    {"composer-text",
     [](SessionModel &model, ComposerBar &) {
         model.setComposerText(QStringLiteral("Can you look at why the nightly build fails on the arm runners?"));
     }},
    {"composer-attachments",
     [](SessionModel &model, ComposerBar &) {
         model.setComposerText(QStringLiteral("Here is the log and the screenshots."));
         model.setComposerImages({ImageAttachment{QUuid::createUuid(), "image/png", samplePicture(Qt::darkCyan, Qt::yellow)},
                                  ImageAttachment{QUuid::createUuid(), "image/png", samplePicture(Qt::darkBlue, Qt::magenta)}});
         model.setComposerFiles({FileAttachment{QUuid::createUuid(), "build-failure-report-2026-12-16.txt", "text/plain",
                                                QByteArray(48000, 'x')},
                                 FileAttachment{QUuid::createUuid(), "config.yaml", "text/yaml", QByteArray(900, 'y')}});
         model.setComposerPastes({PastedTextRules::make(QString("error: linker failed\n").repeated(420))});
     }},
    {"composer-slash",
     [](SessionModel &model, ComposerBar &) {
         model.setCommands({SlashCommand{"compact", QStringLiteral("Summarise the chat so far"), std::nullopt},
                            SlashCommand{"clear", QStringLiteral("Start over"), std::nullopt},
                            SlashCommand{"cost", std::nullopt, std::nullopt},
                            SlashCommand{"review", QStringLiteral("Review a pull request"),
                                         SlashCommand::Input{QStringLiteral("<number>")}}});
         model.setComposerText(QStringLiteral("/c"));
     }},
    {"composer-problem",
     [](SessionModel &model, ComposerBar &bar) {
         model.setComposerText(QStringLiteral("Try again please"));
         model.setProblem(QStringLiteral("That file isn't an image Vantle can send."));
         bar.setGoalLit(true);
     }},
    {"composer-repeat",
     [](SessionModel &model, ComposerBar &bar) {
         model.setComposerText(QStringLiteral("Summarise yesterday's failed builds."));
         model.setComposerImages({ImageAttachment{QUuid::createUuid(), "image/png", samplePicture(Qt::darkGreen, Qt::cyan)}});
         bar.repeat().setRepeatLit(true);
     }},
    {"composer-repeat-options",
     [](SessionModel &model, ComposerBar &bar) {
         model.setComposerText(QStringLiteral("Summarise yesterday's failed builds."));
         bar.repeat().setRepeatLit(true);
         bar.repeat().setShowingRepeatOptions(true);
     }},
    {"composer-dictating", [](SessionModel &, ComposerBar &bar) { startDictating(bar); }},
};

const char composerWindow[] = R"(
import QtQuick
import Vantle.Ui
import Vantle.Composer
AppWindow {
    width: 640
    height: 300
    visible: true
    ComposerBarView {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 10
        bar: composerBar
    }
}
)";

// A chat holding every kind of transcript item, all of its rows laid out in one tall window.
const char *transcriptWindow = R"(
import QtQuick
import Vantle.Ui
import Vantle.Transcript
AppWindow {
    id: window
    required property TranscriptContext transcript
    width: 760
    height: list.contentHeight + 40
    // The chat view's rows, every one laid out: an item's view or a work stretch.
    ListView {
        id: list
        objectName: "transcriptList"
        anchors.fill: parent
        spacing: 14
        topMargin: 16
        leftMargin: 20
        rightMargin: 20
        model: TranscriptRowList { session: window.transcript.session }
        delegate: Item {
            id: row
            required property string rowId
            required property string kind
            required property var item
            required property var stretch
            required property bool live
            required property var turn
            width: list.width - list.leftMargin - list.rightMargin
            implicitHeight: loader.item ? loader.item.implicitHeight : 0
            Loader {
                id: loader
                width: row.width
                sourceComponent: row.kind === "work" ? workRow : itemRow
            }
            Component {
                id: itemRow
                TranscriptItemView { item: row.item; turn: row.turn; context: window.transcript }
            }
            Component {
                id: workRow
                WorkStretchView { stretch: row.stretch; live: row.live; context: window.transcript }
            }
        }
    }
}
)";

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

void settle(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

Server server(const char *name, const char *group, const char *color, const char *icon, QStringList tags)
{
    Server s;
    s.name = QString::fromLatin1(name);
    // Under the name set aside for names that never exist: the app answers it itself, and no
    // screen's try to reach a sample server asks a name server.
    s.host = s.name.toLower() + QStringLiteral(".invalid");
    s.user = QStringLiteral("ann");
    s.group = QString::fromLatin1(group);
    s.hostKey = QStringLiteral("ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAI") + s.name;
    if (color)
        s.color = QString::fromLatin1(color);
    if (icon)
        s.icon = QString::fromLatin1(icon);
    s.setTags(tags);
    return s;
}

SessionInfo chat(const char *id, const char *title, SessionStatus status, bool unread, double minutesAgo)
{
    SessionInfo info;
    info.id = QString::fromLatin1(id);
    info.title = QString::fromLatin1(title);
    info.agent = QStringLiteral("claude");
    info.status = status;
    info.unread = unread;
    // Dated as a day's work is: the rows read "12m", "3h", not the time since the epoch.
    info.updatedAt = Clock::current().now().addingSeconds(-minutesAgo * 60);
    info.createdAt = info.updatedAt.addingSeconds(-3600);
    return info;
}

// Waits (at most a few seconds) until every diff in the window has its lines: they are worked
// out away from the main thread.
void awaitDiffs(QQuickWindow *window)
{
    const auto pending = [window] {
        QList<QQuickItem *> items{window->contentItem()};
        while (!items.isEmpty()) {
            QQuickItem *at = items.takeLast();
            for (const DiffData *diff : at->findChildren<DiffData *>(Qt::FindDirectChildrenOnly))
                if (!diff->ready())
                    return true;
            items += at->childItems();
        }
        return false;
    };
    QElapsedTimer timer;
    timer.start();
    while (pending() && timer.elapsed() < 5000)
        settle(20);
}

// The composer's dictation bar while it records a few seconds of speech, and while it transcribes;
// `grab` saves the window in every look under a name. The recorder and recogniser are stand-ins
// on a manual clock, so the pictures are the same on every run. The number of failures.
int renderDictationBar(const std::function<void(QQuickWindow *, const QString &)> &grab)
{
    ScopedManualClock time;
    auto audio = std::make_shared<FakeAudioInput>();
    auto recognizer = std::make_shared<FakeSpeechRecognizer>();
    recognizer->hold = Promise<void>();
    Dictation dictation(Dictation::Services{audio, recognizer, {}});
    QCoro::waitFor(dictation.start(std::nullopt, {}));
    if (!dictation.isRecording()) {
        std::fprintf(stderr, "dictation-bar: the dictation did not start\n");
        return 1;
    }
    // Seven seconds of syllables: loud and quiet in turn.
    for (int i = 0; i < 140; ++i) {
        audio->last->power = -42 + 36 * std::abs(std::sin(i * 0.45)) * (0.6 + 0.4 * std::sin(i * 0.11));
        time.clock.advanceSeconds(Dictation::sampleInterval);
    }

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData(R"(
import QtQuick
import Vantle.Ui
import Vantle.Composer

AppWindow {
    id: window

    property Dictation dictation
    width: 440
    height: 54
    visible: true

    DictationBar {
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 12
        dictation: window.dictation
    }
}
)",
                      QUrl(QStringLiteral("file:///screenshots/DictationBar.qml")));
    std::unique_ptr<QObject> root(component.isReady() ? component.createWithInitialProperties(
                                                           {{QStringLiteral("dictation"), QVariant::fromValue(&dictation)}})
                                                     : nullptr);
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    if (!window) {
        std::fprintf(stderr, "dictation-bar: the window could not be loaded: %s\n", qPrintable(component.errorString()));
        return 1;
    }
    grab(window, QStringLiteral("dictation-bar-recording"));
    auto finishing = dictation.finish();
    settle(400);
    grab(window, QStringLiteral("dictation-bar-transcribing"));
    dictation.cancel();
    return 0;
}

} // namespace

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
        server("Atlas", "Production", "blue", nullptr, {QStringLiteral("web"), QStringLiteral("eu")}),
        server("Borealis", "Production", "green", "logo:ubuntu", {QStringLiteral("db")}),
        server("Cirrus", "", "orange", nullptr, {}),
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
    model->connection(servers[0].id).setSessions({chat("c1", "Fix the login page", SessionStatus::needsApproval, false, 12),
                                                  chat("c2", "Nightly backups", SessionStatus::idle, true, 3 * 60),
                                                  sample});
    model->connection(servers[1].id).setSessions({chat("c3", "Tune slow queries", SessionStatus::working, false, 40)});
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
    windows.setSheetView(QStringLiteral("keysPage"), QUrl(QStringLiteral("qrc:/qt/qml/Vantle/Keys/KeysView.qml")));
    windows.setSheetView(QStringLiteral("accessPage"), QUrl(QStringLiteral("qrc:/qt/qml/Vantle/Keys/AccessGridView.qml")));
    windows.setSheetView(QStringLiteral("keyBanners"), QUrl(QStringLiteral("qrc:/qt/qml/Vantle/Keys/KeyBanners.qml")));

    // The update notice's answer, as if the maker's service had given it.
    const auto answer = [&](const char *reply) {
        const QByteArray body(reply);
        model->appStatus().fetch = [body](HttpRequest) -> QCoro::Task<HttpResponse> { co_return HttpResponse{200, body}; };
        QCoro::waitFor(model->appStatus().check());
    };
    // The main window with one of its menus or prompts opened, as a click would open it.
    const auto openMainThen = [&](std::function<void(QQuickWindow *)> then) {
        QQuickWindow *window = windows.openMain();
        if (window) {
            settle(200);
            then(window);
            // A menu fades in: shown whole, not halfway.
            settle(600);
        }
        return window;
    };
    // Looked up by the item tree too: views made from a component at run time are items of the
    // window without being its QObject children.
    const std::function<QObject *(QQuickItem *, const QString &)> namedItem = [&](QQuickItem *item, const QString &name) -> QObject * {
        if (item->objectName() == name)
            return item;
        if (QObject *found = item->findChild<QObject *>(name))
            return found;
        for (QQuickItem *child : item->childItems())
            if (QObject *found = namedItem(child, name))
                return found;
        return nullptr;
    };
    const auto clickNamed = [&](QQuickWindow *window, const char *name) {
        const QString wanted = QString::fromLatin1(name);
        QObject *found = window->findChild<QObject *>(wanted);
        if (!found)
            found = namedItem(window->contentItem(), wanted);
        if (found)
            QMetaObject::invokeMethod(found, "clicked");
        else
            std::fprintf(stderr, "no %s in the window\n", name);
    };
    // The account page in Settings over a sample service that is never reached, and one of its sheets.
    const auto withAccountService = [&] {
        Defaults::shared().setString(QStringLiteral("account.serviceAddress"), QStringLiteral("http://127.0.0.1:9"));
    };
    const auto withoutAccountService = [&] {
        Defaults::shared().remove(QStringLiteral("account.serviceAddress"));
        settle(100);
    };
    const auto accountSheet = [&](const char *button) {
        QQuickWindow *window = windows.openSettings(QStringLiteral("account"));
        if (window) {
            settle(300);
            clickNamed(window, button);
            settle(600);
        }
        return window;
    };
    const auto samplePairingLink = [] {
        PairingLink link;
        link.service = ServiceAddress::parse(QStringLiteral("http://127.0.0.1:9"));
        link.offer = QString(32, QLatin1Char('a'));
        link.boxKey = QByteArray(32, '\x11');
        link.deviceKey = QByteArray(32, '\x22');
        link.deviceName = QStringLiteral("Ann's ThinkPad");
        return link.text();
    };
    ReplyLinks *links = nullptr;
    struct Screen {
        const char *name;
        std::function<void()> before;
        std::function<QQuickWindow *()> open;
        std::function<void()> after;
    };
    const std::function<void()> nothing = [] {};
    // The sample chat with its history, as its server would have sent it.
    const auto loadSampleChat = [&] {
        SessionModel *sample = model->connection(servers[0].id).model(SampleChat::chatID);
        if (sample && sample->settledRows().isEmpty()) {
            sample->applyEvents(SampleChat::events());
            sample->setAwaitingHistory(false);
        }
    };
    // The schedules of two servers: a chat's repeat and a schedule of its own on the first, a paused
    // one whose last run failed on the second; the agent's options as its daemon listed them.
    const auto withSchedules = [&] {
        ServerConnection &c = model->connection(servers[0].id);
        ConfigOption modelOption;
        modelOption.id = QStringLiteral("model");
        modelOption.name = QStringLiteral("Model");
        modelOption.category = QStringLiteral("model");
        modelOption.currentValue = JSONValue(QStringLiteral("sonnet"));
        modelOption.options = QList<ConfigOption::Choice>{{QStringLiteral("opus"), QStringLiteral("Opus"), {}, {}},
                                                          {QStringLiteral("sonnet"), QStringLiteral("Sonnet"), {}, {}}};
        ConfigOption effort = modelOption;
        effort.id = QStringLiteral("effort");
        effort.category = QStringLiteral("thought_level");
        effort.currentValue = JSONValue(QStringLiteral("high"));
        effort.options = QList<ConfigOption::Choice>{{QStringLiteral("low"), QStringLiteral("Low"), {}, {}},
                                                     {QStringLiteral("medium"), QStringLiteral("Medium"), {}, {}},
                                                     {QStringLiteral("high"), QStringLiteral("High"), {}, {}}};
        c.connectionAgents().optionsCache.insert(QStringLiteral("claude"), {{modelOption, effort}, Clock::current().now()});
        AgentInfo claude;
        claude.id = QStringLiteral("claude");
        claude.name = QStringLiteral("Claude");
        claude.installed = claude.ready = true;
        c.setAgents({claude});
        ScheduleInfo nightly;
        nightly.id = QStringLiteral("nightly");
        nightly.name = QStringLiteral("Nightly tests");
        nightly.agent = QStringLiteral("claude");
        nightly.cwd = QStringLiteral("/srv/app");
        nightly.prompt = QStringLiteral("Run the test suite and summarise any failures.");
        nightly.timeZone = QStringLiteral("Europe/Berlin");
        nightly.enabled = true;
        nightly.every = ScheduleEvery{ScheduleEvery::Daily{QStringLiteral("02:30")}};
        nightly.nextRunAt = Clock::current().now().addingSeconds(5 * 3600);
        nightly.config = QMap<QString, JSONValue>{{QStringLiteral("model"), JSONValue(QStringLiteral("opus"))}};
        ScheduleInfo repeat = nightly;
        repeat.id = QStringLiteral("repeat");
        repeat.name = QStringLiteral("Check the deploy");
        repeat.prompt = QStringLiteral("Check that last night's deploy is healthy and tell me what changed.");
        repeat.every = ScheduleEvery{ScheduleEvery::Weekdays{QStringLiteral("09:00")}};
        repeat.chatId = SampleChat::chatID;
        repeat.config.reset();
        c.connectionSchedules().setSchedules({nightly, repeat});
        ScheduleInfo vacuum = nightly;
        vacuum.id = QStringLiteral("vacuum");
        vacuum.name = QStringLiteral("Vacuum the database");
        vacuum.enabled = false;
        vacuum.every = ScheduleEvery{ScheduleEvery::Weekly{QStringLiteral("sunday"), QStringLiteral("04:00")}};
        vacuum.lastResult = QStringLiteral("failed: the agent stopped");
        model->connection(servers[1].id).connectionSchedules().setSchedules({vacuum});
    };
    const auto withoutSchedules = [&] {
        ServerConnection &c = model->connection(servers[0].id);
        c.connectionSchedules().setSchedules({});
        c.connectionAgents().optionsCache.clear();
        c.setAgents({});
        model->connection(servers[1].id).connectionSchedules().setSchedules({});
    };
    const auto openSchedulesThen = [&](std::function<void(QObject *)> then) {
        QQuickWindow *window = windows.openSettings(QStringLiteral("schedules"));
        if (window) {
            settle(200);
            if (QObject *list = namedItem(window->contentItem(), QStringLiteral("schedulesModel")))
                then(list);
            settle(400);
        }
        return window;
    };
    const auto editSchedule = [&](QObject *list, int server, const char *id) {
        QMetaObject::invokeMethod(list, "edit", Q_ARG(QString, uuidText(servers[server].id)),
                                  Q_ARG(QString, QString::fromLatin1(id)));
    };
    // The SSH Keys page with a few keys of this computer's, one of them on a server.
    const auto sampleKeys = [&] {
        if (model->sshKeys().keys().size() < 2) {
            const ManagedKey work = model->sshKeys().generate(QStringLiteral("Work key"), false);
            model->sshKeys().generate(QStringLiteral("Deploy (CI)"), false);
            model->sshKeys().noteKeyLogin(servers[0].id, QStringLiteral("root"), {work.fingerprint});
        }
        model->showPage(AppModel::Page::keys);
    };
    const Screen screens[] = {
        {"main-window", nothing, [&] { return windows.openMain(); }, nothing},
        {"ssh-keys", sampleKeys, [&] { return windows.openMain(); }, [&] { model->showPage(AppModel::Page::servers); }},
        {"ssh-key-details", sampleKeys,
         [&] { return openMainThen([&](QQuickWindow *window) { clickNamed(window, "keyCard:Work key"); }); },
         [&] { model->showPage(AppModel::Page::servers); }},
        {"ssh-key-create", sampleKeys,
         [&] { return openMainThen([&](QQuickWindow *window) { clickNamed(window, "createKey"); }); },
         [&] { model->showPage(AppModel::Page::servers); }},
        {"ssh-key-import", sampleKeys,
         [&] { return openMainThen([&](QQuickWindow *window) { clickNamed(window, "importKey"); }); },
         [&] { model->showPage(AppModel::Page::servers); }},
        {"ssh-key-export", sampleKeys,
         [&] {
             return openMainThen([&](QQuickWindow *window) {
                 clickNamed(window, "keyCard:Work key");
                 settle(300);
                 clickNamed(window, "exportKey");
             });
         },
         [&] { model->ownerCheck().cancel(); model->showPage(AppModel::Page::servers); }},
        {"ssh-key-install", sampleKeys,
         [&] {
             return openMainThen([&](QQuickWindow *window) {
                 clickNamed(window, "keyCard:Work key");
                 settle(300);
                 clickNamed(window, "installOnServers");
             });
         },
         [&] { model->showPage(AppModel::Page::servers); }},
        {"access-grid", [&] { sampleKeys(); model->showPage(AppModel::Page::access); }, [&] { return windows.openMain(); },
         [&] { model->showPage(AppModel::Page::servers); }},
        {"main-window-login-needed",
         [&] { model->openChat({servers[2].id, QStringLiteral("c9")}); },
         [&] { return windows.openMain(); },
         [&] { model->setSelection(std::nullopt); model->setSelectedServerID(std::nullopt); }},
        {"new-chat-sheet",
         [&] { model->setChoosingChatServer(true); },
         [&] { return windows.openMain(); },
         [&] { model->setChoosingChatServer(false); }},
        {"main-window-chat",
         [&] { loadSampleChat(); model->openChat({servers[0].id, SampleChat::chatID}); },
         [&] { return windows.openMain(); },
         [&] { model->setSelection(std::nullopt); model->setSelectedServerID(std::nullopt); }},
        {"draft-connect-card",
         [&] {
             // A new chat whose agent still needs a sign-in or a key: the card stands where the
             // empty chat's prompt would.
             ServerConnection &c = model->connection(servers[0].id);
             c.setState(ServerConnection::State::connected());
             AgentInfo claude;
             claude.id = QStringLiteral("claude");
             claude.name = QStringLiteral("Claude");
             claude.installed = true;
             claude.keys = QStringList{QStringLiteral("ANTHROPIC_API_KEY")};
             claude.credential = QStringLiteral("missing");
             claude.reason = QStringLiteral("Claude needs a sign-in or an API key.");
             claude.plan = AgentPlan{QStringLiteral("claude"), QStringLiteral("Claude plan"), false,
                                     {QStringLiteral("ANTHROPIC_API_KEY")}, {}, QStringLiteral("terminal")};
             c.setAgents({claude});
             model->newChat(servers[0]);
             if (SessionModel *draft = model->draft()) {
                 SessionInfo info = draft->info();
                 info.agent = QStringLiteral("claude");
                 draft->setInfo(info);
             }
         },
         [&] { return windows.openMain(); },
         [&] {
             model->setShowingDraft(false);
             model->connection(servers[0].id).setAgents({});
             model->connection(servers[0].id).setState(ServerConnection::State::idle());
         }},
        {"main-window-chat-800x600",
         [&] {
             // A small screen with the chat's pane open: the title and the composer's prompt stay.
             loadSampleChat();
             TerminalInfo shell;
             shell.id = QStringLiteral("t-small");
             shell.title = QStringLiteral("zsh");
             shell.status = QStringLiteral("running");
             shell.updatedAt = Clock::current().now().addingSeconds(-5 * 60);
             model->connection(servers[0].id).setTerminals({shell});
             model->chatOpenings().updatePane(servers[0].id, SampleChat::chatID,
                                              [&](ChatPane &pane) { pane.add(ChatOpening::terminal(servers[0].id, shell.id)); });
             model->openChat({servers[0].id, SampleChat::chatID});
         },
         [&] {
             QQuickWindow *window = windows.openMain();
             if (window)
                 window->resize(800, 600);
             return window;
         },
         [&] {
             model->chatOpenings().updatePane(servers[0].id, SampleChat::chatID, [&](ChatPane &pane) {
                 pane.tabs.clear();
                 pane.shown = false;
             });
             model->connection(servers[0].id).setTerminals({});
             model->setSelection(std::nullopt);
             model->setSelectedServerID(std::nullopt);
         }},
        {"main-window-sidebar-over-800x600",
         [&] {
             // The sidebar asked for over a chat and its pane that leave it no room beside them.
             loadSampleChat();
             TerminalInfo shell;
             shell.id = QStringLiteral("t-small");
             shell.title = QStringLiteral("zsh");
             shell.status = QStringLiteral("running");
             shell.updatedAt = Clock::current().now().addingSeconds(-5 * 60);
             model->connection(servers[0].id).setTerminals({shell});
             model->chatOpenings().updatePane(servers[0].id, SampleChat::chatID,
                                              [&](ChatPane &pane) { pane.add(ChatOpening::terminal(servers[0].id, shell.id)); });
             model->openChat({servers[0].id, SampleChat::chatID});
         },
         [&] {
             QQuickWindow *window = windows.openMain();
             if (window) {
                 window->resize(800, 600);
                 settle(200);
                 if (auto *root = window->findChild<RootViewModel *>())
                     root->toggleSidebar();
             }
             return window;
         },
         [&] {
             if (auto *main = windows.openMain())
                 if (auto *root = main->findChild<RootViewModel *>())
                     root->closeFloatingSidebar();
             model->connection(servers[0].id).setTerminals({});
             model->chatOpenings().updatePane(servers[0].id, SampleChat::chatID, [&](ChatPane &pane) {
                 pane.tabs.clear();
                 pane.shown = false;
             });
             model->setSelection(std::nullopt);
             model->setSelectedServerID(std::nullopt);
         }},
        {"main-window-draft-800x600",
         [&] { model->newChat(servers[0]); },
         [&] {
             QQuickWindow *window = windows.openMain();
             if (window)
                 window->resize(800, 600);
             return window;
         },
         [&] { model->leaveDraft(); model->setDraft(nullptr); }},
        {"chat-window", loadSampleChat,
         [&] { return windows.openChat(servers[0].id.toString(QUuid::WithoutBraces), SampleChat::chatID); }, nothing},
        {"chat-peer-messages",
         [&] {
             // The sample chat's messages to and from the docs chat, known by their connection.
             loadSampleChat();
             ChatConnection docs;
             docs.id = QStringLiteral("l1");
             docs.a = {servers[0].id, SampleChat::chatID, QStringLiteral("Login fix"), std::nullopt};
             docs.b = {servers[1].id, QStringLiteral("c3"), QStringLiteral("Docs chat"), std::nullopt};
             docs.aSends = true;
             docs.bSends = true;
             model->chatConnections().setConnections({docs});
         },
         [&] { return windows.openChat(servers[0].id.toString(QUuid::WithoutBraces), SampleChat::chatID); },
         [&] { model->chatConnections().setConnections({}); }},
        {"settings-window", nothing, [&] { return windows.openSettings(QStringLiteral("device")); }, nothing},
        {"update-required",
         [&] { answer(R"({"update":"required","url":"https://vantle.example/download"})"); },
         [&] { return windows.openMain(); },
         [&] { answer(R"({"update":"none"})"); }},
        {"update-banner",
         [&] { answer(R"({"update":"suggested","version":"3.0","url":"https://vantle.example/download"})"); },
         [&] { return windows.openMain(); },
         [&] { answer(R"({"update":"none"})"); }},
        {"mute-bell",
         [&] { model->mute().choose(int(NotificationMute::Choice::hour)); },
         [&] { return openMainThen([&](QQuickWindow *window) { clickNamed(window, "muteBell"); }); },
         [&] { model->mute().unmute(); }},
        {"tag-filter",
         [&] { model->setTagFilter(QStringLiteral("web")); },
         [&] { return windows.openMain(); },
         [&] { model->setTagFilter(std::nullopt); }},
        {"link-prompt",
         [&] { loadSampleChat(); model->openChat({servers[0].id, SampleChat::chatID}); },
         [&] {
             return openMainThen([&](QQuickWindow *) {
                 links = engine.singletonInstance<ReplyLinks *>(qmlTypeId("Vantle.Reply", 1, 0, "ReplyLinks"));
                 if (links) {
                     links->setSystemOpener([](const QUrl &) { return true; });
                     links->open(QStringLiteral("vscode://file/srv/app/src/login.ts:42"));
                 }
             });
         },
         [&] {
             if (links)
                 links->prompt()->answer(false);
             model->setSelection(std::nullopt);
             model->setSelectedServerID(std::nullopt);
         }},
        {"server-page",
         [&] { model->setSelectedServerID(servers[0].id); },
         [&] { return windows.openMain(); },
         [&] { model->setSelectedServerID(std::nullopt); }},
        {"edit-connection-sheet",
         [&] { model->setRequestedSheet(SidebarSheet::of(SidebarSheet::Kind::editConnection, servers[0])); },
         [&] { return windows.openMain(); },
         [&] { model->setRequestedSheet(std::nullopt); }},
        {"rename-server-sheet",
         [&] { model->setRequestedSheet(SidebarSheet::of(SidebarSheet::Kind::renameServer, servers[1])); },
         [&] { return windows.openMain(); },
         [&] { model->setRequestedSheet(std::nullopt); }},
        {"server-login-sheet",
         [&] { model->setRequestedSheet(SidebarSheet::logIn(servers[2])); },
         [&] { return windows.openMain(); },
         [&] { model->setRequestedSheet(std::nullopt); }},
        {"main-window-draft",
         [&] { model->newChat(servers[0]); },
         [&] { return windows.openMain(); },
         [&] { model->leaveDraft(); model->setDraft(nullptr); }},
        {"forward-editor-sheet",
         [&] { model->newForward(servers[0]); },
         [&] { return windows.openMain(); },
         [&] { model->setEditingForward(std::nullopt); }},
        {"settings-update-check",
         [&] {
             model->appStatus().fetch = [](HttpRequest) -> QCoro::Task<HttpResponse> { co_return HttpResponse{500, {}}; };
         },
         [&] {
             QQuickWindow *window = windows.openSettings(QStringLiteral("device"));
             if (window) {
                 settle(200);
                 clickNamed(window, "check");
                 settle(400);
             }
             return window;
         },
         [&] { answer(R"({"update":"none"})"); }},
        {"usage-window", nothing,
         [&] {
             QQuickWindow *window = windows.openUsage();
             if (window) {
                 settle(100);
                 if (auto *usage = qobject_cast<UsageWindowModel *>(namedItem(window->contentItem(), QStringLiteral("usageModel"))))
                     usage->pin(usageSample(servers, Clock::current().now()));
                 // Tall enough to show every section down to the footer.
                 window->resize(560, 1900);
                 settle(300);
             }
             return window;
         },
         nothing},
        // As a person first sees it: the window at 800 × 600, the figures arriving once it shows,
        // nothing resized after.
        {"usage-window-small", nothing,
         [&] {
             QQuickWindow *window = windows.openUsage();
             if (window) {
                 window->resize(800, 600);
                 settle(100);
                 if (auto *usage = qobject_cast<UsageWindowModel *>(namedItem(window->contentItem(), QStringLiteral("usageModel"))))
                     usage->pin(usageSample(servers, Clock::current().now()));
                 settle(300);
                 if (QObject *form = namedItem(window->contentItem(), QStringLiteral("usageView")))
                     if (auto *flick = form->property("contentItem").value<QObject *>())
                         flick->setProperty("contentY", 1100);
                 settle(200);
             }
             return window;
         },
         nothing},
        {"settings-connections",
         [&] {
             ChatConnection docs;
             docs.id = QStringLiteral("shot-1");
             docs.a = {servers[0].id, QStringLiteral("docs"), QStringLiteral("Release notes"), std::nullopt};
             docs.b = {servers[1].id, QStringLiteral("api"), QStringLiteral("API docs"), std::nullopt};
             docs.aSends = true;
             docs.bSends = true;
             docs.images = true;
             docs.ask = true;
             ChatConnection oneWay = docs;
             oneWay.id = QStringLiteral("shot-2");
             oneWay.bSends = false;
             oneWay.ask = false;
             oneWay.paused = true;
             oneWay.b = {servers[0].id, QStringLiteral("ops"), QStringLiteral("Deploy checks"), std::nullopt};
             model->chatConnections().setConnections({docs, oneWay});
             LinkMessage message;
             message.sessionId = QStringLiteral("docs");
             message.messageId = QStringLiteral("shot-m1");
             message.text = QStringLiteral("The changelog for 2.4 is ready: can you check the endpoints it names?");
             model->relay().recordTraffic(message, docs.id, QStringLiteral("Release notes"), QStringLiteral("API docs"),
                                          QStringLiteral("delivered"), servers[0].id);
         },
         [&] { return windows.openSettings(QStringLiteral("connections")); },
         [&] { model->chatConnections().setConnections({}); }},
        {"settings-passwords", nothing, [&] { return windows.openSettings(QStringLiteral("passwords")); }, nothing},
        {"settings-account", nothing, [&] { return windows.openSettings(QStringLiteral("account")); }, nothing},
        {"settings-account-signed-out", withAccountService, [&] { return windows.openSettings(QStringLiteral("account")); },
         withoutAccountService},
        {"account-create", withAccountService, [&] { return accountSheet("createAccount"); }, withoutAccountService},
        {"account-sign-in", withAccountService, [&] { return accountSheet("signIn"); }, withoutAccountService},
        {"account-recover", withAccountService,
         [&] {
             QQuickWindow *window = accountSheet("signIn");
             if (window) {
                 clickNamed(window, "forgotPassword");
                 settle(400);
             }
             return window;
         },
         withoutAccountService},
        // Nothing answers at the sample service: the sheet says so and offers a new code.
        {"account-pair-this-device", withAccountService, [&] { return accountSheet("pairThisDevice"); },
         withoutAccountService},
        {"account-add-device",
         [&] {
             withAccountService();
             model->sync().setPendingPairingLink(samplePairingLink());
         },
         [&] {
             QQuickWindow *window = windows.openSettings(QStringLiteral("account"));
             settle(600);
             return window;
         },
         withoutAccountService},
        {"settings-schedules", nothing, [&] { return windows.openSettings(QStringLiteral("schedules")); }, nothing},
        {"settings-schedules-list", withSchedules, [&] { return windows.openSettings(QStringLiteral("schedules")); },
         withoutSchedules},
        {"settings-schedule-menu", withSchedules,
         [&] {
             QQuickWindow *window = windows.openSettings(QStringLiteral("schedules"));
             if (window) {
                 settle(200);
                 clickNamed(window, "scheduleMore");
                 settle(600);
             }
             return window;
         },
         [&] {
             withoutSchedules();
             settle(100);
         }},
        {"settings-schedule-editor", withSchedules,
         [&] { return openSchedulesThen([&](QObject *list) { editSchedule(list, 0, "nightly"); }); }, withoutSchedules},
        {"settings-repeat-editor", withSchedules,
         [&] { return openSchedulesThen([&](QObject *list) { editSchedule(list, 0, "repeat"); }); }, withoutSchedules},
        {"settings-schedule-delete", withSchedules,
         [&] {
             return openSchedulesThen([&](QObject *list) {
                 QMetaObject::invokeMethod(list, "askDelete", Q_ARG(QString, uuidText(servers[1].id)),
                                           Q_ARG(QString, QStringLiteral("vacuum")));
             });
         },
         withoutSchedules},
        {"chat-repeat-banner",
         [&] { loadSampleChat(); withSchedules(); },
         [&] { return windows.openChat(servers[0].id.toString(QUuid::WithoutBraces), SampleChat::chatID); }, withoutSchedules},
        {"chat-repeat-editor",
         [&] { loadSampleChat(); withSchedules(); },
         [&] {
             QQuickWindow *window = windows.openChat(servers[0].id.toString(QUuid::WithoutBraces), SampleChat::chatID);
             if (window) {
                 settle(300);
                 clickNamed(window, "repeatBanner");
                 settle(500);
             }
             return window;
         },
         withoutSchedules},
        {"servers-overview",
         [&] { model->showPage(AppModel::Page::servers); },
         [&] { return windows.openMain(); },
         [&] { model->setPage(std::nullopt); }},
        {"server-color-sheet",
         [&] { model->setRequestedSheet(SidebarSheet::of(SidebarSheet::Kind::color, servers[0])); },
         [&] { return windows.openMain(); },
         [&] { model->setRequestedSheet(std::nullopt); }},
        {"server-icon-sheet",
         [&] { model->setRequestedSheet(SidebarSheet::of(SidebarSheet::Kind::icon, servers[1])); },
         [&] { return windows.openMain(); },
         [&] { model->setRequestedSheet(std::nullopt); }},

        {"unlock-account",
         [&] { model->sync().setNeedsUnlock(true); },
         [&] { return windows.openMain(); },
         [&] { model->sync().setNeedsUnlock(false); }},
        {"settings-window-unlock",
         [&] { model->sync().setNeedsUnlock(true); },
         [&] { return windows.openSettings(QStringLiteral("device")); },
         [&] { model->sync().setNeedsUnlock(false); }},
        {"account-corner-menu", nothing,
         [&] {
             QQuickWindow *window = windows.openMain();
             if (window) {
                 settle(200);
                 if (QObject *corner = namedItem(window->contentItem(), QStringLiteral("accountCorner")))
                     QMetaObject::invokeMethod(corner, "openMenu");
                 settle(600);
             }
             return window;
         },
         [&] {
             if (auto *main = windows.openMain())
                 if (QObject *menu = main->findChild<QObject *>(QStringLiteral("accountMenu")))
                     QMetaObject::invokeMethod(menu, "close");
             settle(100);
         }},
        {"device-settings-sheet", nothing,
         [&] {
             QQuickWindow *window = windows.openMain();
             if (window) {
                 settle(200);
                 if (auto *root = window->findChild<RootViewModel *>())
                     root->showSettings();
                 settle(400);
             }
             return window;
         },
         [&] {
             if (auto *main = windows.openMain())
                 if (auto *root = main->findChild<RootViewModel *>())
                     root->dismissSheet();
             settle(100);
         }},
        {"account-removed",
         [&] { model->sync().setRemovedNotice(QStringLiteral("This computer was removed from your account on Ann's ThinkPad. "
                                                             "Its servers and keys stay here; nothing syncs any more.")); },
         [&] { return windows.openMain(); },
         [&] { model->sync().dismissRemovedNotice(); }},
        {"connection-request",
         [&] {
             model->relay().setRequests({RelayRequest{servers[0].id, QStringLiteral("c2"), QStringLiteral("r1"),
                                                      QStringLiteral("I need the schema of the billing database to finish the backup plan.")}});
         },
         [&] { return windows.openMain(); },
         [&] { model->relay().setRequests({}); }},
    };

    int failures = 0;
    const auto save = [&](QQuickWindow *window, const QString &stem, const Look &look) {
        const QImage image = window->grabWindow();
        const QString path = out.filePath(QStringLiteral("%1-%2.png").arg(stem, QString::fromLatin1(look.suffix)));
        if (image.isNull() || !image.save(path)) {
            std::fprintf(stderr, "%s: cannot write\n", qPrintable(path));
            ++failures;
            return;
        }
        std::printf("%s\n", qPrintable(path));
    };
    {
        // The browser agent on the person's side: a chat's web tab and the settings' Browser page.
        const QString onlyThese = qEnvironmentVariable("VANTLE_SCREENS");
        const auto wanted = [&](const char *stem) { return onlyThese.isEmpty() || QString::fromLatin1(stem).startsWith(onlyThese); };
        const auto mine = [&](const QString &prefix) { return onlyThese.startsWith(prefix) || prefix.startsWith(onlyThese); };
        if (mine(QStringLiteral("agent-tab")) || mine(QStringLiteral("settings-browser-access")))
            failures += BrowserAccessScreen::render(*model, [&](QQuickWindow *window, const QString &stem) {
                if (!wanted(qPrintable(stem)))
                    return;
                for (const Look &look : looks) {
                    Defaults::shared().setString(QStringLiteral("theme.color"), QString::fromLatin1(look.themeColor));
                    Defaults::shared().setString(QStringLiteral("theme.appearance"), QString::fromLatin1(look.appearance));
                    settle(200);
                    save(window, stem, look);
                }
            });
    }
    {
        SampleConnection connection;
        const auto chat = SampleChat::model(connection);
        TranscriptContext context;
        context.setSession(chat.get());
        context.setInChat(true);
        // Every stretch open, and the cards of a command and of an edit with their output and diff.
        context.setSharesOpenTools(true);
        context.setToolOpen(QStringLiteral("tool:run-1"), true);
        context.setToolOpen(QStringLiteral("tool:edit-1"), true);
        QVariantMap openWork;
        for (const TranscriptRow &row : chat->settledRows() + chat->liveRows())
            if (row.isWork())
                openWork.insert(row.id(), true);
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData(transcriptWindow, QUrl(QStringLiteral("file:///screenshots/Transcript.qml")));
        std::unique_ptr<QObject> root(component.isReady() ? component.createWithInitialProperties(
                                                               {{QStringLiteral("transcript"), QVariant::fromValue(&context)}})
                                                         : nullptr);
        auto *window = qobject_cast<QQuickWindow *>(root.get());
        if (!window) {
            std::fprintf(stderr, "transcript: the window could not be loaded: %s\n", qPrintable(component.errorString()));
            ++failures;
        } else {
            if (QObject *list = window->findChild<QObject *>(QStringLiteral("transcriptList")))
                list->setProperty("openWork", openWork);
            window->show();
            for (const Look &look : looks) {
                Defaults::shared().setString(QStringLiteral("theme.color"), QString::fromLatin1(look.themeColor));
                Defaults::shared().setString(QStringLiteral("theme.appearance"), QString::fromLatin1(look.appearance));
                settle(100);
                awaitDiffs(window);
                settle(300);
                save(window, QStringLiteral("transcript"), look);
            }
        }
    }
    // VANTLE_SCREENS=account: only the screens whose names start with it (while working on them).
    const QString only = qEnvironmentVariable("VANTLE_SCREENS");
    for (const Screen &screen : screens) {
        if (!only.isEmpty() && !QString::fromLatin1(screen.name).startsWith(only))
            continue;
        screen.before();
        QQuickWindow *window = screen.open();
        if (!window) {
            std::fprintf(stderr, "%s: the window could not be made\n", screen.name);
            ++failures;
            continue;
        }
        for (const Look &look : looks) {
            Defaults::shared().setString(QStringLiteral("theme.color"), QString::fromLatin1(look.themeColor));
            Defaults::shared().setString(QStringLiteral("theme.appearance"), QString::fromLatin1(look.appearance));
            settle(250);
            save(window, QString::fromLatin1(screen.name), look);
        }
        // Undone while the window still shows, so that it remembers the undone state: the next main
        // window restores what this one remembered.
        screen.after();
        settle(50);
        window->close();
        settle(50);
    }
    {
        // The sidebar over a sample model of servers in several states.
        const std::unique_ptr<AppModel> model = SidebarScreen::makeSample();
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        EngineApp::set(engine, model.get());
        std::unique_ptr<QQuickWindow> window(SidebarScreen::makeWindow(engine, *model));
        if (!window) {
            ++failures;
        } else {
            window->show();
            for (const Look &look : looks) {
                Defaults::shared().setString(QStringLiteral("theme.color"), QString::fromLatin1(look.themeColor));
                Defaults::shared().setString(QStringLiteral("theme.appearance"), QString::fromLatin1(look.appearance));
                settle(150);
                save(window.get(), QStringLiteral("sidebar"), look);
            }
            // Searching: servers and chats that match, the rest gone.
            if (QObject *list = window->findChild<QObject *>(QStringLiteral("sidebarList")))
                list->setProperty("search", QStringLiteral("fix"));
            for (const Look &look : looks) {
                Defaults::shared().setString(QStringLiteral("theme.color"), QString::fromLatin1(look.themeColor));
                Defaults::shared().setString(QStringLiteral("theme.appearance"), QString::fromLatin1(look.appearance));
                settle(150);
                save(window.get(), QStringLiteral("sidebar-search"), look);
            }
            if (QObject *list = window->findChild<QObject *>(QStringLiteral("sidebarList")))
                list->setProperty("search", QString());
            // The VPN on through the first server, with its traffic.
            {
                Defaults::shared().setBool(QStringLiteral("tunnel.privacyShown"), true);
                const Server routed = model->store().servers().first();
                TunnelReport report;
                report.running = report.routed = true;
                report.openConnections = 3;
                report.bytesOut = 184320;
                report.bytesIn = 2411724;
                SidebarScreen::sampleTunnel->fake.answer = [report](const TunnelMessage &) { return std::optional(report); };
                model->tunnelChoices().setChoice(TunnelPlan::Mode::everything, routed);
                settle(100);
                SidebarScreen::sampleTunnel->fake.setStatus(TunnelConnection::connected);
                // The sample's first local forward served inside the VPN too.
                const auto locals = model->forwards().forwards();
                const auto local = std::find_if(locals.begin(), locals.end(), [](const SavedForward &f) { return TunnelChoices::canServe(f); });
                const SavedForward served = local != locals.end() ? *local : SavedForward{};
                startTask("serving a sample forward", [&model, served](TaskHandle) { return model->tunnelChoices().serve(served, true); });
                settle(100);
                for (const Look &look : looks) {
                    Defaults::shared().setString(QStringLiteral("theme.color"), QString::fromLatin1(look.themeColor));
                    Defaults::shared().setString(QStringLiteral("theme.appearance"), QString::fromLatin1(look.appearance));
                    settle(150);
                    save(window.get(), QStringLiteral("sidebar-vpn"), look);
                }
                // The VPN rows and the server pages' VPN sections, then the approval card.
                const Server other = model->store().servers().at(1);
                model->tunnel().rememberRow(other.id);
                std::unique_ptr<QQuickWindow> vpnViews(SidebarScreen::makeVPNWindow(engine, *model, routed.id, other.id));
                if (!vpnViews) {
                    ++failures;
                } else {
                    vpnViews->show();
                    for (const Look &look : looks) {
                        Defaults::shared().setString(QStringLiteral("theme.color"), QString::fromLatin1(look.themeColor));
                        Defaults::shared().setString(QStringLiteral("theme.appearance"), QString::fromLatin1(look.appearance));
                        settle(150);
                        save(vpnViews.get(), QStringLiteral("vpn-views"), look);
                    }
                    // The first server's overview tile with its menu open as a click opens it, and
                    // in it the "VPN" submenu as choosing its entry opens it.
                    const auto namedItem = [](QQuickItem *root, const QString &name) -> QQuickItem * {
                        QList<QQuickItem *> queue{root};
                        while (!queue.isEmpty()) {
                            QQuickItem *item = queue.takeFirst();
                            if (item->objectName() == name)
                                return item;
                            queue.append(item->childItems());
                        }
                        return nullptr;
                    };
                    if (QQuickItem *tile = namedItem(vpnViews->contentItem(), QStringLiteral("tile:") + routed.name)) {
                        QMetaObject::invokeMethod(tile, "clicked");
                        settle(300);
                        QObject *menu = tile->findChild<QObject *>(QStringLiteral("tileMenu"));
                        const int count = menu ? menu->property("count").toInt() : 0;
                        for (int i = 0; i < count; ++i) {
                            QQuickItem *item = nullptr;
                            QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, i));
                            const auto *sub = item ? item->property("subMenu").value<QObject *>() : nullptr;
                            if (sub && sub->property("title").toString() == u"VPN")
                                QMetaObject::invokeMethod(item, "triggered");
                        }
                        for (const Look &look : looks) {
                            Defaults::shared().setString(QStringLiteral("theme.color"), QString::fromLatin1(look.themeColor));
                            Defaults::shared().setString(QStringLiteral("theme.appearance"), QString::fromLatin1(look.appearance));
                            settle(600);
                            save(vpnViews.get(), QStringLiteral("vpn-tile-menu"), look);
                        }
                        if (menu)
                            QMetaObject::invokeMethod(menu, "close");
                        settle(300);
                    } else {
                        std::fprintf(stderr, "no overview tile in the VPN views\n");
                        ++failures;
                    }
                    SidebarScreen::sampleInstall->isInstalled = false;
                    model->directTunnel().setServerID(other.id);
                    model->directTunnel().openSettings();
                    for (const Look &look : looks) {
                        Defaults::shared().setString(QStringLiteral("theme.color"), QString::fromLatin1(look.themeColor));
                        Defaults::shared().setString(QStringLiteral("theme.appearance"), QString::fromLatin1(look.appearance));
                        settle(150);
                        save(vpnViews.get(), QStringLiteral("vpn-approval"), look);
                    }
                    SidebarScreen::sampleInstall->finish({HelperInstall::Outcome::Kind::dismissed, {}});
                    settle(50);
                    for (const Look &look : looks) {
                        Defaults::shared().setString(QStringLiteral("theme.color"), QString::fromLatin1(look.themeColor));
                        Defaults::shared().setString(QStringLiteral("theme.appearance"), QString::fromLatin1(look.appearance));
                        settle(150);
                        save(vpnViews.get(), QStringLiteral("vpn-approval-denied"), look);
                    }
                    vpnViews->close();
                    SidebarScreen::sampleInstall->isInstalled = true;
                    model->directTunnel().openSettings();
                    model->tunnel().hideRow(other.id);
                }
                // The served forward's page says where it is reached inside the VPN.
                model->setForwardSelection(ForwardSelection{served.serverID, served.id});
                if (std::unique_ptr<QQuickWindow> page(SidebarScreen::makeForwardPageWindow(engine, *model)); page) {
                    page->show();
                    for (const Look &look : looks) {
                        Defaults::shared().setString(QStringLiteral("theme.color"), QString::fromLatin1(look.themeColor));
                        Defaults::shared().setString(QStringLiteral("theme.appearance"), QString::fromLatin1(look.appearance));
                        settle(150);
                        save(page.get(), QStringLiteral("forward-page-vpn"), look);
                    }
                    page->close();
                } else {
                    ++failures;
                }
                model->setForwardSelection(std::nullopt);
                startTask("unserving a sample forward", [&model, served](TaskHandle) { return model->tunnelChoices().serve(served, false); });
                settle(50);
                model->tunnelChoices().setChoice(std::nullopt, routed);
                settle(50);
                SidebarScreen::sampleTunnel->fake.setStatus(TunnelConnection::disconnected);
                Defaults::shared().remove(QStringLiteral("tunnel.privacyShown"));
                settle(50);
                // The sheet that asks first, as "Use as VPN" brings it.
                model->tunnelChoices().setChoice(TunnelPlan::Mode::everything, routed);
                std::unique_ptr<QQuickWindow> sheet(SidebarScreen::makePrivacyWindow(engine, *model, routed.id));
                if (!sheet) {
                    ++failures;
                } else {
                    sheet->show();
                    for (const Look &look : looks) {
                        Defaults::shared().setString(QStringLiteral("theme.color"), QString::fromLatin1(look.themeColor));
                        Defaults::shared().setString(QStringLiteral("theme.appearance"), QString::fromLatin1(look.appearance));
                        settle(150);
                        save(sheet.get(), QStringLiteral("tunnel-privacy-sheet"), look);
                    }
                    sheet->close();
                }
                model->setRequestedSheet(std::nullopt);
            }
            // A chat row's and a nested terminal row's menus, as their menu buttons open them.
            QObject *list = window->findChild<QObject *>(QStringLiteral("sidebarList"));
            if (list)
                list->setProperty("search", QString());
            settle(150);
            auto *entries = list ? list->property("entries").value<SidebarEntries *>() : nullptr;
            const auto rowKey = [&](SidebarRow::Kind kind, bool nested) {
                for (const SidebarRow &row : entries ? entries->rows() : QList<SidebarRow>{})
                    if (row.kind == kind && (nested ? row.depth == 2 : row.data.value(QStringLiteral("expandable")).toBool()))
                        return row.key;
                return QString();
            };
            const struct {
                const char *name;
                SidebarRow::Kind kind;
                bool nested;
            } rowMenus[] = {{"sidebar-chat-menu", SidebarRow::Kind::chat, false},
                            {"sidebar-terminal-menu", SidebarRow::Kind::terminal, true}};
            for (const auto &menu : rowMenus) {
                const QString key = rowKey(menu.kind, menu.nested);
                std::function<QQuickItem *(QQuickItem *)> find = [&](QQuickItem *at) -> QQuickItem * {
                    if (!at || at->objectName() == QStringLiteral("row:") + key)
                        return at;
                    for (QQuickItem *child : at->childItems())
                        if (QQuickItem *found = find(child))
                            return found;
                    return nullptr;
                };
                QQuickItem *row = find(qobject_cast<QQuickItem *>(list));
                QQuickItem *at = row ? row : qobject_cast<QQuickItem *>(list);
                if (key.isEmpty() || !at
                    || !QMetaObject::invokeMethod(list, "openRowMenu", Q_ARG(QVariant, key), Q_ARG(QVariant, true),
                                                  Q_ARG(QVariant, QVariant::fromValue<QObject *>(at)),
                                                  Q_ARG(QVariant, at->width() - 40), Q_ARG(QVariant, at->height()))) {
                    std::fprintf(stderr, "%s: the row's menu could not be opened\n", menu.name);
                    ++failures;
                    continue;
                }
                for (const Look &look : looks) {
                    Defaults::shared().setString(QStringLiteral("theme.color"), QString::fromLatin1(look.themeColor));
                    Defaults::shared().setString(QStringLiteral("theme.appearance"), QString::fromLatin1(look.appearance));
                    settle(200);
                    save(window.get(), QString::fromLatin1(menu.name), look);
                }
                if (QObject *open = list->findChild<QObject *>(QStringLiteral("rowMenu")))
                    QMetaObject::invokeMethod(open, "close");
                settle(100);
            }
            // The menu of a server's page that its chat opened, from the row's menu button, once
            // the rows' menus above have all gone.
            {
                for (QObject *open : list ? list->findChildren<QObject *>(QStringLiteral("rowMenu")) : QList<QObject *>{})
                    QMetaObject::invokeMethod(open, "close");
                settle(300);
                QString key;
                for (const SidebarRow &row : entries ? entries->rows() : QList<SidebarRow>{})
                    if (row.kind == SidebarRow::Kind::browser && row.data.value(QStringLiteral("web")).toBool()
                        && row.data.value(QStringLiteral("helpText")).toString().startsWith(QLatin1String("localhost:")))
                        key = row.key;
                QQuickItem *row = key.isEmpty() ? nullptr : qobject_cast<QQuickItem *>(namedItem(window->contentItem(), QStringLiteral("row:") + key));
                QObject *button = row ? namedItem(row, QStringLiteral("menuButton")) : nullptr;
                if (!button || !QMetaObject::invokeMethod(button, "openMenu")) {
                    std::fprintf(stderr, "sidebar-browser-menu: the row's menu could not be opened\n");
                    ++failures;
                } else {
                    for (const Look &look : looks) {
                        Defaults::shared().setString(QStringLiteral("theme.color"), QString::fromLatin1(look.themeColor));
                        Defaults::shared().setString(QStringLiteral("theme.appearance"), QString::fromLatin1(look.appearance));
                        // Past the menu's opening fade.
                        settle(400);
                        save(window.get(), QStringLiteral("sidebar-browser-menu"), look);
                    }
                    if (QObject *open = namedItem(window->contentItem(), QStringLiteral("browserMenu")))
                        QMetaObject::invokeMethod(open, "close");
                    settle(100);
                }
            }
        }
        // The server menu of a server that refused the login, with its recovery actions.
        std::unique_ptr<QQuickWindow> frame(SidebarScreen::makeFrameWindow(engine, *model));
        QObject *view = frame ? frame->findChild<QObject *>(QStringLiteral("sidebarView")) : nullptr;
        std::optional<Server> mail;
        for (const Server &s : model->store().servers())
            if (s.name == QLatin1String("mail"))
                mail = s;
        if (!view || !mail) {
            std::fprintf(stderr, "server-menu: the sidebar could not be made\n");
            ++failures;
        } else {
            frame->resize(320, 760);
            frame->show();
            settle(200);
            QMetaObject::invokeMethod(view, "showServerMenu", Q_ARG(QVariant, uuidText(mail->id)),
                                      Q_ARG(QVariant, QVariant::fromValue<QObject *>(view)), Q_ARG(QVariant, 60),
                                      Q_ARG(QVariant, 120));
            for (const Look &look : looks) {
                Defaults::shared().setString(QStringLiteral("theme.color"), QString::fromLatin1(look.themeColor));
                Defaults::shared().setString(QStringLiteral("theme.appearance"), QString::fromLatin1(look.appearance));
                settle(200);
                save(frame.get(), QStringLiteral("server-menu"), look);
            }
        }
    }
    {
        // The sidebar column with no saved server: its empty state.
        QTemporaryDir emptyHome;
        const QByteArray home = qgetenv("VANTLE_HOME");
        qputenv("VANTLE_HOME", emptyHome.path().toUtf8());
        const std::unique_ptr<AppModel> empty = VantleApp::makeModel();
        qputenv("VANTLE_HOME", home);
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        std::unique_ptr<QQuickWindow> window(SidebarScreen::makeFrameWindow(engine, *empty));
        if (!window) {
            ++failures;
        } else {
            window->show();
            for (const Look &look : looks) {
                Defaults::shared().setString(QStringLiteral("theme.color"), QString::fromLatin1(look.themeColor));
                Defaults::shared().setString(QStringLiteral("theme.appearance"), QString::fromLatin1(look.appearance));
                settle(150);
                save(window.get(), QStringLiteral("sidebar-empty"), look);
            }
        }
    }
    failures += AddServerScreen::render(*model, [&](QQuickWindow *window, const QString &stem) {
        for (const Look &look : looks) {
            Defaults::shared().setString(QStringLiteral("theme.color"), QString::fromLatin1(look.themeColor));
            Defaults::shared().setString(QStringLiteral("theme.appearance"), QString::fromLatin1(look.appearance));
            settle(200);
            save(window, stem, look);
        }
    });
    failures += SetUpScreen::render(*model, [&](QQuickWindow *window, const QString &stem) {
        for (const Look &look : looks) {
            Defaults::shared().setString(QStringLiteral("theme.color"), QString::fromLatin1(look.themeColor));
            Defaults::shared().setString(QStringLiteral("theme.appearance"), QString::fromLatin1(look.appearance));
            settle(200);
            save(window, stem, look);
        }
    });
    failures += ReplyScreen::render([&](QQuickWindow *window, const QString &stem) {
        for (const Look &look : looks) {
            Defaults::shared().setString(QStringLiteral("theme.color"), QString::fromLatin1(look.themeColor));
            Defaults::shared().setString(QStringLiteral("theme.appearance"), QString::fromLatin1(look.appearance));
            settle(200);
            save(window, stem, look);
        }
    });
    failures += renderDictationBar([&](QQuickWindow *window, const QString &stem) {
        for (const Look &look : looks) {
            Defaults::shared().setString(QStringLiteral("theme.color"), QString::fromLatin1(look.themeColor));
            Defaults::shared().setString(QStringLiteral("theme.appearance"), QString::fromLatin1(look.appearance));
            settle(150);
            save(window, stem, look);
        }
    });
    {
        // The wrens: the look sheet, every status with its marks, the foot and header wrens.
        const std::unique_ptr<AppModel> wrens = SidebarScreen::makeSample();
        failures += WrenScreen::render(*wrens, [&](QQuickWindow *window, const QString &stem) {
            for (const Look &look : looks) {
                Defaults::shared().setString(QStringLiteral("theme.color"), QString::fromLatin1(look.themeColor));
                Defaults::shared().setString(QStringLiteral("theme.appearance"), QString::fromLatin1(look.appearance));
                settle(200);
                save(window, stem, look);
            }
        });
    }
    failures += ChatToolbarScreen::render([&](QQuickWindow *window, const QString &stem) {
        for (const Look &look : looks) {
            Defaults::shared().setString(QStringLiteral("theme.color"), QString::fromLatin1(look.themeColor));
            Defaults::shared().setString(QStringLiteral("theme.appearance"), QString::fromLatin1(look.appearance));
            settle(200);
            save(window, stem, look);
        }
    });
    failures += ChatPanesScreen::render(*model, [&](QQuickWindow *window, const QString &stem) {
        for (const Look &look : looks) {
            Defaults::shared().setString(QStringLiteral("theme.color"), QString::fromLatin1(look.themeColor));
            Defaults::shared().setString(QStringLiteral("theme.appearance"), QString::fromLatin1(look.appearance));
            settle(200);
            save(window, stem, look);
        }
    });
    failures += ChatPicturesScreen::render([&](QQuickWindow *window, const QString &stem) {
        for (const Look &look : looks) {
            Defaults::shared().setString(QStringLiteral("theme.color"), QString::fromLatin1(look.themeColor));
            Defaults::shared().setString(QStringLiteral("theme.appearance"), QString::fromLatin1(look.appearance));
            settle(200);
            save(window, stem, look);
        }
    });
    failures += FilesScreen::render([&](QQuickWindow *window, const QString &stem) {
        for (const Look &look : looks) {
            Defaults::shared().setString(QStringLiteral("theme.color"), QString::fromLatin1(look.themeColor));
            Defaults::shared().setString(QStringLiteral("theme.appearance"), QString::fromLatin1(look.appearance));
            settle(200);
            save(window, stem, look);
        }
    });
    failures += KeySheetsScreen::render([&](QQuickWindow *window, const QString &stem) {
        for (const Look &look : looks) {
            Defaults::shared().setString(QStringLiteral("theme.color"), QString::fromLatin1(look.themeColor));
            Defaults::shared().setString(QStringLiteral("theme.appearance"), QString::fromLatin1(look.appearance));
            settle(150);
            save(window, stem, look);
        }
    });
    failures += WebSheetsScreen::render([&](QQuickWindow *window, const QString &stem) {
        for (const Look &look : looks) {
            Defaults::shared().setString(QStringLiteral("theme.color"), QString::fromLatin1(look.themeColor));
            Defaults::shared().setString(QStringLiteral("theme.appearance"), QString::fromLatin1(look.appearance));
            settle(150);
            save(window, stem, look);
        }
    });
    failures += AgentScreensScreen::render(*model, [&](QQuickWindow *window, const QString &stem) {
        for (const Look &look : looks) {
            Defaults::shared().setString(QStringLiteral("theme.color"), QString::fromLatin1(look.themeColor));
            Defaults::shared().setString(QStringLiteral("theme.appearance"), QString::fromLatin1(look.appearance));
            settle(150);
            save(window, stem, look);
        }
    });
    failures += WebTabScreen::render(*model, [&](QQuickWindow *window, const QString &stem) {
        for (const Look &look : looks) {
            Defaults::shared().setString(QStringLiteral("theme.color"), QString::fromLatin1(look.themeColor));
            Defaults::shared().setString(QStringLiteral("theme.appearance"), QString::fromLatin1(look.appearance));
            settle(150);
            save(window, stem, look);
        }
    });
    failures += SnippetsScreen::render(*model, [&](QQuickWindow *window, const QString &stem) {
        for (const Look &look : looks) {
            Defaults::shared().setString(QStringLiteral("theme.color"), QString::fromLatin1(look.themeColor));
            Defaults::shared().setString(QStringLiteral("theme.appearance"), QString::fromLatin1(look.appearance));
            settle(150);
            save(window, stem, look);
        }
    });
    failures += ControlsScreen::render([&](QQuickWindow *window, const QString &stem) {
        for (const Look &look : looks) {
            Defaults::shared().setString(QStringLiteral("theme.color"), QString::fromLatin1(look.themeColor));
            Defaults::shared().setString(QStringLiteral("theme.appearance"), QString::fromLatin1(look.appearance));
            settle(150);
            save(window, stem, look);
        }
    });
    for (const ComposerScreen &screen : composerScreens) {
        SessionModel model(nullptr, std::nullopt);
        model.setIsAttached(true);
        ScreenServer composerServer;
        ComposerBar bar(&model, &composerServer, QStringLiteral("box"), &Defaults::shared());
        screen.set(model, bar);
        QQmlApplicationEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        engine.rootContext()->setContextProperty(QStringLiteral("composerBar"), &bar);
        engine.loadData(composerWindow);
        auto *window = engine.rootObjects().isEmpty() ? nullptr
                                                      : qobject_cast<QQuickWindow *>(engine.rootObjects().first());
        if (!window) {
            std::fprintf(stderr, "%s: the window could not be loaded\n", screen.name);
            ++failures;
            continue;
        }
        for (const Look &look : looks) {
            Defaults::shared().setString(QStringLiteral("theme.color"), QString::fromLatin1(look.themeColor));
            Defaults::shared().setString(QStringLiteral("theme.appearance"), QString::fromLatin1(look.appearance));
            settle(250);
            const QImage image = window->grabWindow();
            const QString path = out.filePath(QStringLiteral("%1-%2.png").arg(QString::fromLatin1(screen.name),
                                                                             QString::fromLatin1(look.suffix)));
            if (image.isNull() || !image.save(path)) {
                std::fprintf(stderr, "%s: cannot write\n", qPrintable(path));
                ++failures;
                continue;
            }
            std::printf("%s\n", qPrintable(path));
        }
    }
    {
        // The chat actions over the first server: its menu, a confirmation, the agent switch and
        // the Chat Settings sheet.
        ServerConnection &atlas = model->connection(servers[0].id);
        atlas.setHello(DaemonHello::fromJson(QJsonDocument::fromJson(
            R"({"protocolVersion":1,"daemon":{"version":"0.6.23"},"host":{"hostname":"atlas","os":"linux","arch":"x86_64","desktopSession":false}})").object()));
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
        SessionInfo listed = chat("c2", "Nightly backups", SessionStatus::idle, true, 3 * 60);
        listed.cost = Cost{0.42, QStringLiteral("USD")};
        listed.cwd = QStringLiteral("/home/ann/ops/backups");
        listed.permissions = Permissions::autoMode;
        listed.keys = StringMap{{QStringLiteral("ANTHROPIC_API_KEY"), QStringLiteral("server")}};
        listed.config = {ConfigOption::fromJson(QJsonDocument::fromJson(
            R"({"id":"model","name":"Model","type":"select","category":"model","current_value":"opus",
                "options":[{"value":"opus","name":"Opus"},{"value":"sonnet","name":"Sonnet"}]})").object())};
        atlas.setSessions({chat("c1", "Fix the login page", SessionStatus::needsApproval, false, 12), listed});
        const SessionSelection selected{servers[0].id, QStringLiteral("c2")};

        QQmlComponent component(&engine);
        component.setData(actionsWindow, QUrl(QStringLiteral("file:///screenshots/Actions.qml")));
        std::unique_ptr<QObject> root(component.isReady() ? component.create() : nullptr);
        auto *window = qobject_cast<QQuickWindow *>(root.get());
        QObject *holder = window ? window->findChild<QObject *>(QStringLiteral("actions")) : nullptr;
        auto *host = holder ? holder->property("host").value<SessionActionHost *>() : nullptr;
        if (!host) {
            std::fprintf(stderr, "actions: the window could not be loaded: %s\n", qPrintable(component.errorString()));
            ++failures;
        } else {
            window->show();
            const struct {
                const char *name;
                std::function<void()> show;
            } actionScreens[] = {
                {"chat-menu", [&] {
                     QMetaObject::invokeMethod(window, "openMenu", Q_ARG(QVariant, uuidText(servers[0].id)),
                                               Q_ARG(QVariant, QStringLiteral("c2")));
                 }},
                {"delete-chat-dialog", [&] { host->raise(SessionActions::DeleteChat{selected, QStringLiteral("Nightly backups")}); }},
                {"switch-agent-dialog",
                 [&] { host->raise(SessionActions::SwitchAgent{AgentSwitch{selected, codex, {}, std::nullopt, std::nullopt}}); }},
                {"chat-settings", [&] { host->raise(SessionActions::Settings{selected}); }},
                {"chat-connections-sheet", [&] {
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
                     model->relay().recordTraffic(message, docs.id, QStringLiteral("Tune slow queries"), QStringLiteral("Nightly backups"),
                                                  QStringLiteral("waiting"), servers[1].id);
                     host->raise(SessionActions::Connections{selected});
                 }},
                // Scrolled to its foot: the chat's browser access.
                {"chat-settings-browser",
                 [&] {
                     model->browserAgent().access().setAccess(AgentAccess::Access::drive, QUrl(QStringLiteral("https://grafana.example.com")),
                                                              QStringLiteral("c2"), AgentAccess::AccessSource::person, false);
                     model->browserAgent().access().setAskPolicy(AgentAccess::AskPolicy::every, QStringLiteral("c2"));
                     host->raise(SessionActions::Settings{selected});
                     settle(200);
                     for (QObject *o : window->findChildren<QObject *>())
                         if (o->inherits("QQuickScrollView") && o->findChild<QObject *>(QStringLiteral("browserAccessSection")))
                             if (auto *flick = o->property("contentItem").value<QObject *>())
                                 flick->setProperty("contentY", std::max(0.0, flick->property("contentHeight").toDouble() -
                                                                                  flick->property("height").toDouble()));
                 }},
            };
            for (const auto &screen : actionScreens) {
                screen.show();
                for (const Look &look : looks) {
                    Defaults::shared().setString(QStringLiteral("theme.color"), QString::fromLatin1(look.themeColor));
                    Defaults::shared().setString(QStringLiteral("theme.appearance"), QString::fromLatin1(look.appearance));
                    settle(250);
                    save(window, QString::fromLatin1(screen.name), look);
                }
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
    {
        // The folder picker over a few folders, and a draft's title and row with typed text.
        FolderPicker picker(
            [](QString) -> QCoro::Task<RemoteFolderList> {
                co_return RemoteFolderList{QStringLiteral("/home/ann/ops"),
                                           {QStringLiteral("backups"), QStringLiteral("deploy"), QStringLiteral("logs"),
                                            QStringLiteral("scripts"), QStringLiteral("very-long-folder-name-of-old-releases-2019")}};
            },
            QStringLiteral("Move Chat"), false, QStringLiteral("/home/ann/ops"));
        model->newChat(servers[0]);
        if (SessionModel *draft = model->draft())
            draft->setComposerText(QStringLiteral("Check why the nightly backup skipped the logs"));
        model->setShowingDraft(false);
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
            component.setData(screen.source, QUrl(QStringLiteral("file:///screenshots/%1.qml").arg(QString::fromLatin1(screen.name))));
            std::unique_ptr<QObject> root(component.isReady() ? component.createWithInitialProperties(screen.properties) : nullptr);
            auto *window = qobject_cast<QQuickWindow *>(root.get());
            if (!window) {
                std::fprintf(stderr, "%s: the window could not be loaded: %s\n", screen.name, qPrintable(component.errorString()));
                ++failures;
                continue;
            }
            window->show();
            for (const Look &look : looks) {
                Defaults::shared().setString(QStringLiteral("theme.color"), QString::fromLatin1(look.themeColor));
                Defaults::shared().setString(QStringLiteral("theme.appearance"), QString::fromLatin1(look.appearance));
                settle(250);
                save(window, QString::fromLatin1(screen.name), look);
            }
        }
    }
    return failures == 0 ? 0 : 1;
}
