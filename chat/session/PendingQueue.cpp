/*
 * Moves a chat's unsettled messages between their states: queued, held, not sent, settled or back
 * in the composer. recordPending adds a message, and settlePending drops it once an event of the
 * chat matches it; the other methods deal with those that wait or fail. The list itself belongs to
 * the model: methods change a copy and store it with setPending, so a copy taken before a co_await
 * may be out of date after it. Coroutines also hold the model through a QPointer and must test it
 * after a wait before touching m_model.
 */
#include "chat/session/PendingQueue.h"

#include "chat/session/CredentialWait.h"
#include "chat/session/MessageSender.h"
#include "chat/session/SessionConnection.h"
#include "chat/session/SessionModel.h"
#include "connection/wire/DaemonMethods.h"
#include "servers/ConnectionErrors.h"

#include <QPointer>
#include <QUuid>

#include <algorithm>

namespace {
const QString queuedBack = QStringLiteral("Your queued message is back in the box.");
const QString didNotGo = QStringLiteral("Your message didn't go, so it's back in the box.");

// Both states keep queued messages where they are; returnQueued and returnStranded act only
// outside them.
bool busy(const SessionInfo &info)
{
    return info.status == SessionStatus::working || info.status == SessionStatus::needsApproval;
}
} // namespace

PendingQueue::PendingQueue(SessionModel &model) : m_model(model) {}

PendingQueue::~PendingQueue()
{
    // The check holds the model weakly; cancelling it only ends its wait early.
    if (strandedCheck)
        strandedCheck->cancel();
}

// Adds a message under a fresh random id, by which the other methods find it again. afterSeq keeps
// the last sequence number seen so far, so that settlePending can tell later events from earlier
// ones.
PendingMessage PendingQueue::recordPending(const QList<Content> &content, std::optional<qint64> goalMinutes)
{
    PendingMessage message;
    message.clientID = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    message.content = content;
    message.afterSeq = m_model.state.lastSeq;
    message.goalMinutes = goalMinutes;
    // Only a working chat queues the message; a draft never does, whatever its status.
    message.queued = !m_model.isDraft() && m_model.info().status == SessionStatus::working;
    auto list = m_model.pending();
    list.append(message);
    m_model.setPending(list);
    return message;
}

// Returns whether anything was removed. Without a match the list is not stored again.
bool PendingQueue::removePending(const QString &clientID)
{
    auto list = m_model.pending();
    const auto removed = list.removeIf([&](const PendingMessage &m) { return m.clientID == clientID; });
    if (removed == 0)
        return false;
    m_model.setPending(list);
    return true;
}

// Text, images, files and pastes must all be empty, as a returned message would otherwise mix with
// what the user has begun.
bool PendingQueue::composerEmpty() const
{
    return m_model.composerText().isEmpty() && m_model.composerImages().isEmpty() && m_model.composerFiles().isEmpty()
        && m_model.composerPastes().isEmpty();
}

void PendingQueue::takeBackUnsent(const QString &clientID)
{
    // The composer gives an unsent message back only into empty fields; when the user has
    // started something else, the message stays listed as not sent rather than being lost.
    if (composerEmpty()) {
        removePending(clientID);
        return;
    }
    PendingMessages list;
    bool found = false;
    for (auto message : m_model.pending()) {
        if (message.clientID == clientID) {
            // exchange returns the old value, so the first row with this id is kept and any
            // further one is dropped, leaving a single unsent row.
            if (std::exchange(found, true))
                continue;
            message.queued = false;
            message.held = false;
            message.notSent = true;
        }
        list.append(message);
    }
    m_model.setPending(list);
}

void PendingQueue::markQueued(const QString &clientID)
{
    auto list = m_model.pending();
    for (auto &message : list) {
        if (message.clientID == clientID) {
            message.queued = true;
            break;
        }
    }
    m_model.setPending(list);
}

// ---- What the chat's events do to the list --------------------------------------------------

