#pragma once

// A loopback sshd for the end-to-end tests that logs in a throwaway account (made only as root
// with CI=true) with its password, the test daemon or vantled behind it, and the account's home
// folder and keys owned by that account.

#include "SshServer.h"
#include "TestDaemonProcess.h"
#include "VantledProcess.h"

#include <memory>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

struct ShellRig {
    testing_support::ThrowawayAccount account;
    std::unique_ptr<testing_support::SshServer> sshd;
    std::unique_ptr<testing_support::TestDaemonProcess> daemon;
    std::unique_ptr<testing_support::VantledProcess> vantled;
    uid_t uid = 0;

    // False when the account could not be made or the folders not handed to it. With
    // `realDaemon`, vantled is behind the sshd (given `vantledArguments`), else the test daemon.
    bool start(bool realDaemon = false, const QStringList &vantledArguments = {QStringLiteral("--test-hooks")})
    {
        if (!account.isReady())
            return false;
        testing_support::SshServer::Options options;
        options.passwordLogins = true;
        sshd = std::make_unique<testing_support::SshServer>(options);
        if (realDaemon)
            vantled = std::make_unique<testing_support::VantledProcess>(sshd->daemonSocketPath(), vantledArguments);
        else
            daemon = std::make_unique<testing_support::TestDaemonProcess>(QStringList{}, sshd->daemonSocketPath());
        uid = ::getpwnam(account.name().toLocal8Bit().constData())->pw_uid;
        return ::chmod(sshd->folder().toLocal8Bit().constData(), 0711) == 0
            && ::chmod(sshd->daemonSocketPath().toLocal8Bit().constData(), 0777) == 0
            && ::chown(sshd->homeFolder().toLocal8Bit().constData(), uid, 0) == 0
            && ::chown((sshd->homeFolder() + "/.ssh").toLocal8Bit().constData(), uid, 0) == 0
            && ::chown(sshd->authorizedKeysPath().toLocal8Bit().constData(), uid, 0) == 0;
    }
};
