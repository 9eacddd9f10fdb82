#pragma once

// Installs the tunnel helper the way this desktop allows: the app's own copy goes to a system
// folder as root's, runnable only by root and one group (0750 root:<group>), and gets the one file
// capability it needs (CAP_NET_ADMIN, to set up its network device), with the person's consent
// through pkexec, else sudo (without a password where it needs none, else with the password the
// person types in the app, handed to sudo over a pipe); run as root, it installs directly. The
// group is the one VANTLE_TUNNEL_GROUP names, else netdev when the person is in it, else the
// person's own group. Beside the helper goes "<helper>.owner", root's own, holding the person's
// user id: the helper refuses to run for anyone else (HelperOwner.h), so another account on this
// computer, even one in the group, cannot take over its routes. The helper then runs as the
// person. An installed package already placed its helper as root's: that copy is the installed
// one and is never copied again; the install then only makes it this person's (its group, mode
// and owner file) and gives it the capability, since a capable helper that is nobody's runs for
// root alone.

#include "core/ProgramPlaces.h"
#include "tunnel/DirectTunnel.h"

#include <optional>

class HelperInstaller final : public HelperInstall {
public:
    // The app's copy: among the app's helper programs (VANTLE_TUNNEL_PROGRAM overrides). The
    // installed one: the package's own copy, or /usr/local/libexec/vantle/vantle-tunnel for a build
    // folder (VANTLE_TUNNEL_INSTALLED overrides).
    HelperInstaller();
    explicit HelperInstaller(const ProgramPlaces::Places &places);

    QString appCopy() const { return m_appCopy; }
    QString installedPath() const { return m_installedPath; }

    bool hasProgram() const override;
    bool installed() const override;
    QCoro::Task<Outcome> install(std::function<void()> prompting) override;
    QCoro::Task<Outcome> installWithPassword(QByteArray password) override;
    QString installedProgram() const override { return m_installedPath; }
    QString manualCommand() const override;
    QString appFolder() const override;

    // The group the helper is installed for: `named` (a name or a number), else netdev when this
    // person is in it, else this person's own group; none when `named` is no group here.
    static std::optional<uint> groupFor(const QString &named);
    // How an install gets root's rights: it is root already, pkexec asks through the desktop's
    // agent, sudo needs no password (-n), or sudo takes the person's password on its input (-S).
    enum class Way { asRoot, pkexec, sudo, sudoPassword };
    // The way an install tries first; none when this computer has neither pkexec nor sudo.
    static std::optional<Way> firstWay(bool root, bool hasPkexec, bool hasSudo);
    // The way tried next after `way` printed `output`: sudo where pkexec found no agent to ask
    // for the password; none when its outcome stands.
    static std::optional<Way> nextWay(Way way, const QString &output, bool hasSudo);
    // What an install run `way` that ended with `exitCode` (-1: it did not end normally) and
    // printed `output` (in the C locale) came to.
    static Outcome outcomeOf(Way way, int exitCode, const QString &output);
    // Whether the file's capabilities give CAP_NET_ADMIN, permitted and effective.
    static bool hasNetAdmin(const QString &path);

private:
    // What one run printed and its exit code (-1: it did not end normally).
    struct Ran {
        int exitCode = -1;
        QString output;
    };
    // Runs the install `way`; `password` (sudoPassword only) is written to sudo and wiped.
    QCoro::Task<Ran> run(Way way, QByteArray password, std::function<void()> prompting);

    QString m_appCopy;
    QString m_installedPath;
};
