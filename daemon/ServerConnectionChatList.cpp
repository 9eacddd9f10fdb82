// The server's chat lists as typed requests (mark unread, archive, unarchive, fork, delete, the
// archived list is in ServerConnectionStartup.cpp), usage figures, the chat models the connection
// owns, and the connection as those models see it.

#include "daemon/ServerConnection.h"

#include "agents/AgentConnectState.h"
#include "chat/session/ChatPlaces.h"
#include "chat/session/SessionConnection.h"
#include "chat/session/SessionModel.h"
#include "core/Deadline.h"
#include "core/Defaults.h"
#include "core/daemon/DaemonSessionProtocol.h"
#include "daemon/ConnectionServices.h"
#include "daemon/wire/DaemonMethods.h"
#include "daemon/wire/UsageRecords.h"

#include <algorithm>

namespace {
// Daemon error codes: the agent lacks its sign-in or key (at once, or as the daemon judges it).
constexpr int agentSignInMissing = -32011;
// Not conclusive by itself: checkAgentError reads the agent's entry again before it decides.
constexpr int agentNotReady = -32004;

// Builds a new list and leaves the given one untouched. An unknown id yields an equal copy, and an
// id listed twice loses both entries.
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
    // Callers pass the result of existingModel directly, which is null when the chat has no open
    // model.
    if (model)
        model->takeListedInfo(info);
}

// The connection as its chat models see it. Both are QObjects, so the connection cannot also be a
// SessionConnection itself; and its own members of the same names (the serverID field, the list
// getters returning references, the send template) would clash. This child forwards instead and
// goes with the connection, which keeps it alive as long as it exists.
class ServerSessionConnection final : public SessionConnection {
public:
    explicit ServerSessionConnection(ServerConnection *owner) : SessionConnection(owner), m_owner(owner) {}

    QUuid serverID() const override { return m_owner->serverID; }
    bool isConnected() const override
    {
        // Both must hold: the state alone does not count as connected while there is no daemon
        // object to send through.
        return m_owner->state().is(ServerConnection::State::Kind::connected) && m_owner->daemon();
    }
    std::optional<QString> daemonVersion() const override
    {
        const auto &hello = m_owner->hello();
        return hello ? std::optional(hello->daemon.version) : std::nullopt;
    }
    std::optional<QString> approvalDeviceID() const override
    {
        const auto &key = m_owner->approvalKey;
        return key ? std::optional(key->deviceID) : std::nullopt;
    }
    std::optional<QString> home() const override { return m_owner->home(); }
    QList<AgentInfo> agents() const override { return m_owner->agents(); }
    QList<SessionInfo> sessions() const override { return m_owner->sessions(); }
    void replaceSession(const SessionInfo &info) override { m_owner->replaceSession(info); }
    QCoro::Task<void> refreshAgents() override { return m_owner->refreshAgents(); }
    QCoro::Task<QByteArray> send(QString method, QJsonObject params) override
    {
        // This is a plain function that starts a static coroutine. The coroutine holds its own
        // guarded pointer to the owner and nothing of this child, which may be destroyed while the
        // request is out.
        return sendThrough(m_owner, std::move(method), std::move(params));
    }
    std::optional<QString> serverName() const override
    {
        const auto record = m_owner->server();
        return record ? std::optional(record->name) : std::nullopt;
    }
    bool isWindows() const override { return m_owner->isWindows(); }
    std::optional<ApprovalKey> approvalSigningKey() const override { return m_owner->approvalKey; }
    QCoro::Task<bool> checkAgentError(std::exception_ptr error, QString agent) override
    {
        return m_owner->checkAgentError(std::move(error), std::move(agent));
    }
    QCoro::Task<void> announceBrowser(QString sessionID) override
    {
        return m_owner->reportBrowserActive(std::move(sessionID));
    }
    bool insertSession(const SessionInfo &info) override { return m_owner->insertSession(info); }
    void adoptDraft(SessionModel *model) override { m_owner->adoptDraft(model); }
    QMap<QString, QString> serverKeysForAgent(const QString &agent) const override
    {
        // Turns the agent's id into its listed record, which the connection's keys() needs. An id
        // that is not listed gives an empty map.
        for (const auto &listed : m_owner->agents())
            if (listed.id == agent)
                return m_owner->keys(listed);
        return {};
    }
    QCoro::Task<void> refresh() override { return m_owner->refresh(); }
    QCoro::Task<void> connect(bool force) override { return m_owner->connect(force); }
    QCoro::Task<QList<ConfigOption>> agentOptions(QString agent) override
    {
        return m_owner->agentOptions(std::move(agent));
    }

private:
    // The request path of the connection with params the model wrote as JSON already.
    static QCoro::Task<QByteArray> sendThrough(QPointer<ServerConnection> owner, QString method, QJsonObject params)
    {
        // Thrown inside the coroutine, so the model meets it when it awaits the result, like a
        // failure of the request itself.
        if (!owner || !owner->daemon())
            throw CoreError::notConnected();
        const QString text = QString::fromUtf8(daemonJSONEncoder.encode(QJsonValue(params)));
        // The owner is not touched after this wait, so it needs no second check.
        const QString reply = co_await owner->sendText(std::move(method), text);
        co_return reply.toUtf8();
    }

