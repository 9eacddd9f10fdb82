#pragma once

// The logins the app hands the tunnel helper (software key texts and saved SSH passwords of the
// servers on the way) and the signatures it makes for the helper's logins with keys that never
// leave the app. It signs only an SSH public-key login to a server of the current work, as that
// server's login user, with the key that hop logs in with.

#include "core/tunnel/TunnelMessage.h"

#include <QMap>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class HardwareSigner;

// Where the secrets come from; each may throw, which counts as none (or as the answer's error).
struct TunnelSecrets {
    // A software key's private text by fingerprint.
    std::function<std::optional<QString>(const QString &fingerprint)> softwareKey;
    // The signer of a key kept by the app, by fingerprint; none when this device does not hold it.
    std::function<std::shared_ptr<HardwareSigner>(const QString &fingerprint)> keySigner;
    // This device's key, when it exists already (never made here).
    std::function<std::shared_ptr<HardwareSigner>()> deviceSigner;
    // The server's saved SSH password; none or empty when there is none.
    std::function<std::optional<QString>(const QUuid &server)> password;
};

namespace TunnelSigning {

QMap<QUuid, HandedLogin> handedLogins(const TunnelWork &work, const TunnelSecrets &secrets);

// The answer to one request of the helper, made for `work` (the work the tunnel carries now);
// every failure is the answer's error text.
QCoro::Task<TunnelSignature> signTunnelRequest(TunnelSignRequest request, TunnelWork work, TunnelSecrets secrets);

// What a request asks to sign, read as an SSH public-key login request; none when it is not one.
struct LoginRequest {
    QString user;
    QByteArray keyBlob;
};
std::optional<LoginRequest> readLoginRequest(const QByteArray &data);

} // namespace TunnelSigning
