#pragma once

// The process-level callbacks that belong to no window: launch, the push device token or the
// failure to get one, a notification arriving while the app is in front, a clicked notification,
// and termination. It exists before the app model; a token or a clicked notification that comes
// before the main window attaches the model is held and handed on once it does. This system has
// no platform push service: the token source gives no token, so nothing registers with the push
// gateway. Main thread.

#include "app/model/NotificationOpening.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class AppModel;
class DesktopNotifications;

class AppDelegate : public QObject {
    Q_OBJECT
public:
    explicit AppDelegate(QObject *parent = nullptr);

    // How a notification that arrives while the app is in front is presented.
    struct Presentation {
        bool banner = true;
        bool list = true;
        bool sound = true;
        bool operator==(const Presentation &) const = default;
    };

    // A device token arrived while no model was attached (hexadecimal); a later one replaces it.
    std::optional<QString> pendingToken;
    // A clicked notification arrived while no model was attached; a later one replaces it.
    std::optional<NotificationOpening> pendingOpening;
    // The model, set by the main window's first task.
    QPointer<AppModel> app;

    // This device's push key, loaded or made (throws when it can be neither).
    std::function<void()> loadPushKey;
    // The device token: on this system the notification receiver's token (there is no platform
    // push service); none where there is no way to receive pushes. Throws when it can't be had.
    std::function<QCoro::Task<std::optional<QByteArray>>()> deviceToken;

    // Launch: starts the push set-up and makes the shared DirectUpdates. Until a token is handed
    // on, a service address set later (typed, or by Set Up's install) runs the set-up again.
    void applicationDidFinishLaunching();
    // The push set-up task: the push key, then the device token.
    QCoro::Task<void> pushSetUp();
    void didRegisterForRemoteNotifications(const QByteArray &token);
    void didFailToRegisterForRemoteNotifications(const QString &error);
    // A notification while the app is in front: wakes the chat's server and syncs for a key
    // request, and is shown with banner, list and sound.
    Presentation willPresent(const QHash<QString, QString> &userInfo);
    // A clicked notification: opens what it names, or keeps it until a model is attached.
    QCoro::Task<void> didReceive(QHash<QString, QString> userInfo);
    // The same for a click the notification receiver hands over when it starts the app
    // ("--notification <user info>", a JSON object of texts): opened in a task of its own.
    void openClicked(const QByteArray &userInfoJson);
    // That option's user info; none without it or for one that is not such an object.
    static std::optional<QByteArray> notificationArgument(const QStringList &arguments);
    // Saves the server list when it has unsaved changes.
    void applicationWillTerminate();
    // Sets the model and hands on what waited for it: the token first, then the opening.
    void attach(AppModel *model);
    // Clicks on the notifications this object shows come back to didReceive().
    void listen(DesktopNotifications &notifications);

    // The token as lower-case hexadecimal, two digits a byte.
    static QString hexToken(const QByteArray &token);

private:
    QCoro::Task<void> open(NotificationOpening opening);
    void startPushSetUp();

    bool m_tokenHanded = false;
    bool m_settingUpPush = false;
};
