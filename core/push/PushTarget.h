#pragma once

// This device's registration at the push gateway: where pushes for it are sent, and the secret the
// gateway issued for it. Kept in the vault (the secret never goes to a plain file).

#include <QString>
#include <QUrl>

#include <optional>

struct PushTarget {
    QUrl gateway;
    QString targetID;
    QString secret;
    QString token;
    QString environment;

    // The saved target; none when none is saved or the vault cannot be read (logged without
    // the secret).
    static std::optional<PushTarget> load();
    // Stores this target in place of the saved one. Throws VaultError.
    void save() const;
    // Removes the saved target. Throws VaultError.
    static void forget();

    bool operator==(const PushTarget &) const = default;
};
