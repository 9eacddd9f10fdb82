/*
 * Keeps a server's live and archived chat lists and its open chat models in step with the daemon.
 * They change through full lists (takeListed, listArchived), through replies to the requests made
 * here, and through the daemon's events and change reports. List writes end in setSessions or
 * setArchived, which compare first, so views are signalled on a real change. A report can arrive
 * while a request is still awaited, so ids and sequence numbers decide whether a record is added,
 * replaced or kept. Coroutines that write the lists hold a QPointer to the connection and check it
 * after the await, because this object goes with its connection.
 */
#include "connection/ConnectionChats.h"

#include "chat/session/ChatPlaces.h"
#include "chat/session/SessionModel.h"
#include "chat/session/SessionState.h"
#include "core/Deadline.h"
#include "core/Defaults.h"
#include "core/Errors.h"
#include "core/Log.h"
#include "core/TaskHandle.h"
#include "connection/ConnectionApp.h"
#include "connection/ConnectionServices.h"
#include "connection/ServerConnection.h"
#include "connection/ServerSessionConnection.h"
#include "connection/wire/DaemonMethods.h"
#include "connection/wire/UsageRecords.h"
#include "connection/wire/Versions.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace {
// A listed chat's entry is rewritten for its sequence number and time alone at most this often.
constexpr double listedEntryRefresh = 60.0;

// Keeps the order and drops each entry with the id. An id that is not listed gives back an equal
// list, which the setters then treat as no change.
QList<SessionInfo> without(const QList<SessionInfo> &list, const QString &id)
{
    QList<SessionInfo> kept;
    kept.reserve(list.size());
    for (const auto &info : list)
        if (info.id != id)
            kept << info;
    return kept;
}

bool lists(const QList<SessionInfo> &list, const QString &id)
{
    return std::any_of(list.cbegin(), list.cend(), [&](const SessionInfo &info) { return info.id == id; });
}

// An open model takes the daemon's new record of its chat, keeping the events it applied since.
void takeInfo(SessionModel *model, const SessionInfo &info)
{
    if (model)
        model->takeListedInfo(info);
}

// Archived chats, most recently archived first.
void sortArchive(QList<SessionInfo> &list)
{
    std::stable_sort(list.begin(), list.end(), [](const SessionInfo &a, const SessionInfo &b) {
        // The operands are swapped to sort in descending order. An entry without an archive date
        // is placed by its last update instead, and the stable sort leaves entries with equal
        // dates in their present order.
        return b.archivedAt.value_or(b.updatedAt) < a.archivedAt.value_or(a.updatedAt);
    });
}

// Null once the connection has no app, so callers test the result before using it.
ConnectionServices *servicesOf(const ServerConnection &connection)
{
    return connection.app ? connection.app->services() : nullptr;
}
} // namespace

ConnectionChats::ConnectionChats(ServerConnection &connection) : m_connection(connection) {}

ConnectionChats::~ConnectionChats()
{
    // The chat models' link goes first, so the models find no connection while they go.
    delete m_sessionConnection;
    // Loops over a copy of the hash's values, and the QPointers in it turn null if deleting one
    // model takes another with it. A model with a different parent is left to that parent.
    // Deleting a QObject also takes it off its parent's child list, so the connection will not
    // delete these a second time.
    const auto open = models.values();
    for (const auto &model : open)
        if (model && model->parent() == &m_connection)
            delete model.data();
}

SessionConnection *ConnectionChats::sessionConnection()
{
    if (!m_sessionConnection)
        m_sessionConnection = new ServerSessionConnection(&m_connection);
    return m_sessionConnection;
}

// ---- Observed lists ----

void ConnectionChats::setSessions(QList<SessionInfo> value)
{
    if (m_sessions != value) {
        m_sessions = std::move(value);
        Q_EMIT m_connection.sessionsChanged();
    }
    // Runs even when the list is equal to the old one. Callers that want an equal list to do
    // nothing at all use writeSessions.
    if (auto *services = servicesOf(m_connection))
        services->refreshEndTitles(m_connection.serverID, m_sessions);
}

void ConnectionChats::writeSessions(QList<SessionInfo> value)
{
    if (m_sessions == value)
        return;
    setSessions(std::move(value));
}

void ConnectionChats::setArchived(QList<SessionInfo> value)
{
    if (m_archived == value)
        return;
    m_archived = std::move(value);
    Q_EMIT m_connection.archivedChanged();
}

// ---- Chat models ----

SessionModel *ConnectionChats::existingModel(const QString &sessionID) const
{
    return models.value(sessionID).data();
}

