// The relay's stored state, its records for the person (asks, requests, traffic), the sync gate,
// end titles, relay status and forgetting.

#include "chat/connections/ConnectionRelay.h"

#include "chat/connections/RelayHost.h"
#include "core/AppEnvironment.h"
#include "core/AppPaths.h"
#include "core/Clock.h"
#include "core/Deadline.h"
#include "core/Defaults.h"
#include "core/Errors.h"
#include "core/Json.h"
#include "core/Log.h"
#include "core/StoreFile.h"
#include "core/TaskHandle.h"
#include "connection/ServerConnection.h"

#include <QFile>
#include <QJsonArray>
#include <QPointer>
#include <QVariantMap>

#include <algorithm>

namespace {

// Keeps the relay's records in memory and mirrors part of them to storage: linked chats, relay
// keys and chats to clear go to the defaults, traffic to a file. The constructor loads that stored
// part, while asks, requests and unknown links start empty at each launch. The list setters notify
// only on a real change, and the views' calls find an entry by its text id and pass it on to the
// typed methods. The sync gate compares the time the connection list went stale with the last sync
// run, and servers held back by it are published afterwards. Forgetting moves the linked chats
// into the set to clear, which is then worked off server by server.
const QString linkedChatsKey = QStringLiteral("connections.linkedChats");
const QString relayKeysKey = QStringLiteral("connections.relayKeys");
const QString toClearKey = QStringLiteral("connections.toClear");
// Where older builds kept the traffic log; its previews leave the shared defaults file.
const QString legacyTrafficKey = QStringLiteral("connections.traffic");

// An absent array gives an empty set. One element that is not text discards the whole set, not
// just that element: ["a", 5] reads as empty, not as {"a"}.
QSet<QString> textSet(const std::optional<QJsonArray> &array)
{
    QSet<QString> out;
    if (!array)
        return out;
    for (const QJsonValue &value : *array) {
        if (!value.isString())
            return {};
        out.insert(value.toString());
    }
    return out;
}

// A QSet has no fixed iteration order, so the list is sorted to store equal sets as equal arrays.
QJsonArray textArray(const QSet<QString> &set)
{
    QStringList list(set.begin(), set.end());
    list.sort();
    return QJsonArray::fromStringList(list);
}

} // namespace

// Staleness starts at construction, so a signed-in app does not count as caught up until a sync
// run from this launch is recorded.
ConnectionRelay::ConnectionRelay(Defaults &defaults, QString trafficPath, QObject *parent)
    : QObject(parent), m_defaults(defaults), m_trafficPath(std::move(trafficPath)), m_staleSince(Clock::current().now())
{
    // Read through the member: the parameter was moved from in the initialiser list and no longer
    // holds the path.
    m_traffic = loadTraffic(m_trafficPath);
    m_linkedChats = textSet(m_defaults.arrayValue(linkedChatsKey));
    m_toClear = textSet(m_defaults.arrayValue(toClearKey));
    m_relayKeys = loadRelayKeys(m_defaults);
    if (m_defaults.contains(legacyTrafficKey))
        m_defaults.remove(legacyTrafficKey);
}

ConnectionRelay::ConnectionRelay(QObject *parent) : ConnectionRelay(Defaults::shared(), defaultTrafficPath(), parent) {}

QString ConnectionRelay::defaultTrafficPath()
{
    return AppPaths::appSupport() + QStringLiteral("/connection-traffic.json");
}

// A log is loaded whole or not at all: a file that could not be read and one with a single
// malformed entry both give an empty log. The log is a convenience, so neither case is reported to
// the caller.
QMap<QString, QList<ConnectionRelay::Traffic>> ConnectionRelay::loadTraffic(const QString &path)
{
    QMap<QString, QList<Traffic>> out;
    StoreFile file = StoreFile::read(path);
    if (file.state() != StoreFile::State::read)
        return out;
    try {
        const QJsonObject table = json::read<QJsonObject>(json::parse(file.bytes()), "traffic log");
        for (auto it = table.begin(); it != table.end(); ++it)
            out.insert(it.key(), json::readList<Traffic>(it.value(), "traffic entries"));
    } catch (const DecodeError &) {
        return {};
    }
    return out;
}

