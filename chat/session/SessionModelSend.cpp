// Sending a message: recording it as pending, creating a draft's chat first, and the prompt and
// goal requests. A message whose fate is unknown is never dropped: it is held and sent again.

#include "chat/session/SessionModel.h"

#include "core/ConnectionLoss.h"
#include "core/Defaults.h"
#include "daemon/wire/DaemonMethods.h"
#include "servers/ConnectionErrors.h"

#include <QJsonDocument>

namespace {
QString trimmedText(const QString &text)
{
    return text.trimmed();
}

} // namespace

// Every send starts here. The returned copy gives the caller the clientID, which is the handle for
// every later step on this message: the request, holding it, taking it back.
PendingMessage SessionModel::recordPending(const QList<Content> &content, std::optional<qint64> goalMinutes)
{
    PendingMessage message;
    // The same ID travels in the prompt or goal request, and handle() passes the ID of an arriving
    // user message to settlePending, so the echo can be matched to this entry even when two
    // messages have the same text.
    message.clientID = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    message.content = content;
    message.afterSeq = state.lastSeq;
    message.goalMinutes = goalMinutes;
    // A first guess, made before the daemon has answered: a message to a chat that is working
    // counts as queued, one to an idle chat or a draft does not. prompt() sets the mark later if
    // the reply says so.
    message.queued = !m_isDraft && m_info.status == SessionStatus::working;
    auto list = m_pending;
    list.append(message);
    setPending(list);
    return message;
}

// Returns false, without touching the list, when no entry has this ID, for example because the
// message was settled in the meantime.
bool SessionModel::removePending(const QString &clientID)
{
    auto list = m_pending;
    const auto removed = list.removeIf([&](const PendingMessage &m) { return m.clientID == clientID; });
    if (removed == 0)
        return false;
    setPending(list);
    return true;
}

void SessionModel::takeBackUnsent(const QString &clientID)
{
    // The composer gives an unsent message back only into empty fields; when the user has
    // started something else, the message stays listed as not sent rather than being lost.
    const bool composerEmpty =
        m_composerText.isEmpty() && m_composerImages.isEmpty() && m_composerFiles.isEmpty() && m_composerPastes.isEmpty();
    if (composerEmpty) {
        removePending(clientID);
        return;
    }
    // The list is rebuilt with the message marked as not sent. Should the ID occur twice, the
    // first entry is kept and later ones are skipped: exchange yields false on the first match and
    // true from then on.
    PendingMessages list;
    bool found = false;
    for (auto message : m_pending) {
        if (message.clientID == clientID) {
            if (std::exchange(found, true))
                continue;
            message.queued = false;
            message.held = false;
            message.notSent = true;
        }
        list.append(message);
    }
    setPending(list);
}

// True means that the message needs no taking back: it was sent, is held for a later try, or waits
// for a credential. On false the pending entry goes through takeBackUnsent. The content is taken
// by value because the coroutine still needs it after the caller's statement has ended.
QCoro::Task<bool> SessionModel::send(QList<Content> content, bool now)
{
    if (content.isEmpty())
        co_return false;
    // The model can be destroyed while a co_await is suspended. The pointer turns null then, so it
    // has to be tested after each wait before any member is used.
    QPointer<SessionModel> self(this);
    setComposerNote(std::nullopt);
    const auto message = recordPending(content, std::nullopt);
    bool sent = false;
    if (m_isDraft) {
        sent = co_await createIfDraft(content, std::nullopt, message.clientID);
    } else {
        // A daemon older than 0.5.2 gets an ordinary prompt, even when the caller asked for the
        // message to go now.
        const bool sendNow = now && daemonAtLeast(QStringLiteral("0.5.2"));
        sent = co_await prompt(content, message.clientID, sendNow);
    }
    if (!self)
        co_return sent;
    // m_isDraft is read afresh after the wait. A draft that has just become a chat is recorded
    // under its new ID, while one that still waits for a credential returned true but is a draft
    // still, and is left out.
    if (sent && !m_isDraft && connection)
        connection->recordRecent(state.info.id);
    if (!sent)
        takeBackUnsent(message.clientID);
    co_return sent;
}

QCoro::Task<bool> SessionModel::sendWithGoal(QList<Content> content, qint64 minutes,
                                             std::optional<Permissions> permissions)
{
    QPointer<SessionModel> self(this);
    const auto message = recordPending(content, minutes);
    bool sent = false;
    if (m_isDraft)
        sent = co_await createIfDraft(content, GoalChoice{minutes, permissions}, message.clientID);
    else
        sent = co_await goal(content, minutes, permissions, message.clientID);
    if (self && !sent)
        takeBackUnsent(message.clientID);
    co_return sent;
}

