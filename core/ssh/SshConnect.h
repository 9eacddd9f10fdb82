#pragma once

// Connecting and logging in, run on a session's I/O thread (these calls block that thread).

#include "core/ssh/SshTypes.h"

#include <QString>
#include <QStringList>

#include <libssh/libssh.h>

#include <functional>
#include <memory>

class HardwareSigner;

namespace sshlink {
struct KeyFree {
    void operator()(ssh_key key) const { ssh_key_free(key); }
};
using KeyPtr = std::unique_ptr<std::remove_pointer_t<ssh_key>, KeyFree>;

// Opens a TCP connection to host and port, trying each address. Throws
// CoreError::connectionFailed with the kind the failure shows.
int openTcp(const QString &host, quint16 port);

// A libssh session over `fd` (which it takes over) with the key exchange done. A non-empty
// `preferredHostKey` ("<type> <base64>") puts its algorithms first. Throws
// CoreError::connectionFailed.
ssh_session handshake(int fd, const QString &host, quint16 port, const QString &user, const QString &preferredHostKey,
                      bool compress);

// The host key the server presented.
HostIdentity presentedIdentity(ssh_session session);

// Throws CoreError::hostKeyChanged unless the server's key is the pinned one (an empty pin pins
// nothing and so matches nothing).
void checkPin(ssh_session session, const QString &pinnedHostKey);

enum class Auth { success, denied, partial, error };

// Password, or keyboard-interactive answered with the password when the server only offers that.
Auth password(ssh_session session, const QString &password);
Auth publicKey(ssh_session session, ssh_key privateKey);
// Runs one libssh authentication call to its end, noticing a hang-up at once.
int authCall(ssh_session session, const std::function<int()> &call);
// Whether the server would accept the key, without signing.
Auth tryPublicKey(ssh_session session, ssh_key publicKey);
// A public-key login with the keys of the SSH agent set on the session.
Auth agentKeys(ssh_session session);
// "publickey", "password", ... after a first attempt (or none()).
QStringList offeredMethods(ssh_session session);

// The private key in OpenSSH or PEM text; null when unreadable.
KeyPtr privateKeyFromText(const QString &text);
// The key a signer signs with, as libssh needs it; null when the signer can't be used here.
KeyPtr privateKeyFromSigner(const HardwareSigner &signer);
// The public key of a public line; null when unreadable.
KeyPtr publicKeyFromLine(const QString &line);

// Whether two keys have the same public half.
bool samePublicKey(ssh_key a, ssh_key b);

// Turns an authentication error into the session's error text.
QString stoppedText(ssh_session session);
} // namespace sshlink
