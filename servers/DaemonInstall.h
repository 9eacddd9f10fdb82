#pragma once

// Installing the daemon the app carries on a server, over one logged-in SSH session: the
// executable goes up over SFTP under a temporary name, its SHA-256 and size are checked on the
// server, it is renamed into place atomically, and the running daemon is restarted on it.
//
// The program lives at $VANTLED_HOME/bin/vantled, else ~/.vantled/bin/vantled. Every script run on
// the server is fixed text; what varies goes in as single-quoted positional parameters.

#include "servers/BundledDaemon.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class SshSession;

class DaemonInstall {
public:
    // The platform name the carried releases use for the server ("Linux x86_64", "Linux aarch64"),
    // from `uname`; none for a system the app carries no daemon for the shape of (a Windows host
    // without a POSIX shell answers nothing usable).
    static QCoro::Task<std::optional<QString>> platform(std::shared_ptr<SshSession> session);
    static std::optional<QString> platformName(const QString &unameOutput);

    // Uploads and verifies `release` and renames it into place; returns the program's path on the
    // server. Nothing is replaced unless the uploaded bytes hash to the signed release's SHA-256.
    // Fails with CoreError (a transfer that did not arrive intact says so).
    static QCoro::Task<QString> upload(std::shared_ptr<SshSession> session, BundledDaemon::Release release);

    // Restarts the daemon on the installed program: its systemd user service when one is
    // installed, else `vantled stop` and `vantled start` (detached, one instance).
    static QCoro::Task<void> restart(std::shared_ptr<SshSession> session);

    // The whole update: the server's platform, the carried release for it from `folder` (verified
    // and unpacked before anything is sent), upload, restart. Returns the installed release.
    // Throws BundledDaemon::Problem, CoreError.
    static QCoro::Task<DaemonRelease> install(std::shared_ptr<SshSession> session, QString folder = BundledDaemon::mainFolder());

    // The fixed scripts, for the tests that read them.
    static QByteArray prepareScript();
    static QByteArray finishScript();
    static QByteArray restartScript();
};
