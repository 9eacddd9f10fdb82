/*
 * Carries the user's answers to the daemon and runs the compaction that leads to a forked chat.
 * The requests are coroutines over a SessionModel held by reference, so they keep a weak QPointer
 * to it and test that after a wait before they touch the model again. compact() and
 * watchCompaction() work as a pair through compactWatch: the first sets the watch and polls it,
 * the second fills it in from the chat's events. stop() asks for the turn to be cancelled and
 * leaves the queued messages to a delayed task.
 */
#include "chat/session/ChatApprovals.h"

#include "chat/session/MessageSender.h"
#include "chat/session/PendingQueue.h"
#include "chat/session/SessionConnection.h"
#include "chat/session/SessionModel.h"
#include "core/Async.h"
#include "core/keys/ApprovalSigning.h"
#include "connection/wire/DaemonMethods.h"
#include "servers/ConnectionErrors.h"

#include <QPointer>
#include <QScopeGuard>

#include <algorithm>
#include <cmath>
#include <thread>

namespace {
const QString notRegistered = QStringLiteral(
    "This device isn't registered with the server's Vantle Daemon, so it can't sign approvals.");
const QString notSigned = QStringLiteral("The approval wasn't signed, so nothing was sent.");
} // namespace

ChatApprovals::ChatApprovals(SessionModel &model) : m_model(model) {}

// Signs first when the request calls for it, then sends a single request. A missing key or a
// failed signing returns before runRequest(). The item and the option are taken by value, so they
// stay valid across the waits whatever the caller does with its own.
QCoro::Task<void> ChatApprovals::respondToApproval(ApprovalItem item, ApprovalOption option)
{
    QPointer<SessionModel> self(&m_model);
    const auto &request = item.request;
    DaemonMethods::ApprovalRespond::Params params;
    params.sessionId = m_model.state.info.id;
    params.approvalId = request.approvalId;
    params.optionId = option.id;
    // Without an action hash there is nothing to bind a signature to, and the answer goes out
    // unsigned. With a hash, a missing signatureRequired counts as true, so a request must say
    // false outright to skip the signing.
    const bool signs = request.actionHash && request.signatureRequired.value_or(true);
    if (signs) {
        const auto key = m_model.connection ? m_model.connection->approvalSigningKey() : std::nullopt;
        if (!key) {
            m_model.setProblem(notRegistered);
            co_return;
        }
        const auto nonce = newApprovalNonce();
        // Whole seconds, cut rather than rounded: a clock at 1000.9 gives 1000 plus
        // approvalLifetime. The same nonce and expiry go into the signed message and later into
        // the params, and must stay equal for the signature to match what is sent.
        const auto expiresAt = qint64(std::trunc(Clock::current().now().unixSeconds())) + SessionModel::approvalLifetime;
        const auto message = approvalSigningMessage(params.sessionId, params.approvalId, params.optionId, *request.actionHash,
                                                    nonce, expiresAt);
        const auto reason = (option.kind.startsWith(QLatin1String("allow")) ? QStringLiteral("Approve: ")
                                                                            : QStringLiteral("Decline: "))
            + request.title;
        // The key's guard may take its time: the signing runs off the main thread.
        Promise<QByteArray> signature;
        // The thread works on its own copies, so once detached it needs neither the model nor this
        // coroutine's locals. Exceptions have to be caught inside it, because one that leaves a
        // thread's function ends the program; fail() hands it to the awaiting coroutine instead.
        std::thread([signature, key = *key, message, reason]() {
            try {
                signature.fulfil(key.sign(message, reason));
            } catch (...) {
                signature.fail(std::current_exception());
            }
        }).detach();
        QByteArray bytes;
        try {
            bytes = co_await std::move(signature);
        } catch (...) {
            if (self)
                m_model.setProblem(notSigned);
            co_return;
        }
        // The chat may have closed while the key was signing, and m_model would then refer to a
        // destroyed object.
        if (!self)
            co_return;
        params.deviceId = key->deviceID;
        params.nonce = nonce;
        params.expiresAt = expiresAt;
        params.signature = QString::fromLatin1(bytes.toBase64());
    }
    co_await m_model.runRequest(QString::fromLatin1(DaemonMethods::ApprovalRespond::name), params.toJson());
}

