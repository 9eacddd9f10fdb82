/*
 * Works out which of the user's SSH keys a server would accept, and logs in to a server with one
 * key. A check runs in three steps: candidates are picked and ranked from the library, their
 * public lines go to loginOptions, and the answer is split into keys held here and keys held
 * elsewhere. A single login tries this device's own key first, then the two forms the vault can
 * return, and throws when none fits. The host name tests stand apart from that path and judge the
 * text alone, without resolving names.
 */
#include "servers/LoginCheck.h"

#include "core/Clock.h"
#include "core/keys/HardwareSigner.h"
#include "core/keys/SshKeyVault.h"
#include "core/keys/SshKeys.h"
#include "core/ssh/SshLogins.h"
#include "core/ssh/SshSession.h"
#include "core/sync/SyncDevice.h"
#include "core/vault/Vaults.h"
#include "servers/AuthorizedKeysPlace.h"
#include "servers/KeyAccessProblem.h"
#include "servers/Server.h"
#include "servers/SshKeyLibrary.h"

#include <QDir>
#include <QSysInfo>

#include <arpa/inet.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <optional>

namespace {
std::optional<std::array<quint8, 4>> ipv4(const QString &text)
{
    std::array<quint8, 4> bytes{};
    if (inet_pton(AF_INET, text.toLatin1().constData(), bytes.data()) != 1 || text.contains(QChar(0)))
        return std::nullopt;
    return bytes;
}

std::optional<std::array<quint8, 16>> ipv6(QString text)
{
    // A zone ("fe80::1%eth0") names the interface and does not change the address.
    const auto zone = text.indexOf(u'%');
    if (zone >= 0)
        text.truncate(zone);
    std::array<quint8, 16> bytes{};
    if (inet_pton(AF_INET6, text.toLatin1().constData(), bytes.data()) != 1 || text.contains(QChar(0)))
        return std::nullopt;
    return bytes;
}

QString normalised(const QString &host)
{
    return host.trimmed().toLower();
}
} // namespace

bool isLocalHostName(const QString &host)
{
    QString h = normalised(host);
    if (h.endsWith(u".local") || h.endsWith(u".local."))
        return true;
    if (const auto v4 = ipv4(h)) {
        const auto &b = *v4;
        return b[0] == 10 || (b[0] == 172 && b[1] >= 16 && b[1] <= 31) || (b[0] == 192 && b[1] == 168)
            || (b[0] == 169 && b[1] == 254);
    }
    // inet_pton takes no brackets, so they go first: "[fe80::1%eth0]" becomes "fe80::1%eth0", and
    // ipv6() then cuts the zone.
    while (h.startsWith(u'[') || h.startsWith(u']'))
        h.remove(0, 1);
    while (h.endsWith(u'[') || h.endsWith(u']'))
        h.chop(1);
    if (const auto v6 = ipv6(h)) {
        const auto &b = *v6;
        // The link-local block fixes only the top ten bits, so the second byte may be 0x80 to
        // 0xbf: febf::1 matches, fec0::1 does not.
        return b[0] == 0xfc || b[0] == 0xfd || (b[0] == 0xfe && b[1] >= 0x80 && b[1] <= 0xbf);
    }
    return false;
}

bool isLocalhost(const QString &host)
{
    const QString h = normalised(host);
    if (isLocalHostName(h) || h == u"localhost" || h.endsWith(u".localhost"))
        return true;
    if (const auto v4 = ipv4(h)) {
        const auto &b = *v4;
        return b[0] == 127 || (b[0] == 100 && b[1] >= 64 && b[1] <= 127);
    }
    return h == u"::1";
}

QString localSshFolder()
{
    QString home;
    // The account's passwd entry comes before QDir::homePath(), which follows the HOME variable,
    // so a changed HOME does not move the folder.
    if (const passwd *entry = getpwuid(getuid()); entry && entry->pw_dir && *entry->pw_dir)
        home = QString::fromLocal8Bit(entry->pw_dir);
    if (home.isEmpty())
        home = QDir::homePath();
    return QDir(home).filePath(QStringLiteral(".ssh")) + QLatin1Char('/');
}

