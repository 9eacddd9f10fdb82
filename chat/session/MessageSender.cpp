/*
 * Takes a message from the pending list to the daemon. send and sendWithGoal record it first, then
 * go through createIfDraft for a draft, or straight to prompt or goal for a live chat; the
 * clientID from the record names the message in each later step. A true result also covers a
 * message that is held or waits for a credential, while false makes the two senders take it back
 * from the queue. The model and the connection can both vanish during a wait, so guarded pointers
 * to them are tested again afterwards.
 */
#include "chat/session/MessageSender.h"

#include "chat/session/ChatAttacher.h"
#include "chat/session/ChatSettings.h"
#include "chat/session/CredentialWait.h"
#include "chat/session/DraftSetup.h"
#include "chat/session/HistoryPager.h"
#include "chat/session/PendingQueue.h"
#include "chat/session/SessionConnection.h"
#include "chat/session/SessionModel.h"
#include "core/ConnectionLoss.h"
#include "core/Defaults.h"
#include "core/Log.h"
#include "connection/wire/DaemonMethods.h"
#include "servers/ConnectionErrors.h"

#include <QJsonDocument>
#include <QPointer>

MessageSender::MessageSender(SessionModel &model) : m_model(model) {}

QCoro::Task<bool> MessageSender::send(QList<Content> content, bool now)
{
    if (content.isEmpty())
        co_return false;
    QPointer<SessionModel> self(&m_model);
    // This reference belongs to the model, so after a wait it may be used only once self has been
    // tested.
    auto &queue = m_model.pendingQueue();
    m_model.setComposerNote(std::nullopt);
    const auto message = queue.recordPending(content, std::nullopt);
    bool sent = false;
    if (m_model.isDraft()) {
        sent = co_await createIfDraft(content, std::nullopt, message.clientID);
    } else {
        // Going ahead of the queue is asked for only from daemon version 0.5.2 on; with an older
        // one the message goes as an ordinary prompt.
        const bool sendNow = now && m_model.daemonAtLeast(QStringLiteral("0.5.2"));
        sent = co_await prompt(content, message.clientID, sendNow);
    }
    if (!self)
        co_return sent;
    // The model can still be a draft with sent true, when createIfDraft waits for a credential. No
    // chat has been made then, so there is nothing to record as recent.
    if (sent && !m_model.isDraft() && m_model.connection)
        m_model.connection->recordRecent(m_model.state.info.id);
    if (!sent)
        queue.takeBackUnsent(message.clientID);
    co_return sent;
}

QCoro::Task<bool> MessageSender::sendWithGoal(QList<Content> content, qint64 minutes, std::optional<Permissions> permissions)
{
    QPointer<SessionModel> self(&m_model);
    auto &queue = m_model.pendingQueue();
    const auto message = queue.recordPending(content, minutes);
    bool sent = false;
    // For a draft the minutes and permissions travel along as a GoalChoice, because the goal can
    // start only after the chat exists.
    if (m_model.isDraft())
        sent = co_await createIfDraft(content, GoalChoice{minutes, permissions}, message.clientID);
    else
        sent = co_await goal(content, minutes, permissions, message.clientID);
    if (self && !sent)
        queue.takeBackUnsent(message.clientID);
    co_return sent;
}

