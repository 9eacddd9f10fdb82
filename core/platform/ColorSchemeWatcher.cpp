#include "core/platform/ColorSchemeWatcher.h"

#include "core/Log.h"
#include "core/platform/DesktopBus.h"

#include <QDBusConnection>
#include <QDBusVariant>

namespace {
const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalObjectPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString portalSettingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceNamespace = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");
constexpr int portalFirstAnswerMs = 500;

QDBusMessage portalReadMessage(const QString &method)
{
    QDBusMessage message = desktop_bus::call(portalService, portalObjectPath, portalSettingsInterface, method);
    // The portal is started on demand on most desktops.
    message.setAutoStartService(true);
    message << appearanceNamespace << colorSchemeKey;
    return message;
}

// The value inside however many variants the portal wrapped it in (Read wraps it twice).
QVariant portalUnwrapped(QVariant value)
{
    for (int depth = 0; depth < 4 && value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>(); ++depth)
        value = qvariant_cast<QDBusVariant>(value).variant();
    return value;
}

std::optional<bool> portalPreference(const QVariant &wrapped)
{
    const QVariant value = portalUnwrapped(wrapped);
    bool ok = false;
    const uint number = value.toUInt(&ok);
    if (!ok)
        return std::nullopt;
    return ColorSchemeWatcher::fromColorScheme(number);
}
} // namespace

class ColorSchemeWatcher::Receiver : public QObject {
    Q_OBJECT
public:
    Receiver(ColorSchemeWatcher &owner, DesktopBuses buses) : m_owner(owner), m_buses(std::move(buses)) {}

    void start()
    {
        m_started = true;
        QDBusConnection bus = desktop_bus::session(m_buses);
        if (!bus.isConnected()) {
            qCInfo(lcUi, "no session bus: the desktop's light or dark preference is not followed");
            return;
        }
        if (!bus.connect(portalService, portalObjectPath, portalSettingsInterface, QStringLiteral("SettingChanged"), this,
                         SLOT(settingChanged(QDBusMessage))))
            qCWarning(lcUi) << "the desktop's light or dark preference can't be followed:" << bus.lastError().message();
        // The first answer is waited for a moment, so that the first window opens in the right
        // look; a portal that takes longer (it may be starting) answers later.
        const QDBusMessage first = bus.call(portalReadMessage(QStringLiteral("ReadOne")), QDBus::Block, portalFirstAnswerMs);
        if (first.type() == QDBusMessage::ReplyMessage && !first.arguments().isEmpty()) {
            m_owner.said(portalPreference(first.arguments().constFirst()));
            return;
        }
        if (first.errorName() == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown"))
            return;
        // Portals before version 2 have only Read, whose value comes wrapped once more.
        const bool old = first.errorName() == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod");
        desktop_bus::callAsync(bus, portalReadMessage(old ? QStringLiteral("Read") : QStringLiteral("ReadOne")), this,
                               [this](const QDBusMessage &reply) {
                                   if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
                                       m_owner.said(portalPreference(reply.arguments().constFirst()));
                               });
    }

    bool started() const { return m_started; }

public Q_SLOTS:
    // The whole message: its value's type is the portal's to choose.
    void settingChanged(const QDBusMessage &message)
    {
        const QVariantList arguments = message.arguments();
        if (arguments.size() == 3 && arguments.at(0).toString() == appearanceNamespace
            && arguments.at(1).toString() == colorSchemeKey)
            m_owner.said(portalPreference(arguments.at(2)));
    }

private:
    ColorSchemeWatcher &m_owner;
    DesktopBuses m_buses;
    bool m_started = false;
};

ColorSchemeWatcher::ColorSchemeWatcher(DesktopBuses buses, QObject *parent)
    : QObject(parent), m_receiver(std::make_unique<Receiver>(*this, std::move(buses)))
{}

ColorSchemeWatcher::~ColorSchemeWatcher() = default;

void ColorSchemeWatcher::start()
{
    if (m_receiver->started())
        return;
    m_receiver->start();
}

std::optional<bool> ColorSchemeWatcher::fromColorScheme(quint32 value)
{
    switch (value) {
    case 1:
        return true;
    case 2:
        return false;
    default:
        return std::nullopt;
    }
}

void ColorSchemeWatcher::said(std::optional<bool> prefersDark)
{
    if (prefersDark == m_prefersDark)
        return;
    m_prefersDark = prefersDark;
    Q_EMIT changed();
}

#include "ColorSchemeWatcher.moc"