QMap<QUuid, RelayKeys> ConnectionRelay::loadRelayKeys(const Defaults &defaults)
{
    QMap<QUuid, RelayKeys> out;
    const auto data = defaults.dataValue(relayKeysKey);
    if (!data)
        return out;
    try {
        const QJsonObject table = json::read<QJsonObject>(json::parse(*data), "relay keys");
        // Decoded into a separate map, which replaces the result only once the entire table has
        // been read.
        QMap<QUuid, RelayKeys> read;
        for (auto it = table.begin(); it != table.end(); ++it) {
            const QJsonObject keys = json::read<QJsonObject>(it.value(), "relay keys");
            const RelayKeys value{json::required<QString>(keys, "seal"), json::required<QString>(keys, "sign")};
            // An entry whose key is no UUID is skipped alone, but its value was already decoded
            // above, so a missing "seal" or "sign" there still empties the result.
            if (const auto id = parseUuid(it.key()))
                read.insert(*id, value); // of two spellings of one server, the later one stays
        }
        out = std::move(read);
    } catch (const DecodeError &) {
        return {};
    }
    return out;
}

QString ConnectionRelay::relayBaseAddress()
{
    if (!AppEnvironment::serviceNamed())
        return {};
    return relayForm(AppEnvironment::accountServiceAddress());
}

QString ConnectionRelay::relayForm(const QString &address)
{
    // Only the part before the first "#" is trimmed, so slashes inside the pin survive:
    // "base//#p/" becomes "base#p/", and "base/" without a pin becomes "base".
    const qsizetype hash = address.indexOf(QLatin1Char('#'));
    QString base = hash < 0 ? address : address.left(hash);
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    // The pin of a self-signed service goes with it: the daemon checks the service by it.
    return hash < 0 ? base : base + address.mid(hash);
}

std::optional<QString> ConnectionRelay::relayAddressBetween(const QUuid &serverID, const QUuid &peerServerID) const
{
    if (!m_host || !AppEnvironment::serviceNamed())
        return std::nullopt;
    // The peer's address is only asked for to learn whether it has one. The link names the address
    // as serverID's own daemon reaches it, which can differ from the peer's.
    const auto own = m_host->serviceAddressFrom(serverID);
    if (!own || own->isEmpty() || !m_host->serviceAddressFrom(peerServerID))
        return std::nullopt;
    return relayForm(*own);
}

void ConnectionRelay::setHost(RelayHost *host)
{
    // The previous host's store is disconnected first, or its changes would go on raising
    // unknownLinksChanged here. The host is held as a plain pointer, so call this with null before
    // a host is destroyed while the relay lives on.
    QObject::disconnect(m_storeWatch);
    m_host = host;
    // Which unknown links stay unknown depends on the saved connections.
    if (host)
        m_storeWatch = connect(&host->chatConnections(), &ChatConnectionLibrary::connectionsChanged, this,
                               &ConnectionRelay::unknownLinksChanged);
}

QString ConnectionRelay::chatKey(const QUuid &serverID, const QString &sessionID)
{
    // The UUID text holds no "/", so the first slash always ends the server part. clearPublished
    // relies on this to split the key again, and a session ID may contain slashes itself: "S/a/b"
    // is session "a/b" on server S.
    return uuidText(serverID) + QLatin1Char('/') + sessionID;
}

void ConnectionRelay::setRequests(QList<Request> requests)
{
    // The early return keeps a dismissal of an already gone request, or a reset of an empty list,
    // from waking the views.
    if (requests == m_requests)
        return;
    m_requests = std::move(requests);
    Q_EMIT requestsChanged();
}

void ConnectionRelay::addRequest(const Request &request)
{
    if (m_requests.contains(request))
        return;
    m_requests << request;
    Q_EMIT requestsChanged();
}

void ConnectionRelay::setAsks(QList<Ask> asks)
{
    if (asks == m_asks)
        return;
    m_asks = std::move(asks);
    Q_EMIT asksChanged();
}

void ConnectionRelay::writeLinkedChats()
{
    m_defaults.setValue(linkedChatsKey, textArray(m_linkedChats));
}

void ConnectionRelay::writeToClear()
{
    // An empty set is stored as no key at all, which textSet reads back as an empty set.
    if (m_toClear.isEmpty())
        m_defaults.remove(toClearKey);
    else
        m_defaults.setValue(toClearKey, textArray(m_toClear));
}