QCoro::Task<void> ChatApprovals::answerQuestion(QuestionItem item, QString action,
                                                std::optional<QMap<QString, JSONValue>> content)
{
    QPointer<SessionModel> self(&m_model);
    try {
        QPointer<SessionConnection> link = m_model.connection;
        if (!link)
            throw CoreError::notConnected();
        const DaemonMethods::QuestionAnswer::Params params{m_model.state.info.id, item.request.questionId, action, content};
        const QByteArray reply = co_await link->send(QString::fromLatin1(DaemonMethods::QuestionAnswer::name), params.toJson());
        Q_UNUSED(reply);
        if (self)
            m_model.setProblem(std::nullopt);
    } catch (const CoreError &error) {
        if (!self)
            co_return;
        // This one daemon error leaves the chat's current problem as it was; other errors replace
        // it with their own wording.
        if (error.kind() == CoreError::Kind::daemonError && error.code() == -32002)
            co_return; // nothing to report
        m_model.setProblem(describeConnectionError(error));
    } catch (...) {
        if (self)
            m_model.setProblem(describeConnectionError(std::current_exception()));
    }
}

QCoro::Task<void> ChatApprovals::stop()
{
    if (m_model.isDraft())
        co_return;
    QPointer<SessionModel> self(&m_model);
    const QJsonObject json = SessionParams{m_model.state.info.id}.toJson();
    co_await m_model.runRequest(QString::fromLatin1(DaemonMethods::SessionCancel::name), json);
    // Runs as a task of its own, so stop() finishes with the cancel request and doesn't wait for
    // the check. The task holds the model weakly, since the chat may close within the two seconds.
    startTask("stop check", [self](TaskHandle) -> QCoro::Task<void> {
        try {
            co_await sleep(seconds(2));
        } catch (const TaskCancelled &) {
            // A cancelled wait checks all the same.
        }
        if (self)
            self->pendingQueue().returnStranded();
    });
}

// ---- New Chat with a Summary ----------------------------------------------------------------

bool ChatApprovals::canCompact() const
{
    // A non-empty command list decides alone: a Claude chat whose list lacks "compact" gets false.
    // The agent's name counts just while the list is empty.
    const auto &commands = m_model.commands();
    if (!commands.isEmpty())
        return std::any_of(commands.cbegin(), commands.cend(),
                           [](const SlashCommand &c) { return c.name == QLatin1String("compact"); });
    return m_model.info().agent == QLatin1String("claude");
}

void ChatApprovals::watchCompaction(const EventEnvelope &envelope)
{
    if (!compactWatch)
        return;
    auto &watch = *compactWatch;
    if (const auto *user = std::get_if<SessionEvent::UserMessage>(&envelope.event.value)) {
        // The first record of the message fixes the seq, and a repeat with the same client id
        // doesn't move it. Other user messages return below as well, since they say nothing about
        // a turn's end.
        if (user->clientID == watch.clientID && !watch.recordedAt)
            watch.recordedAt = envelope.seq;
        return;
    }
    // Events up to the recorded message belong to earlier turns. With the message recorded at 40,
    // a TurnEnd at 38 is ignored and one at 45 counts.
    if (!watch.recordedAt || envelope.seq <= *watch.recordedAt)
        return;
    // Either a TurnEnd or a status that has left the running states will do. A turn waiting for
    // approval is still open, so needsApproval doesn't end it.
    if (std::holds_alternative<SessionEvent::TurnEnd>(envelope.event.value))
        watch.turnEnded = true;
    else if (const auto *status = std::get_if<SessionEvent::Status>(&envelope.event.value);
             status && status->status != SessionStatus::working && status->status != SessionStatus::needsApproval)
        watch.turnEnded = true;
}

