/*
 * Tracks whether the desktop is locked by merging three sources: two screen savers on the session
 * bus and the login session on the system bus. The nested Receiver subscribes to each source and
 * then asks for its current value, and both paths end in saverSaid or sessionSaid. Answers to
 * those questions set the state silently, while bus signals may also emit the owner's signals. The
 * login session takes an extra step, because its object path must be found before it can be
 * watched. The outer class forwards to the Receiver and guards against a second start.
 */
#include "core/platform/ScreenLockWatcher.h"

#include "core/Log.h"
#include "core/platform/DesktopBus.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QVariantMap>

#include <unistd.h>

namespace {
const QString freedesktopSaver = QStringLiteral("org.freedesktop.ScreenSaver");
const QString gnomeSaver = QStringLiteral("org.gnome.ScreenSaver");
const QString login1 = QStringLiteral("org.freedesktop.login1");
const QString login1Path = QStringLiteral("/org/freedesktop/login1");
const QString managerInterface = QStringLiteral("org.freedesktop.login1.Manager");
const QString sessionInterface = QStringLiteral("org.freedesktop.login1.Session");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

// The interface name equals the service name for both savers, so the object path is the one part
// that has to be looked up.
QString saverPath(const QString &service)
{
    return service == gnomeSaver ? QStringLiteral("/org/gnome/ScreenSaver") : QStringLiteral("/org/freedesktop/ScreenSaver");
}
} // namespace

// The slots the buses deliver to. Qt matches each subscription against the unique name that owns
// the service's well-known name at the time, so a look-alike from another sender never arrives.
class ScreenLockWatcher::Receiver : public QObject {
    Q_OBJECT
public:
    Receiver(ScreenLockWatcher &owner, DesktopBuses buses) : m_owner(owner), m_buses(std::move(buses)) {}

    void start()
    {
        // Set before either bus is checked, so a start that finds no bus still counts as started
        // and is not tried again.
        m_started = true;
        QDBusConnection session = desktop_bus::session(m_buses);
        if (session.isConnected()) {
            for (const QString &service : {freedesktopSaver, gnomeSaver}) {
                // ActiveChanged carries just a bool and does not say which saver sent it, so each
                // service gets a slot of its own.
                const char *slot = service == gnomeSaver ? SLOT(gnomeActiveChanged(bool)) : SLOT(freedesktopActiveChanged(bool));
                session.connect(service, saverPath(service), service, QStringLiteral("ActiveChanged"), this, slot);
                // Asked after subscribing, so a change between the two steps arrives as a signal
                // instead of being missed.
                desktop_bus::callAsync(session,
                                       desktop_bus::call(service, saverPath(service), service, QStringLiteral("GetActive")), this,
                                       [this, service](const QDBusMessage &reply) {
                                           if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
                                               saverSaid(service, reply.arguments().constFirst().toBool(), false);
                                       });
            }
        } else {
            qCInfo(lcApp, "no session bus: screen savers are not watched");
        }
        // Reached with or without a session bus: the login session is watched independently of the
        // savers.
        QDBusConnection system = desktop_bus::system(m_buses);
        if (!system.isConnected()) {
            qCInfo(lcApp, "no system bus: the login session is not watched");
            return;
        }
        QDBusMessage find = desktop_bus::call(login1, login1Path, managerInterface, QStringLiteral("GetSessionByPID"));
        // The method takes an unsigned 32-bit argument. The plain int from getpid() would be
        // marshalled as a signed one and not match its signature.
        find << quint32(::getpid());
        desktop_bus::callAsync(system, find, this, [this](const QDBusMessage &reply) { foundSession(reply); });
    }

    bool started() const { return m_started; }
    // One source is enough: with the GNOME saver active and LockedHint false this is true, and it
    // turns false when all three are clear.
    bool locked() const { return m_freedesktopActive || m_gnomeActive || m_lockedHint; }

public Q_SLOTS:
    void freedesktopActiveChanged(bool active) { saverSaid(freedesktopSaver, active, true); }
    void gnomeActiveChanged(bool active) { saverSaid(gnomeSaver, active, true); }
    void sessionPropertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &)
    {
        // PropertiesChanged is sent for every interface of the object, so changes to others are
        // dropped here.
        if (interface != sessionInterface)
            return;
        sessionSaid(changed, true);
    }