void PendingQueue::settlePending(const QList<Content> &content, const std::optional<QString> &clientID, qint64 seq)
{
    const auto &pending = m_model.pending();
    if (pending.isEmpty())
        return;
    const auto found = std::find_if(pending.cbegin(), pending.cend(), [&](const PendingMessage &message) {
        // An id, when given, decides alone, with no fallback to the content. Without one, the
        // first message with the same content recorded before the event matches: afterSeq 12 fits
        // event 13 but not event 12. Two equal messages are thus settled one by one in list order.
        if (clientID)
            return message.clientID == *clientID;
        return message.afterSeq < seq && message.matches(content);
    });
    if (found == pending.cend())
        return;
    // Must come before setPending, since found points into the list that is about to be replaced.
    m_model.credentialWait().noteRecorded(*found);
    auto rest = pending;
    rest.removeAt(found - pending.cbegin());
    m_model.setPending(rest);
}

// Handles messages the daemon has dropped from its queue. Entries without an id, or whose id is
// not listed, are skipped; the rest leave the list, whether or not their text returns to the
// composer.
void PendingQueue::takeBackUnqueued(const QList<UnqueuedMessage> &messages, const QString &reason)
{
    for (const auto &entry : messages) {
        if (!entry.clientId)
            continue;
        const auto &pending = m_model.pending();
        const auto found = std::find_if(pending.cbegin(), pending.cend(),
                                        [&](const PendingMessage &message) { return message.clientID == *entry.clientId; });
        if (found == pending.cend())
            continue;
        const auto message = *found;
        auto rest = pending;
        rest.removeAt(found - pending.cbegin());
        // Stored before returnToComposer, which may append the message again as not sent; storing
        // rest afterwards would wipe out that row.
        m_model.setPending(rest);
        // A missing source counts as the user. Messages from another source, and those with the
        // reason "removed", are not put back here.
        if (entry.source.value_or(QStringLiteral("user")) == QLatin1String("user") && reason != QLatin1String("removed"))
            returnToComposer(message, queuedBack);
    }
}

// When the chat stops being busy with messages still marked queued, they get a grace period before
// they are taken back. A chat that turns busy again does not stop the wait; returnStranded checks
// the state itself.
void PendingQueue::noteStatus(SessionStatus status)
{
    if (status == SessionStatus::working || status == SessionStatus::needsApproval)
        return;
    const auto &pending = m_model.pending();
    if (std::any_of(pending.cbegin(), pending.cend(), [](const auto &m) { return m.queued; }))
        startStrandedCheck();
}

// A new check replaces the one still waiting, so the grace period counts from the latest call.
void PendingQueue::startStrandedCheck()
{
    if (strandedCheck)
        strandedCheck->cancel();
    QPointer<SessionModel> self(&m_model);
    const auto grace = strandedGrace;
    strandedCheck = startTask("stranded check", [self, grace](TaskHandle handle) -> QCoro::Task<void> {
        co_await sleep(grace, handle); // a cancelled wait ends the check
        if (self)
            self->pendingQueue().returnStranded();
    });
}

// Gives back messages still marked queued although the chat is idle and the daemon reports no
// queued prompts. Either sign of activity leaves them all in place.
void PendingQueue::returnStranded()
{
    const auto &info = m_model.info();
    if (busy(info) || info.queuedPrompts != 0)
        return;
    const auto snapshot = m_model.pending();
    for (const auto &message : snapshot) {
        if (!message.queued)
            continue;
        auto rest = m_model.pending();
        // Compares the whole message, not just its id, so one that changed since the snapshot is
        // left alone.
        const auto index = rest.indexOf(message);
        if (index < 0)
            continue;
        rest.removeAt(index);
        m_model.setPending(rest);
        returnToComposer(message, queuedBack);
    }
}

