#pragma once

// The account's items and the other devices' requests for SSH keys, as the account client gives
// them.

#include <QByteArray>
#include <QString>

// One item of a kind: its id and its JSON body as text.
struct SyncItem {
    QString id;
    QByteArray body;
    bool operator==(const SyncItem &) const = default;
};

// Another device asks for the private half of an SSH key this device may hold.
struct KeyRequest {
    QString id;
    QString keyFingerprint;
    QString deviceName; // the asking device's
    QString deviceID;
    bool operator==(const KeyRequest &) const = default;
};