// Looks for a kept model first, then for the chat's record in the live list and after that in the
// archive. The new model is a child of the connection.
SessionModel *ConnectionChats::model(const QString &sessionID)
{
    if (auto *kept = existingModel(sessionID))
        return kept;
    // Points into one of the two lists, so it holds only until that list is next written. The
    // model is built from it before anything else runs.
    const SessionInfo *info = nullptr;
    for (const auto *list : {&m_sessions, &m_archived}) {
        const auto found = std::find_if(list->cbegin(), list->cend(),
                                        [&](const SessionInfo &entry) { return entry.id == sessionID; });
        if (found != list->cend()) {
            info = &*found;
            break;
        }
    }
    if (!info)
        return nullptr;
    auto *made = new SessionModel(*info, sessionConnection(), true, &m_connection);
    made->place = ChatPlaces::load(m_connection.serverID, sessionID, Defaults::shared());
    // Kept before the attach task starts, so a call to model() for the same chat during the attach
    // finds this one instead of making a second.
    models.insert(sessionID, made);
    // The task may outlive the model, which dropModel can delete at any time, so it holds a weak
    // pointer and does nothing if the model has gone.
    const QPointer<SessionModel> weak(made);
    startTask("attaching a chat", [weak](TaskHandle) -> QCoro::Task<void> {
        if (weak)
            co_await weak->attach();
    });
    return made;
}

void ConnectionChats::dropModel(const QString &sessionID)
{
    // The entry leaves the hash at once while the object lives until the event loop runs again. A
    // caller still inside one of the model's methods can therefore return normally, and a model()
    // call in between makes a new model. One with another parent is forgotten here but not
    // deleted.
    const QPointer<SessionModel> model = models.take(sessionID);
    if (model && model->parent() == &m_connection)
        model->deleteLater();
}

void ConnectionChats::adoptDraft(SessionModel *model)
{
    // A model that is still a draft is ignored, so this has to be called after the model has
    // become a live chat.
    if (!model || model->isDraft())
        return;
    const QString id = model->chatID();
    // Another model may already be kept under the id, for example when the chat was opened from
    // the list first. It has to go before the insert below, which would overwrite its entry and
    // leave it as a child of the connection that nothing here can find. Adopting the same model
    // twice changes nothing.
    if (auto *kept = existingModel(id); kept && kept != model)
        dropModel(id);
    model->setParent(&m_connection);
    models.insert(id, model);
}

void ConnectionChats::detachModels()
{
    // A copy, so the loop stays valid if something set off by setIsAttached adds or drops a model.
    const auto open = models.values();
    for (const auto &model : open)
        if (model)
            model->setIsAttached(false);
}

void ConnectionChats::expectReattach()
{
    for (const auto &model : std::as_const(models))
        if (model)
            model->expectReattach();
}

void ConnectionChats::reattach(const QString &sessionID)
{
    const QPointer<SessionModel> model = existingModel(sessionID);
    if (!model)
        return;
    // Set before the task is started, so events that arrive between now and the attach are already
    // left to its replay.
    model->expectReattach();
    startTask("attaching a chat again", [model](TaskHandle) -> QCoro::Task<void> {
        if (model)
            co_await model->attach();
    });
}

QCoro::Task<void> ConnectionChats::attachModels()
{
    QPointer<ServerConnection> self(&m_connection);
    // Taken once: a model opened while this loop waits is not in the copy, but model() attaches
    // such a model itself.
    const auto open = models.values();
    for (const QPointer<SessionModel> &model : open) {
        // Each attach suspends, and the connection may be deleted meanwhile, so it is checked
        // again on every round.
        if (!self)
            co_return;
        if (model)
            co_await model->attach();
    }
}

// ---- The lists ----

bool ConnectionChats::insertSession(const SessionInfo &chat)
{
    // The daemon's notification and the reply to a request can both name a new chat. Whichever
    // comes second finds the id listed and leaves the entry alone.
    if (lists(m_sessions, chat.id))
        return false;
    auto list = m_sessions;
    list.prepend(chat);
    setSessions(std::move(list));
    return true;
}

void ConnectionChats::replaceSession(const SessionInfo &chat)
{
    // The entry keeps its position even if its update time changed, since no sort follows. The
    // search ends at the first match.
    for (qsizetype i = 0; i < m_sessions.size(); ++i) {
        if (m_sessions[i].id != chat.id)
            continue;
        auto list = m_sessions;
        list[i] = chat;
        setSessions(std::move(list));
        // The chat's open model shows what changed.
        if (auto *model = existingModel(chat.id))
            model->republish();
        return;
    }
}

