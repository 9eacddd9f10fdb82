#pragma once

// ConnectChatSheet: the sheet that connects a chat to another chat, or edits a connection: the
// chat chooser (every server's listed chats, searchable), the direction, what may travel, asking
// first, how long a new connection lasts and relaying while no device is open. Saving stores the
// connection in the connection library (which publishes its links) and answers the agent's
// request the sheet was opened for.

#include "app/model/SessionSelection.h"
#include "chat/connections/ChatConnection.h"
#include "chat/connections/ConnectionRelay.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include <optional>

class AppModel;
struct Server;
struct SessionInfo;

class ConnectChatSheet : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString confirmTitle READ confirmTitle CONSTANT)
    Q_PROPERTY(QString requestLine READ requestLine NOTIFY changed)
    Q_PROPERTY(QString chooserHeader READ chooserHeader NOTIFY changed)
    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY changed)
    Q_PROPERTY(QVariantList groups READ groups NOTIFY changed)
    Q_PROPERTY(bool hasOther READ hasOther NOTIFY changed)
    Q_PROPERTY(bool bothWays READ bothWays WRITE setBothWays NOTIFY changed)
    Q_PROPERTY(QString directionFooter READ directionFooter NOTIFY changed)
    Q_PROPERTY(bool images READ images WRITE setImages NOTIFY changed)
    Q_PROPERTY(bool files READ files WRITE setFiles NOTIFY changed)
    Q_PROPERTY(bool ask READ ask WRITE setAsk NOTIFY changed)
    Q_PROPERTY(int durationIndex READ durationIndex WRITE chooseDuration NOTIFY changed)
    Q_PROPERTY(bool relayed READ relayed WRITE setRelayed NOTIFY changed)
    Q_PROPERTY(QString relayLabel READ relayLabel CONSTANT)
    Q_PROPERTY(QString relayFooter READ relayFooter NOTIFY changed)

public:
    ConnectChatSheet(AppModel &app, SessionSelection from, std::optional<ChatConnection> editing = std::nullopt,
                     std::optional<RelayRequest> request = std::nullopt,
                     std::optional<SessionSelection> initialOther = std::nullopt, QObject *parent = nullptr);

    const SessionSelection from;
    const std::optional<ChatConnection> editing;
    const std::optional<RelayRequest> request;
    const std::optional<SessionSelection> initialOther;

    // The first-appearance step: the preselected chat, or the edited connection's choices.
    Q_INVOKABLE void load();
    // The confirming button: stores the connection, answers the request. False without a chosen
    // chat (nothing happens).
    Q_INVOKABLE bool save();
    // Picks the other chat.
    Q_INVOKABLE void choose(const QString &serverID, const QString &sessionID);
    // Return in the search: picks the one chat the search offers; false (nothing happens) when it
    // offers none or more than one.
    Q_INVOKABLE bool chooseOnlyMatch();

    // Whether the chooser offers chat `chat` of `server` for `search`.
    static bool matches(const SessionSelection &from, const QString &search, const SessionInfo &chat, const Server &server);

    QString title() const;
    QString confirmTitle() const;
    QString requestLine() const;
    QString chooserHeader() const;
    const QString &search() const { return m_search; }
    void setSearch(const QString &value);
    // One map per saved server: "name", "note" (the daemon-too-old line, or empty) and "chats",
    // each {"serverID", "sessionID", "title", "detail", "chosen"}.
    QVariantList groups() const;
    const std::optional<SessionSelection> &other() const { return m_other; }
    bool hasOther() const { return m_other.has_value(); }
    bool bothWays() const { return m_bothWays; }
    void setBothWays(bool value);
    QString directionFooter() const;
    bool images() const { return m_images; }
    void setImages(bool value);
    bool files() const { return m_files; }
    void setFiles(bool value);
    bool ask() const { return m_ask; }
    void setAsk(bool value);
    ChatConnection::Duration duration() const { return m_duration; }
    int durationIndex() const { return int(m_duration); }
    // The person picks "How long" (0 until removed, 1 an hour, 2 a day).
    void chooseDuration(int index);
    bool durationChosen() const { return m_durationChosen; }
    bool relayed() const { return m_relayed; }
    void setRelayed(bool value);
    QString relayLabel() const;
    QString relayFooter() const;
    // The relay service's host name, as the relay toggle names it.
    static QString relayHostName();

Q_SIGNALS:
    void changed();

private:
    QString nameOf(const SessionSelection &chat) const;
    template <typename T>
    void set(T &field, T value);

    QPointer<AppModel> m_app;
    std::optional<SessionSelection> m_other;
    bool m_bothWays = true;
    bool m_images = true;
    bool m_files = false;
    bool m_ask = false;
    bool m_relayed = true;
    ChatConnection::Duration m_duration = ChatConnection::Duration::untilRemoved;
    bool m_durationChosen = false;
    QString m_search;
    bool m_loaded = false;
};
