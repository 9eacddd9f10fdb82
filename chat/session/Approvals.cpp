// Answering approvals (signed when the daemon asks for it) and questions, the chat's request
// step, Stop, and New Chat with a Summary.

#include "chat/session/SessionModel.h"

#include "core/Async.h"
#include "core/keys/ApprovalSigning.h"
#include "daemon/wire/DaemonMethods.h"
#include "servers/ConnectionErrors.h"

#include <QScopeGuard>

#include <cmath>
#include <thread>

namespace {
const QString notRegistered =
    QStringLiteral("This device isn't registered with the server's Vantle Daemon, so it can't sign approvals.");
const QString notSigned = QStringLiteral("The approval wasn't signed, so nothing was sent.");
// Seconds: the pause between polls, then the limits on waiting for the compaction to begin and to
// finish.
constexpr double compactStep = 0.2;
constexpr double compactStartLimit = 30;
constexpr double compactOverallLimit = 600;
} // namespace

// Sends one request and turns its outcome into the chat's problem line: success clears it, failure
// describes it. The model may be destroyed during the wait, hence the check of self before each
// setProblem.
QCoro::Task<bool> SessionModel::runRequest(QString method, QJsonObject params)
{
    QPointer<SessionModel> self(this);
    try {
        QPointer<SessionConnection> link = connection;
        if (!link)
            throw CoreError::notConnected();
        const QByteArray reply = co_await link->send(method, params); // bound: the reply is not read
        Q_UNUSED(reply);
        if (self)
            setProblem(std::nullopt);
        co_return true;
    } catch (...) {
        if (self)
            setProblem(describeConnectionError(std::current_exception()));
        co_return false;
    }
}

QCoro::Task<void> SessionModel::respondToApproval(ApprovalItem item, ApprovalOption option)
{
    QPointer<SessionModel> self(this);
    const auto &request = item.request;
    DaemonMethods::ApprovalRespond::Params params;
    params.sessionId = state.info.id;
    params.approvalId = request.approvalId;
    params.optionId = option.id;
    // Signing needs an action hash, and a missing signatureRequired counts as true. A hash with
    // the flag absent is signed; a hash with false, or no hash at all, goes out unsigned.
    const bool signs = request.actionHash && request.signatureRequired.value_or(true);
    if (signs) {
        // A missing connection ends in the same message as a missing key, and nothing is sent.
        const auto key = connection ? connection->approvalSigningKey() : std::nullopt;
        if (!key) {
            setProblem(notRegistered);
            co_return;
        }
        const auto nonce = newApprovalNonce();
        // Whole seconds, with the fraction dropped: a clock at 1000.9 gives 1000 plus
        // approvalLifetime.
        const auto expiresAt =
            qint64(std::trunc(Clock::current().now().unixSeconds())) + approvalLifetime;
        // The nonce and expiry signed here must be the very values put in params below, or the
        // signature would not match the request.
        const auto message = approvalSigningMessage(params.sessionId, params.approvalId, params.optionId,
                                                    *request.actionHash, nonce, expiresAt);
        // Any kind that does not start with "allow" is worded as a decline.
        const auto reason = (option.kind.startsWith(QLatin1String("allow")) ? QStringLiteral("Approve: ")
                                                                               : QStringLiteral("Decline: "))
            + request.title;
        // The key's guard may take its time: the signing runs off the main thread.
        Promise<QByteArray> signature;
        // The detached thread works on its own copies and never touches the model; the result or
        // the exception travels back through the promise. An exception escaping the thread would
        // end the process.
        std::thread([signature, key = *key, message, reason]() {
            try {
                signature.fulfil(key.sign(message, reason));
            } catch (...) {
                signature.fail(std::current_exception());
            }
        }).detach();
        QByteArray bytes;
        try {
            bytes = co_await signature;
        } catch (...) {
            if (self)
                setProblem(notSigned);
            co_return;
        }
        // Signing may have outlasted the model, and runRequest below needs it alive.
        if (!self)
            co_return;
        params.deviceId = key->deviceID;
        params.nonce = nonce;
        params.expiresAt = expiresAt;
        params.signature = QString::fromLatin1(bytes.toBase64());
    }
    co_await runRequest(QString::fromLatin1(DaemonMethods::ApprovalRespond::name), params.toJson());
}

QCoro::Task<void> SessionModel::answerQuestion(QuestionItem item, QString action,
                                               std::optional<QMap<QString, JSONValue>> content)
{
    QPointer<SessionModel> self(this);
    try {
        QPointer<SessionConnection> link = connection;
        if (!link)
            throw CoreError::notConnected();
        const DaemonMethods::QuestionAnswer::Params params{state.info.id, item.request.questionId, action, content};
        const QByteArray reply =
            co_await link->send(QString::fromLatin1(DaemonMethods::QuestionAnswer::name), params.toJson());
        Q_UNUSED(reply);
        if (self)
            setProblem(std::nullopt);
    } catch (const CoreError &error) {
        if (!self)
            co_return;
        // This daemon error leaves the current problem line as it was, neither cleared nor
        // replaced.
        if (error.kind() == CoreError::Kind::daemonError && error.code() == -32002)
            co_return; // nothing to report
        setProblem(describeConnectionError(error));
    } catch (...) {
        if (self)
            setProblem(describeConnectionError(std::current_exception()));
    }
}

