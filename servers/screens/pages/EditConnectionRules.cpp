/*
 * Plain functions over the typed fields and a saved record, with no state of their own. They read
 * the input in one way: host and user through GroupChoices::trimmedName, the port through
 * portNumber, so what canSave() accepts is what saved() stores. connectionChanged() is the central
 * test, and confirmTitle() and footer() choose their texts by it.
 */
#include "servers/screens/pages/EditConnectionRules.h"

#include "servers/screens/pages/GroupChoices.h"
#include "servers/screens/setup/AddServerRules.h"

#include <QCoreApplication>

namespace EditConnectionRules {

namespace {

// Free functions have no tr() of their own, so the translation context is named here.
QString editText(const char *text)
{
    return QCoreApplication::translate("EditConnection", text);
}

} // namespace

Fields from(const Server &saved)
{
    return {saved.host, QString::number(saved.port), saved.user, saved.viaID};
}

std::optional<quint16> portNumber(const QString &port)
{
    return AddServerRules::parsePort(port);
}

bool connectionChanged(const Fields &fields, const Server &saved)
{
    // Host names ignore letter case: " Example.com " against a saved "example.com" is no change
    // and asks for no new identity.
    if (GroupChoices::trimmedName(fields.host).toLower() != saved.host.toLower())
        return true;
    const auto port = portNumber(fields.port);
    // An unreadable port counts as a change, though canSave() refuses it until it is corrected.
    if (!port || *port != saved.port)
        return true;
    return fields.viaID != saved.viaID;
}

bool canSave(const Fields &fields)
{
    return !GroupChoices::trimmedName(fields.host).isEmpty() && !GroupChoices::trimmedName(fields.user).isEmpty()
        && portNumber(fields.port).has_value();
}

QString confirmTitle(const Fields &fields, const Server &saved, bool identityShown)
{
    if (identityShown)
        return editText("It Matches");
    return connectionChanged(fields, saved) ? editText("Continue") : editText("Save");
}

QString footer(const Fields &fields, const Server &saved)
{
    if (connectionChanged(fields, saved))
        return editText("A new address, port or relay means checking the server's identity again before saving.");
    const QString user = GroupChoices::trimmedName(fields.user);
    // Unlike the host, the user is compared with letter case, so "Root" against "root" brings the
    // login hint.
    if (user == saved.user)
        return editText("Its chats, saved password and keys stay with it.");
    return editText("This device may need to log in once as ") + user
        + editText(" with a password; if so, the server will offer it.");
}

QString identityAddress(const Fields &fields)
{
    return GroupChoices::trimmedName(fields.user) + QLatin1Char('@') + GroupChoices::trimmedName(fields.host) + QLatin1Char(':')
        + fields.port;
}

Server saved(const Server &base, const Fields &fields, const std::optional<QString> &hostKey,
             const std::optional<QString> &fingerprint)
{
    // Starting from a copy keeps what these fields don't cover, such as the id, name and group.
    Server record = base;
    record.host = GroupChoices::trimmedName(fields.host);
    record.port = portNumber(fields.port).value_or(22);
    record.user = GroupChoices::trimmedName(fields.user);
    record.viaID = fields.viaID;
    // An absent key or fingerprint leaves the base's value standing, so saving a new user alone
    // doesn't drop the pinned identity.
    if (hostKey)
        record.hostKey = *hostKey;
    if (fingerprint)
        record.hostKeyFingerprint = *fingerprint;
    return record;
}

} // namespace EditConnectionRules