void ConnectionRelay::writeTraffic()
{
    QJsonObject table;
    for (auto it = m_traffic.begin(); it != m_traffic.end(); ++it)
        table.insert(it.key(), json::writeList(it.value()));
    // The whole table is written each time, so after a failure the entries remain in memory and
    // the next recorded message tries them all again.
    try {
        writeFileAtomically(m_trafficPath, json::compact(table), true);
    } catch (const std::exception &error) {
        qCWarning(lcConnections, "the chat connections' traffic log couldn't be saved: %s", qUtf8Printable(errorText(error)));
    }
}

// ---- The person ----

void ConnectionRelay::allow(const Ask &ask)
{
    // Matched by message ID rather than by equality, so the ask goes even if its titles differ
    // from the caller's copy.
    QList<Ask> asks = m_asks;
    asks.removeIf([&](const Ask &a) { return a.message.messageId == ask.message.messageId; });
    setAsks(std::move(asks));
    // The approval holds for this text and these attachments only.
    m_allowed.insert(ask.message.messageId, contentHash(ask.message));
    // The task may run after the relay is gone, hence the guarded pointer. The message and server
    // are copied because the ask is a reference the caller may not keep alive that long.
    QPointer<ConnectionRelay> self(this);
    const LinkMessage message = ask.message;
    const QUuid from = ask.serverID;
    startTask("carrying an allowed link message", [self, message, from](TaskHandle) -> QCoro::Task<void> {
        if (self)
            co_await self->handle(message, from);
    });
}

void ConnectionRelay::deny(const Ask &ask)
{
    QList<Ask> asks = m_asks;
    asks.removeIf([&](const Ask &a) { return a.message.messageId == ask.message.messageId; });
    setAsks(std::move(asks));
    // Recorded before the host is checked, so a denial shows in the traffic log even when there is
    // no host to acknowledge it through.
    recordTraffic(ask.message, ask.connectionID, ask.fromTitle, ask.toTitle, QStringLiteral("denied"), ask.serverID);
    if (!m_host)
        return;
    // The task needs the server's connection but not the relay, so it guards the connection alone
    // and ends quietly if that has been destroyed.
    QPointer<ServerConnection> connection(&m_host->connection(ask.serverID));
    const QString id = ask.message.messageId;
    startTask("acknowledging a denied link message", [connection, id](TaskHandle) -> QCoro::Task<void> {
        if (!connection)
            co_return;
        try {
            co_await connection->linksAck(id, QStringLiteral("denied"), std::nullopt);
        } catch (const std::exception &error) {
            // The message stays denied here; its daemon offers it again and it is asked anew.
            qCDebug(lcConnections, "a denial wasn't acknowledged: %s", qUtf8Printable(errorText(error)));
        }
    });
}

void ConnectionRelay::dismissRequest(const Request &request)
{
    QList<Request> requests = m_requests;
    // Both IDs must match, so equal request IDs from two servers stay separate requests.
    requests.removeIf([&](const Request &r) { return r.serverID == request.serverID && r.requestID == request.requestID; });
    setRequests(std::move(requests));
}

void ConnectionRelay::recordTraffic(const LinkMessage &message, const QString &connectionID, const QString &fromTitle,
                                    const QString &toTitle, const QString &status, const QUuid &fromServerID)
{
    QList<Traffic> list = m_traffic.value(connectionID);
    // A message has one entry per connection: recording it again with a new status replaces the
    // old entry and moves it to the front. The list is therefore ordered by when entries were
    // recorded, which need not follow their "at" times.
    list.removeIf([&](const Traffic &t) { return t.messageID == message.messageId; });
    Traffic entry;
    entry.messageID = message.messageId;
    // The sender's creation time is preferred; the current time stands in when the message carries
    // none.
    entry.at = message.createdAt.value_or(Clock::current().now());
    entry.fromTitle = fromTitle;
    entry.toTitle = toTitle;
    entry.preview = Traffic::previewOf(message.text, message.attachments.size());
    entry.status = status;
    entry.fromServerID = fromServerID;
    entry.fromSessionID = message.sessionId;
    list.prepend(entry);
    // New entries go in front, so cutting the end drops the one recorded longest ago: with a limit
    // of 20, the 21st entry pushes out the last.
    if (list.size() > trafficPerConnection)
        list.resize(trafficPerConnection);
    m_traffic.insert(connectionID, list);
    writeTraffic();
    Q_EMIT trafficChanged();
}

// ---- For the views ----

