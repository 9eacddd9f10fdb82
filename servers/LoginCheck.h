#pragma once

// The login check (which of the user's keys a server would accept, asked without signing
// anything), one real key login, and small tests on host names.

#include "core/Date.h"
#include "servers/ManagedKey.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class SshKeyLibrary;
class SshSession;
struct DeviceKey;
struct LoginOptions;
struct Server;
struct SyncDevice;

// Which of the user's keys a server accepts.
struct LoginCheck {
    QList<ManagedKey> usable;    // accepted, private half on this device
    QList<ManagedKey> elsewhere; // accepted, private half only on another of the user's devices
    bool takesPassword = false;
    bool takesKeys = false;
    // Whether the server runs Windows, as its SSH greeting tells; none when it tells nothing.
    std::optional<bool> windows;

    bool operator==(const LoginCheck &) const = default;
};

// The state of a screen that runs a login check.
struct LoginCheckState {
    enum class Case { checking, done, failed };

    Case state = Case::checking;
    LoginCheck check; // done only

    static LoginCheckState checking() { return {Case::checking, {}}; }
    static LoginCheckState done(LoginCheck check) { return {Case::done, std::move(check)}; }
    static LoginCheckState failed() { return {Case::failed, {}}; }

    bool operator==(const LoginCheckState &other) const
    {
        return state == other.state && (state != Case::done || check == other.check);
    }
};

// At most this many public keys are sent to a server in one check.
inline constexpr int loginCheckKeyLimit = 10;

// The keys a login check asks about, best first, at most loginCheckKeyLimit: keys that are not
// enclave keys, are held here, or have a recent holder among the account's devices (all of them
// while the account gives no last-seen dates).
QList<ManagedKey> loginCheckCandidates(const SshKeyLibrary &library, const QList<SyncDevice> &devices,
                                       const std::optional<DevicesSeen> &devicesSeen, const std::optional<QUuid> &serverID,
                                       Date now);

// The check's answer from the server's login options for the candidates.
LoginCheck loginCheckResult(const QList<ManagedKey> &candidates, const QSet<QString> &held, const LoginOptions &options);

// Asks the server which of the user's keys it would accept, signing nothing. The caller refreshes
// the account's last-seen dates first (without force) and passes the account's devices and dates.
// Throws what the core layer's loginOptions throws.
QCoro::Task<LoginCheck> checkLogin(const SshKeyLibrary &library, QList<SyncDevice> devices,
                                   std::optional<DevicesSeen> devicesSeen, std::optional<QUuid> serverID, QString host,
                                   quint16 port, QString pinnedHostKey, QString user, std::shared_ptr<SshSession> via);

// Logs in to the server with one key and returns the session. This device's key comes from
// `cachedDeviceKey` (loaded into it when empty); another key from the vault, as a private text or
// an enclave signer. Throws KeyAccessProblem::notHeld when this device has neither; errors of the
// vault or the login pass unchanged.
QCoro::Task<std::shared_ptr<SshSession>> tryKeyLogin(ManagedKey key, Server server, std::shared_ptr<SshSession> via,
                                                     std::optional<DeviceKey> *cachedDeviceKey);

// The name this device's key is made with when a login needs it first: the host name, "mac"
// when the system gives none.
QString localDeviceKeyName();

// This device's own key: the one in `cache` when it holds one, else loaded (or made) under
// localDeviceKeyName() and kept in `cache` when one is given.
DeviceKey localDeviceKey(std::optional<DeviceKey> *cache);

// Whether the host is on the local network: a ".local" name, a private or link-local IPv4
// address, or a unique-local or link-local IPv6 address (brackets allowed).
bool isLocalHostName(const QString &host);
// Whether the host is this machine, on the local network, or in the shared address space
// 100.64.0.0/10.
bool isLocalhost(const QString &host);
// The daemon connection's name for the same test.
inline bool isPrivateHost(const QString &host)
{
    return isLocalhost(host);
}
// The ".ssh" folder in the user's real home folder.
QString localSshFolder();
