#pragma once

// What set-up reads on a server before planning: its system, package manager, the programs it
// has, how the login may use sudo, the service manager, lingering, free space, and what set-up
// installed there before. Read by one read-only script (`script()`), whose "key=value" lines
// `parse` turns into the record; recorded answers make the planner's tests.

#include <QByteArray>
#include <QMap>
#include <QSet>
#include <QString>

#include <optional>

struct ServerProbe {
    QString kernel;  // uname -s: "Linux"
    QString machine; // uname -m: "x86_64"
    QString osID;    // os-release ID: "debian", "ubuntu", "fedora", "arch", "alpine"
    QString osLike;  // os-release ID_LIKE
    QString osName;  // os-release PRETTY_NAME
    QString user;
    QString home;
    QString daemonFolder; // $VANTLED_HOME, else ~/.vantled
    bool root = false;
    QString packageManager;   // "apt-get", "dnf", "yum", "pacman", "zypper", "apk", or empty
    QSet<QString> programs;   // of node, npm, git, bwrap, sudo, systemctl, loginctl, sha256sum
    QString sudo;             // "nopasswd", "password", or empty when there is no sudo
    bool userManager = false; // systemd's user manager answers
    QString unitPath;         // where the vantled user unit goes
    bool unitFile = false;    // the vantled user unit is written
    bool unitEnabled = false;
    std::optional<bool> linger; // none when unknown
    bool container = false;
    std::optional<qint64> freeKiB;       // free space where the daemon's folder goes
    std::optional<QString> daemonSha256; // of the installed executable
    std::optional<QString> daemonVersion;
    QMap<QString, QString> agents; // agent id -> what the shared prefix holds for it ("<package>@<version>")

    bool has(const char *program) const { return programs.contains(QLatin1String(program)); }

    static QByteArray script();
    static ServerProbe parse(const QByteArray &output);
};
