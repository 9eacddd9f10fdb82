// Messages that could not simply go: held while the link is down, queued behind the agent's
// reply, waiting for the agent's credential, or back with the user.

#include "chat/session/SessionModel.h"

#include "daemon/wire/DaemonMethods.h"
#include "servers/ConnectionErrors.h"

namespace {
const QString queuedBack = QStringLiteral("Your queued message is back in the box.");
const QString didNotGo = QStringLiteral("Your message didn't go, so it's back in the box.");

// Waiting for an approval counts as busy too: a queued message is not given back to the user in
// that state.
bool busy(const SessionInfo &info)
{
    return info.status == SessionStatus::working || info.status == SessionStatus::needsApproval;
}
} // namespace

// Marks the message for another try and clears the shown problem. An unknown id changes nothing.
// When attached, a task calls sendHeld after a second; otherwise the message just stays held.
void SessionModel::hold(const QString &clientID, bool mayHaveGone)
{
    auto list = m_pending;
    const auto found =
        std::find_if(list.begin(), list.end(), [&](const PendingMessage &m) { return m.clientID == clientID; });
    if (found == list.end())
        return;
    found->held = true;
    found->queued = false;
    // Once set, the flag stays set: a later hold that is sure the message did not go cannot undo
    // an earlier doubt.
    found->mayHaveGone = found->mayHaveGone || mayHaveGone;
    setPending(list);
    setProblem(std::nullopt);
    if (!m_isAttached)
        return; // the next attach's follow-up sends it
    QPointer<SessionModel> self(this);
    startTask("held retry", [self](TaskHandle) -> QCoro::Task<void> {
        // A cancelled wait is swallowed, so the held messages are tried all the same.
        try {
            co_await sleep(seconds(1));
        } catch (const TaskCancelled &) {
        }
        if (self)
            co_await self->sendHeld();
    });
}

// Goes through a copy of the list, because m_pending can change while prompt is awaited. Each
// message is therefore looked up again by id and skipped if it is gone or no longer held.
QCoro::Task<void> SessionModel::sendHeld()
{
    QPointer<SessionModel> self(this);
    const auto snapshot = m_pending;
    for (const auto &message : snapshot) {
        if (!self)
            co_return;
        if (!message.held)
            continue;
        // Tested anew for each message, as the link can drop during the previous prompt. Those not
        // yet reached stay held.
        if (!m_isAttached || !connection || !connection->isConnected())
            co_return;
        auto list = m_pending;
        const auto current = std::find_if(list.begin(), list.end(), [&](const PendingMessage &m) {
            return m.clientID == message.clientID && m.held;
        });
        if (current == list.end())
            continue;
        // Cleared and stored before the wait, so that an overlapping sendHeld no longer finds the
        // message held and does not send it a second time.
        current->held = false;
        if (message.mayHaveGone && m_info.queuedPrompts >= 1) {
            current->queued = true; // the daemon is taken to hold it already
            setPending(list);
            continue;
        }
        setPending(list);
        const bool sent = co_await prompt(message.content, message.clientID, false);
        if (!self)
            co_return;
        if (!sent) {
            removePending(message.clientID);
            returnToComposer(message, didNotGo);
        }
    }
}

// Takes a message back for editing. One that is not queued needs no word from the daemon and
// returns at once; a queued one returns only after the daemon's reply. The message is passed by
// value, so it outlives the wait and its own removal from the list.
QCoro::Task<void> SessionModel::unqueue(PendingMessage message)
{
    if (!message.queued) {
        removePending(message.clientID);
        putInComposer(message, true);
        co_return;
    }
    QPointer<SessionModel> self(this);
    try {
        QPointer<SessionConnection> link = connection;
        if (!link)
            throw CoreError::notConnected();
        const DaemonMethods::QueuedParams params{state.info.id, message.clientID};
        const auto text = co_await link->send(QString::fromLatin1(DaemonMethods::SessionUnqueue::name), params.toJson());
        const auto reply = decodeReply<DaemonMethods::SessionUnqueue>(text);
        if (!self)
            co_return;
        setProblem(std::nullopt);
        // If the daemon did not remove it and the chat is still busy, the message stays listed. In
        // an idle chat it comes back whatever the reply says.
        if (reply.removed || !busy(m_info)) {
            removePending(message.clientID);
            putInComposer(message, true);
        }
    } catch (...) {
        if (self)
            setProblem(describeConnectionError(std::current_exception()));
    }
}