void ConnectionChats::takeListed(const QList<SessionInfo> &listed)
{
    // Events keep the known records current between refreshes: a known chat ahead of the list
    // stays, with the listed archive date.
    QHash<QString, qsizetype> known;
    // Maps each id to its position in the present list; with a repeated id the first position
    // counts.
    for (qsizetype i = 0; i < m_sessions.size(); ++i)
        if (!known.contains(m_sessions[i].id))
            known.insert(m_sessions[i].id, i);
    QList<SessionInfo> merged;
    merged.reserve(listed.size());
    for (const SessionInfo &chat : listed) {
        const auto it = known.constFind(chat.id);
        // With a known record at sequence 42 and a listed one at 40, the known record stays and
        // takes over just the archive date. At 42 against 42 the daemon's record is used. A known
        // chat missing from the daemon's list drops out, because the result is built from that
        // list alone.
        if (it != known.constEnd() && m_sessions[*it].lastSeq > chat.lastSeq) {
            SessionInfo kept = m_sessions[*it];
            kept.archivedAt = chat.archivedAt;
            merged.append(kept);
        } else {
            merged.append(chat);
        }
    }
    std::stable_sort(merged.begin(), merged.end(),
                     [](const SessionInfo &a, const SessionInfo &b) { return a.updatedAt > b.updatedAt; });
    writeSessions(merged);
    // Set even if the merge changed nothing: it says that the list was read, not that it differs.
    chatsListed = true;
}

QCoro::Task<bool> ConnectionChats::listArchived()
{
    QPointer<ServerConnection> self(&m_connection);
    const auto &hello = m_connection.hello();
    if (hello && versionAtLeast(hello->daemon.version, QStringLiteral("0.5.6"))) {
        std::optional<SessionList> list;
        try {
            const DaemonMethods::SessionsListArchived::Params archived;
            list = co_await m_connection.request<std::optional<SessionList>>(QStringLiteral("sessions.list"), archived);
        } catch (...) {
            qCInfo(lcConnections, "listing the archived chats failed: %s", qUtf8Printable(errorText(std::current_exception())));
            // The archive shown so far and archiveListed stay as they were, so a failed read does
            // not pass for an empty archive.
            co_return false;
        }
        if (!self || !list)
            co_return false;
        auto sorted = list->sessions;
        sortArchive(sorted);
        setArchived(std::move(sorted));
        archiveListed = true;
        co_return true;
    }
    // A daemon older than this version, or a connection without a greeting, gives an empty archive
    // that counts as read.
    setArchived({});
    archiveListed = true;
    co_return true;
}

// ---- Requests ----

QCoro::Task<void> ConnectionChats::markUnread(QString sessionID)
{
    // The id is a by-value parameter here and in the requests below. A coroutine's frame keeps
    // such a copy across the await, where a reference could dangle once the caller has returned.
    QPointer<ServerConnection> self(&m_connection);
    // Held before the request goes out, so an open model already keeps the chat unread while the
    // reply is on its way.
    if (auto *open = existingModel(sessionID))
        open->holdUnread();
    const DaemonMethods::SessionMarkReadFlag::Params params{sessionID, false};
    const auto reply = co_await m_connection.request<SessionReply>(QString::fromLatin1(DaemonMethods::SessionMarkReadFlag::name),
                                                                   params);
    if (self)
        replaceSession(reply.session);
}

QCoro::Task<void> ConnectionChats::unarchive(QString sessionID)
{
    QPointer<ServerConnection> self(&m_connection);
    const SessionParams params{sessionID};
    const auto reply = co_await m_connection.request<SessionReply>(QString::fromLatin1(DaemonMethods::SessionUnarchive::name),
                                                                   params);
    if (!self)
        co_return;
    setArchived(without(m_archived, sessionID));
    // A change report may have put the chat back in the live list during the await. Its entry then
    // stays and no second one is added.
    if (!lists(m_sessions, sessionID)) {
        auto list = m_sessions;
        list.append(reply.session);
        setSessions(list);
        std::stable_sort(list.begin(), list.end(),
                         [](const SessionInfo &a, const SessionInfo &b) { return a.updatedAt > b.updatedAt; });
        setSessions(std::move(list));
    }
    takeInfo(existingModel(sessionID), reply.session);
}

// The lists are left alone until the daemon has answered. A failed request throws at the await,
// and both lists stay as they were.
QCoro::Task<void> ConnectionChats::archive(QString sessionID)
{
    QPointer<ServerConnection> self(&m_connection);
    const SessionParams params{sessionID};
    const auto reply = co_await m_connection.request<SessionReply>(QString::fromLatin1(DaemonMethods::SessionArchive::name),
                                                                   params);
    if (!self)
        co_return;
    setSessions(without(m_sessions, sessionID));
    // The chat is taken out before it is put in front, so a report that archived it first leaves
    // no duplicate. No sort is needed, as the chat archived last belongs at the top.
    auto archive = without(m_archived, sessionID);
    archive.prepend(reply.session);
    setArchived(std::move(archive));
    takeInfo(existingModel(sessionID), reply.session);
}

