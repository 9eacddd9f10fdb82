/*
 * Builds the description of this machine used when it is added as a server. A where-to-reach
 * function held in one process-wide slot takes precedence; with the slot empty, the values are
 * read from the system afresh on each call, so nothing is cached.
 */
#include "servers/screens/setup/ThisComputer.h"

#include "core/auth/LocalAuthentication.h"

#include <QCoreApplication>
#include <QFile>
#include <QSysInfo>

namespace {

// The static sits inside the function, so it is built on first use and ready however early a
// caller comes. It starts empty, which current() reads as "no override".
std::function<ThisComputer()> &pointedAt()
{
    static std::function<ThisComputer()> where;
    return where;
}

// The pretty host name of /etc/machine-info, quotes taken off; empty when none is set.
QString prettyHostName()
{
    QFile info(QStringLiteral("/etc/machine-info"));
    if (!info.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray &raw : info.readAll().split('\n')) {
        const QByteArray line = raw.trimmed();
        if (!line.startsWith("PRETTY_HOSTNAME="))
            continue;
        QString value = QString::fromUtf8(line.mid(int(qstrlen("PRETTY_HOSTNAME=")))).trimmed();
        // The size check keeps a lone quote from being cut to a negative length. For example,
        // PRETTY_HOSTNAME="Ann's PC" gives Ann's PC, with the inner apostrophe kept.
        if (value.size() >= 2 && (value.startsWith(QLatin1Char('"')) || value.startsWith(QLatin1Char('\''))))
            value = value.mid(1, value.size() - 2);
        // An empty value doesn't end the search: a later line may still set the name.
        if (!value.isEmpty())
            return value;
    }
    return {};
}

} // namespace

ThisComputer ThisComputer::here()
{
    const QString host = QSysInfo::machineHostName();
    QString name = prettyHostName();
    if (name.isEmpty())
        name = host.isEmpty() ? QCoreApplication::translate("AddServerView", "This Computer") : host;
    return {name, host, QStringLiteral("22"), LocalAuthentication::currentUser()};
}

ThisComputer ThisComputer::current()
{
    return pointedAt() ? pointedAt()() : here();
}

void ThisComputer::pointAt(std::function<ThisComputer()> where)
{
    pointedAt() = std::move(where);
}
