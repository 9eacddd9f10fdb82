#pragma once

// The login's authorized keys on a server over an SSH link: read, add a line, remove a line.

#include "core/ssh/SshTransport.h"
#include "core/ssh/SshTypes.h"

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

class ServerAuthorizedKeys : public virtual SshTransport {
public:
    // The lines of the login's authorized keys.
    virtual QCoro::Task<QList<AuthorizedKey>> authorizedKeys() = 0;
    // Adds a public key line to the login's authorized keys (over SFTP, after a backup).
    virtual QCoro::Task<AuthorizedKeyChange> addAuthorizedKey(QString line) = 0;
    // Removes a line; refuses when it is the key this link logged in with unless `anyway`.
    virtual QCoro::Task<AuthorizedKeyChange> removeAuthorizedKey(QString line, bool anyway) = 0;
};
