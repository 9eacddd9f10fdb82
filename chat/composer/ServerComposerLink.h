#pragma once

// The composer's view of a live ServerConnection.

#include "chat/composer/ComposerServer.h"

#include <QPointer>

#include <functional>

class ServerConnection;

class ServerComposerLink : public ComposerServer {
    Q_OBJECT
public:
    // `logIn` presents the login sheet; `hasRecord` says whether the server is still saved.
    ServerComposerLink(ServerConnection *connection, std::function<bool()> hasRecord, std::function<void()> logIn,
                       QObject *parent = nullptr);

    std::optional<QString> daemonVersion() const override;
    Link link() const override;
    bool waitingForUnlock() const override;
    bool reconnecting() const override;
    bool needsLogin() const override;
    bool hasServerRecord() const override;
    bool hasSchedule(const QString &chatID) const override;
    QCoro::Task<void> createRepeat(QString chatID, QString prompt, ScheduleEvery every, bool goal) override;
    void requestLogIn() override;

private:
    QPointer<ServerConnection> m_connection;
    std::function<bool()> m_hasRecord;
    std::function<void()> m_logIn;
};
