// vantle-notify: the app's notification receiver, running while the person is logged in (a
// systemd user service, or an XDG autostart entry where there is no user manager), so that what
// their servers' agents ask reaches them while the app is closed.
//
//   vantle-notify             polls the push gateway and shows what arrives
//   vantle-notify install     writes the user unit (enabled at once) or the autostart entry
//
// Clicking a notification opens the app on its chat or key request: the app of the same package or
// build folder (ProgramPlaces), unless VANTLE_APP_PATH names another (tests).

#include "core/AppInfo.h"
#include "core/Log.h"
#include "core/ProgramPlaces.h"
#include "core/TaskHandle.h"
#include "helpers/notify/NotificationReceiver.h"
#include "helpers/notify/ReceiverInstall.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Vantle"));
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() > 1 && arguments.at(1) == QLatin1String("install")) {
        QString error;
        const QString written = ReceiverInstall::install(QCoreApplication::applicationFilePath(), &error);
        if (written.isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        std::printf("wrote %s\n", qPrintable(written));
        return 0;
    }
    if (arguments.size() > 1 && arguments.at(1) == QLatin1String("--places")) {
        // The app this receiver starts for a clicked notification (the package's check reads it).
        std::printf("app %s\n", qPrintable(ProgramPlaces::app()));
        return 0;
    }
    if (arguments.size() > 1) {
        const bool help = arguments.at(1) == QLatin1String("--help") || arguments.at(1) == QLatin1String("-h");
        std::fprintf(help ? stdout : stderr,
                     "usage: vantle-notify [install | --places]\n"
                     "Shows the pushes this device receives; install writes its user service.\n");
        return help ? 0 : 2;
    }

    DesktopNotifications notifications;
    notifications.desktopEntry = AppInfo::bundleIdentifier();
    QObject::connect(&notifications, &DesktopNotifications::activated, &app, [](const QHash<QString, QString> &userInfo) {
        QJsonObject o;
        for (auto it = userInfo.begin(); it != userInfo.end(); ++it)
            o.insert(it.key(), it.value());
        const QString opening = QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
        // The app takes the opening itself when it starts, or hands it to the one already running.
        if (!QProcess::startDetached(ProgramPlaces::app(), {QStringLiteral("--notification"), opening}))
            qCWarning(lcPush, "the app couldn't be started to open a notification");
    });
    NotificationReceiver receiver;
    receiver.show = [&notifications](DesktopNotification n) -> QCoro::Task<void> { co_await notifications.show(std::move(n)); };
    TaskHandle polling = startTask("receiving pushes", [&receiver](TaskHandle handle) { return receiver.run(handle); });
    return app.exec();
}
