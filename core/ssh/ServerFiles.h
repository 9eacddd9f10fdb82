#pragma once

// The login's files on a server over an SSH link: its own over SFTP, anyone's through sudo, and the
// server's users and groups they belong to.

#include "core/ssh/SshTransport.h"
#include "core/ssh/SshTypes.h"

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class FileBrowser;

class ServerFiles : public virtual SshTransport {
public:
    // The login's files over an SFTP channel of this link.
    virtual QCoro::Task<std::shared_ptr<FileBrowser>> openFileBrowser() = 0;
    // The login's files over SFTP: what is at a path (none when nothing is), and up to `length`
    // bytes of a file from `offset`. A refused read fails with a text beginning "only an
    // administrator can open ".
    virtual QCoro::Task<std::optional<RemoteFileInfo>> fileInfo(QString path) = 0;
    virtual QCoro::Task<QByteArray> readFile(QString path, qint64 offset, qint64 length) = 0;
    // How many items a path holds, itself included, as the login sees them; none when unknown.
    virtual QCoro::Task<std::optional<quint64>> itemCount(QString path) = 0;
    // The server's users and groups and the login's own ids.
    virtual QCoro::Task<ServerAccounts> accounts() = 0;

    // sudo with the password on standard input; every argument quoted.
    virtual QCoro::Task<AdminFileRead> adminRead(QString path, std::optional<QString> password) = 0;
    // A folder's entries as `parseAdminListing` reads them (NUL-separated records).
    virtual QCoro::Task<AdminFileRead> adminList(QString path, std::optional<QString> password) = 0;
    // A file or folder and everything below it, as `parseAdminTree` reads it.
    virtual QCoro::Task<AdminFileRead> adminTree(QString path, std::optional<QString> password) = 0;
    // A file's bytes through sudo, handed to `sink` on the I/O thread as they come (false from the
    // sink stops the read, which then comes back as tooMuch); the bytes outcome carries no data.
    virtual QCoro::Task<AdminFileRead> adminStream(QString path, std::optional<QString> password,
                                                   std::function<bool(const char *, qsizetype)> sink) = 0;
    // chown through sudo: `ownerGroup` is OWNER:GROUP (names or numbers).
    virtual QCoro::Task<AdminFileRead> adminChown(QString path, QString ownerGroup, bool recursive,
                                                  std::optional<QString> password) = 0;
};