QCoro::Task<bool> MessageSender::createIfDraft(QList<Content> content, std::optional<GoalChoice> goalChoice, QString clientID)
{
    QPointer<SessionModel> self(&m_model);
    QPointer<SessionConnection> link = m_model.connection;
    if (!m_model.isDraft() || m_model.isCreating() || !link)
        co_return false;
    // Set before the first suspension, so that a second call during the creation is turned away by
    // the guard above.
    m_model.setIsCreating(true);
    co_await m_model.draftSetup().pruneDraftKeys();
    if (!self)
        co_return false;
    // Copied after the pruning, so that it reflects what that step left. A copy is needed because
    // the model's state is replaced further down, while the draft's title and settings are still
    // used after that.
    const SessionInfo draft = m_model.state.info;
    std::exception_ptr failure;
    DaemonMethods::SessionCreate::Params params;
    params.agent = draft.agent;
    const auto &draftConfig = m_model.draftSetup().draftConfig;
    for (auto it = draftConfig.cbegin(); it != draftConfig.cend(); ++it) {
        if (isNonModeOption(it.key(), draft))
            params.config.insert(it.key(), it.value());
    }
    // Permissions chosen with the goal win over the draft's own, and with neither the chat is
    // created with ask.
    if (goalChoice && goalChoice->permissions)
        params.permissions = *goalChoice->permissions;
    else
        params.permissions = draft.permissions.value_or(Permissions::ask);
    if (draft.keys && !draft.keys->isEmpty())
        params.keys = draft.keys;
    params.compact = m_model.draftCompact();
    std::optional<SessionInfo> created;
    std::optional<QByteArray> unreadReply;
    try {
        // Tested again because the connection may have gone during the pruning.
        if (!link)
            throw CoreError::notConnected();
        if (!draft.cwd.isEmpty()) {
            params.cwd = draft.cwd;
        } else {
            const auto home = link->home();
            if (!home && link->isWindows())
                throw DraftFolderNeeded();
            params.cwd = home.value_or(QStringLiteral("~"));
        }
        const QString method = QString::fromLatin1(DaemonMethods::SessionCreate::name);
        const QJsonObject json = params.toJson();
        const QByteArray text = co_await link->send(method, json);
        // An inner handler tells a reply that can't be decoded from a request that failed. The raw
        // text is kept for adoptUnreadCreation, and the rethrow still records the failure in case
        // the chat can't be found.
        try {
            created = decodeReply<DaemonMethods::SessionCreate>(text).session;
        } catch (const DecodeError &) {
            unreadReply = text;
            throw;
        }
    } catch (...) {
        // Stored rather than handled here, since C++ allows no co_await inside a catch handler and
        // the steps below have to wait.
        failure = std::current_exception();
    }
    if (unreadReply && self && link) {
        // The daemon answered, so it has most likely made the chat. Read the chat list again
        // before anything is reported, so that the chat shows and is not made a second time; go
        // on with it when the reply still names a chat that the list now holds.
        created = co_await adoptUnreadCreation(*unreadReply);
        if (created)
            failure = nullptr;
    }
    if (failure) {
        if (!self)
            co_return false;
        bool waits = false;
        if (link)
            waits = co_await link->checkAgentError(failure, draft.agent);
        if (!self)
            co_return false;
        // A message that waits for a credential gives true, so the caller leaves it in the pending
        // list. Otherwise the problem is shown and the false result takes it back. Both ways end
        // the creating state, so a later attempt can pass the guard.
        if (waits) {
            m_model.credentialWait().awaitCredential(draft.agent, clientID, goalChoice ? goalChoice->permissions : std::nullopt);
        } else {
            const auto name = link ? link->serverName() : std::nullopt;
            m_model.setProblem(describeConnectionError(failure, name));
        }
        m_model.setIsCreating(false);
        co_return waits;
    }
    if (!self)
        co_return false;
    // With no failure left, created holds a value, either decoded from the reply or found in the
    // chat list.
    if (link)
        link->insertSession(*created);
    auto defaults = ChatDefaults::fromSession(draft);
    // The saved defaults take the filtered options that were sent, not the draft's full set.
    defaults.config = params.config;
    if (link)
        defaults.save(link->serverID(), Defaults::shared());
    // The draft turns into the live chat here: the state is replaced and the draft flag cleared
    // before the connection adopts the model and the attach runs, so those steps find the daemon's
    // chat id.
    m_model.state = SessionState(*created);
    m_model.republish();
    m_model.setIsDraft(false);
    m_model.setIsAttached(false);
    if (link)
        link->adoptDraft(&m_model);
    co_await m_model.attacher().attach();
    if (!self)
        co_return false;
    // The creation parameters filled in above carry no title, so it is set by a rename once the
    // chat is attached.
    if (draft.title && !draft.title->isEmpty()) {
        co_await m_model.settings().rename(*draft.title);
        if (!self)
            co_return false;
    }
    bool sent = false;
    // No permissions go with the goal here, because the chat was already created with them.
    if (goalChoice)
        sent = co_await goal(content, goalChoice->minutes, std::nullopt, clientID);
    else
        sent = co_await prompt(content, clientID, false);
    // The creating state lasts through the attach, the rename and the first message, not just the
    // creation request.
    if (self)
        m_model.setIsCreating(false);
    co_return sent;
}

QCoro::Task<std::optional<SessionInfo>> MessageSender::adoptUnreadCreation(QByteArray reply)
{
    QPointer<SessionModel> self(&m_model);
    QPointer<SessionConnection> link = m_model.connection;
    if (!link)
        co_return std::nullopt;
    // Reads nothing but the id, so a reply whose other fields don't decode can still name its
    // chat. Text that is no JSON, or has no such field, gives an empty id. The refresh runs even
    // then, so that a chat the daemon made can show in the list.
    const QJsonValue named = QJsonDocument::fromJson(reply).object().value(QLatin1String("session"));
    const QString id = named.toObject().value(QLatin1String("id")).toString();
    try {
        co_await link->refresh();
    } catch (...) {
        // The list stays as it was, and the creation is reported as it failed.
        qCInfo(lcChat).noquote() << "Reading the chat list after an unreadable session.create reply failed:"
                                 << describeConnectionError(std::current_exception());
    }
    // A failed refresh doesn't return early: the list as it stands is still searched for the id.
    if (!self || !link || id.isEmpty())
        co_return std::nullopt;
    for (const auto &listed : link->sessions()) {
        if (listed.id == id)
            co_return listed;
    }
    co_return std::nullopt;
}

