/*
 * Takes a login from host name to authenticated libssh session in steps. openTcp makes a connected
 * descriptor, handshake builds a session on it, and checkPin compares the server's key with the
 * pinned one before a login function sends anything secret. The login functions pass their libssh
 * calls through authCall, which switches the session to non-blocking and back, and fromRc turns
 * the result codes into Auth values. Failures up to the pin check are thrown as CoreError; login
 * results are returned, and the key readers return null for input they can't use.
 */
#include "core/ssh/SshConnect.h"

#include "core/Errors.h"
#include "core/Log.h"
#include "core/keys/HardwareSigner.h"
#include "core/ssh/NameLookup.h"
#include "core/ssh/SshIo.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>

#include <functional>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace sshlink {
namespace {
// The limit holds for one address, not the whole attempt: a host with three silent addresses can
// take 60 seconds to fail.
constexpr int connectLimitMs = 20'000;
constexpr long sessionTimeoutSeconds = 30;

QString sshConnectText(const char *text)
{
    return QCoreApplication::translate("SshSession", text);
}

// Local refusals (EACCES, EPERM) count as an unreachable network, since no answer came from the
// host.
CoreError::ConnectionKind kindOfErrno(int error)
{
    switch (error) {
    case ECONNREFUSED:
        return CoreError::ConnectionKind::connectionRefused;
    case ETIMEDOUT:
        return CoreError::ConnectionKind::timedOut;
    case ENETUNREACH:
    case EHOSTUNREACH:
    case ENETDOWN:
    case EHOSTDOWN:
    case EACCES:
    case EPERM:
        return CoreError::ConnectionKind::networkUnreachable;
    default:
        return CoreError::ConnectionKind::otherFailure;
    }
}

// Connects one socket within the limit; returns the descriptor or -1 with errno set.
int connectOne(const addrinfo *ai, int limitMs)
{
    // Non-blocking, so that connect() returns at once and the poll below sets the time limit.
    // SOCK_CLOEXEC keeps the socket from programs this process starts.
    const int fd = socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, ai->ai_protocol);
    if (fd < 0)
        return -1;
    if (connect(fd, ai->ai_addr, ai->ai_addrlen) == 0)
        return fd;
    if (errno != EINPROGRESS) {
        // close() may overwrite errno, which the caller reads to name the failure.
        const int saved = errno;
        close(fd);
        errno = saved;
        return -1;
    }
    pollfd p{fd, POLLOUT, 0};
    const int ready = poll(&p, 1, limitMs);
    if (ready <= 0) {
        close(fd);
        errno = ready == 0 ? ETIMEDOUT : errno;
        return -1;
    }
    // A writable socket only means that the attempt has ended. SO_ERROR tells how: 0 for
    // connected, or a code such as ECONNREFUSED.
    int error = 0;
    socklen_t length = sizeof error;
    getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
    if (error != 0) {
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

// What a server said before its greeting, as it may be shown: printable characters only, on one
// line, at most 120 of them; empty for none.
QString shownPreface(const char *line)
{
    if (!line)
        return {};
    QString text;
    // Tabs and line breaks aren't printable, so they vanish without leaving a space: "a", tab, "b"
    // becomes "ab". simplified() then trims and collapses the spaces that remain.
    for (const QChar c : QString::fromUtf8(line))
        if (c.isPrint())
            text += c;
    text = text.simplified();
    // The ellipsis counts towards the limit: 200 characters become 119 and the ellipsis, 120 in
    // all.
    if (text.size() > 120)
        text = text.left(119) + QChar(0x2026);
    return text;
}

// An RSA key has one type name but several signature algorithms. Null means that the type's own
// name serves as the algorithm.
const char *keyTypeAlgorithms(const QString &type)
{
    if (type == QLatin1String("ssh-rsa"))
        return "rsa-sha2-512,rsa-sha2-256,ssh-rsa";
    return nullptr;
}
} // namespace

int openTcp(const QString &host, quint16 port)
{
    addrinfo hints{};
    // Asks for IPv4 and IPv6 addresses alike; the loop below tries them in the resolver's order.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    const QByteArray name = host.toUtf8();
    const QByteArray service = QByteArray::number(port);
    const int rc = lookUpName(name, service.constData(), &hints, &found);
    if (rc != 0) {
        const QString detail = QString::fromUtf8(gai_strerror(rc));
        if (rc == EAI_NONAME || rc == EAI_FAIL || rc == EAI_AGAIN
#ifdef EAI_NODATA
            || rc == EAI_NODATA
#endif
        )
            throw CoreError::connectionFailed(CoreError::ConnectionKind::hostNotFound, detail);
        throw CoreError::connectionFailed(CoreError::ConnectionKind::otherFailure, detail);
    }
    // The last address tried decides the reported kind: if the first times out and the second
    // refuses, the error is connectionRefused. The starting value counts only for an empty list.
    int lastError = ECONNREFUSED;
    int fd = -1;
    for (addrinfo *ai = found; ai && fd < 0; ai = ai->ai_next) {
        fd = connectOne(ai, connectLimitMs);
        if (fd < 0)
            lastError = errno;
    }
    freeaddrinfo(found);
    if (fd < 0)
        throw CoreError::connectionFailed(kindOfErrno(lastError), QString::fromUtf8(strerror(lastError)));
    // Small packets, such as single keystrokes, go out at once instead of waiting for earlier ones
    // to be acknowledged.
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // libssh works on a blocking socket until it switches the session itself.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

ssh_session handshake(int fd, const QString &host, quint16 port, const QString &user, const QString &preferredHostKey,
                      bool compress)
{
    ssh_session session = ssh_new();
    if (!session) {
        // No session owns the descriptor yet, so it is closed here; later failures leave that to
        // ssh_free.
        close(fd);
        throw CoreError::failed(sshConnectText("A connection couldn't be started."));
    }
    const QByteArray hostUtf8 = host.toUtf8();
    const QByteArray userUtf8 = user.toUtf8();
    // libssh reads options through untyped pointers, the port as unsigned int and the timeout as
    // long, so these locals need exactly those types.
    const unsigned int portValue = port;
    const long timeout = sessionTimeoutSeconds;
    const int no = 0;
    socket_t socketFd = fd;
    ssh_options_set(session, SSH_OPTIONS_PROCESS_CONFIG, &no); // never the user's ~/.ssh/config
    ssh_options_set(session, SSH_OPTIONS_HOST, hostUtf8.constData());
    ssh_options_set(session, SSH_OPTIONS_PORT, &portValue);
    // The login functions pass no user name to libssh, which then uses the one set here.
    if (!user.isEmpty())
        ssh_options_set(session, SSH_OPTIONS_USER, userUtf8.constData());
    ssh_options_set(session, SSH_OPTIONS_TIMEOUT, &timeout);
    // Pins are the app's own; no known_hosts file is read or written.
    ssh_options_set(session, SSH_OPTIONS_KNOWNHOSTS, "/dev/null");
    ssh_options_set(session, SSH_OPTIONS_GLOBAL_KNOWNHOSTS, "/dev/null");
    ssh_options_set(session, SSH_OPTIONS_COMPRESSION, compress ? "yes" : "no");
    // With a descriptor set, ssh_connect speaks the protocol over it instead of opening a
    // connection of its own.
    ssh_options_set(session, SSH_OPTIONS_FD, &socketFd);
    // AES-GCM first: processors accelerate it, and bulk transfers go several times faster than
    // with libssh's ChaCha20.
    static const char ciphers[] =
        "aes128-gcm@openssh.com,aes256-gcm@openssh.com,chacha20-poly1305@openssh.com,aes256-ctr,aes128-ctr";
    ssh_options_set(session, SSH_OPTIONS_CIPHERS_C_S, ciphers);
    ssh_options_set(session, SSH_OPTIONS_CIPHERS_S_C, ciphers);
    // A server may hold several host keys, and the client's first algorithm that both sides
    // support decides which it presents. Without the pinned type in front, an unchanged server
    // could present another key and fail checkPin.
    if (!preferredHostKey.isEmpty()) {
        const QString type = preferredHostKey.section(QLatin1Char(' '), 0, 0);
        const char *algorithms = keyTypeAlgorithms(type);
        // For "ssh-rsa" the list starts with its three algorithms, then gains ssh-ed25519 and the
        // ECDSA names; the two rsa-sha2 names are there already and are skipped.
        QByteArray list = algorithms ? QByteArray(algorithms) : type.toLatin1();
        for (const char *other :
             {"ssh-ed25519", "ecdsa-sha2-nistp256", "ecdsa-sha2-nistp384", "ecdsa-sha2-nistp521", "rsa-sha2-512", "rsa-sha2-256"})
            if (!list.split(',').contains(other))
                list += QByteArray(",") + other;
        ssh_options_set(session, SSH_OPTIONS_HOSTKEYS, list.constData());
    }
    if (ssh_connect(session) != SSH_OK) {
        // The error text, greeting and preface belong to the session, so they are read before it
        // is freed.
        const QString detail = sshErrorText(session);
        const bool greeted = ssh_get_serverbanner(session) != nullptr;
        const QString preface = shownPreface(ssh_get_server_preface(session));
        ssh_free(session); // closes the descriptor
        const bool timedOut = detail.contains(QLatin1String("timeout"), Qt::CaseInsensitive)
            || detail.contains(QLatin1String("timed out"), Qt::CaseInsensitive);
        if (timedOut)
            throw CoreError::connectionFailed(CoreError::ConnectionKind::timedOut, detail);
        // Closed before the server's greeting: it turned the connection away (and may have said
        // why first).
        if (!greeted)
            throw CoreError::connectionFailed(CoreError::ConnectionKind::turnedAway, preface);
        // The server greeted but the key exchange failed, for instance because no algorithm suited
        // both sides.
        throw CoreError::connectionFailed(CoreError::ConnectionKind::otherFailure, detail);
    }
    return session;
}

HostIdentity presentedIdentity(ssh_session session)
{
    ssh_key raw = nullptr;
    if (ssh_get_server_publickey(session, &raw) != SSH_OK || !raw)
        throw CoreError::connectionFailed(CoreError::ConnectionKind::otherFailure,
                                          sshConnectText("The server presented no host key."));
    // Owned from here on, so the throw below frees the key too.
    KeyPtr key(raw);
    char *b64 = nullptr;
    if (ssh_pki_export_pubkey_base64(key.get(), &b64) != SSH_OK || !b64)
        throw CoreError::connectionFailed(CoreError::ConnectionKind::otherFailure,
                                          sshConnectText("The server's host key can't be read."));
    const QString type = QString::fromLatin1(ssh_key_type_to_char(ssh_key_type(key.get())));
    const QString blob = QString::fromLatin1(b64);
    ssh_string_free_char(b64);
    HostIdentity id;
    id.hostKey = type + QLatin1Char(' ') + blob;
    id.keyType = type;
    // The fingerprint hashes the decoded key, not its base64 text. The 32-byte hash gives 43
    // characters once the padding is dropped, the form OpenSSH shows.
    const QByteArray raw64 = QByteArray::fromBase64(blob.toLatin1());
    id.fingerprint = QStringLiteral("SHA256:")
        + QString::fromLatin1(
                         QCryptographicHash::hash(raw64, QCryptographicHash::Sha256).toBase64(QByteArray::OmitTrailingEquals));
    return id;
}

void checkPin(ssh_session session, const QString &pinnedHostKey)
{
    const HostIdentity presented = presentedIdentity(session);
    // Only the type and base64 count, so a trailing comment in the pin is ignored. An empty pin
    // splits into one empty part and fails the size check.
    const QStringList pin = pinnedHostKey.simplified().split(QLatin1Char(' '));
    const bool same = pin.size() >= 2 && pin[0] + QLatin1Char(' ') + pin[1] == presented.hostKey;
    if (!same)
        throw CoreError::hostKeyChanged(pinnedHostKey, presented.hostKey);
}

// libssh waits out its whole timeout when the server hangs up during a blocking
// authentication call (as sshd does after too many attempts). The calls run non-blocking here and
// notice the hang-up at once.
int authCall(ssh_session session, const std::function<int()> &call)
{
    constexpr int limitMs = int(sessionTimeoutSeconds * 1000);
    ssh_set_blocking(session, 0);
    QElapsedTimer elapsed;
    elapsed.start();
    int rc = SSH_AUTH_ERROR;
    for (;;) {
        // Each repeat continues the request already under way, so the callable must make the same
        // call with the same data until it stops returning SSH_AUTH_AGAIN.
        rc = call();
        if (rc != SSH_AUTH_AGAIN)
            break;
        if (!ssh_is_connected(session) || (ssh_get_status(session) & (SSH_CLOSED | SSH_CLOSED_ERROR))
            || elapsed.elapsed() > limitMs) {
            rc = SSH_AUTH_ERROR;
            break;
        }
        // POLLOUT is asked for only while output is waiting: a socket is nearly always writable,
        // and the loop would spin. The 100 ms cap brings the checks above round again even if
        // nothing arrives.
        pollfd p{ssh_get_fd(session), short(POLLIN | ((ssh_get_poll_flags(session) & SSH_WRITE_PENDING) ? POLLOUT : 0)), 0};
        poll(&p, 1, 100);
    }
    ssh_set_blocking(session, 1);
    return rc;
}

namespace {
Auth fromRc(int rc)
{
    switch (rc) {
    case SSH_AUTH_SUCCESS:
        return Auth::success;
    case SSH_AUTH_DENIED:
        return Auth::denied;
    case SSH_AUTH_PARTIAL:
        return Auth::partial;
    default:
        return Auth::error;
    }
}
} // namespace

Auth password(ssh_session session, const QString &password)
{
    // Lives for the whole function, because the lambdas capture it by reference and libssh gets
    // its raw pointer.
    const QByteArray secret = password.toUtf8();
    const int methods = ssh_userauth_list(session, nullptr);
    Auth result = Auth::denied;
    // Before any attempt the method list is empty; try the password method first then.
    if (methods == 0 || (methods & SSH_AUTH_METHOD_PASSWORD)) {
        result = fromRc(authCall(session, [&] { return ssh_userauth_password(session, nullptr, secret.constData()); }));
        // Only a denial goes on to keyboard-interactive; success, a partial login and an error are
        // final here.
        if (result != Auth::denied)
            return result;
    }
    // Asked again because the password attempt may have filled in or changed the server's list.
    if (!(ssh_userauth_list(session, nullptr) & SSH_AUTH_METHOD_INTERACTIVE))
        return result;
    int rc = authCall(session, [&] { return ssh_userauth_kbdint(session, nullptr, nullptr); });
    // A round may carry no prompts, and it still needs a reply, so the call is repeated without an
    // answer. A typical login has one hidden prompt, then success.
    for (int round = 0; rc == SSH_AUTH_INFO && round < 4; ++round) {
        const int prompts = ssh_userauth_kbdint_getnprompts(session);
        if (prompts > 1)
            return Auth::denied; // more than a password is asked
        if (prompts == 1) {
            char echo = 0;
            ssh_userauth_kbdint_getprompt(session, 0, &echo);
            if (echo)
                return Auth::denied; // a visible question is not a password prompt
            ssh_userauth_kbdint_setanswer(session, 0, secret.constData());
        }
        rc = authCall(session, [&] { return ssh_userauth_kbdint(session, nullptr, nullptr); });
    }
    // A server still asking after four rounds counts as a denial; fromRc alone would make it an
    // error.
    return fromRc(rc == SSH_AUTH_INFO ? SSH_AUTH_DENIED : rc);
}

Auth publicKey(ssh_session session, ssh_key privateKey)
{
    return fromRc(authCall(session, [&] { return ssh_userauth_publickey(session, nullptr, privateKey); }));
}

// Success means only that the server would take the key: the session isn't logged in until
// publicKey has signed with it.
Auth tryPublicKey(ssh_session session, ssh_key key)
{
    return fromRc(authCall(session, [&] { return ssh_userauth_try_publickey(session, nullptr, key); }));
}

Auth agentKeys(ssh_session session)
{
    return fromRc(authCall(session, [&] { return ssh_userauth_agent(session, nullptr); }));
}

QStringList offeredMethods(ssh_session session)
{
    // The list is 0 until the server has answered a first attempt, which gives an empty result.
    const int methods = ssh_userauth_list(session, nullptr);
    QStringList out;
    if (methods & SSH_AUTH_METHOD_PUBLICKEY)
        out << QStringLiteral("publickey");
    if (methods & SSH_AUTH_METHOD_PASSWORD)
        out << QStringLiteral("password");
    if (methods & SSH_AUTH_METHOD_INTERACTIVE)
        out << QStringLiteral("keyboard-interactive");
    if (methods & SSH_AUTH_METHOD_HOSTBASED)
        out << QStringLiteral("hostbased");
    if (methods & SSH_AUTH_METHOD_GSSAPI_MIC)
        out << QStringLiteral("gssapi-with-mic");
    return out;
}

KeyPtr privateKeyFromText(const QString &text)
{
    // Pasted text may have stray blanks around it or lack its final newline; the parser gets
    // exactly one.
    const QByteArray utf8 = text.trimmed().toUtf8() + '\n';
    ssh_key raw = nullptr;
    // No passphrase or callback is given, so an encrypted key comes back as null.
    if (ssh_pki_import_privkey_base64(utf8.constData(), nullptr, nullptr, nullptr, &raw) != SSH_OK)
        return nullptr;
    return KeyPtr(raw);
}

KeyPtr privateKeyFromSigner(const HardwareSigner &signer)
{
    const auto *enclave = dynamic_cast<const SecureEnclaveSigner *>(&signer);
    if (!enclave)
        return nullptr;
    QByteArray der;
    try {
        der = enclave->blob();
    } catch (const std::exception &) {
        return nullptr;
    }
    // The key's data is OpenSSL's DER; libssh reads it as PKCS#8 PEM.
    QByteArray pem;
    {
        // d2i_AutoPrivateKey moves the pointer it is given, so it gets a separate one.
        const auto *p = reinterpret_cast<const unsigned char *>(der.constData());
        EVP_PKEY *pkey = d2i_AutoPrivateKey(nullptr, &p, long(der.size()));
        BIO *bio = BIO_new(BIO_s_mem());
        if (pkey && bio && PEM_write_bio_PrivateKey(bio, pkey, nullptr, nullptr, 0, nullptr, nullptr) == 1) {
            char *data = nullptr;
            const long length = BIO_get_mem_data(bio, &data);
            // Copied, since BIO_free releases the memory that data points into.
            pem = QByteArray(data, qsizetype(length));
        }
        BIO_free(bio);
        EVP_PKEY_free(pkey);
    }
    if (pem.isEmpty())
        return nullptr;
    ssh_key raw = nullptr;
    const int rc = ssh_pki_import_privkey_base64(pem.constData(), nullptr, nullptr, nullptr, &raw);
    // Both buffers hold the private key, so they are overwritten before the import's result is
    // looked at.
    pem.fill('\0');
    der.fill('\0');
    if (rc != SSH_OK)
        return nullptr;
    return KeyPtr(raw);
}

KeyPtr publicKeyFromLine(const QString &line)
{
    // Anything after the second field is ignored: "ssh-ed25519 AAAA laptop" is read as its type
    // and base64.
    const QStringList parts = line.simplified().split(QLatin1Char(' '));
    if (parts.size() < 2)
        return nullptr;
    const QByteArray type = parts[0].toLatin1();
    const QByteArray b64 = parts[1].toLatin1();
    const ssh_keytypes_e keyType = ssh_key_type_from_name(type.constData());
    if (keyType == SSH_KEYTYPE_UNKNOWN)
        return nullptr;
    ssh_key raw = nullptr;
    if (ssh_pki_import_pubkey_base64(b64.constData(), keyType, &raw) != SSH_OK)
        return nullptr;
    return KeyPtr(raw);
}

bool samePublicKey(ssh_key a, ssh_key b)
{
    // Null matches nothing, not even another null.
    if (!a || !b || ssh_key_type(a) != ssh_key_type(b))
        return false;
    char *first = nullptr;
    char *second = nullptr;
    // The export yields the public half of a private key too, so a private key equals its own
    // public key. If the first export fails, the second is skipped and its pointer stays null.
    const bool exported = ssh_pki_export_pubkey_base64(a, &first) == SSH_OK && ssh_pki_export_pubkey_base64(b, &second) == SSH_OK;
    const bool same = exported && first && second && qstrcmp(first, second) == 0;
    ssh_string_free_char(first);
    ssh_string_free_char(second);
    return same;
}

QString stoppedText(ssh_session session)
{
    const QString detail = sshErrorText(session);
    return detail.isEmpty() ? sshConnectText("The server ended the login.")
                            : sshConnectText("The server ended the login: %1").arg(detail);
}
} // namespace sshlink
