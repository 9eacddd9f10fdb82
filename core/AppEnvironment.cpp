/*
 * Resolves the service address and builds request URLs on it. The stored setting wins over the
 * environment variable, and serviceBase() alone goes on to a built-in address when both are empty.
 * Nothing is cached, so a changed setting counts from the next call.
 */
#include "core/AppEnvironment.h"

#include "core/AppInfo.h"
#include "core/Defaults.h"

namespace AppEnvironment {

QString accountServiceAddress()
{
    const QString set = Defaults::shared().stringValue(QLatin1String(serviceAddressKey)).value_or(QString()).trimmed();
    if (!set.isEmpty())
        return set;
    return qEnvironmentVariable("VANTLE_SERVICE_BASE").trimmed();
}

void setAccountServiceAddress(const QString &address)
{
    const QString text = address.trimmed();
    // Removing the key lets the environment variable apply again.
    if (text.isEmpty())
        Defaults::shared().remove(QLatin1String(serviceAddressKey));
    else
        Defaults::shared().setString(QLatin1String(serviceAddressKey), text);
}

QUrl serviceBase()
{
    QString text = accountServiceAddress();
    if (text.isEmpty())
        text = isDevelopment() ? QStringLiteral("https://dev.service.vantle.app/")
                               : QStringLiteral("https://service.vantle.app/");
    QUrl base(text);
    // The pin is the fragment of the address.
    base.setFragment(QString());
    if (!base.path().endsWith(QLatin1Char('/')))
        base.setPath(base.path() + QLatin1Char('/'));
    return base;
}

bool serviceNamed()
{
    return !accountServiceAddress().isEmpty();
}

bool isDevelopment()
{
    return AppInfo::isDevelopmentBuild();
}

QUrl under(const QUrl &base, const QString &path)
{
    QUrl url = base;
    // Taken encoded and set back in tolerant mode, so an escape such as %2F in the base stays an
    // escape.
    QString prefix = base.path(QUrl::FullyEncoded);
    if (!prefix.endsWith(QLatin1Char('/')))
        prefix += QLatin1Char('/');
    url.setPath(prefix + path, QUrl::TolerantMode);
    // The base's own query must not carry over to the new address.
    url.setQuery(QString());
    url.setFragment(QString());
    return url;
}

} // namespace AppEnvironment