    ServerConnection *m_owner;
};
} // namespace

// Made on first use and then kept, so a connection has one such object. setAgents relies on this
// when it compares the draft's connection by pointer.
SessionConnection *ServerConnection::sessionConnection()
{
    if (!m_sessionConnection)
        m_sessionConnection = new ServerSessionConnection(this);
    return m_sessionConnection;
}

// ---- Chat models ----

SessionModel *ServerConnection::existingModel(const QString &sessionID) const
{
    return models.value(sessionID).data();
}

// Returns the model already open for the chat, or makes one from its listed record. An id in
// neither list gives null, so callers must check the result.
SessionModel *ServerConnection::model(const QString &sessionID)
{
    if (auto *kept = existingModel(sessionID))
        return kept;
    const SessionInfo *info = nullptr;
    // The current chats are searched before the archived ones, so a chat found in both is opened
    // with its record from m_sessions.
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
    auto *made = new SessionModel(*info, sessionConnection(), true, this);
    made->place = ChatPlaces::load(serverID, sessionID, Defaults::shared());
    // Entered before the attach task starts, so a further call for the same id finds this model
    // instead of making a second one.
    models.insert(sessionID, made);
    // The task may run after dropModel has let the model go; the guarded pointer then turns it
    // into a no-op.
    const QPointer<SessionModel> weak(made);
    startTask("attaching a chat", [weak](TaskHandle) -> QCoro::Task<void> {
        if (weak)
            co_await weak->attach();
    });
    return made;
}

void ServerConnection::dropModel(const QString &sessionID)
{
    // Taken out of the map first, so lookups stop finding it at once, while the object itself
    // lives until the event loop deletes it. A model with another parent is merely forgotten here,
    // since its deletion belongs to that parent.
    const QPointer<SessionModel> model = models.take(sessionID);
    if (model && model->parent() == this)
        model->deleteLater();
}

void ServerConnection::adoptDraft(SessionModel *model)
{
    // A model that is still a draft is refused, as the map is keyed by chat id.
    if (!model || model->isDraft())
        return;
    const QString id = model->chatID();
    // The chat may have got a model of its own already; the adopted one takes its place. Comparing
    // the two keeps a repeated adoption from deleting the very model being adopted.
    if (auto *kept = existingModel(id); kept && kept != model)
        dropModel(id);
    // Ownership moves to the connection, which is also what lets dropModel delete the model later.
    model->setParent(this);
    models.insert(id, model);
}

void ServerConnection::detachModels()
{
    // A copy of the values, so the loop stays valid if a model changes the map while it is told.
    const auto open = models.values();
    for (const auto &model : open)
        if (model)
            model->setIsAttached(false);
}

QCoro::Task<void> ServerConnection::attachModels()
{
    QPointer<ServerConnection> self(this);
    const auto open = models.values();
    // The chats attach one after another, each awaited before the next. During a wait the
    // connection or a later model may go away, so both are checked again every round. Models
    // opened meanwhile are not in this copy; model() starts their attaching itself.
    for (const QPointer<SessionModel> &model : open) {
        if (!self)
            co_return;
        if (model)
            co_await model->attach();
    }
}

bool ServerConnection::insertSession(const SessionInfo &chat)
{
    // A chat listed already keeps its place and its record, and false tells the caller that
    // nothing was added. This makes it harmless to insert a chat that a notification brought
    // first.
    if (lists(m_sessions, chat.id))
        return false;
    auto list = m_sessions;
    list.prepend(chat);
    setSessions(std::move(list));
    return true;
}

// ---- Chat list requests ----

QCoro::Task<void> ServerConnection::markUnread(QString sessionID)
{
    QPointer<ServerConnection> self(this);
    // The open model is told before the request goes out, not after the reply.
    if (auto *open = existingModel(sessionID))
        open->holdUnread();
    // There is one method for both directions; false as the flag asks for unread.
    const DaemonMethods::SessionMarkReadFlag::Params params{sessionID, false};
    const auto reply =
        co_await request<SessionReply>(QString::fromLatin1(DaemonMethods::SessionMarkReadFlag::name), params);
    if (self)
        replaceSession(reply.session);
}