// Sends the command, waits for it to begin, waits for its turn to end, then forks. A failed send,
// a passed time limit or a chat closed during the waits throws CompactUnfinished; an error from
// the fork request itself passes through to the caller.
QCoro::Task<std::optional<SessionInfo>> ChatApprovals::compact()
{
    if (!m_model.connection)
        co_return std::nullopt;
    QPointer<SessionModel> self(&m_model);
    auto &queue = m_model.pendingQueue();
    auto &sender = m_model.sender();
    // The compaction is followed by its own message: recorded (by its client id) means begun,
    // and the turn that followed it ending means done. Other pending messages do not count.
    QList<Content> content;
    content.append(Content::text(QStringLiteral("/compact")));
    m_model.setComposerNote(std::nullopt);
    const auto message = queue.recordPending(content, std::nullopt);
    // Set before the first wait, because the events of this message can arrive while the send is
    // still being awaited. watchCompaction() ignores events when there is no watch, so they would
    // be missed.
    compactWatch = CompactWatch{message.clientID, std::nullopt, false};
    // Drops the watch on return and on exception alike. It goes through the weak pointer because
    // the model may be gone by then.
    const auto clear = qScopeGuard([self]() {
        if (self)
            self->approvals().compactWatch.reset();
    });
    const bool sent = m_model.isDraft() ? co_await sender.createIfDraft(content, std::nullopt, message.clientID)
                                        : co_await sender.prompt(content, message.clientID, false);
    if (!self)
        throw CompactUnfinished();
    // The message entered the pending queue before it was sent, so a failed send has to take it
    // out again.
    if (!sent) {
        queue.takeBackUnsent(message.clientID);
        throw CompactUnfinished();
    }
    const auto pendingOwn = [this, &message]() {
        const auto &pending = m_model.pending();
        return std::any_of(pending.cbegin(), pending.cend(),
                           [&](const PendingMessage &m) { return m.clientID == message.clientID; });
    };
    // Adds up the sleeps rather than reading a clock, and carries over from the first loop to the
    // second: a start that took 20 seconds leaves 580 of the 600 for the rest.
    double waited = 0;
    const auto step = [&]() -> QCoro::Task<void> {
        co_await sleep(seconds(compactStep));
        waited += compactStep;
    };
    // Begun: the turn runs, or the message was recorded (a quick compaction may be over already).
    while (self && !compactWatch->recordedAt && m_model.info().status != SessionStatus::working && !m_model.isCreating()) {
        // At 0.2 a step, the start limit of 30 is reached after 150 steps. Adding 0.2 repeatedly
        // isn't exact in binary, and the small margin keeps a sum just below 30 from costing
        // another step.
        if (waited >= compactStartLimit - 1e-9)
            throw CompactUnfinished();
        co_await step();
    }
    // Done: the message was recorded and the turn after it ended.
    while (self && (!compactWatch->recordedAt || !compactWatch->turnEnded || pendingOwn() || m_model.isCreating())) {
        // The loop's condition tests self first, since its other terms read this object and the
        // model. An ended turn isn't enough while the command is still listed as pending or the
        // chat is still being created.
        if (waited >= compactOverallLimit - 1e-9)
            throw CompactUnfinished();
        co_await step();
    }
    if (!self || !m_model.connection)
        throw CompactUnfinished();
    const QJsonObject json = SessionParams{m_model.state.info.id}.toJson();
    const auto text = co_await m_model.connection->send(QString::fromLatin1(DaemonMethods::SessionFork::name), json);
    const auto created = decodeReply<DaemonMethods::SessionFork>(text).session;
    // The daemon has made the new chat by now, so it is returned even when this one closed during
    // the fork; just the insertion is skipped.
    if (self && m_model.connection)
        m_model.connection->insertSession(created);
    co_return created;
}
