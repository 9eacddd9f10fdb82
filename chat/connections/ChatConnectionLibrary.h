#pragma once

// The connections the user made between two chats, in memory (main thread) and in
// connections.json, read whole or not at all and kept newest first.

#include "chat/connections/ChatConnection.h"
#include "core/PersistedFile.h"

#include <QList>
#include <QObject>
#include <QUuid>

#include <functional>
#include <optional>

class ChatConnectionLibrary : public QObject {
    Q_OBJECT
public:
    explicit ChatConnectionLibrary(QString url, QObject *parent = nullptr);

    static QString defaultUrl();
    QString url() const { return m_file.path(); }

    // Observed (connections, connectionsChanged). Assigning an equal list notifies nobody; the app
    // model assigns it directly only to empty the store (then write()).
    const QList<ChatConnection> &connections() const { return m_connections; }
    void setConnections(QList<ChatConnection> connections);

    // The first connection in store order with this id.
    std::optional<ChatConnection> connection(const QString &id) const;
    // The connections with an end in the chat, in store order.
    QList<ChatConnection> connections(const QUuid &serverID, const QString &sessionID) const;

    // A connection made or changed on this device: stamped now (whole seconds), kept, reported
    // to account sync and published.
    void save(ChatConnection connection);
    // A connection from the account: kept and written; nothing is reported.
    void apply(const ChatConnection &connection);
    // Removes a connection on this device's behalf (reported), or one deleted on another device
    // (not reported). Either way its links are taken down: onUpdate gets it paused.
    void remove(const QString &id);
    void removeSynced(const QString &id);
    // Writes the current list; a failure is logged and the list stays as it is.
    void write();

    // Set by the app model: local changes for account sync, and a connection to publish.
    std::function<void(const ChatConnectionChange &)> onChange;
    std::function<void(const std::optional<ChatConnection> &)> onUpdate;

Q_SIGNALS:
    void connectionsChanged();

private:
    void removing(const QString &id, bool report);
    static void sortNewestFirst(QList<ChatConnection> &list);

    PersistedFile m_file;
    QList<ChatConnection> m_connections;
};
