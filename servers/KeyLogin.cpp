#include "servers/KeyLogin.h"

#include "core/keys/HardwareSigner.h"
#include "core/keys/SshKeyVault.h"
#include "core/ssh/SshLogins.h"
#include "core/vault/Vaults.h"
#include "servers/KeyAccessProblem.h"
#include "servers/LoginCheck.h"
#include "servers/Server.h"

#include <QCoreApplication>

GatheredLoginKeys gatherLoginKeys(const QList<ManagedKey> &keys, const std::optional<ManagedKey> &deviceRecord,
                                  std::optional<DeviceKey> *cachedDeviceKey)
{
    GatheredLoginKeys gathered;
    const auto offer = [&](LoginKey login, const ManagedKey &key, qsizetype position) {
        gathered.offered.append(std::move(login));
        gathered.from.append(key);
        gathered.positions.append(position);
    };
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const ManagedKey &key = keys.at(i);
        if (key.kind == ManagedKey::Kind::device && deviceRecord && deviceRecord->fingerprint == key.fingerprint) {
            if (gathered.signer) {
                gathered.passedOver.append(key);
                continue;
            }
            const DeviceKey device = localDeviceKey(cachedDeviceKey);
            offer(LoginKey{device.publicLine, std::nullopt}, key, i);
            gathered.signer = device.signer;
            continue;
        }
        if (auto text = SshKeyVault::software(key.fingerprint)) {
            offer(LoginKey{key.publicLine, std::move(*text)}, key, i);
            continue;
        }
        if (key.enclave && gathered.signer) {
            gathered.passedOver.append(key);
            continue;
        }
        if (auto signer = SshKeyVault::enclaveSigner(key.fingerprint)) {
            gathered.signer = std::move(signer);
            offer(LoginKey{key.publicLine, std::nullopt}, key, i);
        }
        // Otherwise only another device holds it: the caller names it among the keys elsewhere.
    }
    return gathered;
}

KeyLoginSuccess keyLoginResult(LoginReport report, const GatheredLoginKeys &gathered, qsizetype keyCount)
{
    const QList<ManagedKey> refused = keysAtIndexes(report.refused, gathered.from);
    if (report.session) {
        qsizetype position = keyCount;
        if (report.used && qsizetype(*report.used) < gathered.positions.size())
            position = gathered.positions.at(qsizetype(*report.used));
        return KeyLoginSuccess{std::move(report.session), position, refused};
    }
    KeyLoginOutcome outcome;
    outcome.refused = refused;
    outcome.unusable = keysAtIndexes(report.unusable, gathered.from);
    outcome.untried = keysAtIndexes(report.untried, gathered.from) + gathered.passedOver;
    outcome.passwordRefused = report.passwordRefused;
    outcome.stopped = report.stopped;
    throw KeysRefused(std::move(outcome));
}

QCoro::Task<KeyLoginSuccess> logInWithKeys(QList<ManagedKey> keys, std::optional<QString> password, Server server,
                                           std::shared_ptr<SshSession> via, std::optional<ManagedKey> deviceRecord,
                                           std::optional<DeviceKey> *cachedDeviceKey)
{
    const GatheredLoginKeys gathered = gatherLoginKeys(keys, deviceRecord, cachedDeviceKey);
    if (!password && gathered.isEmpty())
        throw KeyAccessProblem::notHeld(keys.isEmpty() ? QCoreApplication::translate("KeyAccessProblem", "the chosen key")
                                                       : keys.first().name);
    // The call is made apart from the co_await: g++ 12 destroys temporaries of a co_await expression twice.
    auto login = sshLogIn(server.host, server.port, server.hostKey, server.user, gathered.offered, gathered.signer, password, via,
                          true);
    LoginReport report = co_await std::move(login);
    co_return keyLoginResult(std::move(report), gathered, keys.size());
}
