#pragma once

// The agents' browser service on this device. A chat's agent calls browser tools on its server;
// the daemon passes each call here as a request, which is served in the chat's tab: the tab is
// found among the chat's own, the chat's access to the tab's site is checked, the person is asked
// when the access or the page open needs it, and the outcome goes back as the request's answer.
// It keeps what waits for the person, one question per tab at most (an access ask or an
// approval), each tab's agent log, what the agent is doing in each tab, and the person's Stop.
// The waiting tray and the tabs list the questions and answer them through their reply, which
// acts once.
//
// Requests, chats and tab references are keyed by the server they came from as well as their id:
// ids are each server's own. Everything runs on the main thread; waits are tasks timed on the app
// clock.

#include "browser/AgentAccess.h"
#include "browser/AgentRefusal.h"
#include "browser/BrowserItem.h"
#include "browser/ConsequenceRules.h"
#include "browser/NavigationPacing.h"
#include "core/Clock.h"
#include "core/Date.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPointF>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

class AgentTab;
class BrowserAgentHost;
class Defaults;
class GuardRails;

class BrowserAgent : public QObject {
    Q_OBJECT
public:
    using Access = AgentAccess::Access;
    using Refusal = AgentRefusal;
    // A request's answer: its result object, or a refusal.
    using Outcome = std::variant<QJsonObject, Refusal>;

    // How an access ask or a page-open question ended.
    enum class AccessAnswer { allowed, denied, stopped, otherSite, cancelled, expired, replaced };
    // The agent asks for access to a tab's site; `words` is the line the waiting tray shows.
    struct AccessAsk {
        QUuid id;
        QUuid itemID;
        QString why;
        QString site;
        Date asked;
        Access access = Access::look;
        QString words;
        QString chatName;
        std::function<void(AccessAnswer)> reply;
    };
    // A question about one act of the agent in one tab (`op`, described by `words`).
    struct Approval {
        QUuid id;
        QUuid itemID;
        std::optional<QString> why;
        std::optional<QString> site;
        Date asked;
        QString op;
        QString words;
        bool money = false;
        std::function<void(bool allow)> reply;
        // Allows, and stops asking about this site in this tab; none where not offered.
        std::function<void()> onlyHere;
        QList<Consequence::Reason> reasons;
        // A question about opening a page; `address` is (the lead text, the address).
        bool opens = false;
        std::optional<std::pair<QString, QUrl>> address;
    };
    using Ask = std::variant<AccessAsk, Approval>;
    // What the agent is doing in a tab, drawn over it.
    struct Activity {
        QString name;
        QString doing;
        QUuid token;
        bool operator==(const Activity &) const = default;
    };
    struct LogEntry {
        QUuid id;
        Date at;
        QString op;
        QString words;
        QString outcome;
        bool operator==(const LogEntry &) const = default;
    };

    static constexpr int logLimit = 200;
    static constexpr double askLimitSeconds = 310;
    static constexpr double holdOffSeconds = 600;
    static constexpr double revealWindowSeconds = 90;
    // How long a show waits for the person to allow its page before it answers that it waits.
    static constexpr Duration showWaits = std::chrono::seconds(25);

    // On the app's shared settings and the standard guard rails.
    explicit BrowserAgent(QObject *parent = nullptr);
    BrowserAgent(Defaults &defaults, const GuardRails &rails, QObject *parent = nullptr);
    ~BrowserAgent() override;

    // The app sets itself once it is made, and clears it as it goes; without it every request is
    // refused as the app closing.
    void setHost(BrowserAgentHost *host) { m_host = host; }
    AgentAccess &access() { return *m_access; }
    const AgentAccess &access() const { return *m_access; }
    const ConsequenceRules &rules() const { return m_rules; }

    // ---- Requests ----
    QCoro::Task<Outcome> handleRequest(QString requestID, QUuid serverID, QString chatID, QString op, QJsonObject args);
    void cancel(const QUuid &serverID, const QString &requestID);
    void moved(const QUuid &serverID, const QString &chatID, const std::optional<QString> &requestID);

    // ---- Chats ----
    void noteSessions(const QList<AgentAccess::ListedChat> &chats, const QUuid &serverID, bool complete);
    void forgetChat(const QString &chatID);
    void forgetServer(const QUuid &serverID);
    void moveServer(const QUuid &from, const QUuid &to);

    // ---- The person ----
    // Stop in a tab: what waits there ends, drive on its site goes back to look, the log says so.
    void stop(const QUuid &itemID);
    // The person opened the chat from a notification: a waiting ask's tab comes forward, or the
    // chat's next ask within 90 seconds brings its tab.
    void openFromNotification(const QString &chatID);
    // The person used a chat's tab; `force` for going to a waiting ask from the waiting tray.
    void reportActive(const QUuid &itemID, bool force);
    void log(const QString &words, const QString &op, const QString &outcome, const QUuid &itemID);

