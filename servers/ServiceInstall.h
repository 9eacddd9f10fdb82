#pragma once

// Installing the account service the app carries (vantle-service) on a server, for the login
// user, over one logged-in SSH session: the executable goes up over SFTP under a temporary name,
// its SHA-256 and size are checked on the server against the signed release, it is renamed into
// place, a copy of it already running is stopped, and it is started listening on the server's
// loopback only: as a systemd user service where the login has a user manager, else as a process
// of its own (or, by the person's choice, on every address of the server, so that computers reach
// it without an SSH connection). Then its certificate's pin is read.
//
// The program lives at ~/.local/share/vantle-service/bin/vantle-service and keeps its data in
// ~/.local/share/vantle-service. How it was last started is kept beside it, in serve.conf
// ("how=systemd" or "how=process", "address=", "port="), so that it is started again as it was:
// by Set Up or a server's page when it is found stopped, and, where it runs as a process of its
// own, by the server's daemon when that starts. Every script run on the server is fixed text;
// what varies goes in as single-quoted positional parameters.

#include "core/daemon/DaemonRelease.h"

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class SshSession;

namespace CarriedService {
// The app's own "vantle-service" folder among its carried copies (ProgramPlaces): the build
// folder's share/vantle/vantle-service, or the package's; empty when there is none.
QString mainFolder();

// A verified carried service for one platform.
struct Release {
    DaemonRelease release;
    QByteArray binary; // the unpacked executable
};
// Reads, verifies (the manifest's signature, then the unpacked size and SHA-256) and unpacks the
// release for `platform` from `folder`. Throws UserError saying why there is none.
Release load(const QString &platform, const QString &folder = mainFolder());
} // namespace CarriedService

// Where the service listens on the server: its loopback only (reached through SSH), or every
// address of the server as well.
enum class ServiceListen { loopback, everyAddress };

// What an install left running on the server.
struct ServiceInstallResult {
    DaemonRelease release;
    quint16 port = 0;
    QByteArray pin;       // "sha256:" and the certificate's SHA-256 in hex
    bool systemd = false; // runs as a systemd user service (else as a process of its own)
    ServiceListen listen = ServiceListen::loopback;
};

// The service found on a server: installed there, whether it runs, and how it was last started
// (from before serve.conf was kept: on the default port, on the loopback, and `kept` false).
struct InstalledService {
    bool running = false;
    bool systemd = false;
    quint16 port = 0;
    ServiceListen listen = ServiceListen::loopback;
    bool kept = false;
};

class ServiceInstall {
public:
    // The port the service listens on, on the server's loopback; while another program holds
    // it, Set Up's fresh install takes the first free one of the next `portsAfterDefault`.
    static constexpr quint16 defaultPort = 8443;
    static constexpr int portsAfterDefault = 20;
    using Result = ServiceInstallResult;
    using Listen = ServiceListen;

    // The whole install: the server's platform, the carried release for it from `folder` (verified
    // and unpacked before anything is sent), upload, start, pin. While another program holds `port`,
    // the next `alsoTry` ports are tried in turn (the result says which it runs on).
    // Throws UserError / CoreError with a sentence for the person (CoreError::portTaken for the
    // port taken, the service not starting, a transfer that did not arrive intact).
    static QCoro::Task<Result> install(std::shared_ptr<SshSession> session, quint16 port = defaultPort,
                                       QString folder = CarriedService::mainFolder(), Listen listen = Listen::loopback,
                                       int alsoTry = 0);
    // Uploads and verifies the release and renames it into place; returns the program's path.
    static QCoro::Task<QString> upload(std::shared_ptr<SshSession> session, CarriedService::Release release);
    // Stops a copy already running, starts the installed one on `port` and reads its pin. Throws
    // CoreError::portTaken when another program holds `port`.
    static QCoro::Task<Result> start(std::shared_ptr<SshSession> session, quint16 port, Listen listen = Listen::loopback);
    // The service installed on the server, or none when there is none. Throws when the server
    // could not be asked.
    static QCoro::Task<std::optional<InstalledService>> look(std::shared_ptr<SshSession> session);
    // What the look script printed; none when it found no service.
    static std::optional<InstalledService> looked(const QByteArray &output);

    // The fixed scripts, for the tests that run them.
    static QByteArray prepareScript();
    static QByteArray finishScript();
    static QByteArray startScript();
    static QByteArray lookScript();
};
