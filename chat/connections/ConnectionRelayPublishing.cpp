// Keeping every chat's links on its daemon in step with the saved connections, and the relay
// keys the daemons announce.

#include "chat/connections/ConnectionRelay.h"

#include "chat/connections/RelayHost.h"
#include "core/Clock.h"
#include "core/Defaults.h"
#include "core/Errors.h"
#include "core/Json.h"
#include "core/TaskHandle.h"
#include "connection/ServerConnection.h"
#include "connection/wire/Versions.h"

#include <QPointer>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>

namespace {

// An expiry as the daemons read it: UTC, whole seconds, "Z".
QString isoSeconds(const Date &date)
{
    // Rounding down keeps the announced expiry from falling after the connection's own: 99.9
    // seconds becomes 1970-01-01T00:01:39Z.
    return QDateTime::fromSecsSinceEpoch(qint64(std::floor(date.unixSeconds())), Qt::UTC).toString(Qt::ISODate);
}

} // namespace

// True only for a connected server whose hello has arrived and names a daemon version that has
// links. The hello is tested before it is read, since the state alone doesn't give a version.
bool ConnectionRelay::readyForLinks(const QUuid &serverID) const
{
    if (!m_host)
        return false;
    const ServerConnection &c = m_host->connection(serverID);
    return c.state().is(ServerConnection::State::Kind::connected) && c.hello()
        && versionAtLeast(c.hello()->daemon.version, QString::fromLatin1(linksVersion));
}

std::optional<RelayKeys> ConnectionRelay::knownKeys(const ChatConnection::End &end) const
{
    // This test must come first. storeRelayKeys leaves the old entry in m_relayKeys when a server
    // announces no keys, so looking there first would bring back keys the server no longer offers.
    if (m_unrelayed.contains(end.serverID))
        return std::nullopt;
    if (m_relayKeys.contains(end.serverID))
        return m_relayKeys.value(end.serverID);
    // Nothing heard from the server itself yet: the keys saved with the connection stand in, and
    // these may be missing too.
    return end.relayKeys;
}

// Builds the link as the chat on serverID should see it, or none when the connection has no end
// there. The daemon's present list, in current, also serves as a memory: it supplies the relay
// address and peer name when they can't be worked out now.
std::optional<ChatLink> ConnectionRelay::chatLink(const ChatConnection &c, const QUuid &serverID, const QString &sessionID,
                                                  const QList<ChatLink> &current) const
{
    const auto ends = c.ends(serverID, sessionID);
    if (!ends)
        return std::nullopt;
    const auto &[self, peer] = *ends;
    const auto existing = std::find_if(current.begin(), current.end(), [&](const ChatLink &l) { return c.hasId(l.linkId); });
    const bool hasExisting = existing != current.end();

    std::optional<QString> relay;
    std::optional<RelayKeys> keys;
    const auto selfKeys = knownKeys(self), peerKeys = knownKeys(peer);
    // Pending means the keys are unknown but the server hasn't said it has none. A server in
    // m_unrelayed has given its answer, so it isn't pending.
    const auto pending = [&](const ChatConnection::End &end) { return !knownKeys(end) && !m_unrelayed.contains(end.serverID); };
    if (c.relayOff.value_or(false)) {
    } else if (selfKeys && peerKeys) {
        relay = relayAddressBetween(self.serverID, peer.serverID);
        // Each side's link carries the other side's keys, yet both sides must have keys before a
        // relay address is given.
        keys = peerKeys;
    } else if (pending(self) || pending(peer)) {
        // While an end is still pending, what the daemon already holds is kept. Otherwise
        // publishing before the other server's first hello would strip a working relay from the
        // link. With relay switched off, or no keys and nothing pending, both values stay empty.
        if (hasExisting) {
            relay = existing->relay;
            keys = existing->peer.keys;
        }
    }
    // A relay address goes only together with the peer's keys.
    if (!relay || !keys) {
        relay.reset();
        keys.reset();
    }

    QString name;
    // The name is looked for in order: the live title, the name already published, a title saved
    // in any connection to the same chat, then a fixed text. Preferring the published name avoids
    // rewriting the link just because the peer's title can't be read now.
    if (m_host)
        name = m_host->liveChatTitle(peer.serverID, peer.sessionID).value_or(QString());
    if (name.isEmpty() && hasExisting)
        name = existing->peer.name;
    if (name.isEmpty() && m_host) {
        for (const ChatConnection &other : m_host->chatConnections().connections()) {
            const ChatConnection::End *match = other.a.is(peer.serverID, peer.sessionID) ? &other.a
                : other.b.is(peer.serverID, peer.sessionID)                              ? &other.b
                                                                                         : nullptr;
            if (match) {
                // The first match ends the search even if its title is empty; the fixed text then
                // applies.
                name = match->title;
                break;
            }
        }
    }
    if (name.isEmpty())
        name = QStringLiteral("New chat");

    ChatLink link;
    link.linkId = ChatConnection::linkIdOf(c.id);
    link.peer = ChatLink::Peer{name, serverNameOr(peer.serverID, QStringLiteral("another server")), keys};
    // The two directions mirror each other. With aSends true and bSends false, the link for a has
    // send true and receive false, and the link for b has the opposite.
    link.send = self == c.a ? c.aSends : c.bSends;
    link.receive = peer == c.a ? c.aSends : c.bSends;
    link.images = c.images;
    link.files = c.files;
    link.ask = c.ask;
    if (c.expiresAt)
        link.expiresAt = isoSeconds(*c.expiresAt);
    link.relay = relay;
    return link;
}

