// The key library's reasoning about logging in to one server: which method, which keys in which
// order, which keys only other devices hold, and what it remembers afterwards.

#include "servers/SshKeyLibrary.h"

#include "core/Clock.h"
#include "core/Defaults.h"
#include "core/sync/SyncDevice.h"

#include <algorithm>

namespace {
// Sorts stably by rank, then by lower-cased name.
void sortByRankAndName(QList<ManagedKey> &keys, const std::function<int(const ManagedKey &)> &rank)
{
    // Each rank is worked out once before sorting, so the callback does not run again for every
    // comparison. Keys equal in rank and name keep their order.
    QList<std::pair<int, ManagedKey>> ranked;
    ranked.reserve(keys.size());
    for (const auto &k : keys)
        ranked.append({rank(k), k});
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto &a, const auto &b) {
        if (a.first != b.first)
            return a.first < b.first;
        return a.second.name.toLower() < b.second.name.toLower();
    });
    keys.clear();
    for (auto &[r, k] : ranked)
        keys.append(std::move(k));
}
} // namespace

std::optional<ManagedKey> SshKeyLibrary::deviceKey() const
{
    // The kind alone is not enough, because another device's own key has the same kind. Being held
    // here is what makes it this device's key.
    for (const auto &k : m_keys)
        if (k.kind == ManagedKey::Kind::device && isHeld(k.fingerprint))
            return k;
    return std::nullopt;
}

QList<ManagedKey> SshKeyLibrary::keysHere() const
{
    QList<ManagedKey> out;
    for (const auto &k : m_keys)
        if (isHeld(k.fingerprint))
            out.append(k);
    std::stable_sort(out.begin(), out.end(), [this](const ManagedKey &a, const ManagedKey &b) { return sortsBefore(a, b); });
    return out;
}

QList<ManagedKey> SshKeyLibrary::otherKeysHere() const
{
    const auto device = deviceKey();
    QList<ManagedKey> out;
    // Without a device key, every held key counts as another key. Unlike keysHere(), the result
    // stays in library order.
    for (const auto &k : m_keys)
        if (isHeld(k.fingerprint) && (!device || k.fingerprint != device->fingerprint))
            out.append(k);
    return out;
}

qsizetype SshKeyLibrary::indexOfKey(const QString &fingerprint) const
{
    for (qsizetype i = 0; i < m_keys.size(); ++i)
        if (m_keys.at(i).fingerprint == fingerprint)
            return i;
    return -1;
}

std::optional<ManagedKey> SshKeyLibrary::key(const std::optional<QString> &fingerprint) const
{
    const qsizetype index = fingerprint ? indexOfKey(*fingerprint) : -1;
    if (index < 0)
        return std::nullopt;
    return m_keys.at(index);
}

// A server appears once, however many of its logins list the key.
QList<QUuid> SshKeyLibrary::serversWithKey(const QString &fingerprint) const
{
    QList<QUuid> out;
    for (auto it = m_access.begin(); it != m_access.end(); ++it)
        if (it->lists(fingerprint))
            out.append(it.key());
    return out;
}

// Picks the device key unless the server's record lists another held key and not the device key.
// With device key A and key B both held, a record listing only B gives B; one listing A and B, or
// only keys not held here, gives the device key.
LoginMethod SshKeyLibrary::automaticChoice(const QUuid &serverID) const
{
    const auto access = m_access.constFind(serverID);
    if (access == m_access.constEnd())
        return LoginMethod::deviceKey();
    const auto device = deviceKey();
    if (device && access->lists(device->fingerprint))
        return LoginMethod::deviceKey();
    for (const auto &k : m_keys)
        if (isHeld(k.fingerprint) && (!device || k.fingerprint != device->fingerprint) && access->lists(k.fingerprint))
            return LoginMethod::key(k.fingerprint);
    return LoginMethod::deviceKey();
}

LoginMethod SshKeyLibrary::loginMethodFor(const QUuid &serverID) const
{
    const auto stored = m_loginMethods.constFind(serverID);
    // A stored choice wins without a check that its key is still held here.
    return stored != m_loginMethods.constEnd() ? *stored : automaticChoice(serverID);
}

