/*
 * Turns a connection's state into the mark shown for it and keeps that mark current.
 * setConnection() ties update() to the connection's change signals; update() gets the mark from
 * the static markOf(), compares it with the stored one and emits markChanged only when something
 * differs. While the link rests, each update() also schedules the next one, so the checked-ago
 * texts move on although the connection sends no signal as time passes.
 */
#include "app/sidebar/ServerReachability.h"

#include "app/sidebar/CheckedAgo.h"
#include "connection/ServerConnection.h"
#include "core/vault/KeyringState.h"

ServerReachability::ServerReachability(QObject *parent) : QObject(parent) {}

ServerReachability::~ServerReachability()
{
    stopTimer();
}

bool ServerReachability::linkUp(const ServerConnection &connection)
{
    return connection.state().isLinked();
}

bool ServerReachability::atRest(const ServerConnection &connection)
{
    return connection.resting() && connection.state().is(ServerConnection::State::Kind::idle);
}

ReachabilityMark ServerReachability::markOf(const ServerConnection &c)
{
    using Kind = ServerConnection::State::Kind;
    // Has to come before the switch: a resting link is in the idle state too and would otherwise
    // be labelled "Not connected".
    if (atRest(c))
        return {QStringLiteral("resting"), {}, QStringLiteral("secondary"), {}};
    switch (c.state().kind) {
    case Kind::idle:
        return {QStringLiteral("idle"), {}, QStringLiteral("secondary"), tr("Not connected")};
    case Kind::connecting:
        return {QStringLiteral("connecting"), {}, QStringLiteral("secondary"), {}};
    case Kind::connected:
    case Kind::noDaemon:
        return {QStringLiteral("reachable"), {}, QStringLiteral("green"), tr("Reachable")};
    case Kind::failed:
        break;
    }
    // Only a failed state gets this far, and the first test that holds wins. Waiting for the
    // keyring outranks reconnecting, and a quiet failure gives "offNetwork" with or without a
    // retry under way. So "reconnecting" is left for reconnecting() true with quietFailure()
    // false, and "unreachable" for all three being false.
    if (c.waitingForUnlock())
        return {QStringLiteral("locked"), QStringLiteral("lock"), QStringLiteral("secondary"),
                KeyringState::shared().status() == KeyringState::Status::absent ? tr("No keyring is running")
                                                                                : tr("Waiting for the keyring to be unlocked.")};
    if (c.reconnecting() && c.quietFailure())
        return {QStringLiteral("offNetwork"), QStringLiteral("network.slash"), QStringLiteral("secondary"),
                tr("Not on this network")};
    if (c.reconnecting())
        return {QStringLiteral("reconnecting"), QStringLiteral("arrow.triangle.2.circlepath"), QStringLiteral("secondary"),
                tr("Reconnecting")};
    if (c.quietFailure())
        return {QStringLiteral("offNetwork"), QStringLiteral("network.slash"), QStringLiteral("secondary"),
                tr("Not on this network")};
    return {QStringLiteral("unreachable"), QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("orange"),
            tr("Not reachable")};
}

QString ServerReachability::restingHelpText(const std::optional<Date> &checkedAt, const Date &now)
{
    return tr("Resting. ") + checkedAgoText(checkedAt, now, false);
}

QString ServerReachability::restingLabelText(const std::optional<Date> &checkedAt, const Date &now)
{
    return QStringLiteral("Resting, ") + checkedAgoText(checkedAt, now, true).toLower();
}

ServerConnection *ServerReachability::connection() const
{
    return m_connection;
}

void ServerReachability::setConnection(ServerConnection *connection)
{
    if (m_connection == connection)
        return;
    for (const auto &watch : std::as_const(m_watch))
        disconnect(watch);
    m_watch.clear();
    m_connection = connection;
    if (connection) {
        for (auto signal : {&ServerConnection::stateChanged, &ServerConnection::restingChanged,
                            &ServerConnection::checkedAtChanged, &ServerConnection::waitingForUnlockChanged,
                            &ServerConnection::reconnectingChanged, &ServerConnection::quietFailureChanged})
            m_watch << QObject::connect(connection, signal, this, &ServerReachability::update);
        // The QPointer alone would go null without any redraw. Running update() here falls back to
        // the "Not connected" mark and stops the refresh timer.
        m_watch << QObject::connect(connection, &QObject::destroyed, this, [this] {
            m_connection = nullptr;
            update();
        });
    }
    Q_EMIT connectionChanged();
    update();
}

void ServerReachability::stopTimer()
{
    // m_timing is true only from scheduling until the callback runs or the timer is cancelled, so
    // cancel() is called just for a timer that is still pending.
    if (m_timing)
        m_timer.cancel();
    m_timing = false;
}

void ServerReachability::update()
{
    ServerConnection *c = m_connection;
    const ReachabilityMark mark = c
        ? markOf(*c)
        : ReachabilityMark{QStringLiteral("idle"), {}, QStringLiteral("secondary"), tr("Not connected")};
    const bool resting = mark.kind == QLatin1String("resting");
    const Date now = Clock::current().now();
    const QString help = resting ? restingHelpText(c->checkedAt(), now) : QString();
    const QString label = resting ? restingLabelText(c->checkedAt(), now) : QString();
    // Has to be worked out before the members are overwritten. While resting, the mark can stay
    // equal and a text still move from 5 to 6 minutes, which counts as a change as well.
    const bool changed = mark != m_mark || help != m_restingHelp || label != m_restingLabel;
    m_mark = mark;
    m_restingHelp = help;
    m_restingLabel = label;
    stopTimer();
    if (resting) {
        Clock &clock = Clock::current();
        QPointer<ServerReachability> self(this);
        m_timing = true;
        m_timer = ClockTimer(clock, clock.schedule(restingRefresh, [self, &clock] {
            if (!self)
                return;
            // Cleared before update(), whose stopTimer() would otherwise cancel the timer whose
            // callback is running now.
            self->m_timing = false;
            // A closing clock gets no further timer, which ends the chain of refreshes.
            if (!clock.isClosing())
                self->update();
        }));
    }
    // Emitted last, so a listener reads the new mark and both texts together.
    if (changed)
        Q_EMIT markChanged();
}
