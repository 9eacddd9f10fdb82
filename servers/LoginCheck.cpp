#include "servers/LoginCheck.h"

#include <QDir>

#include <arpa/inet.h>
#include <pwd.h>
#include <unistd.h>

#include <array>
#include <optional>

namespace {
std::optional<std::array<quint8, 4>> ipv4(const QString &text)
{
    std::array<quint8, 4> bytes{};
    if (inet_pton(AF_INET, text.toLatin1().constData(), bytes.data()) != 1 || text.contains(QChar(0)))
        return std::nullopt;
    return bytes;
}

std::optional<std::array<quint8, 16>> ipv6(QString text)
{
    // A zone ("fe80::1%eth0") names the interface and does not change the address.
    const auto zone = text.indexOf(u'%');
    if (zone >= 0)
        text.truncate(zone);
    std::array<quint8, 16> bytes{};
    if (inet_pton(AF_INET6, text.toLatin1().constData(), bytes.data()) != 1 || text.contains(QChar(0)))
        return std::nullopt;
    return bytes;
}

QString normalised(const QString &host)
{
    return host.trimmed().toLower();
}
} // namespace

bool isLocalHostName(const QString &host)
{
    QString h = normalised(host);
    if (h.endsWith(u".local") || h.endsWith(u".local."))
        return true;
    if (const auto v4 = ipv4(h)) {
        const auto &b = *v4;
        return b[0] == 10 || (b[0] == 172 && b[1] >= 16 && b[1] <= 31) || (b[0] == 192 && b[1] == 168)
            || (b[0] == 169 && b[1] == 254);
    }
    while (h.startsWith(u'[') || h.startsWith(u']'))
        h.remove(0, 1);
    while (h.endsWith(u'[') || h.endsWith(u']'))
        h.chop(1);
    if (const auto v6 = ipv6(h)) {
        const auto &b = *v6;
        return b[0] == 0xfc || b[0] == 0xfd || (b[0] == 0xfe && b[1] >= 0x80 && b[1] <= 0xbf);
    }
    return false;
}

bool isLocalhost(const QString &host)
{
    const QString h = normalised(host);
    if (isLocalHostName(h) || h == u"localhost" || h.endsWith(u".localhost"))
        return true;
    if (const auto v4 = ipv4(h)) {
        const auto &b = *v4;
        return b[0] == 127 || (b[0] == 100 && b[1] >= 64 && b[1] <= 127);
    }
    return h == u"::1";
}

QString localSshFolder()
{
    QString home;
    if (const passwd *entry = getpwuid(getuid()); entry && entry->pw_dir && *entry->pw_dir)
        home = QString::fromLocal8Bit(entry->pw_dir);
    if (home.isEmpty())
        home = QDir::homePath();
    return QDir(home).filePath(QStringLiteral(".ssh")) + QLatin1Char('/');
}
