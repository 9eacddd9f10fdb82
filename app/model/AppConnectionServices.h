#pragma once

// What the server connections hand on to the areas that own a matter they hear from a daemon:
// the chat panes and the openings sync, the browser agent, the chat-connection relay.

#include "connection/ConnectionServices.h"

class AppModel;

class AppConnectionServices final : public ConnectionServices {
public:
    explicit AppConnectionServices(AppModel &app);

    void refreshOpenings(const OpeningList &list, const std::optional<QString> &chatID, const QUuid &serverID) override;
    void listOpenings(const QUuid &serverID) override;
    QCoro::Task<BrowserResult> handleBrowserRequest(QString requestID, QUuid serverID, QString chatID, QString op,
                                                    QJsonObject args) override;
    void browserMoved(const QUuid &serverID, const QString &chatID, const std::optional<QString> &requestID) override;
    void browserCancel(const QUuid &serverID, const QString &requestID) override;
    void noteSessions(const QList<SessionInfo> &sessions, const QUuid &serverID, bool complete) override;
    void forgetChat(const QString &chatID) override;
    QCoro::Task<void> relayHandle(LinkMessage message, QUuid serverID) override;
    QList<RelayRequest> relayRequests() const override;
    void setRelayRequests(const QList<RelayRequest> &requests) override;
    void refreshEndTitles(const QUuid &serverID, const QList<SessionInfo> &sessions) override;
    QCoro::Task<void> relayServerReady(QUuid serverID) override;
    void dropEndedTerminals(const QUuid &serverID, const QSet<QString> &live) override;

private:
    AppModel &m_app;
};
