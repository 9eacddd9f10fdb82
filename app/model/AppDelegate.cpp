/*
 * Runs the process-level events: push set-up, notification clicks and the last save. At launch a
 * task loads the push key, then asks for a device token, and hands it to the model or keeps it in
 * pendingToken. Clicks follow the same pattern through pendingOpening, and attach() empties both.
 * Tasks hold this object or the model weakly and check again after a wait where they still need
 * it.
 */
#include "app/model/AppDelegate.h"

#include "account/SyncService.h"
#include "app/model/AppModel.h"
#include "app/model/DirectUpdates.h"
#include "browser/BrowserAgent.h"
#include "core/AppEnvironment.h"
#include "core/Defaults.h"
#include "core/Errors.h"
#include "core/Log.h"
#include "core/TaskHandle.h"
#include "core/keys/HardwareSigner.h"
#include "core/notify/DesktopNotifications.h"
#include "core/push/ReceiverToken.h"
#include "servers/ServerStore.h"

#include <QJsonDocument>
#include <QJsonObject>

AppDelegate::AppDelegate(QObject *parent) : QObject(parent)
{
    // Both sources are public function members, so they can be replaced after construction, but
    // that has to happen before applicationDidFinishLaunching() starts the set-up that calls them.
    loadPushKey = [] { DevicePushKey::loadOrCreate(); };
    // This system has no platform push service: the token names this device's notification
    // receiver, which takes its pushes from the gateway itself. Its credential goes only to a
    // service the person named.
    deviceToken = []() -> QCoro::Task<std::optional<QByteArray>> {
        // Checked on each call, not once at construction, so a set-up run after a service was
        // named gets a token where an earlier run got none.
        if (!AppEnvironment::serviceNamed())
            co_return std::nullopt;
        co_return ReceiverToken::loadOrCreate();
    };
}

void AppDelegate::applicationDidFinishLaunching()
{
    startPushSetUp();
    // Without a service there is no token to hand on: the one named later brings it.
    QObject::connect(&Defaults::shared(), &Defaults::changed, this, [this](const QString &key) {
        // The change signal fires for other settings too, hence the key test. The two flags keep a
        // second set-up from starting after a token was handed on or while one is still running.
        if (key == QLatin1String(AppEnvironment::serviceAddressKey) && !m_tokenHanded && !m_settingUpPush
            && AppEnvironment::serviceNamed())
            startPushSetUp();
    });
    // Called for its effect of making the shared object; the result isn't needed here.
    DirectUpdates::shared();
}

void AppDelegate::startPushSetUp()
{
    QPointer<AppDelegate> self(this);
    // Set before the task starts, so a settings change that comes in before the task body runs
    // already sees a set-up under way.
    m_settingUpPush = true;
    startTask("push set-up", [self](TaskHandle) -> QCoro::Task<void> {
        if (!self)
            co_return;
        co_await self->pushSetUp();
        if (self)
            self->m_settingUpPush = false;
    });
}

QCoro::Task<void> AppDelegate::pushSetUp()
{
    QPointer<AppDelegate> self(this);
    try {
        loadPushKey();
    } catch (const std::exception &error) {
        // Without a push key no token is asked for. m_tokenHanded stays false, so a later change
        // of the service address can run the whole set-up again.
        qCWarning(lcPush, "push setup failed: %s", qUtf8Printable(errorText(error)));
        co_return;
    }
    // Desktop notifications need no permission here; the person can silence them in the desktop.
    qCInfo(lcPush, "notifications allowed: true");
    std::optional<QByteArray> token;
    try {
        token = co_await deviceToken();
    } catch (const TaskCancelled &) {
        // Must come before the catch-all below, which would otherwise report a cancelled task as a
        // failed registration.
        throw;
    } catch (...) {
        if (self)
            didFailToRegisterForRemoteNotifications(errorText(std::current_exception()));
        co_return;
    }
    // This object may have gone during the wait for the token, and the call below touches its
    // members.
    if (!self)
        co_return;
    if (!token) {
        qCInfo(lcPush, "no way to receive pushes: no device token to register");
        co_return;
    }
    didRegisterForRemoteNotifications(*token);
}

QString AppDelegate::hexToken(const QByteArray &token)
{
    return QString::fromLatin1(token.toHex());
}

void AppDelegate::didRegisterForRemoteNotifications(const QByteArray &token)
{
    // Set even when the token is merely kept for later: from here on attach() delivers it, and a
    // changed service address no longer starts a set-up.
    m_tokenHanded = true;
    const QString hex = hexToken(token);
    if (!app) {
        pendingToken = hex;
        return;
    }
    QPointer<AppModel> model = app;
    startTask("registering the push token", [model, hex](TaskHandle) -> QCoro::Task<void> {
        if (model)
            co_await model->registerPushToken(hex);
    });
}

