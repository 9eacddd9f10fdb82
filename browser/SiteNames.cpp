/*
 * Gives a site two names from its lower-cased host: websiteName() for showing, which takes only
 * web schemes, and baseDomain() for grouping hosts, which takes any scheme. Neither keeps state,
 * and both answer none when there is no address or no host.
 */
#include "browser/SiteNames.h"

#include <QStringList>

namespace browser {

namespace {

// The last label reads as a whole signed 64-bit decimal number.
bool isNumber(const QString &label)
{
    bool ok = false;
    (void)label.toLongLong(&ok, 10);
    // toLongLong() skips surrounding white space, so a label with a space has to be turned down
    // separately.
    return ok && !label.contains(QLatin1Char(' '));
}

} // namespace

std::optional<QString> websiteName(const std::optional<QUrl> &url)
{
    if (!url)
        return std::nullopt;
    const QString scheme = url->scheme();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return std::nullopt;
    QString host = url->host(QUrl::FullyDecoded).toLower();
    if (host.isEmpty())
        return std::nullopt;
    if (host.startsWith(QLatin1String("www.")))
        host.remove(0, 4);
    return host;
}

std::optional<QString> baseDomain(const std::optional<QUrl> &url)
{
    if (!url)
        return std::nullopt;
    const QString host = url->host(QUrl::FullyDecoded).toLower();
    if (host.isEmpty())
        return std::nullopt;
    const QStringList labels = host.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (labels.size() < 3 || host.contains(QLatin1Char(':')) || isNumber(labels.last()))
        return host;
    static const QStringList countrySecondLevel{
        QStringLiteral("co"),  QStringLiteral("com"), QStringLiteral("org"), QStringLiteral("net"), QStringLiteral("ac"),
        QStringLiteral("gov"), QStringLiteral("edu"), QStringLiteral("ne"),  QStringLiteral("or"),  QStringLiteral("go")};
    // "shop.example.co.uk" gives "example.co.uk", and "a.b.example.com" gives "example.com".
    const qsizetype keep = labels.last().size() == 2 && countrySecondLevel.contains(labels.at(labels.size() - 2)) ? 3 : 2;
    return labels.mid(labels.size() - keep).join(QLatin1Char('.'));
}

} // namespace browser
