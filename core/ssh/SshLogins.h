#pragma once

// The logins that try several ways and the looks at a server before one: the key login, the
// methods a server offers and the host key it presents. Each goes through SshConnector::current();
// every one compares the server's host key with the pinned one before anything is sent (the
// host-key fetch excepted, which reads it). `via` is the open session of a relay the connection
// goes through, or none. The single logins are SshSession::connectWith... .

#include "core/ssh/SshTypes.h"

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class HardwareSigner;
class SshSession;

// The key login: tries the keys in order (a software key by its private text, a key without one
// by `signer`), then the password. A report without a session means nothing was accepted.
QCoro::Task<LoginReport> sshLogIn(QString host, quint16 port, QString pinnedHostKey, QString user, QList<LoginKey> keys,
                                  std::shared_ptr<HardwareSigner> signer, std::optional<QString> password,
                                  std::shared_ptr<SshSession> via = {}, bool compress = true);

// Which methods the server offers and which of the given public lines it would accept. Signs
// nothing; the host key is checked against the pin first.
QCoro::Task<LoginOptions> loginOptions(QString host, quint16 port, QString pinnedHostKey, QString user, QStringList publicKeys,
                                       std::shared_ptr<SshSession> via = {});

// The host key the server presents, before anything is trusted.
QCoro::Task<HostIdentity> fetchHostKey(QString host, quint16 port, std::shared_ptr<SshSession> via = {});
