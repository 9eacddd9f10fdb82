/*
 * Holds the list of recently viewed chats in memory and mirrors it to a JSON file. A selection
 * enters through dwellOn(), whose delayed task ends in record(); record() and eraseAll() replace
 * the list, emit entriesChanged and then write the file, so listeners see the new list before it
 * is on disk. rows() changes no entry: it joins the list with the app's inbox and the servers'
 * sessions through the text that key() builds.
 */
#include "app/model/RecentChats.h"

#include "app/model/AppModel.h"
#include "app/model/InboxBookkeeping.h"
#include "core/AppPaths.h"
#include "core/Errors.h"
#include "core/Json.h"
#include "core/Log.h"
#include "connection/ServerConnection.h"
#include "servers/ServerStore.h"

#include <QHash>
#include <QPointer>
#include <QSet>

#include <algorithm>

namespace {
// A DecodeError thrown from here ends just this item, as the constructor catches it inside its
// loop.
RecentChats::Entry readEntry(const QJsonValue &value)
{
    const QJsonObject o = json::read<QJsonObject>(value, "recent chat");
    return {json::required<QUuid>(o, "serverID"), json::required<QString>(o, "sessionID"), json::required<Date>(o, "at")};
}
} // namespace

RecentChats::RecentChats(std::optional<QString> url, QObject *parent) : QObject(parent)
{
    // m_file then stays empty, which makes save() return at once: the list lives in memory alone.
    if (!url)
        return;
    m_file.emplace(*url);
    const auto data = m_file->read();
    // m_file is already set here, so a later save can still write to that path.
    if (!data)
        return;
    QJsonArray array;
    try {
        array = json::read<QJsonArray>(json::parse(*data), "recent chats");
    } catch (const DecodeError &error) {
        qCWarning(lcRecent, "the recent chats file does not read, it is kept aside: %s", error.what());
        m_file->markUnreadable();
        return;
    }
    // One entry that does not decode costs only that entry; the file keeps it until it is kept
    // aside at the next write.
    int skipped = 0;
    // Five items with an undecodable third give four entries in their old order and a skipped
    // count of 1.
    for (const auto &item : array) {
        try {
            m_entries << readEntry(item);
        } catch (const DecodeError &) {
            ++skipped;
        }
    }
    if (skipped > 0) {
        qCWarning(lcRecent, "skipped %d recent chats that do not read; the file is kept aside", skipped);
        m_file->markUnreadable();
    }
}

QString RecentChats::Row::id() const
{
    return RecentChats::key(server.id, session.id);
}

QString RecentChats::key(const QUuid &serverID, const QString &sessionID)
{
    // A UUID's text has no slash, so the first slash ends the server part even if the chat id
    // contains one.
    return uuidText(serverID) + QLatin1Char('/') + sessionID;
}

RecentChats::~RecentChats()
{
    if (m_dwelling)
        m_dwelling->cancel();
}

QString RecentChats::defaultUrl()
{
    return AppPaths::appSupport() + QStringLiteral("/recent-chats.json");
}

void RecentChats::dwellOn(const std::optional<SessionSelection> &selection)
{
    // Every call ends the wait before it. With a dwell of 3 seconds, two seconds on A followed by
    // three on B record B and not A.
    if (m_dwelling)
        m_dwelling->cancel();
    m_dwelling.reset();
    if (!selection)
        return;
    QPointer<RecentChats> self(this);
    // The task outlives this call, so it works on copies; a later change of `dwell` does not alter
    // a wait already running.
    const SessionSelection chat = *selection;
    const Duration wait = dwell;
    m_dwelling = startTask("recording a recent chat", [self, chat, wait](TaskHandle handle) -> QCoro::Task<void> {
        co_await sleep(wait, handle);
        // A cancelled wait must not record its chat, and this object may have been destroyed
        // during the sleep.
        if (!self || handle.isCancelled())
            co_return;
        self->record(chat, Clock::current().now());
    });
}

