#pragma once

// Pairing: a device without the account shows an offer (a link, as text and QR code, and a
// six-digit check code); a signed-in device takes the link, shows the same check code for the
// person to compare, and approves it, sealing the account to the offer's one-time key. The offer
// is single use and expires after ten minutes.

#include "core/sync/SyncAccount.h"
#include "core/sync/SyncCrypto.h"
#include "core/sync/SyncWire.h"

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

// What a pairing link holds.
struct PairingLink {
    ServiceAddress service;
    QString offer;
    QByteArray boxKey;    // the offer's one-time X25519 key
    QByteArray deviceKey; // the new device's Ed25519 key
    QString deviceName;

    // "vantle://pair/v1/?…" (the scheme "dornalt" is read too); none when the text is no pairing link.
    static std::optional<PairingLink> parse(const QString &text);
    QString text() const;
    QString checkCode() const { return SyncCrypto::pairingCheckCode(boxKey, deviceKey); }
};

struct PairingCheck {
    QString checkCode;
    std::optional<QString> deviceName;
};

// The check code and device name of a pairing text (trimmed). Throws CoreError when the text is
// no pairing code.
PairingCheck pairingCheck(const QString &qrText);

class PairingOffer {
public:
    // Registers an offer at the service for this device. Throws CoreError.
    static QCoro::Task<std::shared_ptr<PairingOffer>> create(QString serviceAddress, SyncAccount::Local local);

    QString link() const { return m_link.text(); }
    QString checkCode() const { return m_link.checkCode(); }

    // Asks once whether another device approved: the joined account once it has, none before.
    // Throws CoreError (the offer expired, the service refused).
    QCoro::Task<std::shared_ptr<SyncAccount>> approval();

private:
    PairingOffer() = default;
    PairingLink m_link;
    SyncCrypto::BoxKeys m_box;
    SyncAccount::Local m_local;
    std::unique_ptr<SyncWire> m_wire;
};