// The caller must have taken the message off the list, or it could end up there twice. With two
// messages returned in a row, the first fills the empty composer and the second, finding it in
// use, is listed as not sent. The note is shown only when the composer takes the message.
void PendingQueue::returnToComposer(const PendingMessage &message, const QString &note)
{
    if (composerEmpty()) {
        putInComposer(message, false);
        m_model.setComposerNote(note);
        return;
    }
    auto copy = message;
    copy.queued = false;
    copy.notSent = true;
    copy.held = false;
    auto list = m_model.pending();
    list.append(copy);
    m_model.setPending(list);
}

// Adds to the composer without clearing it. With "old" in the box and "new" coming back, first
// gives "new", a blank line, then "old"; otherwise "old" leads. Images and files go after those
// already there in both cases.
void PendingQueue::putInComposer(const PendingMessage &message, bool first)
{
    const auto text = message.text();
    const auto &composed = m_model.composerText();
    if (composed.isEmpty())
        m_model.setComposerText(text);
    else if (!text.isEmpty())
        m_model.setComposerText(first ? text + QStringLiteral("\n\n") + composed : composed + QStringLiteral("\n\n") + text);
    auto images = m_model.composerImages();
    auto files = m_model.composerFiles();
    for (const auto &part : message.content) {
        if (const auto *image = std::get_if<Content::Image>(&part.value)) {
            // Base64 that does not decode gives a false result, and the part then adds no
            // attachment.
            auto decoded = QByteArray::fromBase64Encoding(image->data.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
            if (decoded)
                images.append(ImageAttachment{QUuid::createUuid(), image->mimeType, *decoded});
        } else if (const auto *file = std::get_if<MessageFile>(&part.value); file && file->data) {
            auto decoded = QByteArray::fromBase64Encoding(file->data->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
            if (decoded)
                files.append(FileAttachment{QUuid::createUuid(), file->name, file->mimeType, *decoded});
        }
    }
    m_model.setComposerImages(images);
    m_model.setComposerFiles(files);
}

// ---- Held, queued and failed messages --------------------------------------------------------

void PendingQueue::hold(const QString &clientID, bool mayHaveGone)
{
    auto list = m_model.pending();
    const auto found = std::find_if(list.begin(), list.end(), [&](const PendingMessage &m) { return m.clientID == clientID; });
    if (found == list.end())
        return;
    found->held = true;
    found->queued = false;
    // Never reset by a later hold, because sendHeld relies on it to avoid sending twice.
    found->mayHaveGone = found->mayHaveGone || mayHaveGone;
    m_model.setPending(list);
    m_model.setProblem(std::nullopt);
    if (!m_model.isAttached())
        return; // the next attach's follow-up sends it
    QPointer<SessionModel> self(&m_model);
    startTask("held retry", [self](TaskHandle) -> QCoro::Task<void> {
        try {
            co_await sleep(seconds(1));
        } catch (const TaskCancelled &) {
            // A cancelled wait sends the held messages all the same.
        }
        if (self)
            co_await self->pendingQueue().sendHeld();
    });
}

// Sends held messages one after another in list order. The loop needs its own copy, since both
// this method and whatever runs during a wait may replace the model's list.
QCoro::Task<void> PendingQueue::sendHeld()
{
    QPointer<SessionModel> self(&m_model);
    const auto snapshot = m_model.pending();
    for (const auto &message : snapshot) {
        if (!self)
            co_return;
        if (!message.held)
            continue;
        // Losing the link ends the loop, not just this step; the messages left stay held for the
        // next call.
        if (!m_model.isAttached() || !m_model.connection || !m_model.connection->isConnected())
            co_return;
        auto list = m_model.pending();
        const auto current = std::find_if(list.begin(), list.end(),
                                          [&](const PendingMessage &m) { return m.clientID == message.clientID && m.held; });
        if (current == list.end())
            continue;
        // Cleared before the wait: the retry started by hold can overlap with another sendHeld,
        // and the lookup above then skips this message.
        current->held = false;
        if (message.mayHaveGone && m_model.info().queuedPrompts >= 1) {
            current->queued = true; // the daemon is taken to hold it already
            m_model.setPending(list);
            continue;
        }
        m_model.setPending(list);
        const bool sent = co_await m_model.sender().prompt(message.content, message.clientID, false);
        if (!self)
            co_return;
        if (!sent) {
            // Removed first, because returnToComposer may list it again as not sent.
            removePending(message.clientID);
            returnToComposer(message, didNotGo);
        }
    }
}

// The user's request to take a message back. Its text goes in front of what is already in the box,
// and unlike returnToComposer this works with a composer in use.
QCoro::Task<void> PendingQueue::unqueue(PendingMessage message)
{
    if (!message.queued) {
        removePending(message.clientID);
        putInComposer(message, true);
        co_return;
    }
    QPointer<SessionModel> self(&m_model);
    try {
        QPointer<SessionConnection> link = m_model.connection;
        // Thrown inside the try, so a missing link is reported by the same handler as a failed
        // call.
        if (!link)
            throw CoreError::notConnected();
        const DaemonMethods::QueuedParams params{m_model.state.info.id, message.clientID};
        const auto text = co_await link->send(QString::fromLatin1(DaemonMethods::SessionUnqueue::name), params.toJson());
        const auto reply = decodeReply<DaemonMethods::SessionUnqueue>(text);
        if (!self)
            co_return;
        m_model.setProblem(std::nullopt);
        // The status is read after the wait, so it is the current one. A message the daemon did
        // not remove from a busy chat stays listed.
        if (reply.removed || !busy(m_model.info())) {
            removePending(message.clientID);
            putInComposer(message, true);
        }
    } catch (...) {
        if (self)
            m_model.setProblem(describeConnectionError(std::current_exception()));
    }
}

QCoro::Task<void> PendingQueue::sendNow(PendingMessage message)
{
    QPointer<SessionModel> self(&m_model);
    try {
        QPointer<SessionConnection> link = m_model.connection;
        if (!link)
            throw CoreError::notConnected();
        const DaemonMethods::QueuedParams params{m_model.state.info.id, message.clientID};
        const auto text = co_await link->send(QString::fromLatin1(DaemonMethods::SessionSendNow::name), params.toJson());
        const auto reply = decodeReply<DaemonMethods::SessionSendNow>(text);
        if (!self)
            co_return;
        if (reply.sent) {
            auto list = m_model.pending();
            for (auto &m : list) {
                if (m.clientID == message.clientID) {
                    // The row stays, no longer queued, until settlePending or another method
                    // removes it.
                    m.queued = false;
                    break;
                }
            }
            m_model.setPending(list);
        } else {
            returnQueued(message.clientID);
        }
        m_model.setProblem(std::nullopt);
    } catch (...) {
        if (self)
            m_model.setProblem(describeConnectionError(std::current_exception()));
    }
}

// Called when the daemon refuses to send a queued message at once. A busy chat keeps it queued; in
// an idle one it goes back to the user.
void PendingQueue::returnQueued(const QString &clientID)
{
    if (busy(m_model.info()))
        return;
    auto list = m_model.pending();
    const auto found = std::find_if(list.cbegin(), list.cend(),
                                    [&](const PendingMessage &m) { return m.clientID == clientID && m.queued; });
    if (found == list.cend())
        return;
    const auto message = *found;
    list.erase(found);
    m_model.setPending(list);
    returnToComposer(message, queuedBack);
}

QCoro::Task<void> PendingQueue::resend(PendingMessage message)
{
    QPointer<SessionModel> self(&m_model);
    // The old row goes before the new send, so the message is not listed twice. The parameter is a
    // copy and remains usable after the wait.
    removePending(message.clientID);
    const bool sent = co_await m_model.sender().send(message.content, false);
    // A send that did not go leaves the message listed as not sent while the composer holds
    // something else; otherwise it took the message out for the composer, and nobody else gives
    // a resent message back: it goes into the composer here rather than being lost.
    if (self && !sent && composerEmpty())
        returnToComposer(message, didNotGo);
}