QCoro::Task<void> SessionModel::stop()
{
    if (m_isDraft)
        co_return;
    QPointer<SessionModel> self(this);
    const QJsonObject json = SessionParams{state.info.id}.toJson();
    co_await runRequest(QString::fromLatin1(DaemonMethods::SessionCancel::name), json);
    // Runs whether or not the cancel request succeeded, as the result of runRequest is not looked
    // at. A cancelled sleep is swallowed, so the check then comes early instead of being skipped.
    startTask("stop check", [self](TaskHandle) -> QCoro::Task<void> {
        try {
            co_await sleep(seconds(2));
        } catch (const TaskCancelled &) {
        }
        if (self)
            self->returnStranded();
    });
}

bool SessionModel::canCompact() const
{
    // A known command list decides alone; the agent's name counts only while that list is empty.
    if (!m_commands.isEmpty())
        return std::any_of(m_commands.cbegin(), m_commands.cend(),
                           [](const SlashCommand &c) { return c.name == QLatin1String("compact"); });
    return m_info.agent == QLatin1String("claude");
}

// Moves the watch in two steps, own message recorded and then turn ended. compactWatch must be
// set, as it is dereferenced unchecked.
void SessionModel::watchCompaction(const EventEnvelope &envelope)
{
    auto &watch = *compactWatch;
    if (const auto *user = std::get_if<SessionEvent::UserMessage>(&envelope.event.value)) {
        if (user->clientID == watch.clientID && !watch.recordedAt)
            watch.recordedAt = envelope.seq;
        return;
    }
    // Only events after the recorded message count: with it at seq 41, a turn end at 40 is ignored
    // and one at 44 finishes the watch.
    if (!watch.recordedAt || envelope.seq <= *watch.recordedAt)
        return;
    if (std::holds_alternative<SessionEvent::TurnEnd>(envelope.event.value))
        watch.turnEnded = true;
    else if (const auto *status = std::get_if<SessionEvent::Status>(&envelope.event.value);
             status && status->status != SessionStatus::working && status->status != SessionStatus::needsApproval)
        watch.turnEnded = true;
}

// Sends /compact as a chat message, polls until its turn is over, then forks the session and
// returns the fork. Having no connection at the start gives nullopt; an unsent message, a timeout
// or a lost model throws CompactUnfinished.
QCoro::Task<std::optional<SessionInfo>> SessionModel::compact()
{
    if (!connection)
        co_return std::nullopt;
    QPointer<SessionModel> self(this);
    // The compaction is followed by its own message: recorded (by its client id) means begun,
    // and the turn that followed it ending means done. Other pending messages do not count.
    QList<Content> content;
    content.append(Content::text(QStringLiteral("/compact")));
    setComposerNote(std::nullopt);
    const auto message = recordPending(content, std::nullopt);
    // Armed before sending, so the message's own event cannot arrive unwatched.
    compactWatch = CompactWatch{message.clientID, std::nullopt, false};
    // Clears the watch on every way out, throws included, provided the model still exists.
    const auto clear = qScopeGuard([self]() {
        if (self)
            self->compactWatch.reset();
    });
    const bool sent = m_isDraft ? co_await createIfDraft(content, std::nullopt, message.clientID)
                                : co_await prompt(content, message.clientID, false);
    if (!self)
        throw CompactUnfinished();
    // The message was already added as pending, so a failed send has to take it back.
    if (!sent) {
        takeBackUnsent(message.clientID);
        throw CompactUnfinished();
    }
    // Captures this, so it may be called only after self has been checked, as the loop condition
    // below does.
    const auto pendingOwn = [this, &message]() {
        return std::any_of(m_pending.cbegin(), m_pending.cend(),
                           [&](const PendingMessage &m) { return m.clientID == message.clientID; });
    };
    // Adds up the sleeps rather than reading a clock. At 0.2 a step the start limit of 30 is
    // reached after 150 steps; the 1e-9 absorbs rounding in the sum.
    double waited = 0;
    const auto step = [&]() -> QCoro::Task<void> {
        co_await sleep(seconds(compactStep));
        waited += compactStep;
    };
    // Begun: the turn runs, or the message was recorded (a quick compaction may be over already).
    while (self && !compactWatch->recordedAt && m_info.status != SessionStatus::working && !m_isCreating) {
        if (waited >= compactStartLimit - 1e-9)
            throw CompactUnfinished();
        co_await step();
    }
    // Done: the message was recorded and the turn after it ended.
    while (self && (!compactWatch->recordedAt || !compactWatch->turnEnded || pendingOwn() || m_isCreating)) {
        // The count carries on from the first loop, so a start that took 20 seconds leaves 580
        // here.
        if (waited >= compactOverallLimit - 1e-9)
            throw CompactUnfinished();
        co_await step();
    }
    if (!self || !connection)
        throw CompactUnfinished();
    const QJsonObject json = SessionParams{state.info.id}.toJson();
    const auto text = co_await connection->send(QString::fromLatin1(DaemonMethods::SessionFork::name), json);
    const auto created = decodeReply<DaemonMethods::SessionFork>(text).session;
    // The fork already exists by now, so it is returned even if the model or connection has gone
    // and it cannot be inserted.
    if (self && connection)
        connection->insertSession(created);
    co_return created;
}