QString ConnectionRelay::serverNameOr(const QUuid &serverID, const QString &fallback) const
{
    if (m_host)
        if (const auto name = m_host->serverName(serverID))
            return *name;
    return fallback;
}

QList<ChatLink> ConnectionRelay::wantedLinks(const QUuid &serverID, const QString &sessionID, const QList<ChatLink> &current,
                                             const Date &at) const
{
    QList<ChatLink> out;
    if (!m_host)
        return out;
    // Connections that are no longer live are left out. The list then differs from the daemon's,
    // and publishChatLinks withdraws their links by sending the shorter one.
    for (const ChatConnection &c : m_host->chatConnections().connections(serverID, sessionID))
        if (c.isLive(at))
            if (auto link = chatLink(c, serverID, sessionID, current))
                out << *link;
    return out;
}

// Reads the chat's links from its daemon, builds the wanted list from them and writes only on a
// difference. Afterwards m_linkedChats records whether the chat has links, so publishServerLinks
// can find it again once no connection names it.
QCoro::Task<void> ConnectionRelay::publishChatLinks(QUuid serverID, QString sessionID)
{
    if (!m_host)
        co_return;
    QPointer<ConnectionRelay> self(this);
    QPointer<ServerConnection> connection(&m_host->connection(serverID));
    const QString key = chatKey(serverID, sessionID);
    std::exception_ptr failure;
    QList<ChatLink> wanted;
    try {
        const QList<ChatLink> held = co_await connection->linksGet(sessionID);
        // The relay or the server connection may have been destroyed while the reply was awaited,
        // so both are tested before use.
        if (!self || !connection)
            co_return;
        wanted = wantedLinks(serverID, sessionID, held, Clock::current().now());
        if (!sameLinks(held, wanted)) {
            co_await connection->linksSet(sessionID, wanted);
            if (!self)
                co_return;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        // A failure without a daemon code, such as a lost link, leaves the record alone, so the
        // chat is visited again later. The empty current list is enough here because it affects
        // only names and relays, not how many links are wanted.
        const auto code = daemonErrorCode(failure);
        // A daemon that does not know the method changes nothing; one that refused the chat
        // (gone, or no such chat) holds no links for it when none are wanted.
        if (code && *code != ServerConnection::methodNotFoundCode
            && wantedLinks(serverID, sessionID, {}, Clock::current().now()).isEmpty() && m_linkedChats.remove(key))
            writeLinkedChats();
        co_return;
    }
    if (wanted.isEmpty())
        m_linkedChats.remove(key);
    else
        m_linkedChats.insert(key);
    writeLinkedChats();
}

QCoro::Task<void> ConnectionRelay::publishServerLinks(QUuid serverID)
{
    if (!m_host)
        co_return;
    // A local set: a chat with several connections is published once, and m_linkedChats can change
    // during the awaits below without disturbing the loop.
    std::set<QString> chats;
    for (const ChatConnection &c : m_host->chatConnections().connections())
        for (const ChatConnection::End *end : {&c.a, &c.b})
            if (end->serverID == serverID)
                chats.insert(end->sessionID);
    const QString prefix = uuidText(serverID) + QLatin1Char('/');
    // Adds chats that had links published before, even if their last connection is gone. Their
    // wanted list is then empty, which clears the daemon. The key's part after the slash is the
    // session ID.
    for (const QString &key : m_linkedChats)
        if (key.startsWith(prefix))
            chats.insert(key.mid(prefix.size()));
    QPointer<ConnectionRelay> self(this);
    for (const QString &chat : chats) {
        co_await publishChatLinks(serverID, chat);
        if (!self)
            co_return;
    }
}

QCoro::Task<void> ConnectionRelay::publishLinks(ChatConnection connection)
{
    QPointer<ConnectionRelay> self(this);
    const std::array<ChatConnection::End, 2> ends{connection.a, connection.b};
    for (const ChatConnection::End &end : ends) {
        if (!self || !m_host)
            co_return;
        // An end whose server isn't ready is skipped without holding up the other; serverReady
        // takes care of it later.
        if (!readyForLinks(end.serverID))
            continue;
        co_await publishChatLinks(end.serverID, end.sessionID);
        if (!self)
            co_return;
        // Messages are fetched only after the links are in place, and only for a live connection,
        // since handle passes over messages of any other.
        if (connection.isLive(Clock::current().now()))
            co_await fetchPending(end.serverID);
    }
}

void ConnectionRelay::storeRelayKeys(const QUuid &serverID, const std::optional<RelayKeys> &keys)
{
    if (!keys) {
        if (!m_unrelayed.contains(serverID)) {
            m_unrelayed.insert(serverID);
            Q_EMIT unrelayedChanged();
        }
        return;
    }
    if (m_unrelayed.remove(serverID))
        Q_EMIT unrelayedChanged();
    // Worked out before the insert below, which would make the comparison always equal.
    const bool changed = !m_relayKeys.contains(serverID) || !(m_relayKeys.value(serverID) == *keys);
    if (changed) {
        m_relayKeys.insert(serverID, *keys);
        QJsonObject table;
        for (auto it = m_relayKeys.begin(); it != m_relayKeys.end(); ++it)
            table.insert(uuidText(it.key()),
                         QJsonObject{{QStringLiteral("seal"), it.value().seal}, {QStringLiteral("sign"), it.value().sign}});
        m_defaults.setData(QStringLiteral("connections.relayKeys"), json::compact(table));
        Q_EMIT relayKeysChanged();
    }
    if (!m_host)
        return;
    ChatConnectionLibrary &store = m_host->chatConnections();
    // A copy of the list, because store.save changes the store during the loop.
    const QList<ChatConnection> connections = store.connections();
    for (const ChatConnection &stored : connections) {
        if (!stored.hasEndOn(serverID))
            continue;
        ChatConnection copy = stored;
        for (ChatConnection::End *end : {&copy.a, &copy.b})
            if (end->serverID == serverID)
                end->relayKeys = keys;
        if (!(copy == stored)) {
            store.save(copy); // publishes through the store
        } else if (changed) {
            // The stored end already had these keys, so nothing is saved and no publishing follows
            // from the store. The links are published directly, as chatLink may have used other
            // keys until now.
            QPointer<ConnectionRelay> self(this);
            startTask("publishing links with new relay keys", [self, stored](TaskHandle) -> QCoro::Task<void> {
                if (self)
                    co_await self->publishLinks(stored);
            });
        }
    }
}

// Brings a newly connected server up to date in a fixed order: keys first, so the links built next
// use them, then pending clearing, publishing, held messages and finally waiting ones.
QCoro::Task<void> ConnectionRelay::serverReady(QUuid serverID)
{
    if (!m_host || !readyForLinks(serverID))
        co_return;
    QPointer<ConnectionRelay> self(this);
    storeRelayKeys(serverID, m_host->connection(serverID).hello()->relay);
    if (!m_toClear.isEmpty()) {
        co_await clearPublished();
        if (!self || !m_host)
            co_return;
    }
    if (isCaughtUp()) {
        co_await publishServerLinks(serverID);
        if (!self || !m_host)
            co_return;
    } else {
        // Publishing now could withdraw links of connections this device hasn't received yet, so
        // the server is only noted.
        m_unreconciled.insert(serverID);
    }
    // Taking the entry out first matters: a message that can't be delivered is held again under
    // the same server, in a new entry rather than the one being walked. The key is the receiving
    // server, so h.from names the sender.
    const QMap<QString, Held> held = m_waiting.take(serverID);
    for (const Held &h : held) {
        co_await handle(h.message, h.from);
        if (!self || !m_host)
            co_return;
    }
    if (hasEndOn(serverID))
        co_await fetchPending(serverID);
}