QVariantList ConnectionRelay::askList() const
{
    // The "id" given here is what allowAsk and denyAsk take back.
    QVariantList out;
    for (const Ask &ask : m_asks)
        out << QVariantMap{{QStringLiteral("id"), ask.id()},
                           {QStringLiteral("connectionID"), ask.connectionID},
                           {QStringLiteral("fromTitle"), ask.fromTitle},
                           {QStringLiteral("fromServer"), ask.fromServer},
                           {QStringLiteral("toTitle"), ask.toTitle},
                           {QStringLiteral("toServer"), ask.toServer},
                           {QStringLiteral("text"), ask.message.text},
                           {QStringLiteral("files"), int(ask.message.attachments.size())}};
    return out;
}

QVariantList ConnectionRelay::requestList() const
{
    // The "id" joins server and request because a request ID alone need not be unique.
    // dismissRequestOf builds the same text to find the request, so both must change together.
    QVariantList out;
    for (const Request &r : m_requests)
        out << QVariantMap{{QStringLiteral("id"), uuidText(r.serverID) + QLatin1Char('/') + r.requestID},
                           {QStringLiteral("serverID"), uuidText(r.serverID)},
                           {QStringLiteral("sessionID"), r.sessionID},
                           {QStringLiteral("requestID"), r.requestID},
                           {QStringLiteral("reason"), r.reason}};
    return out;
}

QStringList ConnectionRelay::unknownLinkServers() const
{
    QStringList out;
    for (const QUuid &id : serversWithUnknownLinks())
        out << uuidText(id);
    return out;
}

QVariantList ConnectionRelay::trafficOf(const QString &connectionID) const
{
    QVariantList out;
    for (const Traffic &t : m_traffic.value(connectionID))
        out << QVariantMap{
            {QStringLiteral("messageID"), t.messageID}, {QStringLiteral("at"), t.at.toQDateTime().toString(Qt::ISODate)},
            {QStringLiteral("fromTitle"), t.fromTitle}, {QStringLiteral("toTitle"), t.toTitle},
            {QStringLiteral("preview"), t.preview},     {QStringLiteral("status"), t.status}};
    return out;
}

QVariantMap ConnectionRelay::relayStatusOf(const QString &connectionID) const
{
    // Without a host no connection can be looked up, so the answer is the same empty map as for an
    // unknown connection.
    const auto connection = m_host ? m_host->chatConnections().connection(connectionID) : std::nullopt;
    if (!connection)
        return {};
    const RelayStatus status = relayStatus(*connection);
    // Indexed by the numeric value of RelayStatus::Kind: adding or reordering kinds there needs
    // the same change here, or the views get the wrong word or the read runs past the array.
    static const char *const kinds[] = {"relayed", "off", "pending", "needsUpdate"};
    return {{QStringLiteral("kind"), QString::fromLatin1(kinds[int(status.kind)])}, {QStringLiteral("servers"), status.servers}};
}

std::optional<ConnectionRelay::Ask> ConnectionRelay::askOf(const QString &id) const
{
    // Returns a copy, so allow and deny can replace m_asks without invalidating the ask they were
    // given.
    const auto found = std::find_if(m_asks.begin(), m_asks.end(), [&](const Ask &ask) { return ask.id() == id; });
    return found == m_asks.end() ? std::nullopt : std::optional(*found);
}

bool ConnectionRelay::allowAsk(const QString &id)
{
    const auto ask = askOf(id);
    if (ask)
        allow(*ask);
    return ask.has_value();
}

bool ConnectionRelay::denyAsk(const QString &id)
{
    const auto ask = askOf(id);
    if (ask)
        deny(*ask);
    return ask.has_value();
}

bool ConnectionRelay::dismissRequestOf(const QString &id)
{
    for (const Request &r : m_requests)
        if (uuidText(r.serverID) + QLatin1Char('/') + r.requestID == id) {
            // The request is copied because r points into m_requests, which dismissRequest
            // replaces. For the same reason the loop must be left right after the call.
            dismissRequest(Request(r));
            return true;
        }
    return false;
}

// ---- Sync gate, titles, status ----

void ConnectionRelay::markStale()
{
    // Stamped before the sync is asked for, so that run can satisfy isCaughtUp when it finishes.
    // It moves while signed out too, and then counts after the next sign-in.
    m_staleSince = Clock::current().now();
    if (m_host && m_host->syncSignedIn())
        m_host->syncNow();
}

