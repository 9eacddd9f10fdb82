#pragma once

// Every keyring service the app keeps items under, and the deletion of all of one service's items
// (what resetting this device uses). The desktop's keyring has no access groups: the one group is
// the default one, none.

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace VantleKeychain {
// API keys, passwords, web sign-ins, SSH keys, this device's keys, the account and pushes.
QStringList services();
QList<std::optional<QString>> accessGroups();
// Deletes every item of `service` (in the default group; another group holds none here). Throws
// VaultError.
void deleteAll(const QString &service, const std::optional<QString> &accessGroup);
} // namespace VantleKeychain
