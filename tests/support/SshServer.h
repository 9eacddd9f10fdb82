#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace testing_support {
// A real OpenSSH server on 127.0.0.1 for integration tests: a free port, a fresh host key, its
// own authorized-keys file, all in a temporary folder, running as the current user. Started by
// the constructor (throws std::runtime_error when it does not come up), killed by its pid when
// the object goes away.
//
// The login's environment points the daemon at the folder: VANTLED_SOCKET and VANTLED_HOME, and
// PATH starts with binFolder(), where a test may put stand-in programs. SFTP starts in
// homeFolder(), where the authorized-keys file lives (.ssh/authorized_keys), so nothing touches
// the real home folder.
class SshServer {
public:
    struct Options {
        bool passwordLogins = false;
        int maxAuthTries = 6;
        QStringList extraConfig;
        // What the server runs for its file service; OpenSSH's own, in its process, when empty.
        QString sftpSubsystem;
    };
    SshServer();
    explicit SshServer(Options options);
    ~SshServer();
    SshServer(const SshServer &) = delete;
    SshServer &operator=(const SshServer &) = delete;

    // 127.0.0.1; under bench/latency-rig the server's side of its link, where sshd then runs in
    // the rig's server namespace (VANTLE_RIG_SERVER_NS and VANTLE_RIG_SERVER_ADDRESS).
    static QString host();
    quint16 port() const { return m_port; }
    qint64 pid() const { return m_process.processId(); }
    // The host key as logins pin it: "ssh-ed25519 <base64>".
    QString hostKey() const { return m_hostKey; }
    QString folder() const { return m_folder.path(); }
    QString homeFolder() const;
    QString authorizedKeysPath() const;
    QString daemonSocketPath() const;
    QString daemonHome() const;
    QString binFolder() const;
    // What sshd logged so far.
    QString log() const;
    // The processes the listener runs for connections (each session has a few): none once every
    // client has logged out and its session has ended.
    int sessionProcesses() const;

    // Appends a public key line to the authorized keys.
    void authorize(const QString &publicLine);
    // Kills the server at once: the listener and every connection process it started (by their
    // pids), so that open sessions end as they would when the machine's sshd goes away.
    void stop();
    // Starts the server again on the same port with the same host key (after stop()).
    void restart();

    // The login name of the current user.
    static QString currentUser();

private:
    void start(quint16 port);
    Options m_options;
    QTemporaryDir m_folder;
    QProcess m_process;
    quint16 m_port = 0;
    QString m_hostKey;
};

// An account with a known password for password logins, made only when the tests run as root
// with CI=true (and removed afterwards); otherwise none, and the caller skips with `reason`.
class ThrowawayAccount {
public:
    ThrowawayAccount();
    ~ThrowawayAccount();
    bool isReady() const { return !m_name.isEmpty(); }
    QString name() const { return m_name; }
    QString password() const { return m_password; }
    QString reason() const { return m_reason; }
    // Lets the account use sudo with its password (a sudoers entry of its own, removed with the
    // account); false when that could not be written.
    bool allowSudo();

private:
    QString m_sudoers;
    QString m_name;
    QString m_password;
    QString m_reason;
    QTemporaryDir m_home;
};
} // namespace testing_support