QCoro::Task<SessionInfo> ConnectionChats::forkSession(QString sessionID)
{
    QPointer<ServerConnection> self(&m_connection);
    const SessionParams params{sessionID};
    const auto reply = co_await m_connection.request<SessionReply>(QString::fromLatin1(DaemonMethods::SessionFork::name), params);
    // The "sessions.changed" notification may have listed the new chat already.
    if (self)
        insertSession(reply.session);
    // The new chat is returned even if the connection went meanwhile; it is just not listed then.
    co_return reply.session;
}

QCoro::Task<void> ConnectionChats::deleteSession(QString sessionID)
{
    QPointer<ServerConnection> self(&m_connection);
    const SessionParams params{sessionID};
    co_await m_connection.request<NoResult>(QString::fromLatin1(DaemonMethods::SessionDelete::name), params);
    if (!self)
        co_return;
    setArchived(without(m_archived, sessionID));
    dropModel(sessionID);
    if (auto *services = servicesOf(m_connection))
        services->forgetChat(sessionID);
}

QCoro::Task<UsageSummary> ConnectionChats::usageSummary(std::optional<QString> from, std::optional<QString> to,
                                                        std::optional<QString> sessionID)
{
    const DaemonMethods::UsageSummary::Params params{from, to, sessionID};
    // Nothing of this object is used once the call is awaited, so no guard is held. The call and
    // the raced task are named locals, which keeps task temporaries out of the co_await expression
    // (see the g++ 12 note in configure).
    auto call = m_connection.request<UsageSummary>(QString::fromLatin1(DaemonMethods::UsageSummary::name), params);
    auto raced = withDeadline(usageDeadline, std::move(call));
    co_return co_await std::move(raced);
}

