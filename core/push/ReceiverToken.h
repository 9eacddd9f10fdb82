#pragma once

// The token that names this device's notification receiver at the push gateway, in place of a
// platform push service's device token: 32 random bytes made once and kept in the keyring. The
// receiver's long poll presents it (as the hexadecimal text the app registered); daemons never
// learn it, so none of them can take another device's pushes.

#include <QByteArray>

namespace ReceiverToken {
// The token, made and stored when there is none. Throws VaultError.
QByteArray loadOrCreate();
} // namespace ReceiverToken