void AppDelegate::didFailToRegisterForRemoteNotifications(const QString &error)
{
    qCWarning(lcPush, "push registration failed: %s", qUtf8Printable(error));
}

AppDelegate::Presentation AppDelegate::willPresent(const QHash<QString, QString> &userInfo)
{
    // The two keys are tested independently, so a notification with both starts both tasks.
    // Neither is waited for: the presentation is returned whether or not the server wakes or the
    // sync succeeds.
    QPointer<AppDelegate> self(this);
    if (const auto chat = userInfo.constFind(QStringLiteral("session_id")); chat != userInfo.constEnd()) {
        const QString chatID = *chat;
        startTask("waking a chat's server", [self, chatID](TaskHandle) -> QCoro::Task<void> {
            if (self && self->app)
                co_await self->app->wakeForPush(chatID);
        });
    }
    if (userInfo.contains(QStringLiteral("request_id"))) {
        startTask("syncing for a key request", [self](TaskHandle) -> QCoro::Task<void> {
            if (self && self->app)
                co_await self->app->sync().syncNow();
        });
    }
    // Muting plays no part here: a muted notification was already made quiet by whoever showed it.
    return Presentation{};
}

QCoro::Task<void> AppDelegate::didReceive(QHash<QString, QString> userInfo)
{
    // User info that names nothing to open ends here, before it could replace an opening that is
    // already waiting.
    const auto opening = NotificationOpening::from(userInfo);
    if (!opening)
        co_return;
    if (!app) {
        pendingOpening = opening;
        co_return;
    }
    co_await open(*opening);
}

std::optional<QByteArray> AppDelegate::notificationArgument(const QStringList &arguments)
{
    const auto at = arguments.indexOf(QStringLiteral("--notification"));
    // The option needs a value after it. With "app --notification {}" the option is at 1 and the
    // size is 3, so index 2 is read; with "app --notification" the size is 2 and the result is
    // none.
    if (at < 0 || at + 1 >= arguments.size())
        return std::nullopt;
    const QByteArray json = arguments.at(at + 1).toUtf8();
    if (!QJsonDocument::fromJson(json).isObject())
        return std::nullopt;
    return json;
}

void AppDelegate::openClicked(const QByteArray &userInfoJson)
{
    QHash<QString, QString> userInfo;
    const QJsonObject o = QJsonDocument::fromJson(userInfoJson).object();
    // Values that aren't strings are dropped: {"session_id":"a","n":3} leaves just session_id.
    // Text that isn't a JSON object gives an empty table.
    for (auto it = o.begin(); it != o.end(); ++it)
        if (it.value().isString())
            userInfo.insert(it.key(), it.value().toString());
    QPointer<AppDelegate> self(this);
    startTask("opening a clicked notification", [self, userInfo](TaskHandle) -> QCoro::Task<void> {
        if (self)
            co_await self->didReceive(userInfo);
    });
}

QCoro::Task<void> AppDelegate::open(NotificationOpening opening)
{
    QPointer<AppModel> model = app;
    if (!model)
        co_return;
    if (opening.kind == NotificationOpening::Kind::keyRequest) {
        co_await model->showKeyRequest(opening.id);
        co_return;
    }
    // The chat is shown first, then the browser agent is told. The model is checked again in
    // between, as it may go while the chat is being shown.
    co_await model->showSession(opening.id);
    if (model)
        model->browserAgent().openFromNotification(opening.id);
}

void AppDelegate::applicationWillTerminate()
{
    if (app)
        app->store().saveNow();
}

void AppDelegate::attach(AppModel *model)
{
    app = model;
    // Attaching null returns before the pending values are taken, so they stay for the next model.
    if (!app)
        return;
    QPointer<AppDelegate> self(this);
    // The exchange empties the pending value as it reads it, so attaching again doesn't register
    // the same token twice. The opening below is taken the same way.
    if (const auto token = std::exchange(pendingToken, std::nullopt)) {
        QPointer<AppModel> target = app;
        const QString hex = *token;
        startTask("registering the push token", [target, hex](TaskHandle) -> QCoro::Task<void> {
            if (target)
                co_await target->registerPushToken(hex);
        });
    }
    if (const auto opening = std::exchange(pendingOpening, std::nullopt)) {
        const NotificationOpening waiting = *opening;
        startTask("opening a notification", [self, waiting](TaskHandle) -> QCoro::Task<void> {
            if (self)
                co_await self->open(waiting);
        });
    }
}

void AppDelegate::listen(DesktopNotifications &notifications)
{
    connect(&notifications, &DesktopNotifications::activated, this, [this](const QHash<QString, QString> &userInfo) {
        QPointer<AppDelegate> self(this);
        startTask("opening a clicked notification", [self, userInfo](TaskHandle) -> QCoro::Task<void> {
            if (self)
                co_await self->didReceive(userInfo);
        });
    });
}
