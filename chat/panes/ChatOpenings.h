#pragma once

// Every chat's side pane, keyed by the chat's server and id, in memory (main thread) and in
// chat-openings.json, with a note per chat, the pane width ("chat.paneWidth") and the openings
// moved out of their chats to their server ("chat.movedToServer"). Every pane change goes through
// updatePane(), which keeps the pane's remembered commands and paths in step with its tabs,
// publishes and writes the file.
//
// The file: {"version": 2, "servers": {server id: {chat id: pane}}, "unplaced": {chat id: pane}}.
// The former file (and the former settings key "chat.openings") was one object from chat id to
// pane; such entries move once, each to the server of its first tab. An entry without tabs names
// no server: it waits under "unplaced" until a server lists its chat (placeChats()).

#include "chat/panes/ChatOpening.h"
#include "core/PersistedFile.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

class Defaults;

class ChatOpenings : public QObject {
    Q_OBJECT
public:
    // Reads the width and the moved ids from `defaults` and the panes from the file (or, once,
    // from the former settings key). A pane that does not read is passed over and the file kept
    // aside before the first write replaces it.
    ChatOpenings(Defaults &defaults, std::optional<QString> url, QObject *parent = nullptr);

    static QString defaultUrl();

    // Observed: panes (panesChanged), notes, paneWidth, moved, pushed.
    const QHash<ChatKey, ChatPane> &panes() const { return m_panes; }
    // The chat's pane, or the empty pane.
    ChatPane pane(const QUuid &serverID, const QString &chatID) const;
    // The chat of the opening's server whose pane holds the opening (the first met).
    std::optional<QString> holder(const ChatOpening &opening) const;

    // Applies `change` to the chat's pane, drops remembered commands and paths whose tab is gone,
    // stores (an empty pane is not stored), publishes and writes the file.
    void updatePane(const QUuid &serverID, const QString &chatID, const std::function<void(ChatPane &)> &change);
    void closeInChat(const ChatOpening &opening, const ChatKey &chat);
    // Closes the opening in every pane that holds it.
    void removeOpening(const ChatOpening &opening);
    // Closes every opening of the server in every pane, then forgets the server's chats' panes.
    void dropServer(const QUuid &serverID);
    // Closes every terminal tab of the server whose terminal id is not in `live`.
    void dropEndedTerminals(const QUuid &serverID, const QSet<QString> &live);
    // Gives the old server's panes, and every opening of it in every pane, to the new server.
    void moveServer(const QUuid &from, const QUuid &to);
    // The opening leaves its chat for its server: its id joins `moved` (saved), then it leaves
    // every pane.
    void moveToServer(const ChatOpening &opening);
    // The server lists these chats: former entries of them that named no server become its.
    void placeChats(const QUuid &serverID, const QList<QString> &chatIDs);
    // Former entries that wait for their chat's server, by chat id.
    const QHash<QString, ChatPane> &unplaced() const { return m_unplaced; }
    // Writes every pane; false on failure (logged).
    bool save();

    const QHash<ChatKey, QString> &notes() const { return m_notes; }
    QString note(const QUuid &serverID, const QString &chatID) const { return m_notes.value(ChatKey{serverID, chatID}); }
    void setNote(const QUuid &serverID, const QString &chatID, const std::optional<QString> &note);
    double paneWidth() const { return m_paneWidth; }
    // Set while the divider is dragged (every chat's pane follows); savePaneWidth() writes it to
    // "chat.paneWidth" when the drag ends.
    void setPaneWidth(double width);
    void savePaneWidth();
    const QSet<QString> &moved() const { return m_moved; }
    // Per chat one opening pushed to the front of its pane.
    const QHash<ChatKey, ChatOpening> &pushed() const { return m_pushed; }
    void setPushed(const QUuid &serverID, const QString &chatID, const std::optional<ChatOpening> &opening);

Q_SIGNALS:
    void panesChanged();
    void notesChanged();
    void paneWidthChanged();
    void movedChanged();
    void pushedChanged();

private:
    void rebuildHolders();
    void published();
    // Reads either form of the file; true when it held entries of the former form.
    bool readPanes(const QByteArray &data);

    Defaults &m_defaults;
    std::optional<PersistedFile> m_file;
    QHash<ChatKey, ChatPane> m_panes;
    QHash<QString, ChatPane> m_unplaced;
    QHash<ChatOpening, QString> m_holders;
    QHash<ChatKey, QString> m_notes;
    double m_paneWidth = 480;
    QSet<QString> m_moved;
    QHash<ChatKey, ChatOpening> m_pushed;
};
