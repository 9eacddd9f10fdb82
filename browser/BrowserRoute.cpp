#include "browser/BrowserRoute.h"

#include <QCoreApplication>
#include <QHostAddress>

BrowserRoute::NotRunning::NotRunning(const QUrl &url)
    : UserError(url.host() + QLatin1Char(':') + QString::number(url.port(url.scheme() == QLatin1String("https") ? 443 : 80))
                + QCoreApplication::translate("BrowserRoute", " couldn't be forwarded."))
{
}

bool BrowserRoute::isServerLocal(const QUrl &url)
{
    const QString host = url.host().toLower();
    if (host == QLatin1String("localhost") || host.endsWith(QLatin1String(".localhost")))
        return true;
    const QHostAddress address(host);
    return !address.isNull() && (address.isLoopback() || address == QHostAddress::AnyIPv4 || address == QHostAddress::AnyIPv6);
}

QUrl BrowserRoute::externalAddress(const QUrl &url)
{
    if (!isServerLocal(url))
        return url;
    throw NotRunning(url);
}
