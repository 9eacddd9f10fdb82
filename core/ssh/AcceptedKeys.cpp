#include "core/ssh/AcceptedKeys.h"

#include "core/Clock.h"

#include <QStringList>

#include <map>
#include <utility>

namespace accepted_keys {
namespace {
// "<type> <base64>": a line's comment doesn't make it another key.
QString keyPart(const QString &publicLine)
{
    return publicLine.simplified().section(QLatin1Char(' '), 0, 1);
}

// Place and key, to when the server took the key. A few entries per server: entries past their
// time go as others are noted, so the map stays as small as the logins of the last minutes.
std::map<std::pair<QString, QString>, Duration> &taken()
{
    static std::map<std::pair<QString, QString>, Duration> entries;
    return entries;
}
} // namespace

QString placeOf(const QString &host, quint16 port, const QString &user)
{
    return user + QLatin1Char('@') + host + QLatin1Char(':') + QString::number(port);
}

void note(const QString &place, const QString &publicLine)
{
    const QString key = keyPart(publicLine);
    if (place.isEmpty() || key.isEmpty())
        return;
    const Duration now = Clock::current().uptime();
    auto &entries = taken();
    for (auto it = entries.begin(); it != entries.end();)
        it = now - it->second > seconds(keepSeconds) ? entries.erase(it) : std::next(it);
    entries[{place, key}] = now;
}

bool recently(const QString &place, const QString &publicLine)
{
    const auto &entries = taken();
    const auto it = entries.find({place, keyPart(publicLine)});
    return it != entries.end() && Clock::current().uptime() - it->second <= seconds(keepSeconds);
}

} // namespace accepted_keys