QCoro::Task<void> ServerConnection::unarchive(QString sessionID)
{
    QPointer<ServerConnection> self(this);
    const SessionParams params{sessionID};
    const auto reply =
        co_await request<SessionReply>(QString::fromLatin1(DaemonMethods::SessionUnarchive::name), params);
    if (!self)
        co_return;
    // The lists change only after the daemon has answered. A failed request throws at the wait
    // above and leaves both as they were.
    setArchived(without(m_archived, sessionID));
    // The chat may have been listed again during the wait; adding it once more would show it
    // twice.
    if (!lists(m_sessions, sessionID)) {
        auto list = m_sessions;
        list.append(reply.session);
        setSessions(list);
        // Latest updatedAt first. With chats at 30 and 10 and the returned one at 20, the order
        // becomes 30, 20, 10; equal times keep their present order.
        std::stable_sort(list.begin(), list.end(),
                         [](const SessionInfo &a, const SessionInfo &b) { return a.updatedAt > b.updatedAt; });
        setSessions(std::move(list));
    }
    takeInfo(existingModel(sessionID), reply.session);
}

QCoro::Task<void> ServerConnection::archive(QString sessionID)
{
    QPointer<ServerConnection> self(this);
    const SessionParams params{sessionID};
    const auto reply = co_await request<SessionReply>(QString::fromLatin1(DaemonMethods::SessionArchive::name), params);
    if (!self)
        co_return;
    setSessions(without(m_sessions, sessionID));
    // An entry for this chat that is there already is removed first, so the new record at the
    // front is its only one.
    auto archive = without(m_archived, sessionID);
    archive.prepend(reply.session);
    setArchived(std::move(archive));
    // An open model stays open when its chat is archived; it just receives the new record.
    takeInfo(existingModel(sessionID), reply.session);
}

QCoro::Task<SessionInfo> ServerConnection::forkSession(QString sessionID)
{
    QPointer<ServerConnection> self(this);
    const SessionParams params{sessionID};
    const auto reply = co_await request<SessionReply>(QString::fromLatin1(DaemonMethods::SessionFork::name), params);
    // The "sessions.changed" notification may have listed the new chat already.
    if (self)
        insertSession(reply.session);
    // The caller gets the new chat's record whether or not it was inserted, and even if the
    // connection is gone.
    co_return reply.session;
}

QCoro::Task<void> ServerConnection::deleteSession(QString sessionID)
{
    QPointer<ServerConnection> self(this);
    const SessionParams params{sessionID};
    // Nothing local is dropped until the daemon has confirmed. If the request throws, the chat's
    // model and what the services keep for it remain.
    co_await request<NoResult>(QString::fromLatin1(DaemonMethods::SessionDelete::name), params);
    if (!self)
        co_return;
    setArchived(without(m_archived, sessionID));
    // The model goes before the services forget the chat, so from here on existingModel no longer
    // returns it.
    dropModel(sessionID);
    if (app)
        if (auto *services = app->services())
            services->forgetChat(sessionID);
}

QCoro::Task<UsageSummary> ServerConnection::usageSummary(std::optional<QString> from, std::optional<QString> to,
                                                         std::optional<QString> sessionID)
{
    const DaemonMethods::UsageSummary::Params params{from, to, sessionID};
    auto call = request<UsageSummary>(QString::fromLatin1(DaemonMethods::UsageSummary::name), params);
    // The request is handed over whole to run under usageDeadline. The params and both tasks are
    // locals of this coroutine, so they last until the final wait ends.
    auto raced = withDeadline(usageDeadline, std::move(call));
    co_return co_await std::move(raced);
}

// ---- What chat models ask of the server ----

QCoro::Task<bool> ServerConnection::checkAgentError(std::exception_ptr error, QString agent)
{
    // The answer is true when the error means that the agent lacks its sign-in or key. One code
    // settles this alone, the other needs a look at the list, and whatever else arrives is false.
    const auto code = daemonErrorCode(error);
    if (code == agentSignInMissing)
        co_return true;
    if (code != agentNotReady)
        co_return false;
    // The daemon judged the agent not ready: look at its entry as the daemon lists it now.
    QPointer<ServerConnection> self(this);
    // A failed refresh is not passed on, as the caller asked about the first error. The check then
    // goes by the list as it stands.
    try {
        co_await refresh();
    } catch (...) {
    }
    if (!self)
        co_return false;
    for (const auto &listed : m_agents)
        if (listed.id == agent)
            co_return !listed.provider && connectState(listed) == AgentConnectState::missing;
    co_return false;
}
