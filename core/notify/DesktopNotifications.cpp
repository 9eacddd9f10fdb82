#include "core/notify/DesktopNotifications.h"

#include "core/Async.h"
#include "core/Log.h"
#include "core/platform/DesktopBus.h"

#include <QDBusConnection>
#include <QDBusVariant>
#include <QVariantMap>

namespace {
const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString defaultAction = QStringLiteral("default");
} // namespace

// The slots the session bus delivers to. Qt matches the subscriptions against the unique name
// that owns org.freedesktop.Notifications, so a look-alike from another sender never arrives.
class DesktopNotifications::Receiver : public QObject {
    Q_OBJECT
public:
    Receiver(DesktopNotifications &owner, DesktopBuses buses) : m_owner(owner), m_buses(std::move(buses)) {}

    QDBusConnection bus() const { return desktop_bus::session(m_buses); }

    void subscribe()
    {
        if (m_subscribed)
            return;
        QDBusConnection session = bus();
        if (!session.isConnected())
            return;
        m_subscribed = true;
        session.connect(service, path, service, QStringLiteral("ActionInvoked"), this, SLOT(actionInvoked(uint, QString)));
        session.connect(service, path, service, QStringLiteral("NotificationClosed"), this, SLOT(notificationClosed(uint, uint)));
    }

    QHash<quint32, QHash<QString, QString>> shown;

public Q_SLOTS:
    void actionInvoked(uint id, const QString &action)
    {
        const auto it = shown.find(id);
        if (it == shown.end() || action != defaultAction)
            return;
        const QHash<QString, QString> info = it.value();
        shown.erase(it);
        Q_EMIT m_owner.activated(info);
    }
    void notificationClosed(uint id, uint) { shown.remove(id); }

private:
    DesktopNotifications &m_owner;
    DesktopBuses m_buses;
    bool m_subscribed = false;
};

DesktopNotifications::DesktopNotifications(DesktopBuses buses, QObject *parent)
    : QObject(parent), m_receiver(std::make_unique<Receiver>(*this, std::move(buses)))
{}

DesktopNotifications::~DesktopNotifications() = default;

int DesktopNotifications::waiting() const
{
    return int(m_receiver->shown.size());
}

QCoro::Task<std::optional<quint32>> DesktopNotifications::show(DesktopNotification notification)
{
    m_receiver->subscribe();
    QDBusConnection session = m_receiver->bus();
    if (!session.isConnected()) {
        qCInfo(lcPush, "no session bus: a notification was not shown");
        co_return std::nullopt;
    }
    QVariantMap hints;
    if (!desktopEntry.isEmpty())
        hints.insert(QStringLiteral("desktop-entry"), desktopEntry);
    if (!notification.thread.isEmpty())
        hints.insert(QStringLiteral("x-vantle-thread"), notification.thread);
    if (notification.quiet) {
        hints.insert(QStringLiteral("suppress-sound"), true);
        hints.insert(QStringLiteral("urgency"), QVariant::fromValue(uchar(0)));
    }
    QDBusMessage call = desktop_bus::call(service, path, service, QStringLiteral("Notify"));
    call << appName << quint32(0) << QString() << notification.title << notification.body
         << QStringList{defaultAction, tr("Open")} << hints << qint32(-1);
    Promise<QDBusMessage> reply;
    QPointer<DesktopNotifications> self(this);
    desktop_bus::callAsync(session, call, m_receiver.get(), [reply](const QDBusMessage &message) { reply.fulfil(message); });
    const QDBusMessage answer = co_await std::move(reply);
    if (!self)
        co_return std::nullopt;
    if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty()) {
        qCWarning(lcPush, "the desktop didn't show a notification: %s", qUtf8Printable(answer.errorMessage()));
        co_return std::nullopt;
    }
    const quint32 id = answer.arguments().constFirst().toUInt();
    m_receiver->shown.insert(id, notification.userInfo);
    co_return id;
}

#include "DesktopNotifications.moc"
