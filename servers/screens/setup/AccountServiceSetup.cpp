#include "servers/screens/setup/AccountServiceSetup.h"

#include "app/model/AppModel.h"
#include "core/AppEnvironment.h"
#include "core/HttpClient.h"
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
#include <QUrl>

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

QString directAddress(const QString &host, quint16 port, const QByteArray &pin)
{
    const QString shown = host.contains(QLatin1Char(':')) && !host.startsWith(QLatin1Char('['))
        ? QLatin1Char('[') + host + QLatin1Char(']')
        : host;
    return QStringLiteral("https://%1:%2#%3").arg(shown).arg(port).arg(QString::fromLatin1(pin));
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

InstalledService choices(const InstalledService &found, const QString &accountAddress, const QString &host,
                         const QList<SavedForward> &forwards)
{
    if (found.kept)
        return found;
    InstalledService guessed = found;
    const QUrl reached(accountAddress.section(QLatin1Char('#'), 0, 0));
    if (!host.isEmpty() && reached.scheme() == QLatin1String("https") && reached.host().compare(host, Qt::CaseInsensitive) == 0
        && reached.port() > 0) {
        guessed.listen = ServiceListen::everyAddress;
        guessed.port = quint16(reached.port());
        return guessed;
    }
    for (const SavedForward &f : forwards)
        if (f.kind == SavedForward::Kind::local && f.name == forwardName() && f.targetPort > 0 && f.targetPort <= 65535) {
            guessed.listen = ServiceListen::loopback;
            guessed.port = quint16(f.targetPort);
            return guessed;
        }
    return guessed;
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

QString runsText(const ServiceInstallResult &installed, const QString &name, const QString &user)
{
    return installed.systemd
        ? setupText("The account service runs on %1 as a systemd user service of %2, on the server's loopback port %3.")
              .arg(name, user)
              .arg(installed.port)
        : setupText("The account service runs on %1 as a process of its own: %2 has no systemd user manager there. "
                    "When it stops (the server restarts, or it is ended), the Vantle Daemon starts it again as the "
                    "daemon starts, and Set Up and the server's page offer to. It listens on the server's loopback "
                    "port %3.")
              .arg(name, user)
              .arg(installed.port);
}

SetupStepResult installedRow(const ServiceInstallResult &installed, const SavedForward &forward, const QString &name,
                             const QString &user, const QString &unreached)
{
    QString message = runsText(installed, name, user);
    if (!unreached.isEmpty())
        message += QLatin1Char(' ')
            + setupText("It listens on the server's other addresses too, but this computer couldn't reach it there "
                        "(%1): a firewall may stand between them.")
                  .arg(unreached);
    message += QLatin1Char(' ')
        + setupText("Settings → Account now reaches it through this SSH connection, at %1 (the port forward \"%2\").")
              .arg(QStringLiteral("https://127.0.0.1:%1").arg(forward.listenPort), forward.name);
    if (!unreached.isEmpty())
        message += QLatin1Char(' ') + setupText("Notifications wait at the service while Vantle is closed.");
    return {stepID, QStringLiteral("done"), message, std::nullopt};
}

SetupStepResult directRow(const ServiceInstallResult &installed, const QString &host, const QString &name, const QString &user)
{
    const QString message = runsText(installed, name, user) + QLatin1Char(' ')
        + setupText("It listens on every address of the server as well, and Settings → Account reaches it directly at "
                    "%1, also while Vantle is closed. Let only your own computers reach port %2 of %3: every request "
                    "is signed by a device of the account and the service's certificate is pinned.")
              .arg(QStringLiteral("https://%1:%2").arg(host).arg(installed.port))
              .arg(installed.port)
              .arg(name);
    return {stepID, QStringLiteral("done"), message, std::nullopt};
}

// Whether this computer reaches the service at `url` with its pinned certificate; the reason when not.
QCoro::Task<QString> unreachedReason(QUrl url, QByteArray pin)
{
    HttpRequest request;
    request.url = url;
    request.timeout = seconds(10);
    request.maxBodyBytes = 64 * 1024;
    request.pinnedCertificate = QByteArray::fromHex(pin.mid(int(qstrlen("sha256:"))));
    try {
        const HttpResponse answer = co_await HttpClient::fetch(std::move(request));
        if (answer.status == 200)
            co_return QString();
        co_return setupText("it answered %1").arg(answer.status);
    } catch (const std::exception &error) {
        co_return QString::fromUtf8(error.what());
    }
}

// Saves the forward, points the account at it and says so in the log.
void useForward(AppModel &app, const SavedForward &forward, const QByteArray &pin)
{
    app.forwards().put(forward);
    AppEnvironment::setAccountServiceAddress(address(quint16(forward.listenPort), pin));
    qCInfo(lcSync) << "account service installed on a server; the account address is now a forward to it";
}

// Points the account at the service that now runs: directly where it listens on every address
// and this computer reaches it there, else through the server's forward to it.
QCoro::Task<SetupStepResult> reach(QPointer<AppModel> model, QUuid serverID, ServiceInstallResult installed)
{
    if (!model)
        co_return closedRow();
    const auto record = model->store().server(serverID);
    const QString name = record ? record->name : QString();
    const QString user = record ? record->user : QString();
    const QString host = record ? record->host : QString();
    QString unreached;
    if (installed.listen == ServiceListen::everyAddress && !host.isEmpty()) {
        const QString direct = directAddress(host, installed.port, installed.pin);
        QUrl probe(direct.left(direct.indexOf(QLatin1Char('#'))));
        probe.setPath(QStringLiteral("/v1/app-status"));
        unreached = co_await unreachedReason(probe, installed.pin);
        if (!model)
            co_return closedRow();
        if (unreached.isEmpty()) {
            AppEnvironment::setAccountServiceAddress(direct);
            qCInfo(lcSync) << "account service installed on a server; the account address is now that server's own";
            co_return directRow(installed, host, name, user);
        }
    }
    SavedForward forward = forwardFor(model->forwards().forwards(serverID), serverID, installed.port,
                                      freeLocalPort(installed.port));
    useForward(*model, forward, installed.pin);
    co_await model->forwardRunner().start(forward);
    // The forward's port was free when it was chosen (or is the one a kept forward had), and another
    // program may have taken it since: the forward then moves to a port free now, and the account's
    // address with it, rather than pointing the account at that program.
    for (int moves = 0; moves < 5 && model; ++moves) {
        if (model->forwardRunner().state(forward.id).kind != ForwardRunner::State::Kind::inUse)
            break;
        const quint16 other = freeLocalPort(0);
        if (!other)
            break;
        forward.listenPort = other;
        useForward(*model, forward, installed.pin);
        co_await model->forwardRunner().start(forward);
    }
    if (!model)
        co_return closedRow();
    co_return installedRow(installed, forward, name, user, unreached);
}
} // namespace

QCoro::Task<SetupStepResult> install(AppModel &app, QUuid serverID, QString folder, quint16 port, ServiceListen listen,
                                     int alsoTry, quint16 *ranOn)
{
    QPointer<AppModel> model(&app);
    ServiceInstallResult installed;
    try {
        installed = co_await app.connection(serverID).shellOperations().installService(port, std::move(folder), listen, alsoTry);
    } catch (const std::exception &error) {
        co_return failedRow(error);
    }
    if (ranOn)
        *ranOn = installed.port;
    co_return co_await reach(model, serverID, installed);
}

QCoro::Task<SetupStepResult> start(AppModel &app, QUuid serverID, quint16 port, ServiceListen listen)
{
    QPointer<AppModel> model(&app);
    ServiceInstallResult started;
    try {
        started = co_await app.connection(serverID).shellOperations().startService(port, listen);
    } catch (const std::exception &error) {
        co_return failedRow(error);
    }
    if (!model)
        co_return closedRow();
    qCInfo(lcSync) << "started the account service on a server again";
    co_return co_await reach(model, serverID, started);
}

} // namespace AccountServiceSetup