QList<ManagedKey> loginCheckCandidates(const SshKeyLibrary &library, const QList<SyncDevice> &devices,
                                       const std::optional<DevicesSeen> &devicesSeen, const std::optional<QUuid> &serverID,
                                       Date now)
{
    const auto device = library.deviceKey();
    // The fingerprint that gets rank 0. It stays empty for a password login, and for a device key
    // login when no device key is held here.
    std::optional<QString> preferred;
    if (!serverID) {
        if (device)
            preferred = device->fingerprint;
    } else if (const LoginMethod method = library.loginMethodFor(*serverID); method.isKey()) {
        preferred = method.fingerprint;
    } else if (method.isDeviceKey() && device) {
        preferred = device->fingerprint;
    }
    const std::optional<ServerAccess> access = serverID && library.access().contains(*serverID)
        ? std::optional(library.access().value(*serverID))
        : std::nullopt;
    const auto thisDevice = library.thisDeviceID();
    const auto held = [&](const ManagedKey &k) { return library.held().contains(k.fingerprint); };

    struct Candidate {
        int rank;
        bool listedSomewhere;
        QString lowerName;
        ManagedKey key;
    };
    QList<Candidate> candidates;
    for (const auto &k : library.keys()) {
        // An enclave key is left out only when it is not held here, last-seen dates exist and no
        // other device holding it was seen recently. keyHolders skips this device, so held() is
        // tested separately.
        const bool candidate = !k.enclave || held(k) || !devicesSeen
            || !keyHolders(k.privateOn, thisDevice, devices, devicesSeen, now).first.isEmpty();
        if (!candidate)
            continue;
        // Lower is better: 0 preferred, 1 held and listed for this server, 2 held, 3 the rest. A
        // preferred key ranks 0 even when only another device holds it.
        int rank = 3;
        if (preferred && k.fingerprint == *preferred)
            rank = 0;
        else if (held(k) && access && access->lists(k.fingerprint))
            rank = 1;
        else if (held(k))
            rank = 2;
        candidates.append({rank, !library.serversWithKey(k.fingerprint).isEmpty(), k.name.toLower(), k});
    }
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate &a, const Candidate &b) {
        if (a.rank != b.rank)
            return a.rank < b.rank;
        if (a.listedSomewhere != b.listedSomewhere)
            return a.listedSomewhere;
        return a.lowerName < b.lowerName;
    });
    QList<ManagedKey> out;
    for (const auto &c : candidates) {
        // The limit is applied after sorting, so the keys cut off are the lowest ranked.
        if (out.size() == loginCheckKeyLimit)
            break;
        out.append(c.key);
    }
    return out;
}

LoginCheck loginCheckResult(const QList<ManagedKey> &candidates, const QSet<QString> &held, const LoginOptions &options)
{
    LoginCheck check;
    for (const auto &k : candidates) {
        // Matched on the whole public line, the same text checkLogin sends.
        if (!options.accepted.contains(k.publicLine))
            continue;
        (held.contains(k.fingerprint) ? check.usable : check.elsewhere).append(k);
    }
    check.takesPassword = options.password;
    // Independent of the lists above: a server can offer key logins and still accept none of the
    // candidates.
    check.takesKeys = options.methods.contains(QStringLiteral("publickey"));
    check.windows = runsWindows(options.greeting);
    return check;
}

QCoro::Task<LoginCheck> checkLogin(const SshKeyLibrary &library, QList<SyncDevice> devices,
                                   std::optional<DevicesSeen> devicesSeen, std::optional<QUuid> serverID, QString host,
                                   quint16 port, QString pinnedHostKey, QString user, std::shared_ptr<SshSession> via)
{
    // Everything the library tells is read before the first wait.
    const auto candidates = loginCheckCandidates(library, devices, devicesSeen, serverID, Clock::current().now());
    // A copy, so the answer is sorted by what was held when the question was asked, even if the
    // library changes during the wait.
    const auto held = library.held();
    QStringList lines;
    for (const auto &k : candidates)
        lines.append(k.publicLine);
    const LoginOptions options = co_await loginOptions(host, port, pinnedHostKey, user, lines, via);
    co_return loginCheckResult(candidates, held, options);
}

QString localDeviceKeyName()
{
    const QString name = QSysInfo::machineHostName();
    return name.isEmpty() ? QStringLiteral("mac") : name;
}

DeviceKey localDeviceKey(std::optional<DeviceKey> *cache)
{
    if (cache && *cache)
        return **cache;
    DeviceKey loaded = DeviceKey::loadOrCreate(localDeviceKeyName());
    // Stored only after loadOrCreate has returned, so an exception leaves the cache empty and the
    // next call loads again.
    if (cache)
        *cache = loaded;
    return loaded;
}

QCoro::Task<std::shared_ptr<SshSession>> tryKeyLogin(ManagedKey key, Server server, std::shared_ptr<SshSession> via,
                                                     std::optional<DeviceKey> *cachedDeviceKey)
{
    if (key.kind == ManagedKey::Kind::device) {
        const DeviceKey device = localDeviceKey(cachedDeviceKey);
        // Another device's own key is not this device's key: it is looked up like any other.
        if (sshKeyFingerprint(device.publicLine) == key.fingerprint)
            co_return co_await SshSession::connectWithHardwareKey(server.host, server.port, server.hostKey, server.user,
                                                                  device.publicLine, device.signer, via);
    }
    if (const auto text = SshKeyVault::software(key.fingerprint))
        co_return co_await SshSession::connectWithPrivateKey(server.host, server.port, server.hostKey, server.user, *text, via);
    // Reached only when the vault has no private text for the key. The signer then does the
    // signing, and the key's own public line goes with it.
    if (const auto signer = SshKeyVault::enclaveSigner(key.fingerprint))
        co_return co_await SshSession::connectWithHardwareKey(server.host, server.port, server.hostKey, server.user,
                                                              key.publicLine, signer, via);
    throw KeyAccessProblem::notHeld(key.name);
}