void RecentChats::record(const SessionSelection &selection, Date at)
{
    QList<Entry> entries = m_entries;
    // Removing the old entry before prepending keeps a chat from appearing twice: recording C in
    // A, B, C gives C, A, B.
    entries.removeIf([&](const Entry &e) { return e.serverID == selection.serverID && e.sessionID == selection.sessionID; });
    entries.prepend(Entry{selection.serverID, selection.sessionID, at});
    while (entries.size() > limit)
        entries.removeLast();
    // The time is part of the comparison, so a chat already at the front still counts as changed
    // when it is recorded with a new time.
    if (entries == m_entries)
        return;
    m_entries = entries;
    Q_EMIT entriesChanged();
    save();
}

void RecentChats::eraseAll()
{
    if (m_dwelling)
        m_dwelling->cancel();
    m_dwelling.reset();
    // An empty list causes neither a signal nor a write, but the pending dwell above is dropped
    // either way.
    if (m_entries.isEmpty())
        return;
    m_entries.clear();
    Q_EMIT entriesChanged();
    save();
}

void RecentChats::save()
{
    if (!m_file)
        return;
    QJsonArray array;
    for (const auto &e : m_entries) {
        QJsonObject o;
        json::put(o, "serverID", e.serverID);
        json::put(o, "sessionID", e.sessionID);
        json::put(o, "at", e.at);
        array.append(o);
    }
    try {
        // The whole list is written each time, so after a failed write the next successful one
        // makes up for it.
        m_file->write(json::compact(array));
    } catch (const std::exception &error) {
        qCCritical(lcRecent, "couldn't save recent chats: %s", qUtf8Printable(errorText(error)));
    }
}

// The parameter `limit` hides the class constant of the same name: it bounds the rows returned,
// not the entries stored.
QList<RecentChats::Row> RecentChats::rows(AppModel &app, int limit) const
{
    // The listed chats of every saved server, in store and list order; the first pair of a key wins.
    QHash<QString, std::pair<Server, SessionInfo>> known;
    for (const auto &server : app.store().servers()) {
        const ServerConnection &connection = app.connection(server.id);
        for (const auto &chat : connection.sessions()) {
            const QString k = key(server.id, chat.id);
            if (!known.contains(k))
                known.insert(k, {server, chat});
        }
    }
    QHash<QString, int> rank;
    for (int i = 0; i < m_entries.size(); ++i) {
        const QString k = key(m_entries[i].serverID, m_entries[i].sessionID);
        if (!rank.contains(k))
            rank.insert(k, i);
    }

    QList<InboxEntry> inbox = app.inbox();
    std::stable_sort(inbox.begin(), inbox.end(), [&](const InboxEntry &a, const InboxEntry &b) {
        // A chat missing from the recent list ranks one past its end, and the stable sort leaves
        // equal ranks in inbox order. With recent A, B and inbox X, B, A the ranks are 2, 1, 0,
        // giving A, B, X.
        const int ra = rank.value(a.id(), m_entries.size());
        const int rb = rank.value(b.id(), m_entries.size());
        return ra < rb;
    });
    QList<Row> out;
    QSet<QString> shown;
    // Inbox rows are not cut: with a limit of 5 and seven waiting chats, seven rows come out and
    // the loop below adds none.
    for (const auto &entry : inbox) {
        out << Row{entry.server, entry.session, true};
        shown.insert(entry.id());
    }
    for (const auto &entry : m_entries) {
        if (out.size() >= limit)
            break;
        const QString k = key(entry.serverID, entry.sessionID);
        if (shown.contains(k))
            continue;
        const auto it = known.constFind(k);
        // A chat its server does not list now is left out of the rows but stays in m_entries, so
        // it shows again once it is listed.
        if (it == known.constEnd())
            continue;
        out << Row{it->first, it->second, false};
        shown.insert(k);
    }
    return out;
}