private:
    // `report` is true for a bus signal and false for the answer to GetActive. Each signal is
    // passed on without comparing it to the old flag, so two savers that both come on give two
    // locked() signals.
    void saverSaid(const QString &service, bool active, bool report)
    {
        bool &flag = service == gnomeSaver ? m_gnomeActive : m_freedesktopActive;
        bool &heard = service == gnomeSaver ? m_gnomeHeard : m_freedesktopHeard;
        // The answer to the question asked at start may come after a signal that is newer.
        if (!report && heard)
            return;
        heard = true;
        flag = active;
        if (!report)
            return;
        if (active)
            Q_EMIT m_owner.locked();
        else
            Q_EMIT m_owner.unlocked();
    }

    // Takes a partial map: a property that is absent keeps its value. Each property has its own
    // heard flag, so if a signal brought just "Active", the later GetAll answer is still used for
    // "LockedHint".
    void sessionSaid(const QVariantMap &values, bool report)
    {
        if (const auto it = values.find(QStringLiteral("LockedHint")); it != values.end() && (report || !m_hintHeard)) {
            m_hintHeard = true;
            const bool hint = it->toBool();
            // Compared with the silently stored value too: if GetAll said true, a later signal
            // with false emits unlocked(), and a repeated true emits nothing.
            const bool changed = hint != m_lockedHint;
            m_lockedHint = hint;
            if (report && changed) {
                if (hint)
                    Q_EMIT m_owner.locked();
                else
                    Q_EMIT m_owner.unlocked();
            }
        }
        if (const auto it = values.find(QStringLiteral("Active")); it != values.end() && (report || !m_activeHeard)) {
            m_activeHeard = true;
            const bool active = it->toBool();
            // Needs a step from inactive to active. A signal with true while the session already
            // counts as active emits nothing.
            const bool cameBack = active && !m_sessionActive;
            m_sessionActive = active;
            if (report && cameBack)
                Q_EMIT m_owner.sessionActivated();
        }
    }

    void foundSession(const QDBusMessage &reply)
    {
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            // Outside a login session (a service, a container) there is nothing to watch there.
            qCInfo(lcApp, "no login session found for this process: %s", qUtf8Printable(reply.errorMessage()));
            return;
        }
        // A reply of another type casts to a default object path, whose text is empty, and the
        // next check ends the search.
        const QString path = qvariant_cast<QDBusObjectPath>(reply.arguments().constFirst()).path();
        if (path.isEmpty())
            return;
        QDBusConnection system = desktop_bus::system(m_buses);
        system.connect(login1, path, propertiesInterface, QStringLiteral("PropertiesChanged"), this,
                       SLOT(sessionPropertiesChanged(QString, QVariantMap, QStringList)));
        // Follows the subscription for the same reason as GetActive in start().
        QDBusMessage all = desktop_bus::call(login1, path, propertiesInterface, QStringLiteral("GetAll"));
        all << sessionInterface;
        desktop_bus::callAsync(system, all, this, [this](const QDBusMessage &values) {
            if (values.type() == QDBusMessage::ReplyMessage && !values.arguments().isEmpty())
                sessionSaid(qdbus_cast<QVariantMap>(values.arguments().constFirst()), false);
        });
    }

    ScreenLockWatcher &m_owner;
    DesktopBuses m_buses;
    bool m_started = false;
    bool m_freedesktopActive = false;
    bool m_gnomeActive = false;
    bool m_lockedHint = false;
    // Starts true, so a first signal saying "Active" is true is not mistaken for a return to the
    // session.
    bool m_sessionActive = true;
    // Whether a value was heard already (a later answer to the start's question is older).
    bool m_freedesktopHeard = false;
    bool m_gnomeHeard = false;
    bool m_hintHeard = false;
    bool m_activeHeard = false;
};

ScreenLockWatcher::ScreenLockWatcher(DesktopBuses buses, QObject *parent)
    : QObject(parent), m_receiver(std::make_unique<Receiver>(*this, std::move(buses)))
{}

// Defined here because unique_ptr needs the complete Receiver type to delete it, and the header
// just declares it.
ScreenLockWatcher::~ScreenLockWatcher() = default;

void ScreenLockWatcher::start()
{
    // Receiver::start() has no guard of its own, so this check keeps the subscriptions and
    // questions from being made twice.
    if (m_receiver->started())
        return;
    m_receiver->start();
}

bool ScreenLockWatcher::isStarted() const
{
    return m_receiver->started();
}

bool ScreenLockWatcher::isLocked() const
{
    return m_receiver->locked();
}

#include "ScreenLockWatcher.moc"
