#pragma once

// Plain records the SSH layer hands to the app.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <variant>

class HardwareSigner;

// A server's host key as fetched before trusting it.
struct HostIdentity {
    QString hostKey;     // "<type> <base64 blob>", the form the server record pins
    QString fingerprint; // "SHA256:" + unpadded Base64 of the blob's SHA-256
    QString keyType;     // "ssh-ed25519", "ecdsa-sha2-nistp256", "rsa-sha2-512", ...

    bool operator==(const HostIdentity &) const = default;
};

// What a server offers a login, found out without signing anything.
struct LoginOptions {
    QStringList methods;   // as the server names them: "publickey", "password", "keyboard-interactive", ...
    bool password = false; // the server takes a password
    QStringList accepted;  // the given public lines the server would accept, in the given order
    QString greeting;      // the server's SSH identification ("SSH-2.0-OpenSSH_9.2p1 Debian-2"); empty if not known

    bool operator==(const LoginOptions &) const = default;
};

// One key offered to sshLogIn: a public line, and the private OpenSSH text when the key is kept
// in software (none for the key the hardware signer signs with).
struct LoginKey {
    QString publicLine;
    std::optional<QString> privateOpenssh;
};

class SshSession;

// What sshLogIn found out. Positions index the offered key list; `used` past the list means the
// password logged in.
struct LoginReport {
    std::shared_ptr<SshSession> session; // none when nothing was accepted
    std::optional<quint32> used;
    QList<quint32> refused;  // keys the server refused
    QList<quint32> unusable; // keys that could not be used here (unreadable text, signer failure)
    QList<quint32> untried;  // keys not reached
    bool passwordRefused = false;
    std::optional<QString> stopped; // why trying stopped early
};

// What is at a path on the server, as its file service reports it.
struct RemoteFileInfo {
    bool folder = false;
    qint64 size = 0;

    bool operator==(const RemoteFileInfo &) const = default;
};

// One run of a shell command.
struct CommandResult {
    int exitStatus = -1; // -1 when the command ended without a status (killed by a signal)
    QByteArray stdOut;
    QByteArray stdErr;

    bool succeeded() const { return exitStatus == 0; }
};

// One line of the login's authorized keys.
struct AuthorizedKey {
    QString line;
    std::optional<QString> fingerprint; // none for a line whose key cannot be read
    QString keyType;                    // the key's type word as the line gives it; empty when none
    std::optional<QString> comment;     // the text after the key, when there is any
    std::optional<QString> options;     // the option list before the key, on restricted lines only

    bool operator==(const AuthorizedKey &) const = default;
};

// What adding or removing an authorized-keys line did.
struct AuthorizedKeyChange {
    QString status;                // "added", "already_present", "replaced" (a new comment), "removed", "not_present"
    QString file;                  // the authorized-keys file
    std::optional<QString> backup; // the copy made before the change

    bool operator==(const AuthorizedKeyChange &) const = default;
};

// The outcome of a sudo request (read, listing).
struct AdminFileRead {
    enum class Kind { bytes, sudoText, tooMuch, passwordNeeded, passwordRefused, notAllowed, noSudo, terminalRequired };
    Kind kind = Kind::bytes;
    QByteArray data; // bytes
    QString text;    // sudoText

    static AdminFileRead ofBytes(QByteArray data) { return {Kind::bytes, std::move(data), {}}; }
    static AdminFileRead ofText(QString text) { return {Kind::sudoText, {}, std::move(text)}; }
    static AdminFileRead of(Kind kind) { return {kind, {}, {}}; }
    bool operator==(const AdminFileRead &) const = default;
};

struct ServerAccount {
    QString name;
    quint32 id = 0;
    bool operator==(const ServerAccount &) const = default;
};

// A server's users and groups, and the login's own ids.
struct ServerAccounts {
    QList<ServerAccount> users;
    QList<ServerAccount> groups;
    std::optional<quint32> uid;
    QList<quint32> groupIDs;
    bool operator==(const ServerAccounts &) const = default;
};

// What removing the daemon from a server did.
struct DaemonUninstallReport {
    QStringList removed;
    QStringList notes;
    bool operator==(const DaemonUninstallReport &) const = default;
};
