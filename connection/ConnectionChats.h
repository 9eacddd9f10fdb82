#pragma once

// A server connection's chats: the daemon's live and archived chat lists, the chat models the
// connection owns, the requests that manage chats, and what the daemon reports about them.

#include "core/Clock.h"
#include "connection/wire/DaemonCoders.h"
#include "connection/wire/SessionInfo.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>

class ServerConnection;
class SessionConnection;
class SessionModel;
struct EventEnvelope;
struct UsageSummary;

// Holds the two chat lists, which views observe through the connection (sessions,
// sessionsChanged; archived, archivedChanged), and the open chat models by chat id. The models are
// children of the connection: one stays until the daemon reports its chat removed or the chat is
// deleted, and goes with the connection. Owned by its connection; main thread only.
class ConnectionChats {
public:
    explicit ConnectionChats(ServerConnection &connection);
    // Deletes the connection as the models see it first, then the models the connection owns.
    ~ConnectionChats();
    ConnectionChats(const ConnectionChats &) = delete;
    ConnectionChats &operator=(const ConnectionChats &) = delete;

    // ---- Observed through the connection ----
    const QList<SessionInfo> &sessions() const { return m_sessions; }
    // Notifies on a change; every write tells the chat connections of this server, changed or not.
    void setSessions(QList<SessionInfo> value);
    // Writes the live chat list only when it differs.
    void writeSessions(QList<SessionInfo> value);
    const QList<SessionInfo> &archived() const { return m_archived; }
    // Notifies only on a change.
    void setArchived(QList<SessionInfo> value);

    // Open chat models by chat id.
    QHash<QString, QPointer<SessionModel>> models;
    // The live list was read on the current link; the archived list likewise.
    bool chatsListed = false;
    bool archiveListed = false;
    // Whether the daemon keeps chat openings: none until an openings request tells, and none
    // again at every greeting (openingsSupported, openingsSupportedChanged).
    const std::optional<bool> &openingsSupported() const { return m_openingsSupported; }
    void setOpeningsSupported(std::optional<bool> value);
    Duration usageDeadline = seconds(20);

    // The connection as its chat models see it: a child of the connection that forwards to it.
    SessionConnection *sessionConnection();

    // ---- Chat models ----
    // The chat's model: the one kept in `models`, else a new one for a chat listed in `sessions`
    // or `archived`, kept from then on and attached at once (without waiting). None for a chat
    // in neither list.
    SessionModel *model(const QString &sessionID);
    // The model kept for the chat; never makes one.
    SessionModel *existingModel(const QString &sessionID) const;
    // Forgets the chat's model and deletes it (once control is back in the event loop).
    void dropModel(const QString &sessionID);
    // A draft became a live chat: the connection keeps (and owns) the model under its new id.
    // The caller gives up its ownership of the model.
    void adoptDraft(SessionModel *model);
    // Every chat model is no longer attached (the link ended or rests).
    void detachModels();
    // Every open chat is attached again after a greeting, from the last event it applied; until
    // then its live events are left to that attach's replay.
    void expectReattach();
    // Attaches every chat model again, one after another (after each hello).
    QCoro::Task<void> attachModels();
    // The daemon stopped sending the chat's live events (this session fell too far behind):
    // its model attaches again from the last event it applied.
    void reattach(const QString &sessionID);

    // ---- The lists ----
    // Lists a chat the daemon just made at the front, unless it is listed; true when inserted.
    bool insertSession(const SessionInfo &chat);
    // Replaces the listed chat with the same id; a chat that is not listed is not added.
    void replaceSession(const SessionInfo &chat);
    // The daemon's live list ("sessions.list"), newest first; a known chat ahead of the list stays.
    void takeListed(const QList<SessionInfo> &listed);
    // Reads the archived list (from daemon 0.5.6 on; before, it is empty); false when it could
    // not be read.
    QCoro::Task<bool> listArchived();

    // ---- Requests ----
    // Marks the chat unread on the daemon; an open model keeps it unread at its last seq.
    QCoro::Task<void> markUnread(QString sessionID);
    QCoro::Task<void> unarchive(QString sessionID);
    QCoro::Task<void> archive(QString sessionID);
    // Forks the chat; returns the new chat.
    QCoro::Task<SessionInfo> forkSession(QString sessionID);
    // Deletes the chat for good; its model goes, and the browser access saved for it.
    QCoro::Task<void> deleteSession(QString sessionID);
    // The daemon's usage rows for a day range and/or one chat, under `usageDeadline`.
    QCoro::Task<UsageSummary> usageSummary(std::optional<QString> from, std::optional<QString> to,
                                           std::optional<QString> sessionID);
    // Changes a chat's agent, keys and settings; daemons without "session.configure" get the
    // older single-purpose requests.
    QCoro::Task<void> configure(QString sessionID, std::optional<QString> agent, std::optional<StringMap> keys,
                                std::optional<StringMap> config);

    // ---- The daemon's reports ----
    // A chat event: the listed entry follows it (its sequence number and time alone at most once a
    // minute), and the chat's open model applies it.
    void receive(const EventEnvelope &event);
    // Merges chats the daemon reports as changed ("sessions.changed") into the two chat lists and
    // the open models.
    void applySessionsChanged(const QList<SessionInfo> &list);
    // "sessions.removed": the chats leave both lists, with their models.
    void removeSessions(const QStringList &ids);

private:
    ServerConnection &m_connection;
    SessionConnection *m_sessionConnection = nullptr; // a child of the connection; made on first use
    QList<SessionInfo> m_sessions;
    QList<SessionInfo> m_archived;
    std::optional<bool> m_openingsSupported;
};