// Turns the draft into a chat and then sends its first message: create on the daemon, replace the
// state, attach, rename if needed, then prompt or goal. If creation fails, the model stays a
// draft, and the result tells whether the message waits for a credential (true) or has to be taken
// back (false).
QCoro::Task<bool> SessionModel::createIfDraft(QList<Content> content, std::optional<GoalChoice> goalChoice,
                                              QString clientID)
{
    QPointer<SessionModel> self(this);
    QPointer<SessionConnection> link = connection;
    if (!m_isDraft || m_isCreating || !link)
        co_return false;
    // Set before the first wait, so that a second send arriving during the creation is turned down
    // by the test above instead of making a second chat.
    setIsCreating(true);
    co_await pruneDraftKeys();
    if (!self)
        co_return false;
    // A copy, because state is replaced by the created chat further down while the draft's title
    // and settings are still needed after that.
    const SessionInfo draft = state.info;
    // The exception is stored and dealt with after the try block, since C++ does not allow
    // co_await inside a catch handler.
    std::exception_ptr failure;
    DaemonMethods::SessionCreate::Params params;
    params.agent = draft.agent;
    for (auto it = draftConfig.cbegin(); it != draftConfig.cend(); ++it) {
        if (isNonModeOption(it.key(), draft))
            params.config.insert(it.key(), it.value());
    }
    // Permissions chosen with the goal win over those of the draft, and with neither the chat is
    // created with ask.
    if (goalChoice && goalChoice->permissions)
        params.permissions = *goalChoice->permissions;
    else
        params.permissions = draft.permissions.value_or(Permissions::ask);
    if (draft.keys && !draft.keys->isEmpty())
        params.keys = draft.keys;
    params.compact = m_draftCompact;
    std::optional<SessionInfo> created;
    std::optional<QByteArray> unreadReply;
    try {
        if (!link)
            throw CoreError::notConnected();
        if (!draft.cwd.isEmpty()) {
            params.cwd = draft.cwd;
        } else {
            // Without a chosen folder the chat starts in the server's home. If that is not known,
            // "~" is sent in its place, except to a Windows server, where the user has to pick a
            // folder first.
            const auto home = link->home();
            if (!home && link->isWindows())
                throw DraftFolderNeeded();
            params.cwd = home.value_or(QStringLiteral("~"));
        }
        const QString method = QString::fromLatin1(DaemonMethods::SessionCreate::name);
        const QJsonObject json = params.toJson();
        const QByteArray text = co_await link->send(method, json);
        // A reply that cannot be decoded is kept apart from a request that failed: the text is
        // saved for adoptUnreadCreation, and the rethrow still records the failure in case nothing
        // can be adopted.
        try {
            created = decodeReply<DaemonMethods::SessionCreate>(text).session;
        } catch (const DecodeError &) {
            unreadReply = text;
            throw;
        }
    } catch (...) {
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
        // When this reports true, the message stays pending and awaitCredential takes over with
        // its clientID. Otherwise the error is shown as a problem.
        if (link)
            waits = co_await link->checkAgentError(failure, draft.agent);
        if (!self)
            co_return false;
        if (waits) {
            awaitCredential(draft.agent, clientID, goalChoice ? goalChoice->permissions : std::nullopt);
        } else {
            const auto name = link ? link->serverName() : std::nullopt;
            setProblem(describeConnectionError(failure, name));
        }
        setIsCreating(false);
        co_return waits;
    }
    if (!self)
        co_return false;
    if (link)
        link->insertSession(*created);
    auto defaults = ChatDefaults::fromSession(draft);
    // The defaults for later chats take the options that were actually sent, so those left out by
    // isNonModeOption above are not saved either.
    defaults.config = params.config;
    if (link)
        defaults.save(link->serverID(), Defaults::shared());
    // The draft's state is dropped as a whole. Inside a batch the publication is left to
    // flushStreamed, which publishes once the batch is done.
    state = SessionState(*created);
    if (batchDepth == 0)
        publish();
    setIsDraft(false);
    setIsAttached(false);
    if (link)
        link->adoptDraft(this);
    co_await attach();
    if (!self)
        co_return false;
    // The create request above carries no title, so one given to the draft is applied by a rename
    // once the chat exists.
    if (draft.title && !draft.title->isEmpty()) {
        co_await rename(*draft.title);
        if (!self)
            co_return false;
    }
    bool sent = false;
    // No permissions are passed here because they already went with the create request.
    if (goalChoice)
        sent = co_await goal(content, goalChoice->minutes, std::nullopt, clientID);
    else
        sent = co_await prompt(content, clientID, false);
    if (self)
        setIsCreating(false);
    co_return sent;
}

// Looks for the created chat by the ID in a reply that did not decode as a whole. Malformed JSON
// or a missing field yields an empty ID, and the result is then nullopt, but the chat list has
// been read again by that time.
QCoro::Task<std::optional<SessionInfo>> SessionModel::adoptUnreadCreation(QByteArray reply)
{
    QPointer<SessionModel> self(this);
    QPointer<SessionConnection> link = connection;
    if (!link)
        co_return std::nullopt;
    const QJsonValue named = QJsonDocument::fromJson(reply).object().value(QLatin1String("session"));
    const QString id = named.toObject().value(QLatin1String("id")).toString();
    try {
        co_await link->refresh();
    } catch (...) {
        // The list stays as it was; the creation is reported as it failed.
    }
    if (!self || !link || id.isEmpty())
        co_return std::nullopt;
    for (const auto &listed : link->sessions()) {
        if (listed.id == id)
            co_return listed;
    }
    co_return std::nullopt;
}

