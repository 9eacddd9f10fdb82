#pragma once

// What a chat's transcript views share, set once by the view that shows the chat: the chat's
// model, the state of find in chat, which tool call cards are open, the saved servers that code
// blocks name, the server's archived chats, and the actions that leave the transcript (opening a
// chat, typing a command into a terminal). The views read it through their `context`.

#include "chat/transcript/FindMarks.h"
#include "connection/wire/SessionInfo.h"
#include "servers/Server.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class QQmlComponent;
class SessionModel;
class TranscriptItem;
class TranscriptTerminals;
Q_MOC_INCLUDE("chat/session/SessionModel.h")
Q_MOC_INCLUDE(<QQmlComponent>)

class TranscriptContext : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(SessionModel *session READ session WRITE setSession NOTIFY sessionChanged)
    // Inside a chat: code blocks offer to run their commands in the chat's terminals.
    Q_PROPERTY(bool inChat READ inChat WRITE setInChat NOTIFY inChatChanged)
    // The chat's server (a UUID text) and id; "" without a connection.
    Q_PROPERTY(QString serverId READ serverIdText NOTIFY sessionChanged)
    Q_PROPERTY(QString chatId READ chatID NOTIFY sessionChanged)
    // The chat's working folder on its server, against which paths in replies resolve.
    Q_PROPERTY(QString cwd READ cwd NOTIFY cwdChanged)
    // The cards of tool calls share their open state through the context (find in chat opens
    // them); without it each card keeps its own.
    Q_PROPERTY(bool sharesOpenTools READ sharesOpenTools WRITE setSharesOpenTools NOTIFY openToolsChanged)
    Q_PROPERTY(QStringList openTools READ openTools NOTIFY openToolsChanged)
    // Changes whenever anything find in chat shows changes.
    Q_PROPERTY(int findRevision READ findRevision NOTIFY findChanged)
    Q_PROPERTY(int serversRevision READ serversRevision NOTIFY serversChanged)
    Q_PROPERTY(int chatsRevision READ chatsRevision NOTIFY chatsChanged)
    // The wren of a connected chat in the peer messages' headers, made with "serverID",
    // "sessionID" and "side" (0: the wren's own size); none draws the direction symbol instead.
    Q_PROPERTY(QQmlComponent *peerWren READ peerWren WRITE setPeerWren NOTIFY peerWrenChanged)

