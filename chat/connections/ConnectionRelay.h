#pragma once

// The app's one carrier of messages between connected chats. It keeps every chat's links on its
// daemon in step with the saved connections (publishing), takes the messages the agents send
// over them, fetches their attachments from the sending daemon and delivers them into the
// receiving chat (carrying), holds ask-first messages for the person, lists the agents' requests
// to be connected, and keeps a traffic log per connection. Main thread only; the daemon work
// runs in tasks that return to it.
//
// Stored across launches: the chats last left holding links ("connections.linkedChats"), each
// daemon's relay keys ("connections.relayKeys"), the chats whose links still have to be taken
// down after a reset ("connections.toClear"), and the traffic log, which holds message previews
// and so lives in a file only its owner may read.

#include "chat/connections/ChatConnectionLibrary.h"
#include "chat/connections/RelayRecords.h"
#include "core/Date.h"
#include "connection/ConnectionServices.h"
#include "connection/wire/ChatLink.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QUuid>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

#include <QCoro/QCoroTask>

class Defaults;
class RelayHost;
class ServerConnection;

class ConnectionRelay : public QObject {
    Q_OBJECT
    // For the views: the held messages (each a map of "id", "connectionID", "fromTitle",
    // "fromServer", "toTitle", "toServer", "text", "files"; outside text, shown as plain text),
    // the agents' requests ("id", "serverID", "sessionID", "requestID", "reason") and the servers
    // holding messages on connections this device doesn't know.
    Q_PROPERTY(QVariantList askList READ askList NOTIFY asksChanged)
    Q_PROPERTY(QVariantList requestList READ requestList NOTIFY requestsChanged)
    Q_PROPERTY(QStringList unknownLinkServers READ unknownLinkServers NOTIFY unknownLinksChanged)
public:
    using Traffic = RelayTraffic;
    using Ask = RelayAsk;
    using Request = RelayRequest;

    // The first daemon version that keeps chat links.
    static constexpr const char *linksVersion = "0.5.13";
    // How long one fetch or delivery may take.
    static constexpr int carryDeadlineSeconds = 120;
    // How long taking one chat's links down may take.
    static constexpr int clearDeadlineSeconds = 10;
    // Entries kept per connection in the traffic log.
    static constexpr int trafficPerConnection = 20;
    // What one message may carry.
    static constexpr int mostFiles = 10;
    static constexpr qint64 largestFile = 25 * 1024 * 1024;

    // Reads the stored state from `defaults` and the traffic log from `trafficPath` (by default
    // "connection-traffic.json" in the app's data folder).
    explicit ConnectionRelay(Defaults &defaults, QString trafficPath = defaultTrafficPath(), QObject *parent = nullptr);
    // With the app's shared defaults.
    explicit ConnectionRelay(QObject *parent = nullptr);

    static QString defaultTrafficPath();
    static QMap<QString, QList<Traffic>> loadTraffic(const QString &path);
    static QMap<QUuid, RelayKeys> loadRelayKeys(const Defaults &defaults);
    // The relay service's address published in links: the person's service without trailing
    // "/" (with its pin); empty when no service is named.
    static QString relayBaseAddress();
    // A service address in the form links carry: without trailing "/" before its pin.
    static QString relayForm(const QString &address);
    // The relay address a link on `serverID`'s daemon names, when both it and `peerServerID`
    // reach the service themselves; else none, and the app carries the link's messages.
    std::optional<QString> relayAddressBetween(const QUuid &serverID, const QUuid &peerServerID) const;

    // The owner; none makes every operation return at once.
    void setHost(RelayHost *host);
    RelayHost *host() const { return m_host; }

    // ---- Observed ----
    const QList<Ask> &asks() const { return m_asks; }
    const QMap<QUuid, QSet<QString>> &unknownLinks() const { return m_unknownLinks; }
    const QList<Request> &requests() const { return m_requests; }
    void setRequests(QList<Request> requests);
    // Adds an agent's request unless an equal one is listed.
    void addRequest(const Request &request);
    const QMap<QString, QList<Traffic>> &traffic() const { return m_traffic; }
    const QMap<QUuid, RelayKeys> &relayKeys() const { return m_relayKeys; }
    const QSet<QUuid> &unrelayed() const { return m_unrelayed; }

    // ---- Bookkeeping, read by tests and the app model ----
    const QSet<QString> &linkedChats() const { return m_linkedChats; }
    const QSet<QString> &toClear() const { return m_toClear; }
    const QSet<QUuid> &unreconciled() const { return m_unreconciled; }
    const Date &staleSince() const { return m_staleSince; }
    // Messages held per receiving server.
    int waitingCount(const QUuid &serverID) const { return int(m_waiting.value(serverID).size()); }
    static QString chatKey(const QUuid &serverID, const QString &sessionID);

    // ---- Publishing ----
    // After every daemon hello: relay keys, the server's links (or held for account sync), then
    // the held messages for it and those waiting on it.
    QCoro::Task<void> serverReady(QUuid serverID);
    // Both chats of a connection (saved or removed), then their waiting messages.
    QCoro::Task<void> publishLinks(ChatConnection connection);
    // Every chat of a server that has a connection end or held links.
    QCoro::Task<void> publishServerLinks(QUuid serverID);
    // One chat: read its links and replace them when they differ from the wanted ones.
    QCoro::Task<void> publishChatLinks(QUuid serverID, QString sessionID);
    // The links a chat should hold, given those it holds now.
    QList<ChatLink> wantedLinks(const QUuid &serverID, const QString &sessionID, const QList<ChatLink> &current,
                                const Date &at) const;
    std::optional<ChatLink> chatLink(const ChatConnection &connection, const QUuid &serverID, const QString &sessionID,
                                     const QList<ChatLink> &current) const;
    void storeRelayKeys(const QUuid &serverID, const std::optional<RelayKeys> &keys);
    bool isCaughtUp() const;
    // A server is ready for links: connected, greeted, and its daemon new enough.
    bool readyForLinks(const QUuid &serverID) const;

