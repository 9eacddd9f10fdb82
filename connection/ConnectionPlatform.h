#pragma once

// What a connection's server is and how it is set: Windows, AI, the agent sandbox, SSH-key hiding,
// the daemon's features, the user's linger choice and the daemon's self-update state.

#include <QCoro/QCoroTask>

#include "core/TaskHandle.h"
#include "connection/wire/DaemonUpdate.h"

#include <QString>
#include <QUuid>

#include <optional>

class ServerConnection;
struct DaemonHello;

// Answers from the daemon's hello first, then the saved record; worked out on every read from
// the connection's hello, state and record, whose changes (helloChanged, stateChanged) views
// follow. Writes what it learns about the server into the saved record. Owned by its connection;
// main thread only.
class ConnectionPlatform {
public:
    explicit ConnectionPlatform(ServerConnection &connection);
    ConnectionPlatform(const ConnectionPlatform &) = delete;
    ConnectionPlatform &operator=(const ConnectionPlatform &) = delete;

    // Known only from the record to be Windows, with no Windows daemon carried in the app.
    bool isWindowsWithoutAgents() const;
    bool aiOff() const;
    bool isWindows() const;
    // Whether the server's AI section offers the agent sandbox switch.
    bool canSandbox() const;
    // Whether the daemon hides SSH keys from agents.
    bool sshHidden() const;
    // The hello's feature test: its features list decides when it has one, else the daemon's
    // version against `since`; false without a hello.
    bool supports(const QString &feature, const QString &since) const;
    // Whether the login-linger setting applies to this host (not a Mac or Windows daemon).
    bool lingerApplies() const;

    // Turns the agent sandbox on or off ("sandbox.set"); the reply's status goes into the hello.
    QCoro::Task<void> setSandbox(bool enabled);

    // The user turned lingering off for this server: a flag in the app's defaults, false when
    // missing. Setting false removes the key; the connection's lingerOffChanged follows a change.
    bool lingerOff() const;
    void setLingerOff(bool value);
    static QString lingerOffKey(const QUuid &serverID);

    // Keeps in the saved record whether AI is on (from the hello, or after the daemon went).
    void rememberAI(bool enabled);

    // Tells the daemon to turn AI on or off ("ai.set"); its answer goes into the hello and the
    // record. Returns the daemon's setting. Throws what the request throws.
    QCoro::Task<bool> setAIEnabled(bool enabled);
    // Turns AI off: through the daemon while connected; otherwise only the record changes, and
    // the daemon is told after the next hello (so that hello does not turn AI back on).
    QCoro::Task<void> turnOffAI();
    // AI was turned off while the daemon could not be told: a flag in the app's defaults.
    bool aiOffPending() const;
    void setAIOffPending(bool value);
    static QString aiOffPendingKey(const QUuid &serverID);
    // After a hello that reports AI on while an offline turn-off waits: tells the daemon. A failure
    // keeps AI off here (hello and record) and the flag, for the next hello.
    QCoro::Task<void> applyPendingAIOff();
    // Hides the server's SSH keys from agents or shows them ("ssh.set"); the answer goes into the
    // hello when there still is one.
    QCoro::Task<void> setSSHHidden(bool hidden);
    // Writes the system the hello reports into a record that has none.
    void rememberSystem(const DaemonHello &hello);

    // The daemon's self-update state; none while unknown (daemonUpdate, daemonUpdateChanged).
    const std::optional<DaemonUpdate> &daemonUpdate() const { return m_daemonUpdate; }
    void setDaemonUpdate(std::optional<DaemonUpdate> value);
    // The daemon answered "update.get" as a method it does not know (daemonUpdateUnsupported,
    // daemonUpdateUnsupportedChanged).
    bool daemonUpdateUnsupported() const { return m_daemonUpdateUnsupported; }
    void setDaemonUpdateUnsupported(bool value);
    // "update.get" while connected: the reply (none for null) becomes the state; the
    // method-not-found answer marks it unsupported; any other failure changes nothing. An answer
    // that comes after `handle` was cancelled changes nothing either.
    QCoro::Task<void> loadDaemonUpdate(TaskHandle handle = TaskHandle());

private:
    ServerConnection &m_connection;
    std::optional<DaemonUpdate> m_daemonUpdate;
    bool m_daemonUpdateUnsupported = false;
};
