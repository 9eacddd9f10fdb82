/*
 * Declares a ControlsServer with two sources: a connection it doesn't own and a set of optional
 * callbacks. Where a source is absent the overrides give a neutral value or do nothing, except
 * agentOptions, which throws.
 */
#pragma once

// The composer controls' view of a live ServerConnection, with the app's hands for what lies
// beyond it (the server's saved name, the user's key labels, the login sheet, AI, opening chats).

#include "chat/controls/ControlsServer.h"

#include <QPointer>

#include <functional>

class ServerConnection;

class ServerControlsLink : public ControlsServer {
    Q_OBJECT
public:
    // Each may be left empty. They are called anew on each request and kept as long as this
    // object, so whatever they capture must live that long too.
    struct Hands {
        std::function<std::optional<QString>()> serverName;
        std::function<std::optional<QString>(const QString &fingerprint)> keyLabel;
        std::function<int(const QString &envName)> keysFor;
        std::function<ApiKeyLibrary *()> keyLibrary;
        std::function<void()> logIn;
        std::function<void()> turnOnAI;
        std::function<void(const QString &chatID)> openChat;
    };

    // The connection may be null. Its signals are wired here alone, so another connection needs
    // another link.
    ServerControlsLink(ServerConnection *connection, Hands hands, QObject *parent = nullptr);

    QUuid serverID() const override;
    std::optional<QString> serverName() const override;
    Link link() const override;
    QString failureText() const override;
    bool reconnecting() const override;
    bool waitingForUnlock() const override;
    bool needsLogin() const override;
    bool isWindowsWithoutAgents() const override;
    bool aiOff() const override;
    std::optional<QString> daemonVersion() const override;
    QList<AgentInfo> agents() const override;
    QCoro::Task<QList<ConfigOption>> agentOptions(QString agent) override;
    int keysFor(const QString &envName) const override;
    std::optional<QString> keyLabel(const QString &fingerprint) const override;
    ApiKeyLibrary *keyLibrary() const override;
    void tryAgain() override;
    void requestLogIn() override;
    void turnOnAI() override;
    void openChat(const QString &chatID) override;

private:
    // Turns null by itself when the connection is destroyed, which is why each use tests it.
    QPointer<ServerConnection> m_connection;
    Hands m_hands;
};
