#include "servers/screens/setup/AccountServiceSetup.h"

#include "app/model/AppModel.h"
#include "core/AppEnvironment.h"
#include "core/Log.h"
#include "connection/ServerConnection.h"
#include "connection/ServerShellOperations.h"
#include "forwards/ForwardLibrary.h"
#include "forwards/ForwardRunner.h"
#include "servers/ServerStore.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>

namespace AccountServiceSetup {

namespace {
QString setupText(const char *text)
{
    return QCoreApplication::translate("AccountServiceSetup", text);
}
} // namespace

QString forwardName()
{
    return setupText("Vantle Account Service");
}

QString address(quint16 localPort, const QByteArray &pin)
{
    return QStringLiteral("https://127.0.0.1:%1#%2").arg(localPort).arg(QString::fromLatin1(pin));
}

SavedForward forwardFor(const QList<SavedForward> &existing, const QUuid &serverID, quint16 remotePort, quint16 localPort)
{
    for (const SavedForward &f : existing)
        if (f.serverID == serverID && f.kind == SavedForward::Kind::local && f.name == forwardName()) {
            SavedForward kept = f;
            kept.targetHost = QStringLiteral("127.0.0.1");
            kept.targetPort = remotePort;
            kept.startAutomatically = true;
            return kept;
        }
    SavedForward made = SavedForward::newFor(serverID);
    made.name = forwardName();
    made.listenHost = QStringLiteral("127.0.0.1");
    made.listenPort = localPort;
    made.targetHost = QStringLiteral("127.0.0.1");
    made.targetPort = remotePort;
    made.startAutomatically = true;
    return made;
}

quint16 freeLocalPort(quint16 preferred)
{
    QTcpServer probe;
    if (preferred && probe.listen(QHostAddress::LocalHost, preferred))
        return preferred;
    probe.close();
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

namespace {
SetupStepResult failedRow(const std::exception &error)
{
    const auto *said = dynamic_cast<const UserError *>(&error);
    return {stepID, QStringLiteral("failed"), said ? said->message() : QString::fromUtf8(error.what()), std::nullopt};
}

SetupStepResult closedRow()
{
    return {stepID, QStringLiteral("failed"), setupText("Vantle closed before it was done."), std::nullopt};
}

SetupStepResult installedRow(const ServiceInstallResult &installed, const SavedForward &forward, const QString &name,
                             const QString &user)
{
    QString message = installed.systemd
        ? setupText("The account service runs on %1 as a systemd user service of %2, on the server's loopback port %3.")
              .arg(name, user)
              .arg(installed.port)
        : setupText("The account service runs on %1 until the server restarts: %2 has no systemd user manager there, so "
                    "it was started as a process of its own (Set Up starts it again). It listens on the server's "
                    "loopback port %3.")
              .arg(name, user)
              .arg(installed.port);
    message += QLatin1Char(' ')
        + setupText("Settings → Account now reaches it through this SSH connection, at %1 (the port forward \"%2\").")
              .arg(QStringLiteral("https://127.0.0.1:%1").arg(forward.listenPort), forward.name);
    return {stepID, QStringLiteral("done"), message, std::nullopt};
}

// Saves the forward, points the account at it and says so in the log.
void useForward(AppModel &app, const SavedForward &forward, const QByteArray &pin)
{
    app.forwards().put(forward);
    AppEnvironment::setAccountServiceAddress(address(quint16(forward.listenPort), pin));
    qCInfo(lcSync) << "account service installed on a server; the account address is now a forward to it";
}
} // namespace

QCoro::Task<SetupStepResult> install(AppModel &app, QUuid serverID, QString folder, quint16 port)
{
    QPointer<AppModel> model(&app);
    const auto record = app.store().server(serverID);
    const QString name = record ? record->name : QString();
    const QString user = record ? record->user : QString();
    ServiceInstallResult installed;
    try {
        installed = co_await app.connection(serverID).shellOperations().installService(port, std::move(folder));
    } catch (const std::exception &error) {
        co_return failedRow(error);
    }
    if (!model)
        co_return closedRow();
    const SavedForward forward = forwardFor(model->forwards().forwards(serverID), serverID, installed.port,
                                            freeLocalPort(installed.port));
    useForward(*model, forward, installed.pin);
    co_await model->forwardRunner().start(forward);
    co_return installedRow(installed, forward, name, user);
}

} // namespace AccountServiceSetup
