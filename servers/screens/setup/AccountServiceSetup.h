#pragma once

// Set Up's installing of the account service on a server, by the person's choice: the carried
// vantle-service goes on the server for the login user and listens on the server's loopback; a
// port forward of that server (started now and with the app) brings it to this computer's
// loopback; and Settings → Account gets the address of that forward with the service's pin, so
// account sync reaches the service through the SSH connection. By the person's further choice the
// service listens on every address of the server: when this computer then reaches it at the
// server's host directly (the pin checked), that is the account's address, which works while no
// app runs (the notification receiver, the daemons); when it does not, the forward is used and
// the row says why.

#include "core/ssh/SetupTypes.h"
#include "forwards/SavedForward.h"
#include "servers/ServiceInstall.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUuid>

#include <QCoro/QCoroTask>

class AppModel;

namespace AccountServiceSetup {

// The id of Set Up's result row for the service.
inline const QString stepID = QStringLiteral("accountService");
// The forward's name.
QString forwardName();

// "https://127.0.0.1:<localPort>#<pin>".
QString address(quint16 localPort, const QByteArray &pin);
// "https://<host>:<port>#<pin>", an IPv6 host in brackets.
QString directAddress(const QString &host, quint16 port, const QByteArray &pin);
// The server's forward to the service: the one an earlier Set Up made (found by its name and
// target port; its local port kept), else a new one listening on `localPort`. Starts with the app.
SavedForward forwardFor(const QList<SavedForward> &existing, const QUuid &serverID, quint16 remotePort, quint16 localPort);
// A port of this computer's loopback that nothing listens on: `preferred` when it is free.
quint16 freeLocalPort(quint16 preferred);

// The whole of it, through the server's connection. Never throws: the row says what happened
// ("done", or "failed" with the reason). While another program holds `port`, the next `alsoTry`
// ports are tried in turn; `ranOn`, when given, is set to the port it runs on (it outlives the task).
QCoro::Task<SetupStepResult> install(AppModel &app, QUuid serverID, QString folder = CarriedService::mainFolder(),
                                     quint16 port = ServiceInstall::defaultPort, ServiceListen listen = ServiceListen::loopback,
                                     int alsoTry = 0, quint16 *ranOn = nullptr);
// Starts the service installed on the server again, on `port` and `listen` (how it was started
// before), and points the account at it as an install does. Never throws.
QCoro::Task<SetupStepResult> start(AppModel &app, QUuid serverID, quint16 port, ServiceListen listen);

// How a service found on the server was started before: as the server keeps it, else (installed
// by an older Set Up) as this app reaches it: at the server's host directly (every address, that
// port), else through the server's forward to it (the loopback, its target port).
InstalledService choices(const InstalledService &found, const QString &accountAddress, const QString &host,
                         const QList<SavedForward> &forwards);

} // namespace AccountServiceSetup
