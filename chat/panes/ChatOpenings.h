#pragma once

// Every chat's side pane, in memory (main thread) and in chat-openings.json (one JSON object from
// chat id to pane), with a note per chat, the pane width ("chat.paneWidth") and the openings moved
// out of their chats to their server ("chat.movedToServer"). Every pane change goes through
// updatePane(), which keeps the pane's remembered commands and paths in step with its tabs,
// publishes and writes the file.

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
    // from the former settings key "chat.openings"). A pane that does not read is passed over and
    // the file kept aside before the first write replaces it.
    ChatOpenings(Defaults &defaults, std::optional<QString> url, QObject *parent = nullptr);

    static QString defaultUrl();

    // Observed: panes (panesChanged), notes, paneWidth, moved, pushed.
    const QHash<QString, ChatPane> &panes() const { return m_panes; }
    // The chat's pane, or the empty pane.
    ChatPane pane(const QString &chatID) const;
    // The chat whose pane holds the opening (the first met).
    std::optional<QString> holder(const ChatOpening &opening) const;

    // Applies `change` to the chat's pane, drops remembered commands and paths whose tab is gone,
    // stores (an empty pane is not stored), publishes and writes the file.
    void updatePane(const QString &chatID, const std::function<void(ChatPane &)> &change);
    void closeInChat(const ChatOpening &opening, const QString &chatID);
    // Closes the opening in every pane that holds it.
    void removeOpening(const ChatOpening &opening);
    // Closes every opening of the server in every pane.
    void dropServer(const QUuid &serverID);
    // Closes every terminal tab of the server whose terminal id is not in `live`.
    void dropEndedTerminals(const QUuid &serverID, const QSet<QString> &live);
    // Gives every opening of the old server, in every pane, to the new server.
    void moveServer(const QUuid &from, const QUuid &to);
    // The opening leaves its chat for its server: its id joins `moved` (saved), then it leaves
    // every pane.
    void moveToServer(const ChatOpening &opening);
    // Writes every pane; false on failure (logged).
    bool save();

    const QHash<QString, QString> &notes() const { return m_notes; }
    void setNote(const QString &chatID, const std::optional<QString> &note);
    double paneWidth() const { return m_paneWidth; }
    // Set while the divider is dragged (every chat's pane follows); savePaneWidth() writes it to
    // "chat.paneWidth" when the drag ends.
    void setPaneWidth(double width);
    void savePaneWidth();
    const QSet<QString> &moved() const { return m_moved; }
    // Per chat one opening pushed to the front of its pane.
    const QHash<QString, ChatOpening> &pushed() const { return m_pushed; }
    void setPushed(const QString &chatID, const std::optional<ChatOpening> &opening);

Q_SIGNALS:
    void panesChanged();
    void notesChanged();
    void paneWidthChanged();
    void movedChanged();
    void pushedChanged();

private:
    void rebuildHolders();
    QHash<QString, ChatPane> readPanes(const QByteArray &data);

    Defaults &m_defaults;
    std::optional<PersistedFile> m_file;
    QHash<QString, ChatPane> m_panes;
    QHash<ChatOpening, QString> m_holders;
    QHash<QString, QString> m_notes;
    double m_paneWidth = 480;
    QSet<QString> m_moved;
    QHash<QString, ChatOpening> m_pushed;
};
