/*
 * Keeps a table of server names in the shared settings, keyed by server id. Each change reads the
 * whole object, edits one entry and writes it all back, and a missing table counts as empty.
 */
#include "core/push/PushServerNames.h"

#include "core/Defaults.h"
#include "core/Json.h"

#include <QJsonObject>

namespace {
const QString key = QStringLiteral("push.serverNames");
}

namespace PushServerNames {
void remember(const QString &hostname, const QUuid &serverID, const QString &name)
{
    Defaults &defaults = Defaults::shared();
    QJsonObject names = defaults.objectValue(key).value_or(QJsonObject());
    const QJsonObject entry{{QStringLiteral("hostname"), hostname}, {QStringLiteral("name"), name}};
    // An unchanged entry is not written again. A changed one replaces the old under the same id,
    // so a renamed server leaves no stale entry.
    if (names.value(uuidText(serverID)) == entry)
        return;
    names.insert(uuidText(serverID), entry);
    defaults.setValue(key, names);
}

void forget(const QUuid &serverID)
{
    Defaults &defaults = Defaults::shared();
    QJsonObject names = defaults.objectValue(key).value_or(QJsonObject());
    if (!names.contains(uuidText(serverID)))
        return;
    names.remove(uuidText(serverID));
    defaults.setValue(key, names);
}

std::optional<QString> name(const QString &hostname)
{
    const QJsonObject names = Defaults::shared().objectValue(key).value_or(QJsonObject());
    // The table is keyed by id, so a host name needs a scan; if two servers share it, the first
    // match is returned.
    for (auto it = names.begin(); it != names.end(); ++it) {
        const QJsonObject entry = it.value().toObject();
        if (entry.value(QStringLiteral("hostname")).toString() == hostname && entry.value(QStringLiteral("name")).isString())
            return entry.value(QStringLiteral("name")).toString();
    }
    return std::nullopt;
}
} // namespace PushServerNames
