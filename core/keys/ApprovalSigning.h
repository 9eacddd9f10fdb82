#pragma once

// What a signed approval answer covers. The layout is shared with the daemon, which checks the
// signature against the public key this device registered ("devices.register"): see "Signed
// approval answers" in docs/daemon-protocol.md.

#include <QByteArray>
#include <QString>

// The bytes an approval answer's signature covers: the tag "vantle-approval-v1" and the five
// texts, each as a 4-byte big-endian length and its UTF-8 bytes, then the expiry as an 8-byte
// big-endian signed number of seconds since 1970.
QByteArray approvalSigningMessage(const QString &sessionId, const QString &approvalId, const QString &optionId,
                                  const QString &actionHash, const QString &nonce, qint64 expiresAt);

// A fresh nonce for one signed answer: 16 random bytes as 32 lower-case hex digits.
QString newApprovalNonce();
