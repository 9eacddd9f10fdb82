#pragma once

// The account's devices as this device trusts them, and their requests for SSH keys. Each pulled
// page lists the devices and the open key requests; a device counts only when a statement sealed
// with the account key vouches for the key the service lists for it, and a request only when one
// of those devices signed it. Keys are sent only to such a request, sealed to the asking device's
// registered key. Part of the account client (SyncAccount), which keeps it alive while its calls run.

#include "core/sync/SyncDevice.h"
#include "core/sync/SyncRecords.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class SyncWire;
struct SyncSigning;

class AccountDevices {
public:
    // Signs its requests as `signing` says at the time of each call.
    AccountDevices(SyncWire &wire, const SyncSigning &signing);

    // The devices a device of the account vouched for (this one included).
    const QList<SyncDevice> &devices() const { return m_devices; }
    const QList<KeyRequest> &keyRequests() const { return m_keyRequests; }

    // Takes a page's "devices" and "keyRequests"; `vouchedKey` gives the signing key a statement
    // of the account gives a device, or none.
    void read(const QJsonObject &page, const std::function<std::optional<QByteArray>(const QString &)> &vouchedKey);

    QCoro::Task<QString> requestKey(QString keyFingerprint);
    // The number of the given devices that are current devices of the account.
    QCoro::Task<int> announceKeyRequest(QString requestId, QStringList deviceIds);
    QCoro::Task<void> declineKeyRequest(QString requestId);
    QCoro::Task<void> sendKey(QString requestId, QString privateKeyText);
    QCoro::Task<std::optional<QString>> receivedKey(QString requestId);
    QCoro::Task<void> cancelKeyRequest(QString requestId);

private:
    QCoro::Task<QJsonObject> call(QByteArray method, QString target, std::optional<QJsonObject> body = std::nullopt);

    SyncWire &m_wire;
    const SyncSigning &m_signing;
    QList<SyncDevice> m_devices;
    QHash<QString, QByteArray> m_deviceKeys;
    QList<KeyRequest> m_keyRequests;
    QSet<QString> m_leftOut; // listed devices without a statement, logged once
};
