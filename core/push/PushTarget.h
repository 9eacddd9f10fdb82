#pragma once

// This device's registration at the push gateway: where pushes for it are sent (with the pin of
// the service's own certificate, when the person's service address carries one), and the secret
// the gateway issued for it. Kept in the vault (the secret never goes to a plain file).

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

struct PushTarget {
    QUrl gateway;
    QString targetID;
    QString secret;
    QString token;
    QString environment;
    // The SHA-256 of the gateway's certificate (32 bytes); empty: the system's CAs decide.
    QByteArray pin;

    // The gateway as daemons are given it: its address, followed by "#sha256:<hex>" when pinned.
    QString gatewayAddress() const;

    // The saved target; none when none is saved or the vault cannot be read (logged without
    // the secret).
    static std::optional<PushTarget> load();
    // Stores this target in place of the saved one. Throws VaultError.
    void save() const;
    // Removes the saved target. Throws VaultError.
    static void forget();

    bool operator==(const PushTarget &) const = default;
};