QList<ManagedKey> SshKeyLibrary::keysToTry(const QUuid &serverID) const
{
    const LoginMethod method = loginMethodFor(serverID);
    if (method.isPassword())
        return {};
    const auto device = deviceKey();
    std::optional<QString> preferred;
    // The chosen key may be missing on this device. It then never enters the candidates, and no
    // key gets rank 0.
    if (method.isKey())
        preferred = method.fingerprint;
    else if (device)
        preferred = device->fingerprint;
    // Without a record this is an empty ServerAccess that lists nothing, so ranks 0, 2 and 3
    // remain.
    const ServerAccess access = m_access.value(serverID);
    QList<ManagedKey> candidates;
    for (const auto &k : m_keys)
        if (isHeld(k.fingerprint))
            candidates.append(k);
    // With B chosen, C listed by the server, A the unlisted device key and D neither, the order is
    // B, C, A, D.
    sortByRankAndName(candidates, [&](const ManagedKey &k) {
        if (preferred && k.fingerprint == *preferred)
            return 0;
        if (access.lists(k.fingerprint))
            return 1;
        if (device && k.fingerprint == device->fingerprint)
            return 2;
        return 3;
    });
    return candidates;
}

QList<ManagedKey> SshKeyLibrary::keysElsewhere(const QUuid &serverID, const QList<SyncDevice> &devices,
                                               const std::optional<DevicesSeen> &seen) const
{
    // Read once, so that every key is judged against the same moment.
    const Date at = Clock::current().now();
    auto ordered = m_keys;
    std::stable_sort(ordered.begin(), ordered.end(),
                     [this](const ManagedKey &a, const ManagedKey &b) { return sortsBefore(a, b); });
    const ServerAccess access = m_access.value(serverID);
    QList<ManagedKey> elsewhere;
    QList<ManagedKey> listed;
    for (const auto &k : ordered) {
        if (isHeld(k.fingerprint) || !hasRecentHolder(k, devices, seen, at))
            continue;
        elsewhere.append(k);
        if (access.lists(k.fingerprint))
            listed.append(k);
    }
    // Once the record lists any of these keys, the unlisted ones are dropped. Otherwise all of
    // them are returned, since the record gives no way to choose.
    return listed.isEmpty() ? elsewhere : listed;
}

std::optional<ManagedKey> SshKeyLibrary::keyToCopy(const QUuid &serverID, const QList<SyncDevice> &devices,
                                                   const std::optional<DevicesSeen> &seen) const
{
    const Date at = Clock::current().now();
    std::optional<QString> stored;
    // Only a stored choice is read. The automatic choice names keys held here, and those are
    // skipped below.
    if (const auto method = m_loginMethods.constFind(serverID); method != m_loginMethods.constEnd() && method->isKey())
        stored = method->fingerprint;
    const ServerAccess access = m_access.value(serverID);
    std::optional<ManagedKey> best;
    for (const auto &k : m_keys) {
        if (isHeld(k.fingerprint) || !hasRecentHolder(k, devices, seen, at))
            continue;
        const bool isStored = stored && k.fingerprint == *stored;
        if (!isStored && !access.lists(k.fingerprint))
            continue;
        // The stored key ends the search at once, even when a listed key was already found. Among
        // listed keys the first by lower-cased name wins, and on equal names the earlier one in
        // the library. Unlike keysElsewhere, there is no fallback to unlisted keys.
        if (isStored)
            return k;
        if (!best || k.name.toLower() < best->name.toLower())
            best = k;
    }
    return best;
}

// Stores a device key choice only where the automatic choice would pick another key. Elsewhere the
// entry is removed, so the server keeps following its access record. The callers save afterwards.
void SshKeyLibrary::storeNormalised(const LoginMethod &method, const QUuid &serverID)
{
    auto methods = m_loginMethods;
    if (method.isDeviceKey() && automaticChoice(serverID).isDeviceKey())
        methods.remove(serverID);
    else
        methods.insert(serverID, method);
    setLoginMethods(std::move(methods));
}

void SshKeyLibrary::setLoginMethod(const LoginMethod &method, const QUuid &serverID)
{
    auto methods = m_loginMethods;
    // A device key choice always clears the entry here, so loginMethodFor goes back to the
    // automatic choice, which can be another listed key. chooseLoginMethod keeps an explicit entry
    // in that case.
    if (method.isDeviceKey())
        methods.remove(serverID);
    else
        methods.insert(serverID, method);
    setLoginMethods(std::move(methods));
    save();
    // Called after save(), so a listener that reads the library finds the new choice in place.
    if (onLoginMethodChange)
        onLoginMethodChange(serverID);
}

