/*
 * Collects the secrets handed out per hop and answers signature requests, both by walking the same
 * list of a work's hops. A request passes three checks in order: its bytes must parse as an SSH
 * login, a hop must match its user and key, and the signer found must hold that same key. Only
 * then does sign() run, over the request's bytes as they came. A failed check, or an exception
 * while getting the signer or signing, becomes an answer with the request's id and an error text.
 * Nothing is kept between calls.
 */
#include "tunnel/TunnelSigning.h"

#include "core/keys/HardwareSigner.h"
#include "core/keys/SshWire.h"
#include "servers/ConnectionErrors.h"

#include <QCoreApplication>

namespace TunnelSigning {

namespace {
// The pointers lead into `work` itself, so they hold only while it lives and its hop lists stay
// unchanged. The plan's hops come before those of the served entries, and a server on both ways is
// listed twice.
QList<const TunnelPlan::Hop *> hopsOf(const TunnelWork &work)
{
    QList<const TunnelPlan::Hop *> hops;
    if (work.plan)
        for (const auto &hop : work.plan->hops)
            hops << &hop;
    for (const auto &entry : work.served)
        for (const auto &hop : entry.hops)
            hops << &hop;
    return hops;
}

// `f` must return an optional, so that the empty braces in the handler mean "none" and the
// caller's value_or() turns it into an empty string.
template <typename F>
auto orNone(F &&f) -> decltype(f())
{
    try {
        return f();
    } catch (const std::exception &) {
        // A secret that cannot be read is simply not handed.
        return {};
    }
}

TunnelSignature refusal(const QUuid &id, QString text)
{
    return TunnelSignature{id, std::nullopt, std::move(text)};
}
} // namespace

QMap<QUuid, HandedLogin> handedLogins(const TunnelWork &work, const TunnelSecrets &secrets)
{
    QMap<QUuid, HandedLogin> out;
    for (const auto *hop : hopsOf(work)) {
        // The first hop that yields a secret wins for its id. A hop that yielded nothing was not
        // inserted, so a later hop with the same id is still tried.
        if (out.contains(hop->id))
            continue;
        HandedLogin login;
        if (hop->login.kind == TunnelPlan::Login::Kind::savedKey && secrets.softwareKey)
            login.privateKey = orNone([&] { return secrets.softwareKey(hop->login.fingerprint); }).value_or(QString());
        // The password is looked up whatever kind of login the hop uses, so one entry can carry
        // both a key and a password.
        if (secrets.password)
            login.password = orNone([&] { return secrets.password(hop->id); }).value_or(QString());
        if (!login.privateKey.isEmpty() || !login.password.isEmpty())
            out.insert(hop->id, login);
    }
    return out;
}

std::optional<LoginRequest> readLoginRequest(const QByteArray &data)
{
    // RFC 4252: session id, SSH_MSG_USERAUTH_REQUEST, user, service, "publickey", TRUE,
    // algorithm, key blob; nothing after.
    ssh_wire::Reader reader(data);
    const auto session = reader.string();
    if (!session || session->isEmpty() || reader.byte() != quint8(50))
        return std::nullopt;
    const auto user = reader.string();
    // The reads run left to right and each moves the reader on, so the order of these conditions
    // is the order of the fields in the request.
    if (!user || reader.string() != QByteArray("ssh-connection") || reader.string() != QByteArray("publickey")
        || reader.byte() != quint8(1))
        return std::nullopt;
    const auto algorithm = reader.string();
    const auto blob = reader.string();
    if (!algorithm || !blob || !reader.atEnd())
        return std::nullopt;
    // The blob names its own algorithm; the request must name the same one.
    ssh_wire::Reader key(*blob);
    if (key.string() != *algorithm)
        return std::nullopt;
    return LoginRequest{QString::fromUtf8(*user), *blob};
}

QCoro::Task<TunnelSignature> signTunnelRequest(TunnelSignRequest request, TunnelWork work, TunnelSecrets secrets)
{
    const auto login = readLoginRequest(request.data);
    if (!login)
        co_return refusal(request.id,
                          QCoreApplication::translate("TunnelSigning", "Vantle signs only the tunnel's own SSH logins."));
    // The key must be the one a hop of the current work logs in with, as that hop's user.
    bool matches = false;
    for (const auto *hop : hopsOf(work)) {
        // A hop that is not pinned to its host key gets no signature: whoever answers at its
        // address could be logged in as the person.
        if (hop->user != login->user || hop->hostKey.trimmed().isEmpty())
            continue;
        const bool device = hop->login.kind == TunnelPlan::Login::Kind::deviceKey;
        const bool saved = hop->login.kind == TunnelPlan::Login::Kind::savedKey;
        // A request without a fingerprint stands for the device key and matches only deviceKey
        // hops; one with a fingerprint matches only a savedKey hop with the same fingerprint. Hops
        // with another kind of login never match.
        if (!(device ? !request.fingerprint : saved && request.fingerprint == hop->login.fingerprint))
            continue;
        // The user and fingerprint alone don't decide: the key inside the bytes to be signed must
        // also equal the hop's public key.
        if (ssh_wire::publicLineBlob(hop->login.publicLine) == login->keyBlob)
            matches = true;
    }
    if (!matches)
        co_return refusal(request.id,
                          QCoreApplication::translate("TunnelSigning", "Vantle signs only logins to the tunnel's own servers."));

    // The signer stays null when its source isn't set or returns none, and both cases get the same
    // refusal below.
    std::shared_ptr<HardwareSigner> signer;
    try {
        if (request.fingerprint && secrets.keySigner)
            signer = secrets.keySigner(*request.fingerprint);
        else if (!request.fingerprint && secrets.deviceSigner)
            signer = secrets.deviceSigner();
    } catch (const std::exception &e) {
        co_return refusal(request.id, describeConnectionError(e));
    }
    if (!signer)
        co_return refusal(
            request.id,
            QCoreApplication::translate("TunnelSigning", "This computer doesn't have the key that server logs in with."));
    // The signer was looked up by fingerprint or as the device key, not by the blob, so its own
    // public key is compared before anything is signed.
    if (signer->publicKeyBlob() != login->keyBlob)
        co_return refusal(request.id,
                          QCoreApplication::translate("TunnelSigning", "Vantle signs only logins to the tunnel's own servers."));
    try {
        const auto signature = ssh_wire::ecdsaSignature(signer->algorithm(), signer->sign(request.data));
        if (!signature)
            co_return refusal(request.id, QCoreApplication::translate("TunnelSigning", "The key made no usable signature."));
        co_return TunnelSignature{request.id, *signature, std::nullopt};
    } catch (const std::exception &e) {
        co_return refusal(request.id, describeConnectionError(e));
    }
}

} // namespace TunnelSigning