    // ---- The tabs ----
    // A download the agent's page started: asked of the person in the tab; true to save it.
    QCoro::Task<bool> allowsDownload(QString fileName, QUrl url, BrowserItem item);
    // Puts an approval to the person in the item's tab (ending what waited there) and answers
    // true once allowed; false when refused, replaced, withdrawn, when the tab closes or nobody
    // answers within 310 seconds. The approval's own reply runs first, once.
    QCoro::Task<bool> askApproval(Approval approval, BrowserItem item, QString chatID);
    // A navigation the page makes by itself while the agent drives it: true lets it go on.
    QCoro::Task<bool> allowsRedirect(QUrl url, BrowserItem item, AgentTab *tab, QString chatID);
    // The reference the agent knows a tab by: the server's opening id, else "n1", "n2", ...
    QString tabRef(const BrowserItem &item, const QString &chatID);
    // One entry of the "tabs" op's list.
    QJsonObject tabInfo(const BrowserItem &item, const QString &chatID);

    // ---- What the views read (asksChanged, activityChanged, logChanged) ----
    const QHash<QUuid, AccessAsk> &accessAsks() const { return m_accessAsks; }
    const QHash<QUuid, Approval> &approvals() const { return m_approvals; }
    const QHash<QUuid, Activity> &driving() const { return m_driving; }
    const QHash<QUuid, QPointF> &pointers() const { return m_pointers; }
    QList<LogEntry> logOf(const QUuid &itemID) const { return m_logs.value(itemID); }
    bool isStopped(const QUuid &itemID) const { return m_stopped.contains(itemID); }
    // The chat's name as the person reads it ("The agent" when it is not found).
    QString chatName(const QString &chatID, const QUuid &serverID) const { return chatName(ChatKey{serverID, chatID}); }
    std::optional<QString> redirectRefused(const QUuid &itemID) const;
    // When the agent last began something in the tab; none when it never did.
    std::optional<Date> lastDriven(const QUuid &itemID) const;
    // The entry's live tab, where the host has one.
    AgentTab *tabOf(const QUuid &itemID) const;
    bool isAsking(const QUuid &itemID) const;
    // The tab's approval when it has one, else its access ask.
    std::optional<Ask> waitingAsk(const QUuid &itemID) const;
    // An ask starts waiting (replacing the tab's earlier one of its kind), or ends, as the views
    // show them; the agent's own questions go through its posting rules instead.
    void putAsk(const Ask &ask);
    void endAsk(const QUuid &askID);
    // What the agent is doing in a tab now, and where on its page it acts (fractions of the page
    // view's width and height); both go when its work there ends or the person stops it.
    void setActivity(const QUuid &itemID, const Activity &activity);
    void pointAt(const QUuid &itemID, const QPointF &point);

Q_SIGNALS:
    void asksChanged();
    void activityChanged();
    void logChanged(const QUuid &itemID);

private:
    struct ChatKey {
        QUuid server;
        QString chat;
        bool operator==(const ChatKey &) const = default;
    };
    friend size_t qHash(const ChatKey &key, size_t seed) { return qHashMulti(seed, key.server, key.chat); }
    struct RequestKey {
        QUuid server;
        QString request;
        bool operator==(const RequestKey &) const = default;
    };
    friend size_t qHash(const RequestKey &key, size_t seed) { return qHashMulti(seed, key.server, key.request); }
    struct Tab {
        AgentTab *tab = nullptr;
        BrowserItem item;
    };
    struct OpenAnswer;

