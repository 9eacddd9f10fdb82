#pragma once

// Installs the tunnel helper the way this desktop allows: the app's own copy goes, as root and
// read-only for everyone else, to a system folder, and gets the one file capability it needs
// (CAP_NET_ADMIN, to set up its network device), with the person's consent through pkexec (or
// sudo where it needs no password; run as root, it installs directly). The helper then runs as
// the person. An installed package already placed its helper as root and gave it the capability:
// that copy is the installed one, and is never copied again.

#include "core/ProgramPlaces.h"
#include "tunnel/DirectTunnel.h"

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
    QString installedProgram() const override { return m_installedPath; }
    QString manualCommand() const override;
    QString appFolder() const override;

    // Whether the file's capabilities give CAP_NET_ADMIN, permitted and effective.
    static bool hasNetAdmin(const QString &path);

private:
    QString m_appCopy;
    QString m_installedPath;
};