    // ---- Sync gate, titles, status ----
    // The network changed or the machine woke: the connection list may be stale until a sync run.
    virtual void markStale();
    // After a sync run in which no step failed.
    QCoro::Task<void> reconcileAfterSync();
    void refreshEndTitles(const QUuid &serverID, const QList<SessionInfo> &sessions);
    // Whether a connection that is neither paused nor expired at `at` has an end on the server.
    virtual bool hasConnection(const QUuid &serverID, const Date &at) const;
    RelayStatus relayStatus(const ChatConnection &connection) const;
    QList<QUuid> serversWithUnknownLinks() const;
    // Empties the relay and its stored state. The chats it had published links to are kept as
    // "to clear" until each one's daemon has taken them down (clearPublished).
    void forgetAll();
    // Takes the links down on the "to clear" chats whose servers are ready; each chat leaves the
    // set once its daemon confirmed.
    QCoro::Task<void> clearPublished();

    // ---- Carrying ----
    QCoro::Task<void> receive(LinkMessage message, QUuid serverID) { return handle(std::move(message), serverID); }
    // Asks the server's daemon for the messages waiting on links, and handles them in turn.
    virtual QCoro::Task<void> fetchPending(QUuid serverID);
    QCoro::Task<void> handle(LinkMessage message, QUuid serverID);
    bool hasEndOn(const QUuid &serverID) const;
    // What an approval is bound to: the message's text and attachments.
    static QByteArray contentHash(const LinkMessage &message);
    // Why a connection does not let the message's attachments pass (declared names, types and
    // sizes); none when they may.
    static std::optional<QString> attachmentRefusal(const ChatConnection &connection, const LinkMessage &message);
    // The same for the fetched content: its actual size.
    static std::optional<QString> fileRefusal(const LinkFile &file, const LinkMessage::Attachment &declared);

    // ---- For the views ----
    QVariantList askList() const;
    QVariantList requestList() const;
    QStringList unknownLinkServers() const;
    // The connection's traffic, newest first: "messageID", "at" (ISO 8601), "fromTitle",
    // "toTitle", "preview", "status".
    Q_INVOKABLE QVariantList trafficOf(const QString &connectionID) const;
    // The relay status of a saved connection: "kind" ("relayed", "off", "pending", "needsUpdate")
    // and "servers" (the servers to update); empty for an unknown connection.
    Q_INVOKABLE QVariantMap relayStatusOf(const QString &connectionID) const;
    // The ask or request of that id; false when it is gone.
    Q_INVOKABLE bool allowAsk(const QString &id);
    Q_INVOKABLE bool denyAsk(const QString &id);
    Q_INVOKABLE bool dismissRequestOf(const QString &id);

    // ---- The person ----
    void allow(const Ask &ask);
    void deny(const Ask &ask);
    void dismissRequest(const Request &request);
    void recordTraffic(const LinkMessage &message, const QString &connectionID, const QString &fromTitle, const QString &toTitle,
                       const QString &status, const QUuid &fromServerID);

Q_SIGNALS:
    void asksChanged();
    void unknownLinksChanged();
    void requestsChanged();
    void trafficChanged();
    void relayKeysChanged();
    void unrelayedChanged();

private:
    struct Held {
        LinkMessage message;
        QUuid from;
    };
    QCoro::Task<void> carry(LinkMessage message, QUuid fromServerID, ChatConnection::End to, QString connectionID,
                            QString fromTitle);
    void hold(const LinkMessage &message, const QUuid &fromServerID, const ChatConnection::End &to);
    // A refused message: logged as refused and acknowledged with the reason.
    QCoro::Task<void> refuse(LinkMessage message, QUuid fromServerID, ChatConnection::End to, QString connectionID,
                             QString fromTitle, QString reason);
    std::optional<RelayKeys> knownKeys(const ChatConnection::End &end) const;
    QString serverNameOr(const QUuid &serverID, const QString &fallback) const;
    void writeLinkedChats();
    void writeToClear();
    void writeTraffic();
    void setAsks(QList<Ask> asks);
    std::optional<Ask> askOf(const QString &id) const;

    Defaults &m_defaults;
    QString m_trafficPath;
    RelayHost *m_host = nullptr;
    QMetaObject::Connection m_storeWatch;

    QList<Ask> m_asks;
    QMap<QUuid, QSet<QString>> m_unknownLinks;
    QList<Request> m_requests;
    QMap<QString, QList<Traffic>> m_traffic;
    QSet<QString> m_carrying;
    QHash<QString, QByteArray> m_allowed; // message id → the content the person allowed
    QMap<QUuid, QMap<QString, Held>> m_waiting;
    QSet<QUuid> m_unreconciled;
    Date m_staleSince;
    QSet<QString> m_linkedChats;
    QSet<QString> m_toClear;
    QMap<QUuid, RelayKeys> m_relayKeys;
    QSet<QUuid> m_unrelayed;
};