    QCoro::Task<QJsonObject> run(QString op, QJsonObject args, ChatKey chat, QList<BrowserItem> items);
    Tab resolveTab(const std::optional<QString> &ref, const ChatKey &chat, const QList<BrowserItem> &items);
    void checkStillWanted(const QUuid &itemID, const ChatKey &chat) const;
    QCoro::Task<bool> waitForAnswer(QUuid itemID, std::optional<QUuid> approvalID, Duration timeout);
    QCoro::Task<QJsonObject> askAccess(QJsonObject args, ChatKey chat, Tab tab);
    QCoro::Task<void> requestAccess(Access level, QString why, Tab tab, ChatKey chat);
    QCoro::Task<QJsonObject> openWithAsk(QString op, QJsonObject args, Tab tab, ChatKey chat);
    QCoro::Task<QJsonObject> read(QJsonObject args, Tab tab, ChatKey chat);
    QCoro::Task<QJsonObject> show(QJsonObject args, ChatKey chat, QList<BrowserItem> items);
    QCoro::Task<QJsonObject> showWithAsk(QUrl url, ChatKey chat);
    QCoro::Task<QJsonObject> joinPendingOpen(QUrl url, BrowserItem item, ChatKey chat);
    // The reference to answer after a show: the server's opening id when it comes soon.
    QCoro::Task<QString> awaitTabRef(BrowserItem item, ChatKey chat);
    static QString refusedShowKey(const ChatKey &chat, const QString &ref);
    // ---- Acting (BrowserAgentDrive.cpp, BrowserAgentPerform.cpp) ----
    // An act the chat may drive: asks the person first where the ask policy or what the act
    // touches calls for it, then acts, then carries drive access on to the site it led to.
    QCoro::Task<QJsonObject> drive(QString op, QJsonObject args, Tab tab, ChatKey chat);
    // Puts the drive approval to the person and returns once allowed; throws the refusal else.
    QCoro::Task<void> approve(Approval approval, bool offersOnlyHere, QString host, QString words, Tab tab, ChatKey chat);
    // The act with its activity shown over the tab; a failure the person did not stop is logged.
    QCoro::Task<QJsonObject> act(QString op, QJsonObject args, Tab tab, ChatKey chat, std::optional<QUrl> target, QString words,
                                 std::optional<QJsonObject> element);
    // The http or https address of a navigate's "url"; throws the refusal for anything else.
    static QUrl navigationTarget(const QJsonObject &args);
    // Refuses the tab's approval once it is gone from the tab's entry, or after 310 seconds from
    // `asked` when given; ends when the approval ends otherwise.
    void watchApproval(QUuid itemID, QUuid approvalID, std::function<void(bool)> reply, std::optional<Date> asked);
    void carryDrive(const std::optional<QString> &siteBefore, const Tab &tab, const QString &chatID);
    // Works the page: navigate, back, wait, real clicks and typing, else the in-page script; then
    // lets the page settle, logs the act and answers the page's address and title.
    QCoro::Task<QJsonObject> perform(QString op, QJsonObject args, QUuid itemID, AgentTab *tab, std::optional<QUrl> url,
                                     QString words);
    QCoro::Task<void> waitFor(QJsonObject args, QJsonObject &result, QUuid itemID, AgentTab *tab);
    QCoro::Task<std::optional<QJsonObject>> realAct(QString op, QJsonObject args, QUuid itemID, AgentTab *tab);
    QCoro::Task<void> finish(QString op, QJsonObject args, QJsonObject &result, QUuid itemID, AgentTab *tab, QString words);
    void checkStop(const QUuid &itemID) const;
    // Moves the agent's pointer over the tab to the centre of an element's rectangle.
    QCoro::Task<void> pointAt(QJsonObject rect, QUuid itemID, AgentTab *tab);
    QCoro::Task<QJsonObject> screenshot(Tab tab, ChatKey chat, bool fullPage);

    std::optional<QUrl> addressOf(const Tab &tab) const;
    QString chatName(const ChatKey &chat) const;
    void clearActivityLater(const QUuid &itemID, const QUuid &token);
    void endWaiting(const QUuid &itemID);
    void revealAsk(const QString &chatID, const BrowserItem &item);
    void postApproval(const Approval &approval, const BrowserItem &item, const QString &chatID);
    // The page-open question: its reply runs `answered` once, after the shared handling.
    Approval openApproval(const QString &op, const QUrl &url, const BrowserItem &item, const ChatKey &chat,
                          std::function<void(bool)> answered, std::optional<QString> why = std::nullopt, bool watchBlank = false);
    void answerOpenApproval(const std::shared_ptr<OpenAnswer> &open, bool allow, bool viaReply);
    void watchOpenApproval(QUuid itemID, QUuid approvalID, bool watchBlank, Date asked, std::shared_ptr<OpenAnswer> open);
    bool hasOpenGrant(const QUrl &url, const ChatKey &chat);
    bool recentlyDenied(const QUrl &url, const QString &chatID) const;
    void dropTabGrants(const QString &chatID, const std::optional<QStringList> &domains, const std::optional<QStringList> &hosts);
    std::optional<RequestKey> currentRequest(const ChatKey &chat) const;

    BrowserAgentHost *m_host = nullptr;
    std::unique_ptr<AgentAccess> m_access;
    const GuardRails &m_rails;
    ConsequenceRules m_rules;

    QSet<ChatKey> m_busy;
    QHash<ChatKey, QString> m_currentRequests;
    // Withdrawn requests, with when the withdrawal came: one for a request not (yet) seen here is
    // dropped after a while rather than kept for ever.
    QHash<RequestKey, Date> m_cancelled;
    QSet<RequestKey> m_movedAway;
    QHash<QUuid, RequestKey> m_working;
    bool m_lettingGo = false;
    QHash<QString, QString> m_refusedShows;
    QSet<QUuid> m_openRefused;
    QSet<QUuid> m_replacedApprovals;
    QSet<QUuid> m_stopped;
    QHash<QUuid, Activity> m_driving;
    QHash<QUuid, QPointF> m_pointers;
    QHash<QUuid, Date> m_lastDriven;
    QHash<QUuid, QString> m_redirectsRefused;
    QHash<QUuid, AccessAsk> m_accessAsks;
    QHash<QUuid, Approval> m_approvals;
    QHash<QUuid, QList<std::function<void(bool)>>> m_joinedCards;
    QHash<QUuid, QSet<QString>> m_openGrants;
    QHash<QUuid, QSet<QString>> m_askNoMore;
    QHash<QUuid, QList<LogEntry>> m_logs;
    QHash<QUuid, QString> m_shortIDs;
    QHash<ChatKey, int> m_lastShortID;
    QHash<QString, Date> m_openedFromNotification;
    QHash<ChatKey, Date> m_lastUsed;
    NavigationPacing m_pacing;
    std::shared_ptr<const int> m_alive = std::make_shared<const int>(0);
};
