#pragma once

// Texts the access screens build from what a server's authorized keys hold.

#include "servers/AuthorizedKeysPlace.h"

#include <QString>

// A fingerprint as a row shows it: "SHA256:" + the digest's first 6 characters + "…" + its last 4
// when the digest (without "SHA256:") has 13 characters or more; otherwise as given.
QString shortFingerprint(const QString &fingerprint);