void SshKeyLibrary::chooseLoginMethod(const LoginMethod &method, const QUuid &serverID)
{
    storeNormalised(method, serverID);
    save();
    if (onLoginMethodChange)
        onLoginMethodChange(serverID);
}

// Records the key that worked as the server's login method. Unlike the two setters above, it does
// not call onLoginMethodChange.
void SshKeyLibrary::noteWorkingKey(const QString &fingerprint, const QUuid &serverID)
{
    const auto device = deviceKey();
    storeNormalised(device && device->fingerprint == fingerprint ? LoginMethod::deviceKey() : LoginMethod::key(fingerprint),
                    serverID);
    save();
}

// Only takes refused keys away from a login already on record: [A, B] with B and X refused becomes
// [A]. If every key was refused, the login stays with an empty list.
void SshKeyLibrary::recordAccess(const QUuid &serverID, const QString &login, const QStringList &refused)
{
    const auto it = m_access.constFind(serverID);
    if (it == m_access.constEnd() || !it->logins.contains(login))
        return;
    const QStringList old = it->logins.value(login);
    QStringList kept;
    for (const auto &fingerprint : old)
        if (!refused.contains(fingerprint))
            kept.append(fingerprint);
    // Nothing was removed, so checkedAt stays as it was and nothing is saved or reported.
    if (kept == old)
        return;
    ServerAccess record = *it;
    record.logins.insert(login, kept);
    record.checkedAt = Clock::current().now();
    auto all = m_access;
    all.insert(serverID, record);
    setAccess(std::move(all));
    save();
    report(SshKeyChange::accessChanged(serverID, record));
}

void SshKeyLibrary::noteKeyLogin(const QUuid &serverID, const QString &login, const QStringList &fingerprints)
{
    const Date at = Clock::current().now();
    ServerAccess record = m_access.value(serverID, ServerAccess{at, {}});
    QStringList list = fingerprints;
    // Duplicates and order are removed first, so the comparison with the stored list below sees
    // only real differences.
    list.removeDuplicates();
    list.sort();
    const auto current = record.logins.constFind(login);
    // An unchanged list is written again only when the record is over an hour old: after 600
    // seconds nothing happens, after 3601 checkedAt is renewed.
    if (current != record.logins.constEnd() && *current == list && at.secondsSince(record.checkedAt) <= 3600)
        return;
    record.logins.insert(login, list);
    record.checkedAt = at;
    auto all = m_access;
    all.insert(serverID, record);
    setAccess(std::move(all));
    save();
    report(SshKeyChange::accessChanged(serverID, record));
}

void SshKeyLibrary::forgetServer(const QUuid &serverID)
{
    auto access = m_access;
    access.remove(serverID);
    setAccess(std::move(access));
    auto methods = m_loginMethods;
    methods.remove(serverID);
    setLoginMethods(std::move(methods));
    save();
}

void SshKeyLibrary::moveServer(const QUuid &from, const QUuid &to)
{
    const auto access = m_access.constFind(from);
    const auto method = m_loginMethods.constFind(from);
    if (access == m_access.constEnd() && method == m_loginMethods.constEnd())
        return;
    std::optional<ServerAccess> moved;
    // Changes go into copies, which keeps the two iterators into the members valid until the
    // setters run.
    auto allAccess = m_access;
    if (access != m_access.constEnd()) {
        // An entry the target already has wins. The old server's entry is removed in either case.
        if (!allAccess.contains(to)) {
            allAccess.insert(to, *access);
            moved = *access;
        }
        allAccess.remove(from);
    }
    auto methods = m_loginMethods;
    if (method != m_loginMethods.constEnd()) {
        if (!methods.contains(to))
            methods.insert(to, *method);
        methods.remove(from);
    }
    setAccess(std::move(allAccess));
    setLoginMethods(std::move(methods));
    save();
    // Reported only when the record was really carried over, and after the save.
    if (moved)
        report(SshKeyChange::accessChanged(to, *moved));
}

void SshKeyLibrary::saveAfterPasswordLogin(AfterPasswordLogin value)
{
    setAfterPasswordLogin(value);
    // Goes to the application defaults and not through save(). The text must be one that
    // parseAfterPasswordLogin reads back.
    Defaults::shared().setString(QStringLiteral("keys.afterPasswordLogin"), afterPasswordLoginText(value));
}
