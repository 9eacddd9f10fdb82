/*
 * Keeps the chat connections in memory, sorted newest first, and stores them as one JSON file.
 * save() stamps a connection and passes it to apply(), which updates the list, writes the file and
 * signals; both kinds of removal go through removing(). The callbacks onChange and onUpdate run
 * last, so they find the list already updated. apply() used alone runs neither callback.
 */
#include "chat/connections/ChatConnectionLibrary.h"

#include "core/AppPaths.h"
#include "core/Clock.h"
#include "core/Errors.h"
#include "core/Json.h"
#include "core/Log.h"

#include <algorithm>
#include <cmath>

namespace {

// The date at the whole second below (counted from 1970).
Date wholeSeconds(const Date &date)
{
    // Floor rather than truncation, so dates before 1970 also go down: 1000.9 becomes 1000 and
    // -1.5 becomes -2.
    return Date::fromUnix(std::floor(date.unixSeconds()));
}

} // namespace

ChatConnectionLibrary::ChatConnectionLibrary(QString url, QObject *parent) : QObject(parent), m_file(std::move(url))
{
    const auto data = m_file.read();
    if (!data)
        return;
    try {
        // The member is assigned after reading and sorting have succeeded, so a decoding error
        // leaves the list empty rather than half filled.
        auto list = json::readList<ChatConnection>(json::parse(*data), "chat connections");
        sortNewestFirst(list);
        m_connections = std::move(list);
    } catch (const DecodeError &) {
        // All or nothing; the file is kept aside before it is replaced.
        m_file.markUnreadable();
    }
}

QString ChatConnectionLibrary::defaultUrl()
{
    return AppPaths::appSupport() + QStringLiteral("/connections.json");
}

void ChatConnectionLibrary::sortNewestFirst(QList<ChatConnection> &list)
{
    // Stable, so connections with the same createdAt keep their order in the list. save() cuts
    // createdAt to whole seconds, which makes such ties possible for connections created in quick
    // succession.
    std::stable_sort(list.begin(), list.end(),
                     [](const ChatConnection &x, const ChatConnection &y) { return x.createdAt > y.createdAt; });
}

void ChatConnectionLibrary::setConnections(QList<ChatConnection> connections)
{
    // Replaces the list in memory as given, without sorting, writing or running the callbacks; an
    // equal list raises no signal.
    if (connections == m_connections)
        return;
    m_connections = std::move(connections);
    Q_EMIT connectionsChanged();
}

std::optional<ChatConnection> ChatConnectionLibrary::connection(const QString &id) const
{
    for (const ChatConnection &c : m_connections)
        if (c.hasId(id))
            return c;
    return std::nullopt;
}

QList<ChatConnection> ChatConnectionLibrary::connections(const QUuid &serverID, const QString &sessionID) const
{
    QList<ChatConnection> out;
    for (const ChatConnection &c : m_connections)
        if (c.a.is(serverID, sessionID) || c.b.is(serverID, sessionID))
            out << c;
    return out;
}

void ChatConnectionLibrary::save(ChatConnection connection)
{
    // Overwrites whatever updatedAt the caller set. The expiry below is rounded down too, so a
    // connection can end up to a second early but not late.
    connection.updatedAt = wholeSeconds(Clock::current().now());
    connection.createdAt = wholeSeconds(connection.createdAt);
    if (connection.expiresAt)
        connection.expiresAt = wholeSeconds(*connection.expiresAt);
    apply(connection);
    if (onChange)
        onChange(ChatConnectionChange{ChatConnectionChange::Kind::saved, connection, {}});
    if (onUpdate)
        onUpdate(connection);
}

void ChatConnectionLibrary::apply(const ChatConnection &connection)
{
    // Works on a copy, so m_connections changes in one step, once the new list is complete and
    // sorted.
    QList<ChatConnection> list = m_connections;
    const auto found = std::find_if(list.begin(), list.end(), [&](const ChatConnection &c) { return c.id == connection.id; });
    if (found != list.end())
        *found = connection;
    else
        list << connection;
    sortNewestFirst(list);
    m_connections = std::move(list);
    write();
    // Observers hear of every apply, also of one that changed nothing.
    Q_EMIT connectionsChanged();
}

void ChatConnectionLibrary::remove(const QString &id)
{
    removing(id, true);
}

void ChatConnectionLibrary::removeSynced(const QString &id)
{
    // Differs from remove() in that onChange isn't told; the file, the signal and onUpdate are
    // handled alike.
    removing(id, false);
}

void ChatConnectionLibrary::removing(const QString &id, bool report)
{
    // This is a copy, so it outlives the replacement of the list and can still be handed to
    // onUpdate below. An unknown id ends here, without a write, signal or callback.
    const auto found = connection(id);
    if (!found)
        return;
    QList<ChatConnection> list = m_connections;
    list.removeIf([&](const ChatConnection &c) { return c.id == id; });
    m_connections = std::move(list);
    write();
    Q_EMIT connectionsChanged();
    if (report && onChange)
        onChange(ChatConnectionChange{ChatConnectionChange::Kind::removed, {}, id});
    ChatConnection gone = *found;
    // Paused in the copy alone, so that isLive() is false for whoever receives it through
    // onUpdate.
    gone.paused = true;
    if (onUpdate)
        onUpdate(gone);
}

void ChatConnectionLibrary::write()
{
    QJsonArray array;
    for (const auto &connection : m_connections)
        array.append(connection.toJson());
    try {
        m_file.write(json::compact(array));
    } catch (const std::exception &error) {
        // A failed write is logged and not passed on: the change stays in memory, the caller still
        // signals, and the next write stores the whole list again.
        qCCritical(lcChat, "couldn't save the chat connections: %s", qUtf8Printable(errorText(error)));
    }
}
