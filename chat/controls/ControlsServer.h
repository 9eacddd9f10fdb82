#pragma once

// What the composer controls read of their chat's server connection, and the few things they ask
// of it and of the app around it.

#include "connection/wire/AgentInfo.h"
#include "connection/wire/SessionInfo.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <optional>

class ApiKeyLibrary;

class ControlsServer : public QObject {
    Q_OBJECT
public:
    enum class Link { failed, idle, connecting, connected, noDaemon };

    using QObject::QObject;

    virtual QUuid serverID() const = 0;
    // The saved server's name; none when the record is gone.
    virtual std::optional<QString> serverName() const = 0;
    virtual Link link() const = 0;
    // The failure sentence while the link is failed.
    virtual QString failureText() const = 0;
    virtual bool reconnecting() const = 0;
    virtual bool waitingForUnlock() const = 0;
    virtual bool needsLogin() const = 0;
    virtual bool isWindowsWithoutAgents() const = 0;
    virtual bool aiOff() const = 0;
    // The daemon's version from its hello; none without a hello.
    virtual std::optional<QString> daemonVersion() const = 0;
    // The daemon's agents in its order; empty before the first answer.
    virtual QList<AgentInfo> agents() const = 0;

    // The option list of another agent on the server; throws when it cannot be read.
    virtual QCoro::Task<QList<ConfigOption>> agentOptions(QString agent) = 0;
    // The user's API keys for a variable name, as a count (the menu only asks whether there are any).
    virtual int keysFor(const QString &envName) const = 0;
    // The label of the user's API key with this fingerprint; none when the library has no such key.
    virtual std::optional<QString> keyLabel(const QString &fingerprint) const { return std::nullopt; }
    // The user's key library, for the key sheets; none where the controls cannot reach it.
    virtual ApiKeyLibrary *keyLibrary() const { return nullptr; }
    // The chat's estimated cost so far from the usage rows, priced; none when it cannot be told.
    virtual QCoro::Task<std::optional<double>> chatEstimate(QString chatID) { co_return std::nullopt; }

    // Asks to connect again (without force); presents the login sheet; turns AI on.
    virtual void tryAgain() = 0;
    virtual void requestLogIn() = 0;
    virtual void turnOnAI() = 0;
    // Shows a chat of this server in the main window.
    virtual void openChat(const QString &chatID) = 0;

Q_SIGNALS:
    // Any of the values above changed.
    void changed();
};
