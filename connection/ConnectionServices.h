#pragma once

// What a server connection hands on to the parts of the app that own a matter it hears about
// from the daemon: chat openings, the browser agent, the chat-connection relay and the chat panes'
// terminal openings. The app model provides them through ConnectionApp::services(); each area
// implements its side when it is built. Main thread only.

#include "connection/wire/ChatLink.h"
#include "connection/wire/Opening.h"
#include "connection/wire/SessionInfo.h"
#include "connection/wire/TerminalInfo.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <optional>

// The browser agent's result of one tool call: a value, or a refusal with its kind and message.
struct BrowserResult {
    std::optional<QJsonValue> value;
    QString errorKind;
    QString errorMessage;

    // The body of "browser.answer": {"request_id", "result"} or {"request_id", "error": {...}}.
    static QJsonObject reply(const QJsonValue &requestID, const BrowserResult &result);
};

// A connection request from an agent, waiting for the person's answer.
struct RelayRequest {
    QUuid serverID;
    QString sessionID;
    QString requestID;
    QString reason;
    bool operator==(const RelayRequest &) const = default;
};

class ConnectionServices {
public:
    virtual ~ConnectionServices() = default;

    // ---- Chat openings ----
    // The openings list of a server ("openings.list" reply or "openings.changed" params).
    virtual void refreshOpenings(const OpeningList &list, const std::optional<QString> &chatID, const QUuid &serverID) = 0;
    // Lists the server's openings again (after a link became ready).
    virtual void listOpenings(const QUuid &serverID) = 0;

    // ---- Browser agent ----
    virtual QCoro::Task<BrowserResult> handleBrowserRequest(QString requestID, QUuid serverID, QString chatID, QString op,
                                                            QJsonObject args) = 0;
    // Both name the request by the server it came from and its id there: ids are the server's own.
    virtual void browserMoved(const QUuid &serverID, const QString &chatID, const std::optional<QString> &requestID) = 0;
    virtual void browserCancel(const QUuid &serverID, const QString &requestID) = 0;
    virtual void noteSessions(const QList<SessionInfo> &sessions, const QUuid &serverID, bool complete) = 0;
    virtual void forgetChat(const QString &chatID) = 0;

    // ---- Chat connections ----
    virtual QCoro::Task<void> relayHandle(LinkMessage message, QUuid serverID) = 0;
    virtual QList<RelayRequest> relayRequests() const = 0;
    virtual void setRelayRequests(const QList<RelayRequest> &requests) = 0;
    virtual void refreshEndTitles(const QUuid &serverID, const QList<SessionInfo> &sessions) = 0;
    virtual QCoro::Task<void> relayServerReady(QUuid serverID) = 0;

    // ---- Terminals ----
    // Chat panes drop their openings of the server's terminals that are not in `live` (the ids of
    // the listed terminals that have not ended).
    virtual void dropEndedTerminals(const QUuid &serverID, const QSet<QString> &live) = 0;
};