QCoro::Task<bool> MessageSender::prompt(QList<Content> content, QString clientID, bool now)
{
    QPointer<SessionModel> self(&m_model);
    QPointer<SessionConnection> link = m_model.connection;
    auto &queue = m_model.pendingQueue();
    // Without a connection the message is held and counts as on its way, so send does not take it
    // back. hold gets false here, before any request has gone out, and true below when the
    // connection is lost.
    if (!link || !link->isConnected()) {
        queue.hold(clientID, false);
        co_return true;
    }
    const QString chatID = m_model.state.info.id;
    co_await link->announceBrowser(chatID);
    if (!self)
        co_return false;
    std::exception_ptr failure;
    try {
        if (!link)
            throw CoreError::notConnected();
        // A false now is left out of the request as an empty optional instead of being sent as
        // false.
        const DaemonMethods::SessionPrompt::Params params{chatID, content, clientID,
                                                          now ? std::optional<bool>(true) : std::nullopt};
        const auto text = co_await link->send(QString::fromLatin1(DaemonMethods::SessionPrompt::name), params.toJson());
        // The request has succeeded by now, so the result is true even though the model is gone.
        if (!self)
            co_return true;
        std::optional<bool> queued;
        // Caught inside, because the outer handler would treat a message that has gone as failed,
        // and send would take it back.
        try {
            queued = decodeReply<DaemonMethods::SessionPrompt>(text).queued;
        } catch (const DecodeError &) {
            // The daemon took the message; an unreadable reply only loses the queue mark.
        }
        if (queued.value_or(false))
            queue.markQueued(clientID);
        m_model.setProblem(std::nullopt);
        co_return true;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return false;
    // A lost connection is handled before the agent check: the message is held, and no problem is
    // shown.
    if (isConnectionLost(failure)) {
        queue.hold(clientID, true);
        co_return true;
    }
    if (link) {
        const QString agent = m_model.info().agent;
        const bool waits = co_await link->checkAgentError(failure, agent);
        if (!self)
            co_return false;
        if (waits) {
            m_model.credentialWait().awaitCredential(m_model.info().agent, clientID, std::nullopt);
            co_return true;
        }
    }
    m_model.setProblem(describeConnectionError(failure));
    co_return false;
}

// Works like prompt, but never holds the message: with no connection it throws into its own
// handler, and unless the agent check makes the message wait, the problem is shown and the result
// is false.
QCoro::Task<bool> MessageSender::goal(QList<Content> content, qint64 minutes, std::optional<Permissions> permissions,
                                      QString clientID)
{
    QPointer<SessionModel> self(&m_model);
    QPointer<SessionConnection> link = m_model.connection;
    std::exception_ptr failure;
    try {
        if (!link)
            throw CoreError::notConnected();
        const DaemonMethods::SessionGoal::Params params{m_model.state.info.id, content, minutes, permissions, clientID};
        // The reply is not decoded; its arrival alone counts as success.
        const QByteArray reply = co_await link->send(QString::fromLatin1(DaemonMethods::SessionGoal::name), params.toJson());
        Q_UNUSED(reply);
        if (self)
            m_model.setProblem(std::nullopt);
        co_return true;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return false;
    if (link) {
        const QString agent = m_model.info().agent;
        const bool waits = co_await link->checkAgentError(failure, agent);
        if (!self)
            co_return false;
        if (waits) {
            // The permissions are handed on with the waiting message, where prompt has none to
            // give.
            m_model.credentialWait().awaitCredential(m_model.info().agent, clientID, permissions);
            co_return true;
        }
    }
    m_model.setProblem(describeConnectionError(failure));
    co_return false;
}

QCoro::Task<void> MessageSender::sendText(QString text)
{
    const auto trimmed = text.trimmed();
    // Text of nothing but whitespace sends nothing, and other text goes without its outer
    // whitespace.
    if (trimmed.isEmpty())
        co_return;
    QList<Content> content;
    content.append(Content::text(trimmed));
    co_await send(content, false);
}

bool MessageSender::canSendAgain() const
{
    return m_model.state.lastOwnMessage().has_value();
}

QCoro::Task<void> MessageSender::sendAgain()
{
    QPointer<SessionModel> self(&m_model);
    const auto first = m_model.state.lastOwnMessage();
    if (!first)
        co_return;
    // A message with a seq is a stored event that may be held in light form, so it is fetched
    // before being sent.
    if (first->seq) {
        co_await m_model.history().fetchEvent(*first->seq);
        if (!self)
            co_return;
        // Read again, since the fetch changes the state, and the copy taken before it would still
        // have the earlier content.
        const auto whole = m_model.state.lastOwnMessage();
        if (!whole)
            co_return;
        if (whole->startsGoal && whole->goalMinutes)
            co_await sendWithGoal(whole->content, *whole->goalMinutes, std::nullopt);
        else
            co_await send(whole->content, false);
        co_return;
    }
    // Without a seq there is no event to fetch, so the content goes as the state holds it.
    const auto again = m_model.state.lastOwnMessage();
    if (again)
        co_await send(again->content, false);
}
