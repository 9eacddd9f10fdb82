/*
 * Keeps handed logins by server id and lets a login wait for the app's signature. The wait sits in
 * requestSignature() while the request is listed in m_pending; answer(), close() or the time limit
 * ends it, and the request leaves the list in each case. The waiter and the list hold copies of
 * one promise, so settling either copy ends the same wait.
 */
#include "helpers/tunnel/control/TunnelLogins.h"

#include "core/Deadline.h"
#include "core/Errors.h"
#include "core/Json.h"

namespace {
QCoro::Task<QByteArray> answerOf(Promise<QByteArray> answer)
{
    co_return co_await std::move(answer);
}
} // namespace

QMap<QUuid, HandedLogin> TunnelLogins::logins(const QJsonObject &options)
{
    QMap<QUuid, HandedLogin> out;
    const auto map = options.value(u"logins").toObject();
    for (auto it = map.begin(); it != map.end(); ++it) {
        const auto id = parseUuid(it.key());
        if (!id)
            continue;
        try {
            out.insert(*id, HandedLogin::fromJson(it.value()));
        } catch (const DecodeError &) {
            // A login that cannot be read is left out; its hop then fails to log in and says so.
        }
    }
    return out;
}

// Merges by server id: a login handed again replaces the earlier one, and servers not named here
// keep theirs.
void TunnelLogins::hand(const QMap<QUuid, HandedLogin> &logins)
{
    for (auto it = logins.begin(); it != logins.end(); ++it)
        m_logins.insert(it.key(), it.value());
}

std::optional<HandedLogin> TunnelLogins::login(const QUuid &server) const
{
    const auto found = m_logins.constFind(server);
    return found == m_logins.cend() ? std::nullopt : std::optional(*found);
}

QCoro::Task<QByteArray> TunnelLogins::requestSignature(std::optional<QString> fingerprint, QByteArray data)
{
    // Checked before queueing, because close() fails only the requests listed at that moment; one
    // added later would wait out the whole limit.
    if (m_closed)
        throw UserError(*m_closed);
    const QUuid id = QUuid::createUuid();
    Pending pending{{id, std::move(fingerprint), std::move(data)}, {}};
    const Promise<QByteArray> answer = pending.answer;
    m_pending.append(std::move(pending));
    // The request is listed by now, so a notified reader finds it in pendingRequests().
    if (m_notify)
        m_notify();
    // Only the timeout is caught here; an error set by answer() or close() goes straight to the
    // caller.
    try {
        co_return co_await withDeadline(signTimeLimit, answerOf(answer));
    } catch (const CallTimedOut &) {
    }
    m_pending.removeIf([&](const Pending &p) { return p.request.id == id; });
    const UserError late(
        QStringLiteral("Vantle didn't answer the tunnel's sign request in time. Keep Vantle open while the tunnel logs in."));
    // The waiting answer ends too, so nothing is left behind for a request that was withdrawn.
    if (!answer.isSettled())
        answer.failWith(late);
    throw late;
}

void TunnelLogins::answer(const TunnelSignature &signature)
{
    for (qsizetype i = 0; i < m_pending.size(); ++i) {
        if (m_pending[i].request.id != signature.id)
            continue;
        // Taken off the list before it is settled, so a second answer with the same id matches
        // nothing.
        const Pending pending = m_pending.takeAt(i);
        if (signature.signature)
            pending.answer.fulfil(*signature.signature);
        else
            pending.answer.failWith(UserError(signature.error.value_or(QStringLiteral("The app could not sign."))));
        return;
    }
}

void TunnelLogins::close(const QString &reason)
{
    m_closed = reason;
    for (const Pending &pending : std::exchange(m_pending, {}))
        pending.answer.failWith(UserError(reason));
}

QList<TunnelSignRequest> TunnelLogins::pendingRequests() const
{
    QList<TunnelSignRequest> out;
    for (const auto &p : m_pending)
        out.append(p.request);
    return out;
}