// Returns true also when the message was not delivered but is held or waits for a credential.
// False makes the caller take it back.
QCoro::Task<bool> SessionModel::prompt(QList<Content> content, QString clientID, bool now)
{
    QPointer<SessionModel> self(this);
    QPointer<SessionConnection> link = connection;
    if (!link || !link->isConnected()) {
        // The second argument tells the two cases of holding apart: false here, where no request
        // has gone out, and true below, where the connection broke during one and the daemon may
        // have the message already.
        hold(clientID, false);
        co_return true;
    }
    // Copied before the first wait, so that the announcement and the prompt name the same chat.
    const QString chatID = state.info.id;
    co_await link->announceBrowser(chatID);
    if (!self)
        co_return false;
    std::exception_ptr failure;
    try {
        if (!link)
            throw CoreError::notConnected();
        const DaemonMethods::SessionPrompt::Params params{chatID, content, clientID,
                                                          now ? std::optional<bool>(true) : std::nullopt};
        const auto text = co_await link->send(QString::fromLatin1(DaemonMethods::SessionPrompt::name), params.toJson());
        // The daemon has answered by now, so the message counts as sent even though the model is
        // gone.
        if (!self)
            co_return true;
        std::optional<bool> queued;
        try {
            queued = decodeReply<DaemonMethods::SessionPrompt>(text).queued;
        } catch (const DecodeError &) {
            // The daemon took the message; an unreadable reply only loses the queue mark.
        }
        if (queued.value_or(false)) {
            // The list is read only after the reply, since entries may have come or gone during
            // the wait. If the message has left it, nothing is marked.
            auto list = m_pending;
            for (auto &message : list) {
                if (message.clientID == clientID) {
                    message.queued = true;
                    break;
                }
            }
            setPending(list);
        }
        setProblem(std::nullopt);
        co_return true;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return false;
    if (isConnectionLost(failure)) {
        hold(clientID, true);
        co_return true;
    }
    if (link) {
        const bool waits = co_await link->checkAgentError(failure, m_info.agent);
        if (!self)
            co_return false;
        if (waits) {
            awaitCredential(m_info.agent, clientID, std::nullopt);
            co_return true;
        }
    }
    setProblem(describeConnectionError(failure));
    co_return false;
}

// Any reply counts as success and its content is not read. A failure, a missing connection
// included, goes to checkAgentError if the link still exists, and is otherwise shown as a problem
// with false returned.
QCoro::Task<bool> SessionModel::goal(QList<Content> content, qint64 minutes, std::optional<Permissions> permissions,
                                     QString clientID)
{
    QPointer<SessionModel> self(this);
    QPointer<SessionConnection> link = connection;
    std::exception_ptr failure;
    try {
        if (!link)
            throw CoreError::notConnected();
        const DaemonMethods::SessionGoal::Params params{state.info.id, content, minutes, permissions, clientID};
        const QByteArray reply =
            co_await link->send(QString::fromLatin1(DaemonMethods::SessionGoal::name), params.toJson());
        Q_UNUSED(reply);
        if (self)
            setProblem(std::nullopt);
        co_return true;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return false;
    if (link) {
        const bool waits = co_await link->checkAgentError(failure, m_info.agent);
        if (!self)
            co_return false;
        if (waits) {
            // Unlike in prompt(), the permissions are handed on, as they were part of the request
            // that has to wait.
            awaitCredential(m_info.agent, clientID, permissions);
            co_return true;
        }
    }
    setProblem(describeConnectionError(failure));
    co_return false;
}

// The text is trimmed first, so input of nothing but spaces or line breaks sends nothing and
// records no pending message.
QCoro::Task<void> SessionModel::sendText(QString text)
{
    const auto trimmed = trimmedText(text);
    if (trimmed.isEmpty())
        co_return;
    QList<Content> content;
    content.append(Content::text(trimmed));
    co_await send(content, false);
}

bool SessionModel::canSendAgain() const
{
    return state.lastOwnMessage().has_value();
}

// Sends the last own message as a new one: it goes through send or sendWithGoal and so gets a new
// clientID and pending entry.
QCoro::Task<void> SessionModel::sendAgain()
{
    QPointer<SessionModel> self(this);
    const auto first = state.lastOwnMessage();
    if (!first)
        co_return;
    // A message with a seq is fetched first and then read from the state again, because the copy
    // taken before the fetch would not show what the fetch brought in.
    if (first->seq) {
        co_await fetchEvent(*first->seq);
        if (!self)
            co_return;
        const auto whole = state.lastOwnMessage();
        if (!whole)
            co_return;
        // Both the goal mark and the minutes are needed to repeat it as a goal. With the mark
        // alone it goes out as a plain message.
        if (whole->startsGoal && whole->goalMinutes)
            co_await sendWithGoal(whole->content, *whole->goalMinutes, std::nullopt);
        else
            co_await send(whole->content, false);
        co_return;
    }
    const auto again = state.lastOwnMessage();
    if (again)
        co_await send(again->content, false);
}
