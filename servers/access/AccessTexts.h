#pragma once

// Texts the access screens build from what a server's authorized keys hold.

#include <QString>

#include <optional>

// Where a key line goes for `user`: "<user>'s ~/.ssh/authorized_keys" (or "~/.ssh/authorized_keys"
// without a user), with the Windows files in parentheses when `windows` is unknown, alone when it
// is true.
QString authorizedKeysPlace(const std::optional<QString> &user, std::optional<bool> windows);

// A fingerprint as a row shows it: "SHA256:" + the digest's first 6 characters + "…" + its last 4
// when the digest (without "SHA256:") has 13 characters or more; otherwise as given.
QString shortFingerprint(const QString &fingerprint);