// Asks the daemon to send a queued message at once. On success only the queued mark goes and the
// message stays listed; a refusal passes it to returnQueued. An error leaves the list as it was
// and shows the problem.
QCoro::Task<void> SessionModel::sendNow(PendingMessage message)
{
    QPointer<SessionModel> self(this);
    try {
        QPointer<SessionConnection> link = connection;
        if (!link)
            throw CoreError::notConnected();
        const DaemonMethods::QueuedParams params{state.info.id, message.clientID};
        const auto text = co_await link->send(QString::fromLatin1(DaemonMethods::SessionSendNow::name), params.toJson());
        const auto reply = decodeReply<DaemonMethods::SessionSendNow>(text);
        if (!self)
            co_return;
        if (reply.sent) {
            auto list = m_pending;
            for (auto &m : list) {
                if (m.clientID == message.clientID) {
                    m.queued = false;
                    break;
                }
            }
            setPending(list);
        } else {
            returnQueued(message.clientID);
        }
        setProblem(std::nullopt);
    } catch (...) {
        if (self)
            setProblem(describeConnectionError(std::current_exception()));
    }
}

// Gives a message back only if the chat is idle and the message is still marked queued, so one
// that has moved on in the meantime is left alone.
void SessionModel::returnQueued(const QString &clientID)
{
    if (busy(m_info))
        return;
    auto list = m_pending;
    const auto found = std::find_if(list.cbegin(), list.cend(),
                                    [&](const PendingMessage &m) { return m.clientID == clientID && m.queued; });
    if (found == list.cend())
        return;
    // Copied before the erase, which invalidates the iterator.
    const auto message = *found;
    list.erase(found);
    setPending(list);
    returnToComposer(message, queuedBack);
}

QCoro::Task<void> SessionModel::resend(PendingMessage message)
{
    QPointer<SessionModel> self(this);
    removePending(message.clientID);
    const bool sent = co_await send(message.content, false);
    // A send that did not go leaves the message listed as not sent while the composer holds
    // something else; otherwise it took the message out for the composer, and nobody else gives
    // a resent message back: it goes into the composer here rather than being lost.
    if (self && !sent && m_composerText.isEmpty() && m_composerImages.isEmpty() && m_composerFiles.isEmpty()
        && m_composerPastes.isEmpty())
        returnToComposer(message, didNotGo);
}

// Parks a message until the agent's credential arrives. The goal's permissions are kept with it so
// that sendAfterCredential can pass them on.
void SessionModel::awaitCredential(const QString &agent, const QString &clientID,
                                   std::optional<Permissions> goalPermissions)
{
    setAwaitingCredential(agent);
    auto list = m_pending;
    for (auto &m : list) {
        if (m.clientID == clientID) {
            m.waitsForCredential = true;
            m.queued = false;
            m.goalPermissions = goalPermissions;
            break;
        }
    }
    setPending(list);
    setProblem(std::nullopt);
}

// Sends the messages parked by awaitCredential, then whatever was kept in unstarted. As in
// sendHeld, the loop runs over a copy and finds each message again before acting on it.
QCoro::Task<void> SessionModel::sendAfterCredential()
{
    QPointer<SessionModel> self(this);
    const auto snapshot = m_pending;
    for (const auto &message : snapshot) {
        if (!self)
            co_return;
        // m_awaitingCredential is read for each message: if it is set again during a send, the
        // remaining messages keep waiting.
        if (!message.waitsForCredential || m_awaitingCredential)
            continue;
        auto list = m_pending;
        const auto current = std::find_if(list.begin(), list.end(), [&](const PendingMessage &m) {
            return m.clientID == message.clientID && m.waitsForCredential;
        });
        if (current == list.end())
            continue;
        current->waitsForCredential = false;
        setPending(list);
        bool sent = false;
        // A draft has to be created with the message as its first one; an existing chat takes a
        // prompt, or a goal when minutes are set.
        if (m_isDraft) {
            std::optional<GoalChoice> goalChoice;
            if (message.goalMinutes)
                goalChoice = GoalChoice{*message.goalMinutes, message.goalPermissions};
            sent = co_await createIfDraft(message.content, goalChoice, message.clientID);
        } else if (!message.goalMinutes) {
            sent = co_await prompt(message.content, message.clientID, false);
        } else {
            sent = co_await goal(message.content, *message.goalMinutes, message.goalPermissions, message.clientID);
        }
        if (!self)
            co_return;
        if (!sent) {
            removePending(message.clientID);
            returnToComposer(message, didNotGo);
        }
    }
    if (m_awaitingCredential || !unstarted)
        co_return;
    // Emptied before the send, so that another call during the wait does not send the same content
    // again. The test above makes sure there is a value to take.
    const auto again = *std::exchange(unstarted, std::nullopt);
    if (again.goalMinutes)
        co_await sendWithGoal(again.content, *again.goalMinutes, std::nullopt);
    else
        co_await send(again.content, false);
}
