/*
 * Turns the calls a connection makes on its services into short strings in one list, so a test can
 * check both what was called and in which order. ServicesApp hands the recorder to the code under
 * test through services(), and the test reads the same object afterwards. RecordingScreen does the
 * like for a terminal model, with flags the test sets to play a missing or hidden view.
 */
#pragma once

// The connection's fakes plus a recording stand-in of the areas that take the daemon's news.

#include "testing/ConnectionFakes.h"

#include "connection/ConnectionServices.h"
#include "terminal/TerminalModel.h"

#include <QJsonObject>
#include <QSet>

class RecordingServices : public ConnectionServices {
public:
    QStringList calls;
    // Written by setRelayRequests() and handed back by relayRequests(); neither leaves an entry in
    // `calls`.
    QList<RelayRequest> requests;
    QList<OpeningList> openingLists;
    BrowserResult browserResult{QJsonValue(QStringLiteral("done")), {}, {}};

    void refreshOpenings(const OpeningList &list, const std::optional<QString> &chatID, const QUuid &) override
    {
        openingLists << list;
        // A missing chat id is logged as "-", so "openings -" differs from "openings c1".
        calls << QStringLiteral("openings ") + chatID.value_or(QStringLiteral("-"));
    }
    void listOpenings(const QUuid &) override { calls << QStringLiteral("listOpenings"); }
    QCoro::Task<BrowserResult> handleBrowserRequest(QString requestID, QUuid, QString chatID, QString op,
                                                    QJsonObject args) override
    {
        // Only the number of arguments is kept: request r1 in chat c1 with op "click" and two
        // arguments gives "browser r1 c1 click 2".
        calls << QStringLiteral("browser %1 %2 %3 %4").arg(requestID, chatID, op).arg(args.size());
        // A copy: QCoro moves from a non-const lvalue given to co_return, which would empty the
        // member for the next request.
        const BrowserResult result = browserResult;
        co_return result;
    }
    void browserMoved(const QUuid &, const QString &chatID, const std::optional<QString> &requestID) override
    {
        calls << QStringLiteral("moved ") + chatID + QLatin1Char(' ') + requestID.value_or(QStringLiteral("-"));
    }
    void browserCancel(const QUuid &, const QString &requestID) override { calls << QStringLiteral("cancel ") + requestID; }
    void noteSessions(const QList<SessionInfo> &sessions, const QUuid &, bool complete) override
    {
        // The flag prints as 1 or 0, so three sessions in a complete list give "note 3 1".
        calls << QStringLiteral("note %1 %2").arg(sessions.size()).arg(complete);
    }
    void forgetChat(const QString &chatID) override { calls << QStringLiteral("forget ") + chatID; }
    QCoro::Task<void> relayHandle(LinkMessage message, QUuid) override
    {
        // Nothing is awaited here, so the entry is made before the caller gets the task back.
        calls << QStringLiteral("relay ") + message.messageId;
        co_return;
    }
    QList<RelayRequest> relayRequests() const override { return requests; }
    void setRelayRequests(const QList<RelayRequest> &list) override { requests = list; }
    void refreshEndTitles(const QUuid &, const QList<SessionInfo> &sessions) override
    {
        calls << QStringLiteral("titles %1").arg(sessions.size());
    }
    QCoro::Task<void> relayServerReady(QUuid) override
    {
        calls << QStringLiteral("serverReady");
        co_return;
    }
    void dropEndedTerminals(const QUuid &, const QSet<QString> &live) override
    {
        QStringList ids(live.cbegin(), live.cend());
        // A QSet has no fixed order; sorting makes {b, a} always read "live a,b".
        ids.sort();
        calls << QStringLiteral("live ") + ids.join(QLatin1Char(','));
    }
    // The calls whose text starts with `prefix`.
    QStringList with(const QString &prefix) const
    {
        QStringList out;
        for (const auto &c : calls)
            if (c.startsWith(prefix))
                out << c;
        return out;
    }
};

class ServicesApp : public FakeApp {
public:
    RecordingServices recorder;
    ConnectionServices *services() override { return &recorder; }
};

// A terminal view that records what its model hands it, with the grid and window its test gives it.
class RecordingScreen : public TerminalScreenSink {
public:
    // The bytes fed since the last reset: "ab", a reset, then "c" leaves "c" here and 1 in
    // `resets`.
    QByteArray shown;
    int resets = 0;
    bool viewAlive = true;
    bool windowed = true;
    std::optional<TerminalSizes::Grid> viewGrid;
    void feed(const QByteArray &bytes) override { shown += bytes; }
    void reset() override
    {
        ++resets;
        shown.clear();
    }
    bool hasView() const override { return viewAlive; }
    bool inWindow() const override { return viewAlive && windowed; }
    // Without a view there is no grid, even when the test has set `viewGrid`.
    std::optional<TerminalSizes::Grid> grid() const override { return viewAlive ? viewGrid : std::nullopt; }
};
