// Asking the user's other devices for an SSH key's private half, and answering their requests.

#include "account/SyncHost.h"
#include "account/SyncService.h"

#include "core/Errors.h"
#include "core/Log.h"
#include "servers/KeyAccessProblem.h"

#include <algorithm>

// Moves a private key between the user's devices by way of requests kept in the account. One side
// calls requestKey and later polls receivedKey with the id it got; the other side answers a listed
// request with sendKey or declineKeyRequest, which then drop it from the service's list. Asking
// and sending both need the owner's confirmation first, and count as refused when no confirmsOwner
// is set. The service can be destroyed during any wait, so each method holds the account itself
// and checks a QPointer before touching members again.
QCoro::Task<QString> SyncService::requestKey(ManagedKey key)
{
    const auto account = m_account;
    if (!account || !host())
        throw NotSignedIn();
    QPointer<SyncService> self(this);
    const bool owner = confirmsOwner
        ? co_await confirmsOwner(QStringLiteral("Copy ") + key.name + QStringLiteral(" to this computer."))
        : false;
    // A refusal ends here, before the account has been asked for anything.
    if (!owner)
        throw TaskCancelled();
    const QString id = co_await account->requestKey(key.fingerprint);
    // The request already exists in the account, so its id is returned even when the service is
    // gone.
    if (!self)
        co_return id;
    // Brings the device list and last-seen times up to date for keyHolders below. If a run is
    // already under way this returns at once and the present lists are used.
    co_await syncNow();
    if (!self)
        co_return id;
    const auto [recent, stale] = keyHolders(key.privateOn, thisDeviceID(), m_devices, m_devicesSeen, Clock::current().now());
    QStringList targets;
    for (const KeyHolder &holder : recent)
        targets << holder.id;
    // Telling the holders only wakes them sooner: each finds the request at its next pull, so the
    // request stands (and is waited on) when this fails.
    try {
        const int reached = co_await account->announceKeyRequest(id, targets);
        qCInfo(lcSync, "key request sent to %d of %lld devices", reached, qlonglong(targets.size()));
    } catch (const std::exception &error) {
        qCWarning(lcSync, "telling the devices of a key request failed: %s", qUtf8Printable(errorText(error)));
    }
    co_return id;
}

QCoro::Task<void> SyncService::declineKeyRequest(KeyRequest request)
{
    const auto account = m_account;
    if (!account)
        throw NotSignedIn();
    QPointer<SyncService> self(this);
    co_await account->declineKeyRequest(request.id);
    if (!self)
        co_return;
    // Starts from the list as it stands after the wait, so a request that came in meanwhile is
    // kept.
    QList<KeyRequest> left = m_keyRequests;
    left.removeIf([&](const KeyRequest &r) { return r.id == request.id; });
    setKeyRequests(left);
}

QCoro::Task<void> SyncService::sendKey(KeyRequest request)
{
    const auto account = m_account;
    SyncHost *h = host();
    if (!account || !h)
        throw NotSignedIn();
    const QList<ManagedKey> keys = h->sshKeys();
    const auto key = std::find_if(keys.cbegin(), keys.cend(),
                                  [&](const ManagedKey &k) { return k.fingerprint == request.keyFingerprint; });
    if (key == keys.cend())
        throw KeyAccessProblem::notHeld(QStringLiteral("that key"));
    const ManagedKey chosen = *key;
    QPointer<SyncService> self(this);
    const bool owner = confirmsOwner ? co_await confirmsOwner(QStringLiteral("Send ") + chosen.name + QStringLiteral(" to ")
                                                              + request.deviceName + QLatin1Char('.'))
                                     : false;
    // A refusal is no error here: the request simply stays listed and can be answered later. The
    // host is looked up again because the question may have stayed open for long.
    if (!owner || !self || !host())
        co_return;
    // The private half is read only after the owner has agreed.
    const std::optional<QString> text = host()->privateKeyText(chosen.fingerprint);
    if (!text)
        throw KeyAccessProblem::notHeld(chosen.name);
    // The client seals it to the asking device's key as the account's device list registers it.
    co_await account->sendKey(request.id, *text);
    if (!self)
        co_return;
    QList<KeyRequest> left = m_keyRequests;
    left.removeIf([&](const KeyRequest &r) { return r.id == request.id; });
    setKeyRequests(left);
}

QCoro::Task<std::optional<QString>> SyncService::receivedKey(QString requestId, QString fingerprint)
{
    const auto account = m_account;
    if (!account || !host())
        throw NotSignedIn();
    QPointer<SyncService> self(this);
    const std::optional<QString> text = co_await account->receivedKey(requestId);
    // No text yet gives an empty result rather than an error, so the caller can ask again.
    if (!text || !self || !host())
        co_return std::nullopt;
    // Only the key that was asked for is taken, whatever another device sent.
    if (host()->fingerprintOf(*text) != fingerprint)
        throw CoreError::failed(tr("The key that came is not the one this device asked for."));
    // Text that is no key has no fingerprint, which never equals the one asked for, so it has been
    // refused above as well.
    co_return text;
}
