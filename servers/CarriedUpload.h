#pragma once

// Putting a program the app carries on a server, over one logged-in SSH session, as the daemon's
// and the account service's installs do: a fixed script makes the program's folder, the
// executable goes up over SFTP under a temporary name beside the program, and a second fixed
// script checks its SHA-256 and size against the signed release and renames it into place. What
// varies goes in as single-quoted positional parameters.

#include "core/daemon/DaemonRelease.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <memory>

class SshSession;
struct CommandResult;

struct CarriedUpload {
    // The scripts' $0 ("vantled-install").
    QString scriptName;
    // Makes the folder and prints it.
    QByteArray prepareScript;
    // Given the temporary file, the SHA-256 in hex and the size: prints the program's path, or
    // exits with `notIntactStatus` when the bytes are not the release's.
    QByteArray finishScript;
    // The temporary file's name starts with it (".vantled-").
    QString partPrefix;
    // What the person is told when the folder can't be made, the program can't be put in place
    // (each followed by the script's own words), or it didn't arrive intact.
    QString folderFailure;
    QString finishFailure;
    QString notIntact;

    static constexpr int notIntactStatus = 4;

    // Uploads and verifies `binary` (the release's executable) the way `how` says; returns the
    // program's path on the server. Fails with CoreError in `how`'s words.
    static QCoro::Task<QString> upload(std::shared_ptr<SshSession> session, CarriedUpload how, QByteArray binary,
                                       DaemonRelease release);

    // `sh -c '<script>' <name> '<arg>'…`: the script and every argument single-quoted.
    static QString scriptCommand(const QString &name, const QByteArray &script, const QStringList &args = {});
    static QString firstLine(const QByteArray &output);
    // `what`, then what the script said on standard error, if anything.
    static QString failureText(const QString &what, const CommandResult &result);
    // Writes `bytes` over SFTP to the new file `part` (mode 0700), in pieces; a failed transfer
    // removes what was written and rethrows.
    static QCoro::Task<void> sendPart(std::shared_ptr<SshSession> session, QString part, QByteArray bytes);
};