bool ConnectionRelay::isCaughtUp() const
{
    // Without account sync there is nothing to wait for, so the local list counts as current.
    if (!m_host || !m_host->syncSignedIn())
        return true;
    const auto last = m_host->lastSynced();
    // A sync at the very moment of the stamp is enough: stale since 10:00:00, a last sync at
    // 10:00:00 passes and one at 9:59:59 does not. No sync yet means not caught up.
    return last && *last >= m_staleSince;
}

QCoro::Task<void> ConnectionRelay::reconcileAfterSync()
{
    // Returning here leaves m_unreconciled untouched, so its servers wait for a later run.
    if (!isCaughtUp())
        co_return;
    // The set is emptied before the first await, so servers added while publishing is suspended
    // are kept for the next run instead of being lost.
    const QSet<QUuid> taken = std::exchange(m_unreconciled, {});
    QPointer<ConnectionRelay> self(this);
    for (const QUuid &serverID : taken) {
        co_await publishServerLinks(serverID);
        // The relay may have been destroyed during the await, so no member may be touched before
        // this check.
        if (!self)
            co_return;
    }
}

void ConnectionRelay::refreshEndTitles(const QUuid &serverID, const QList<SessionInfo> &sessions)
{
    if (!m_host)
        return;
    ChatConnectionLibrary &store = m_host->chatConnections();
    // Iterates over a copy of the list, because save changes the store's own list during the loop.
    const QList<ChatConnection> connections = store.connections();
    for (const ChatConnection &stored : connections) {
        ChatConnection copy = stored;
        // Both ends are checked, so a connection between two chats on one server gets both titles
        // in a single save.
        for (ChatConnection::End *end : {&copy.a, &copy.b}) {
            if (end->serverID != serverID)
                continue;
            const auto chat = std::find_if(sessions.begin(), sessions.end(),
                                           [&](const SessionInfo &s) { return s.id == end->sessionID; });
            // A chat missing from the sessions, or one with no title or an empty one, keeps the
            // title last saved.
            if (chat != sessions.end() && chat->title && !chat->title->isEmpty() && *chat->title != end->title)
                end->title = *chat->title;
        }
        // Saving stamps the connection and reports it to account sync, so an unchanged one must
        // not be saved.
        if (!(copy == stored))
            store.save(copy);
    }
}

bool ConnectionRelay::hasConnection(const QUuid &serverID, const Date &at) const
{
    if (!m_host)
        return false;
    const auto &all = m_host->chatConnections().connections();
    return std::any_of(all.begin(), all.end(), [&](const ChatConnection &c) { return c.isLive(at) && c.hasEndOn(serverID); });
}

RelayStatus ConnectionRelay::relayStatus(const ChatConnection &connection) const
{
    // Being switched off wins over everything else, even when both ends have keys.
    if (connection.relayOff.value_or(false))
        return {RelayStatus::Kind::off, {}};
    // Keys stored for the server take precedence over the copy saved in the connection's end,
    // which serves when this device has none for that server.
    const auto keysOf = [&](const ChatConnection::End &end) {
        return m_relayKeys.contains(end.serverID) ? std::optional(m_relayKeys.value(end.serverID)) : end.relayKeys;
    };
    if (keysOf(connection.a) && keysOf(connection.b))
        return {RelayStatus::Kind::relayed, {}};
    // Reached when at least one end lacks keys. If that end's server is in m_unrelayed the result
    // is needsUpdate, and if neither server is there it is pending. A set, so two ends on one
    // server name it once.
    QSet<QUuid> lacking;
    for (const auto *end : {&connection.a, &connection.b})
        if (m_unrelayed.contains(end->serverID))
            lacking.insert(end->serverID);
    if (lacking.isEmpty())
        return {RelayStatus::Kind::pending, {}};
    // A server the host cannot name is left out, so needsUpdate can come with fewer names than
    // servers, or none.
    QStringList names;
    for (const QUuid &id : lacking)
        if (m_host)
            if (const auto name = m_host->serverName(id))
                names << *name;
    names.sort();
    return {RelayStatus::Kind::needsUpdate, names};
}

