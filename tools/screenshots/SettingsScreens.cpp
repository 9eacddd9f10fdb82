// The Settings window's screens: its pages, the account's sheets, schedules and the usage window.

#include "SettingsScreens.h"

#include "AppScreenKit.h"
#include "Shooter.h"
#include "UsageSample.h"

#include "app/model/AppModel.h"
#include "app/model/AppStatus.h"
#include "account/SyncService.h"
#include "app/window/views/WindowManager.h"
#include "chat/connections/ChatConnectionLibrary.h"
#include "chat/connections/ConnectionRelay.h"
#include "core/Clock.h"
#include "usage/screens/UsageWindowModel.h"

#include <QQuickItem>
#include <QQuickWindow>

#include <QCoro/QCoroTask>

namespace SettingsScreens {

void run(AppScreenKit &kit, Shooter &shooter)
{
    AppModel *const model = &kit.model;
    const QList<Server> &servers = kit.servers;
    WindowManager &windows = kit.windows;
    const QList<AppScreen> screens{
        {"settings-window", kit.nothing, [&] { return windows.openSettings(QStringLiteral("device")); }, kit.nothing},
        {"settings-update-check",
         [&] { model->appStatus().fetch = [](HttpRequest) -> QCoro::Task<HttpResponse> {
                   co_return HttpResponse{500, {}};
               }; },
         [&] {
             QQuickWindow *window = windows.openSettings(QStringLiteral("device"));
             if (window) {
                 settle(200);
                 kit.clickNamed(window, "check");
                 settle(400);
             }
             return window;
         },
         [&] { kit.answer(R"({"update":"none"})"); }},
        {"usage-window", kit.nothing,
         [&] {
             QQuickWindow *window = windows.openUsage();
             if (window) {
                 settle(100);
                 if (auto *usage = qobject_cast<UsageWindowModel *>(
                         kit.namedItem(window->contentItem(), QStringLiteral("usageModel"))))
                     usage->pin(usageSample(servers, Clock::current().now()));
                 // Tall enough to show every section down to the footer.
                 window->resize(560, 1900);
                 settle(300);
             }
             return window;
         },
         kit.nothing},
        // As a person first sees it: the window at 800 × 600, the figures arriving once it shows,
        // kit.nothing resized after.
        {"usage-window-small", kit.nothing,
         [&] {
             QQuickWindow *window = windows.openUsage();
             if (window) {
                 window->resize(800, 600);
                 settle(100);
                 if (auto *usage = qobject_cast<UsageWindowModel *>(
                         kit.namedItem(window->contentItem(), QStringLiteral("usageModel"))))
                     usage->pin(usageSample(servers, Clock::current().now()));
                 settle(300);
                 if (QObject *form = kit.namedItem(window->contentItem(), QStringLiteral("usageView")))
                     if (auto *flick = form->property("contentItem").value<QObject *>())
                         flick->setProperty("contentY", 1100);
                 settle(200);
             }
             return window;
         },
         kit.nothing},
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
        {"settings-passwords", kit.nothing, [&] { return windows.openSettings(QStringLiteral("passwords")); }, kit.nothing},
        {"settings-account", kit.nothing, [&] { return windows.openSettings(QStringLiteral("account")); }, kit.nothing},
        {"settings-account-signed-out", kit.withAccountService, [&] { return windows.openSettings(QStringLiteral("account")); },
         kit.withoutAccountService},
        {"account-create", kit.withAccountService, [&] { return kit.accountSheet("createAccount"); }, kit.withoutAccountService},
        {"account-sign-in", kit.withAccountService, [&] { return kit.accountSheet("signIn"); }, kit.withoutAccountService},
        {"account-recover", kit.withAccountService,
         [&] {
             QQuickWindow *window = kit.accountSheet("signIn");
             if (window) {
                 kit.clickNamed(window, "forgotPassword");
                 settle(400);
             }
             return window;
         },
         kit.withoutAccountService},
        // Nothing answers at the sample service: the sheet says so and offers a new code.
        {"account-pair-this-device", kit.withAccountService, [&] { return kit.accountSheet("pairThisDevice"); },
         kit.withoutAccountService},
        {"account-add-device",
         [&] {
             kit.withAccountService();
             model->sync().setPendingPairingLink(kit.samplePairingLink());
         },
         [&] {
             QQuickWindow *window = windows.openSettings(QStringLiteral("account"));
             settle(600);
             return window;
         },
         kit.withoutAccountService},
        {"settings-schedules", kit.nothing, [&] { return windows.openSettings(QStringLiteral("schedules")); }, kit.nothing},
        {"settings-schedules-list", kit.withSchedules, [&] { return windows.openSettings(QStringLiteral("schedules")); },
         kit.withoutSchedules},
        {"settings-schedule-menu", kit.withSchedules,
         [&] {
             QQuickWindow *window = windows.openSettings(QStringLiteral("schedules"));
             if (window) {
                 settle(200);
                 kit.clickNamed(window, "scheduleMore");
                 settle(600);
             }
             return window;
         },
         [&] {
             kit.withoutSchedules();
             settle(100);
         }},
        {"settings-schedule-editor", kit.withSchedules,
         [&] { return kit.openSchedulesThen([&](QObject *list) { kit.editSchedule(list, 0, "nightly"); }); },
         kit.withoutSchedules},
        {"settings-repeat-editor", kit.withSchedules,
         [&] { return kit.openSchedulesThen([&](QObject *list) { kit.editSchedule(list, 0, "repeat"); }); },
         kit.withoutSchedules},
        {"settings-schedule-delete", kit.withSchedules,
         [&] {
             return kit.openSchedulesThen([&](QObject *list) {
                 QMetaObject::invokeMethod(list, "askDelete", Q_ARG(QString, uuidText(servers[1].id)),
                                           Q_ARG(QString, QStringLiteral("vacuum")));
             });
         },
         kit.withoutSchedules},
        {"settings-window-unlock", [&] { model->sync().setNeedsUnlock(true); },
         [&] { return windows.openSettings(QStringLiteral("device")); }, [&] { model->sync().setNeedsUnlock(false); }},
    };
    kit.run(shooter, screens);
}

} // namespace SettingsScreens