public:
    explicit TranscriptContext(QObject *parent = nullptr);
    ~TranscriptContext() override;

    SessionModel *session() const;
    void setSession(SessionModel *session);
    bool inChat() const { return m_inChat; }
    QString cwd() const;
    void setInChat(bool inChat);
    bool sharesOpenTools() const { return m_sharesOpenTools; }
    void setSharesOpenTools(bool shares);
    QStringList openTools() const { return QStringList(m_openTools.cbegin(), m_openTools.cend()); }
    int findRevision() const { return m_findRevision; }
    int serversRevision() const { return m_serversRevision; }
    int chatsRevision() const { return m_chatsRevision; }

    // ---- Set by the chat view ----
    const std::optional<FindHighlight> &findHighlight() const { return m_find; }
    void setFindHighlight(const std::optional<FindHighlight> &highlight);
    const QList<Server> &servers() const { return m_servers; }
    void setServers(const QList<Server> &servers);
    const QList<SessionInfo> &archived() const { return m_archived; }
    void setArchived(const QList<SessionInfo> &archived);
    void setTerminals(TranscriptTerminals *terminals) { m_terminals = terminals; }
    // The app's way to run a command in a terminal: beside the chat when `server` is the chat's
    // own (opening one when there is none, typing it as that terminal takes it), else in a new
    // terminal of that server. Used when no terminals were set.
    // The runner calls `done` when the run has ended, whether a terminal was made or not.
    using CommandRunner =
        std::function<void(const QUuid &server, const QString &chatID, const QString &command, std::function<void()> done)>;
    void setCommandRunner(CommandRunner runner) { m_runCommand = std::move(runner); }
    // The live terminal beside the chat a command already went into (on the chat's own server),
    // and bringing it to the front; the chat view calls commandTerminalsChanged() when what the
    // lookup answers may have changed.
    struct CommandTerminals {
        std::function<std::optional<QString>(const QString &command)> find;
        std::function<void(const QString &terminalID)> show;
    };
    void setCommandTerminals(CommandTerminals terminals);
    void commandTerminalsChanged() { Q_EMIT runStateChanged(); }
    // What the chat's connections add to the values of its peer messages and connection notices
    // (the other chat's title, wren and colour), given the item and the values made so far; the
    // chat view calls peersChanged() when what it reads may have changed.
    using PeerLooks = std::function<void(const TranscriptItem &item, QVariantMap &values)>;
    void setPeerLooks(PeerLooks looks);
    const PeerLooks &peerLooks() const { return m_peerLooks; }
    QQmlComponent *peerWren() const;
    void setPeerWren(QQmlComponent *component);

    // ---- Read by the views ----
    // The chat's server and id; none without a connection.
    std::optional<QUuid> serverID() const;
    QString chatID() const;
    QString serverIdText() const;
    // The marks of one item.
    std::optional<FindMarks> marksFor(const QString &itemID) const;
    // The chats the server lists (active first, then archived), for a fork's source.
    QList<SessionInfo> listedChats() const;

    Q_INVOKABLE bool isToolOpen(const QString &id) const { return m_openTools.contains(id); }
    Q_INVOKABLE void setToolOpen(const QString &id, bool open);
    // Shows another chat of this server in the main window.
    Q_INVOKABLE void openChat(const QString &sessionID);
    // Shows a folder of the chat's server in a Files view of the main window.
    Q_INVOKABLE void showFolder(const QString &path);
    // The connection request card's Connect…: the connect sheet for this chat.
    Q_INVOKABLE void connectChat();
    // Opens what would let the chat's agent run on its server: "setUp" (the Set Up sheet) or
    // "server" (the server's page).
    Q_INVOKABLE void openServerFix(const QString &action);
    // Whether the stored event of a shortened output is being fetched, and fetching it.
    Q_INVOKABLE bool loadingWhole(qint64 seq) const;
    Q_INVOKABLE void fetchWhole(qint64 seq);
    // The terminal beside the chat that `command` went into, while it lives; none otherwise.
    std::optional<QString> commandTerminal(const QString &command) const;
    // A run of `command` is opening its terminal.
    bool isOpening(const QString &command) const;
    // Types a command into the terminal beside the chat, on `serverID` or (empty) the chat's own
    // server: as the terminal takes it (bracketed paste, or copied when a program runs there or
    // the shell would run each line as it is pasted). A command of the chat's own server that
    // already went into a live terminal brings that terminal back instead, typing nothing.
    Q_INVOKABLE void runInTerminal(const QString &command, const QString &serverID);

Q_SIGNALS:
    void sessionChanged();
    void cwdChanged();
    void inChatChanged();
    void openToolsChanged();
    void findChanged();
    void serversChanged();
    void chatsChanged();
    void loadingWholeChanged();
    // Which commands have a live terminal, or are opening one, may have changed.
    void runStateChanged();
    // For the main window.
    void openChatRequested(const QUuid &serverID, const QString &sessionID);
    void showFolderRequested(const QUuid &serverID, const QString &path);
    void connectRequested(const QString &serverID, const QString &sessionID);
    void setUpRequested(const QUuid &serverID);
    void serverPageRequested(const QUuid &serverID);
    void peersChanged();
    void peerWrenChanged();
    // A command was copied instead of typed, and why.
    void terminalNotice(const QString &text);

private:
    QPointer<SessionModel> m_session;
    QList<QMetaObject::Connection> m_sessionConnections;
    bool m_inChat = false;
    bool m_sharesOpenTools = false;
    QSet<QString> m_openTools;
    std::optional<FindHighlight> m_find;
    int m_findRevision = 0;
    QList<Server> m_servers;
    int m_serversRevision = 0;
    QList<SessionInfo> m_archived;
    int m_chatsRevision = 0;
    TranscriptTerminals *m_terminals = nullptr;
    CommandRunner m_runCommand;
    CommandTerminals m_commandTerminals;
    PeerLooks m_peerLooks;
    QPointer<QObject> m_peerWren; // a QQmlComponent
    // The normalised commands whose runs are opening a terminal.
    QSet<QString> m_opening;
};
