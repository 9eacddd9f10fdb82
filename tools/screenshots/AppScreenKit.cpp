#include "AppScreenKit.h"

#include "Shooter.h"

#include "account/SyncService.h"
#include "app/model/AppModel.h"
#include "app/model/AppStatus.h"
#include "app/window/views/WindowManager.h"
#include "chat/session/SessionModel.h"
#include "connection/ConnectionAgents.h"
#include "connection/ConnectionSchedules.h"
#include "connection/ServerConnection.h"
#include "connection/wire/AgentInfo.h"
#include "connection/wire/ScheduleInfo.h"
#include "core/Clock.h"
#include "core/Defaults.h"
#include "core/Json.h"
#include "core/sync/PairingOffer.h"
#include "servers/SshKeyLibrary.h"
#include "testing/SampleChat.h"

#include <QQuickItem>
#include <QQuickWindow>

#include <QCoro/QCoroTask>

#include <cstdio>

AppScreenKit::AppScreenKit(AppModel &model, const QList<Server> &servers, WindowManager &windows, QQmlEngine &engine)
    : model(model),
      servers(servers),
      windows(windows),
      engine(engine),
      withAccountService(
          [] { Defaults::shared().setString(QStringLiteral("account.serviceAddress"), QStringLiteral("http://127.0.0.1:9")); }),
      withoutAccountService([] {
          Defaults::shared().remove(QStringLiteral("account.serviceAddress"));
          settle(100);
      }),
      loadSampleChat([this] {
          SessionModel *sample = this->model.connection(this->servers[0].id).model(SampleChat::chatID);
          if (sample && sample->settledRows().isEmpty()) {
              sample->applyEvents(SampleChat::events());
              sample->setAwaitingHistory(false);
          }
      }),
      withSchedules([this] {
          AppModel *model = &this->model;
          const QList<Server> &servers = this->servers;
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
      }),
      withoutSchedules([this] {
          AppModel *model = &this->model;
          const QList<Server> &servers = this->servers;
          ServerConnection &c = model->connection(servers[0].id);
          c.connectionSchedules().setSchedules({});
          c.connectionAgents().optionsCache.clear();
          c.setAgents({});
          model->connection(servers[1].id).connectionSchedules().setSchedules({});
      }),
      sampleKeys([this] {
          AppModel &model = this->model;
          if (model.sshKeys().keys().size() < 2) {
              const ManagedKey work = model.sshKeys().generate(QStringLiteral("Work key"), false);
              model.sshKeys().generate(QStringLiteral("Deploy (CI)"), false);
              model.sshKeys().noteKeyLogin(this->servers[0].id, QStringLiteral("root"), {work.fingerprint});
          }
          model.showPage(AppModel::Page::keys);
      })
{}

void AppScreenKit::answer(const char *reply)
{
    const QByteArray body(reply);
    model.appStatus().fetch = [body](HttpRequest) -> QCoro::Task<HttpResponse> { co_return HttpResponse{200, body}; };
    QCoro::waitFor(model.appStatus().check());
}

QQuickWindow *AppScreenKit::openMainThen(const std::function<void(QQuickWindow *)> &then)
{
    QQuickWindow *window = windows.openMain();
    if (window) {
        settle(200);
        then(window);
        // A menu fades in: shown whole, not halfway.
        settle(600);
    }
    return window;
}

QObject *AppScreenKit::namedItem(QQuickItem *item, const QString &name)
{
    if (item->objectName() == name)
        return item;
    if (QObject *found = item->findChild<QObject *>(name))
        return found;
    for (QQuickItem *child : item->childItems())
        if (QObject *found = namedItem(child, name))
            return found;
    return nullptr;
}

void AppScreenKit::clickNamed(QQuickWindow *window, const char *name)
{
    const QString wanted = QString::fromLatin1(name);
    QObject *found = window->findChild<QObject *>(wanted);
    if (!found)
        found = namedItem(window->contentItem(), wanted);
    if (found)
        QMetaObject::invokeMethod(found, "clicked");
    else
        std::fprintf(stderr, "no %s in the window\n", name);
}

QQuickWindow *AppScreenKit::accountSheet(const char *button)
{
    QQuickWindow *window = windows.openSettings(QStringLiteral("account"));
    if (window) {
        settle(300);
        clickNamed(window, button);
        settle(600);
    }
    return window;
}

QString AppScreenKit::samplePairingLink()
{
    PairingLink link;
    link.service = ServiceAddress::parse(QStringLiteral("http://127.0.0.1:9"));
    link.offer = QString(32, QLatin1Char('a'));
    link.boxKey = QByteArray(32, '\x11');
    link.deviceKey = QByteArray(32, '\x22');
    link.deviceName = QStringLiteral("Ann's ThinkPad");
    return link.text();
}

QQuickWindow *AppScreenKit::openSchedulesThen(const std::function<void(QObject *)> &then)
{
    QQuickWindow *window = windows.openSettings(QStringLiteral("schedules"));
    if (window) {
        settle(200);
        if (QObject *list = namedItem(window->contentItem(), QStringLiteral("schedulesModel")))
            then(list);
        settle(400);
    }
    return window;
}

void AppScreenKit::editSchedule(QObject *list, int server, const char *id)
{
    QMetaObject::invokeMethod(list, "edit", Q_ARG(QString, uuidText(servers[server].id)),
                              Q_ARG(QString, QString::fromLatin1(id)));
}

void AppScreenKit::run(Shooter &shooter, const QList<AppScreen> &screens)
{
    for (const AppScreen &screen : screens) {
        if (!Shooter::wanted(QString::fromLatin1(screen.name)))
            continue;
        screen.before();
        QQuickWindow *window = screen.open();
        if (!window) {
            std::fprintf(stderr, "%s: the window could not be made\n", screen.name);
            shooter.fail();
            continue;
        }
        shooter.shoot(window, QString::fromLatin1(screen.name), 250);
        // Undone while the window still shows, so that it remembers the undone state: the next main
        // window restores what this one remembered.
        screen.after();
        settle(50);
        window->close();
        settle(50);
    }
}