QList<QUuid> ConnectionRelay::serversWithUnknownLinks() const
{
    if (!m_host)
        return {};
    const ChatConnectionLibrary &store = m_host->chatConnections();
    QList<QUuid> out;
    // One unsaved connection ID is enough to list a server. This is tested against the store on
    // each call, so a server drops out once its connections arrive, without m_unknownLinks
    // changing.
    for (auto it = m_unknownLinks.begin(); it != m_unknownLinks.end(); ++it)
        if (std::any_of(it.value().begin(), it.value().end(), [&](const QString &id) { return !store.connection(id); }))
            out << it.key();
    // Servers without a name compare as empty text and come first. Equal names keep the map's UUID
    // order, so the list does not jump between calls.
    std::stable_sort(out.begin(), out.end(), [&](const QUuid &x, const QUuid &y) {
        return m_host->serverName(x).value_or(QString()) < m_host->serverName(y).value_or(QString());
    });
    return out;
}

// Signals go out only for parts that held something. Chats already in m_toClear stay there, since
// their daemons have yet to be emptied.
void ConnectionRelay::forgetAll()
{
    setAsks({});
    setRequests({});
    if (!m_unknownLinks.isEmpty()) {
        m_unknownLinks.clear();
        Q_EMIT unknownLinksChanged();
    }
    m_carrying.clear();
    m_allowed.clear();
    m_waiting.clear();
    m_unreconciled.clear();
    if (!m_unrelayed.isEmpty()) {
        m_unrelayed.clear();
        Q_EMIT unrelayedChanged();
    }
    if (!m_traffic.isEmpty()) {
        m_traffic.clear();
        Q_EMIT trafficChanged();
    }
    // Removed even when the log in memory is empty, because a file that failed to decode also
    // loads as empty and would otherwise stay on disk.
    QFile::remove(m_trafficPath);
    if (!m_linkedChats.isEmpty()) {
        // Their daemons still hold links this device made: they are taken down as each server
        // comes by, and the set survives a restart until then.
        m_toClear.unite(m_linkedChats);
        // The set to clear is written before the linked chats are emptied, so an interruption in
        // between leaves a chat in both sets rather than in neither.
        writeToClear();
        m_linkedChats.clear();
        writeLinkedChats();
    }
    if (!m_relayKeys.isEmpty()) {
        m_relayKeys.clear();
        m_defaults.remove(relayKeysKey);
        Q_EMIT relayKeysChanged();
    }
}

QCoro::Task<void> ConnectionRelay::clearPublished()
{
    QPointer<ConnectionRelay> self(this);
    // Works on a copy, since entries are removed from m_toClear inside the loop and it can change
    // during the awaits.
    const QSet<QString> chats = m_toClear;
    for (const QString &key : chats) {
        // Checked again for each chat, because the relay or its host can go away while the
        // previous one is awaited.
        if (!self || !m_host)
            co_return;
        const qsizetype slash = key.indexOf(QLatin1Char('/'));
        const auto serverID = slash > 0 ? parseUuid(key.left(slash)) : std::nullopt;
        // A key with no slash (position -1), an empty server part (position 0) or an unreadable
        // UUID can never match a server, so it is dropped rather than retried forever.
        if (!serverID) {
            m_toClear.remove(key);
            writeToClear();
            continue;
        }
        // The chat stays in the set, to be tried when this runs again with the server ready.
        if (!readyForLinks(*serverID))
            continue;
        const QString sessionID = key.mid(slash + 1);
        // A chat connected again since is published as it is, not emptied.
        if (!m_host->chatConnections().connections(*serverID, sessionID).isEmpty()) {
            m_toClear.remove(key);
            writeToClear();
            continue;
        }
        bool done = false;
        try {
            // A daemon that does not answer keeps the chat in the set for its next hello.
            QList<ChatLink> none;
            // Chats are cleared one after another, each with its own deadline: with 10 seconds
            // each, three chats that get no answer hold up the rest for about 30 seconds.
            co_await withDeadline(seconds(clearDeadlineSeconds),
                                  m_host->connection(*serverID).linksSet(sessionID, std::move(none)));
            done = true;
        } catch (...) {
            // A daemon that does not keep links, or no longer has the chat, holds nothing of it.
            const auto code = daemonErrorCode(std::current_exception());
            // An error code means the daemon did answer, which settles the chat. A failure without
            // one, such as a passed deadline, leaves it in the set.
            done = code.has_value();
        }
        // Has to come before m_toClear is used, on the failure path as well, since the relay may
        // be gone either way.
        if (!self)
            co_return;
        if (done) {
            // Written after each chat, so a restart halfway through resumes with those still left.
            m_toClear.remove(key);
            writeToClear();
        }
    }
}
