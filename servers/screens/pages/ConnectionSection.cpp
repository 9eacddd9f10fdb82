/*
 * Pure functions that turn a connection's facts into the status row and texts of a server's page;
 * they keep no state and take the current time as an argument.
 */
#include "servers/screens/pages/ConnectionSection.h"

#include "app/sidebar/CheckedAgo.h"
#include "servers/ServerStore.h"

#include <QCoreApplication>

namespace ConnectionSection {

// A login outranks every flag: a key login with needsLogin set still gives key. Without a login
// the order of the tests decides, so needsLogin and reconnecting together give refused.
LoginStatus loginStatus(const LinkFacts &facts)
{
    switch (facts.login) {
    case LinkFacts::LoginKind::password:
        return LoginStatus::password;
    case LinkFacts::LoginKind::key:
        return LoginStatus::key;
    case LinkFacts::LoginKind::none:
        break;
    }
    if (facts.localNetworkBlocked)
        return LoginStatus::localNetwork;
    if (facts.needsLogin)
        return LoginStatus::refused;
    if (facts.refusingNetwork)
        return LoginStatus::refusingNetwork;
    if (facts.reconnecting)
        return LoginStatus::reconnecting;
    return LoginStatus::notConnected;
}

QString reachThrough(const std::optional<QUuid> &viaID, const ServerStore &store)
{
    if (viaID)
        if (const auto relay = store.server(*viaID))
            return relay->name;
    return QCoreApplication::translate("ConnectionSection", "Directly");
}

QString restingValue(const std::optional<Date> &checkedAt, const Date &now)
{
    // Only the checked-ago part is lower-cased; "Resting" keeps its capital.
    return QCoreApplication::translate("ConnectionSection", "Resting") + QStringLiteral(" \u00B7 ")
        + checkedAgoText(checkedAt, now, false).toLower();
}

QString keyLoginText(const std::optional<QString> &keyName)
{
    return QCoreApplication::translate("ConnectionSection", "Logs in with ")
        + keyName.value_or(QCoreApplication::translate("ConnectionSection", "this device's key"));
}

QString loginRefusedText(const QString &failure, const std::optional<QString> &serverName)
{
    if (!failure.isEmpty())
        return failure;
    // The pieces are joined without separators, so their translations must keep the spaces. For a
    // server named "web1" this gives "web1 didn't accept any of this computer's keys."
    return serverName.value_or(QCoreApplication::translate("ConnectionSection", "The server"))
        + QCoreApplication::translate("ConnectionSection", " didn't accept any of this ")
        + QCoreApplication::translate("ConnectionSection", "computer")
        + QCoreApplication::translate("ConnectionSection", "'s keys") + QLatin1Char('.');
}

} // namespace ConnectionSection
