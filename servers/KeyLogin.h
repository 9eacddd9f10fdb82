#pragma once

// The combined key login: every key this device can use for a server, then the password, offered
// in one SSH login; and what the server's answer says about each key.

#include "core/ssh/SshTypes.h"
#include "servers/KeyLoginOutcome.h"
#include "servers/ManagedKey.h"

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class HardwareSigner;
class SshSession;
struct DeviceKey;
struct Server;

// What a successful key login returns: the session, the position of the accepted key in the
// offered list (the list's length or more: the password was accepted) and the keys refused first.
struct KeyLoginSuccess {
    std::shared_ptr<SshSession> session;
    qsizetype position = 0;
    QList<ManagedKey> refused;
};

// The keys of a login as this device can offer them, gathered before anything is sent.
struct GatheredLoginKeys {
    QList<LoginKey> offered;                // in the order they are offered
    QList<ManagedKey> from;                 // beside each offered key, the key it came from
    QList<qsizetype> positions;             // beside each offered key, its position in the given list
    std::shared_ptr<HardwareSigner> signer; // signs the offered keys without private text
    QList<ManagedKey> passedOver;           // a second hardware key: only one signer goes with a login

    bool isEmpty() const { return offered.isEmpty(); }
};

// Walks `keys` in order: this device's key (kind device with the fingerprint of `deviceRecord`)
// comes from `cachedDeviceKey`, which is loaded (or made) and filled when empty; other keys from
// the key vault, as a private text or an enclave signer. Keys this device holds no private half
// of are skipped. Throws the vault's and the signer's errors.
GatheredLoginKeys gatherLoginKeys(const QList<ManagedKey> &keys, const std::optional<ManagedKey> &deviceRecord,
                                  std::optional<DeviceKey> *cachedDeviceKey);

// The result of a login report: the success when it has a session, else throws KeysRefused with
// what became of each key (passed-over keys count as untried; `elsewhere` is left to the caller).
KeyLoginSuccess keyLoginResult(LoginReport report, const GatheredLoginKeys &gathered, qsizetype keyCount);

// Logs in to `server` (through `via` when given) with the keys in order, then the password.
// Returns the session, the position in `keys` of the accepted key (the count of `keys` when the
// password was accepted) and the keys refused before it. Throws KeyAccessProblem::notHeld when
// there is no password and no key to offer, KeysRefused when nothing was accepted, and the errors
// of the vault and the SSH layer unchanged. `cachedDeviceKey` is used only before the first wait.
QCoro::Task<KeyLoginSuccess> logInWithKeys(QList<ManagedKey> keys, std::optional<QString> password, Server server,
                                           std::shared_ptr<SshSession> via, std::optional<ManagedKey> deviceRecord,
                                           std::optional<DeviceKey> *cachedDeviceKey);
