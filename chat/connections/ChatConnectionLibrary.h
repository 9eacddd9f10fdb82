#pragma once

// The connections the user made between two chats, in memory (main thread) and in
// connections.json. The library reads each connection's id; the rest of its JSON object travels
// unchanged, so nothing is lost on a rewrite.

#include "core/PersistedFile.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QUuid>

#include <functional>
#include <optional>

struct ChatConnection {
    QUuid id;
    QJsonObject fields; // every member of the saved object, "id" included

    static ChatConnection fromJson(const QJsonValue &value);
    QJsonObject toJson() const { return fields; }
    bool operator==(const ChatConnection &) const = default;
};

struct ChatConnectionChange {
    enum class Kind { saved, removed };
    Kind kind = Kind::saved;
    ChatConnection connection; // saved
    QUuid id;                  // removed
    bool operator==(const ChatConnectionChange &) const = default;
};

class ChatConnectionLibrary : public QObject {
    Q_OBJECT
public:
    explicit ChatConnectionLibrary(QString url, QObject *parent = nullptr);

    static QString defaultUrl();

    // Observed (connections, connectionsChanged). Setting reports nothing to account sync and does
    // not write; write() does.
    const QList<ChatConnection> &connections() const { return m_connections; }
    void setConnections(QList<ChatConnection> connections);
    // Writes the file; a failure is logged.
    void write();
    // The first connection with the id.
    std::optional<ChatConnection> connection(const QUuid &id) const;
    // A connection from the account: put in place of the one with its id, or added; written;
    // reported to nothing.
    void apply(const ChatConnection &connection);
    // A connection removed on another device: removed and written, reported to nothing, and handed
    // to onUpdate marked paused so its links are taken down.
    void removeSynced(const QUuid &id);

    // Set by the app model: local changes for account sync, and a connection to publish.
    std::function<void(const ChatConnectionChange &)> onChange;
    std::function<void(const std::optional<ChatConnection> &)> onUpdate;

Q_SIGNALS:
    void connectionsChanged();

private:
    PersistedFile m_file;
    QList<ChatConnection> m_connections;
};