QCoro::Task<void> ConnectionChats::configure(QString sessionID, std::optional<QString> agent, std::optional<StringMap> keys,
                                             std::optional<StringMap> config)
{
    QPointer<ServerConnection> self(&m_connection);
    // Carries the error out of the handler: C++ does not allow co_await inside a catch block, and
    // the fallback below has to await.
    std::exception_ptr failure;
    try {
        const DaemonMethods::SessionConfigure::Params params{sessionID, agent, keys, config};
        const auto reply = co_await m_connection.request<SessionReply>(QString::fromLatin1(DaemonMethods::SessionConfigure::name),
                                                                       params);
        if (self)
            replaceSession(reply.session);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    // An unknown method is the one error that leads to the fallback. Any other means that the
    // daemon knew the request and it failed, so the caller gets that error.
    if (daemonErrorCode(failure) != ServerConnection::methodNotFoundCode)
        std::rethrow_exception(failure);

    // An older daemon: one request per change.
    if (agent) {
        // The agent request carries the keys and settings too, so nothing is left to send after
        // it.
        const DaemonMethods::SessionSetAgent::Params params{sessionID, *agent, config, keys};
        const auto reply = co_await m_connection.request<SessionReply>(QString::fromLatin1(DaemonMethods::SessionSetAgent::name),
                                                                       params);
        if (self)
            replaceSession(reply.session);
        co_return;
    }
    if (keys) {
        const DaemonMethods::SessionSetKeys::Params params{sessionID, *keys};
        const auto reply = co_await m_connection.request<SessionReply>(QString::fromLatin1(DaemonMethods::SessionSetKeys::name),
                                                                       params);
        if (!self)
            co_return;
        replaceSession(reply.session);
    }
    // QMap keeps its keys in ascending order.
    const StringMap settings = config.value_or(StringMap());
    for (auto it = settings.cbegin(); it != settings.cend(); ++it) {
        // Named apart from the co_await: g++ 12 destroys temporaries of a co_await expression twice.
        const Setting setting{sessionID, it.key(), it.value()};
        co_await m_connection.request<NoResult>(QString::fromLatin1(DaemonMethods::SessionSetConfig::name), setting);
        if (!self)
            co_return;
    }
}

// ---- The daemon's reports ----

void ConnectionChats::receive(const EventEnvelope &e)
{
    // Finds the chat in the live list only. An archived chat's entry is not changed by events,
    // though its open model still gets them below.
    const auto at = std::find_if(m_sessions.cbegin(), m_sessions.cend(),
                                 [&](const SessionInfo &s) { return s.id == e.sessionId; });
    if (at != m_sessions.cend()) {
        const SessionInfo &old = *at;
        SessionInfo updated = old;
        apply(updated, e);
        // A copy with the old sequence number and time put back: if it equals the old entry, the
        // event changed nothing else that is listed.
        SessionInfo same = updated;
        same.lastSeq = old.lastSeq;
        same.updatedAt = old.updatedAt;
        const bool onlyTime = same == old;
        // Measured against the listed entry, not the previous event. With an entry at 12:00:00, an
        // event at 12:00:45 that moves just the time is skipped, and one at 12:01:05 is written.
        // The absolute value treats a time that goes backwards the same way. A listed sequence
        // number can therefore trail the one the open model has reached.
        const bool recent = std::abs(updated.updatedAt.secondsSince(old.updatedAt)) < listedEntryRefresh;
        if (!(onlyTime && recent)) {
            auto list = m_sessions;
            list[at - m_sessions.cbegin()] = updated;
            writeSessions(std::move(list));
        }
    }
    if (auto model = models.value(e.sessionId))
        model->receive(e);
}

void ConnectionChats::applySessionsChanged(const QList<SessionInfo> &list)
{
    // Starts from the known records, the live list first, so a chat found in both is taken from
    // there.
    QHash<QString, SessionInfo> index;
    for (const auto *known : {&m_sessions, &m_archived})
        for (const auto &info : *known)
            if (!index.contains(info.id))
                index.insert(info.id, info);

    QSet<QString> seen;
    QStringList fresh;
    for (const SessionInfo &entry : list) {
        const auto found = index.constFind(entry.id);
        const std::optional<SessionInfo> old = found == index.constEnd() ? std::nullopt : std::optional<SessionInfo>(*found);
        SessionInfo merged = entry;
        // A report can be older than what events have already brought. With a known record at
        // sequence 12 and a report at 10 that has an archive date, the result is the record at 12
        // with that date, and it moves to the archive.
        if (old && entry.lastSeq < old->lastSeq) {
            merged = *old;
            merged.archivedAt = entry.archivedAt;
        }
        const std::optional<Date> oldArchived = old ? old->archivedAt : std::nullopt;
        // The open model is told only when the chat was archived, unarchived or given another
        // archive date; its other changes reach it as events.
        if (oldArchived != merged.archivedAt) {
            if (auto model = models.value(entry.id))
                model->takeListedInfo(merged);
        }
        // Stored at once, so a second entry for the same id in this report is merged with the
        // first. The id still goes into `fresh` just once, which keeps the chat from being listed
        // twice.
        index.insert(entry.id, merged);
        if (!seen.contains(entry.id)) {
            seen.insert(entry.id);
            fresh << entry.id;
        }
    }

    // Chats the report does not name stay in their lists. Named ones are left out here and then
    // added by their merged archive date, which is how a chat changes lists.
    QList<SessionInfo> live, archive;
    for (const auto &info : m_sessions)
        if (!seen.contains(info.id))
            live << info;
    for (const auto &info : m_archived)
        if (!seen.contains(info.id))
            archive << info;
    for (const auto &id : fresh) {
        const SessionInfo &info = index[id];
        (info.archivedAt ? archive : live) << info;
    }
    std::stable_sort(live.begin(), live.end(),
                     [](const SessionInfo &a, const SessionInfo &b) { return b.updatedAt < a.updatedAt; });
    sortArchive(archive);
    writeSessions(std::move(live));
    setArchived(std::move(archive));

    if (auto *services = servicesOf(m_connection))
        services->noteSessions(list, m_connection.serverID, false);
}

void ConnectionChats::removeSessions(const QStringList &ids)
{
    const QSet<QString> gone(ids.cbegin(), ids.cend());
    const auto without = [&](const QList<SessionInfo> &from) {
        QList<SessionInfo> kept;
        for (const auto &info : from)
            if (!gone.contains(info.id))
                kept << info;
        return kept;
    };
    // Both lists are written before the models go, so a slot that asks for a removed chat during
    // the loop finds no entry to make a new model from.
    writeSessions(without(m_sessions));
    setArchived(without(m_archived));
    for (const auto &id : ids) {
        dropModel(id);
        if (auto *services = servicesOf(m_connection))
            services->forgetChat(id);
    }
}

void ConnectionChats::setOpeningsSupported(std::optional<bool> value)
{
    // None and false are different values here, so learning that openings are not supported also
    // notifies.
    if (m_openingsSupported == value)
        return;
    m_openingsSupported = value;
    Q_EMIT m_connection.openingsSupportedChanged();
}
