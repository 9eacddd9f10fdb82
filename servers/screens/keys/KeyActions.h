#pragma once

// What the key sheets ask of the rest of the app: changing a server's authorized keys over its
// connection (SFTP, with a backup, read back for the key library) and asking this device's owner
// to confirm. Tests hand in their own; the app's come from its model.

#include "core/ssh/SshTypes.h"

#include <QString>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <functional>

class AppModel;

struct KeyActions {
    // Adds a public line to the saved server's login (a line of the same key takes the new comment).
    std::function<QCoro::Task<AuthorizedKeyChange>(QUuid server, QString line)> addKey;
    // Removes the line; without `force` a removal that could lock the login out is refused with
    // KeyLockout.
    std::function<QCoro::Task<AuthorizedKeyChange>(QUuid server, QString line, bool force)> removeKey;
    // True once the owner confirmed with `reason`.
    std::function<QCoro::Task<bool>(QString reason)> confirmOwner;

    // The app's: the server-access operations and the owner check of `app`.
    static KeyActions of(AppModel &app);
};
