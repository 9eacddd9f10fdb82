#include "core/AppEnvironment.h"

#include "core/AppInfo.h"

namespace AppEnvironment {

QUrl serviceBase()
{
    QString text = qEnvironmentVariable("VANTLE_SERVICE_BASE");
    if (text.isEmpty())
        text = isDevelopment() ? QStringLiteral("https://dev.service.vantle.app/") : QStringLiteral("https://service.vantle.app/");
    QUrl base(text);
    if (!base.path().endsWith(QLatin1Char('/')))
        base.setPath(base.path() + QLatin1Char('/'));
    return base;
}

bool serviceNamed()
{
    return !qEnvironmentVariable("VANTLE_SERVICE_BASE").isEmpty();
}

bool isDevelopment()
{
    return AppInfo::isDevelopmentBuild();
}

QUrl under(const QUrl &base, const QString &path)
{
    QUrl url = base;
    QString prefix = base.path(QUrl::FullyEncoded);
    if (!prefix.endsWith(QLatin1Char('/')))
        prefix += QLatin1Char('/');
    url.setPath(prefix + path, QUrl::TolerantMode);
    url.setQuery(QString());
    url.setFragment(QString());
    return url;
}

} // namespace AppEnvironment
