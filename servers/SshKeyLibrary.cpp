#include "servers/SshKeyLibrary.h"

#include "core/AppPaths.h"
#include "core/Defaults.h"
#include "core/Json.h"
#include "core/Log.h"
#include "core/StoreFile.h"
#include "core/keys/DeviceKeyFile.h"
#include "core/keys/SshKeyVault.h"
#include "core/vault/Vaults.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>

#include <algorithm>

namespace {
const QString afterPasswordLoginKey = QStringLiteral("keys.afterPasswordLogin");

QJsonArray sortedArray(const FingerprintSet &set)
{
    QStringList list(set.begin(), set.end());
    list.sort();
    return QJsonArray::fromStringList(list);
}

FingerprintSet setOf(const QStringList &list)
{
    return FingerprintSet(list.begin(), list.end());
}

// Reads a map keyed by server id; members whose name is not a UUID are dropped.
template <typename T>
QHash<QUuid, T> readServerMap(const QJsonObject &object)
{
    QHash<QUuid, T> out;
    for (auto it = object.begin(); it != object.end(); ++it) {
        const auto id = parseUuid(it.key());
        const T value = T::fromJson(it.value()); // a bad record fails the whole file, named or not
        if (id)
            out.insert(*id, value);
    }
    return out;
}

template <typename T>
QJsonObject writeServerMap(const QHash<QUuid, T> &map)
{
    QJsonObject out;
    for (auto it = map.begin(); it != map.end(); ++it)
        out.insert(uuidText(it.key()), it.value().toJson());
    return out;
}

template <typename T>
bool replace(T &field, T value)
{
    if (field == value)
        return false;
    field = std::move(value);
    return true;
}
} // namespace

SshKeyLibrary::KeyProblem::KeyProblem(Case problem)
    : UserError(QCoreApplication::translate("SshKeyLibrary", "The new key couldn't be read back.")), m_problem(problem)
{}

SshKeyLibrary::SshKeyLibrary(QString url, QObject *parent) : QObject(parent), m_url(std::move(url))
{
    m_afterPasswordLogin = parseAfterPasswordLogin(Defaults::shared().stringValue(afterPasswordLoginKey));
    load();
    try {
        m_held = setOf(SshKeyVault::held());
    } catch (const std::exception &error) {
        m_problem = errorText(error);
        m_problemFromHeld = true;
    }
}

void SshKeyLibrary::reloadHeld()
{
    try {
        const auto read = SshKeyVault::held();
        FingerprintSet held(read.begin(), read.end());
        // A device key kept in its key file is held without the vault.
        if (m_recordedDeviceKey && DeviceKeyFile::exists())
            held.insert(*m_recordedDeviceKey);
        setHeld(std::move(held));
    } catch (const std::exception &error) {
        qCInfo(lcKeys, "the held keys still can't be read: %s", qUtf8Printable(errorText(error)));
        return;
    }
    if (m_problemFromHeld) {
        m_problemFromHeld = false;
        setProblem(std::nullopt);
    }
}

void SshKeyLibrary::load()
{
    const StoreFile file = StoreFile::read(m_url);
    if (file.isMissing())
        return;
    if (file.isUnreadable()) {
        m_unreadableFile = true;
        return;
    }
    try {
        const auto stored = json::object(json::parse(file.bytes()), "ssh-keys.json");
        auto keys = json::requiredList<ManagedKey>(stored, "keys");
        auto access = readServerMap<ServerAccess>(json::required<QJsonObject>(stored, "access"));
        auto methods = readServerMap<LoginMethod>(json::optional<QJsonObject>(stored, "loginMethods").value_or(QJsonObject()));
        auto deviceKey = json::optional<QString>(stored, "deviceKey");
        auto madeAt = json::optional<Date>(stored, "deviceKeyMadeAt");
        auto former = json::optional<QStringList>(stored, "formerDeviceKeys").value_or(QStringList());
        auto dismissed = json::optional<QStringList>(stored, "dismissedDeviceKeys").value_or(QStringList());
        m_keys = std::move(keys);
        m_access = std::move(access);
        m_loginMethods = std::move(methods);
        m_recordedDeviceKey = std::move(deviceKey);
        m_deviceKeyMadeAt = madeAt;
        m_formerDeviceKeys = setOf(former);
        m_dismissedDeviceKeys = setOf(dismissed);
    } catch (const DecodeError &error) {
        qCWarning(lcKeys, "The saved SSH keys could not be read: %s", qPrintable(error.detail()));
        m_unreadableFile = true;
    }
}

void SshKeyLibrary::save()
{
    QJsonObject stored;
    json::putList(stored, "keys", m_keys);
    json::put(stored, "access", writeServerMap(m_access));
    json::put(stored, "loginMethods", writeServerMap(m_loginMethods));
    json::put(stored, "deviceKey", m_recordedDeviceKey);
    json::put(stored, "deviceKeyMadeAt", m_deviceKeyMadeAt);
    json::put(stored, "formerDeviceKeys", sortedArray(m_formerDeviceKeys));
    json::put(stored, "dismissedDeviceKeys", sortedArray(m_dismissedDeviceKeys));

    // A file that could not be read at start is kept aside, never silently replaced.
    if (m_unreadableFile) {
        if (!StoreFile::keepAside(m_url)) {
            setProblem(QCoreApplication::translate("SshKeyLibrary",
                                                   "The unreadable file %1 couldn't be moved aside, so it was not replaced.")
                           .arg(QFileInfo(m_url).fileName()));
            return;
        }
        m_unreadableFile = false;
    }
    try {
        writeFileAtomically(m_url, json::compact(stored));
        setProblem(std::nullopt);
    } catch (const std::exception &error) {
        setProblem(errorText(error));
    }
}

void SshKeyLibrary::report(const SshKeyChange &change)
{
    if (onChange)
        onChange(change);
}

void SshKeyLibrary::add(const ManagedKey &given)
{
    // A copy: `given` may be one of our own records, which setKeys frees.
    const ManagedKey key = given;
    auto keys = m_keys;
    keys.removeIf([&](const ManagedKey &k) { return k.fingerprint == key.fingerprint; });
    keys.append(key);
    setKeys(std::move(keys));
    save();
    report(SshKeyChange::saved(key));
}

void SshKeyLibrary::applySyncedKeys(ManagedKey key)
{
    applySyncedKeys(QList<ManagedKey>{std::move(key)});
}

void SshKeyLibrary::applySyncedKeys(const QList<ManagedKey> &incoming)
{
    QList<ManagedKey> restored;
    bool changed = false;
    auto keys = m_keys;
    for (ManagedKey key : incoming) {
        if (!isAcceptablePublicLine(key.publicLine, key.fingerprint)) {
            qCWarning(lcKeys, "Ignored a synced key whose public line is not a single valid key line for its fingerprint");
            continue;
        }
        const bool heldHere = isHeld(key.fingerprint);
        if (const auto id = thisDeviceID()) {
            if (heldHere && !key.privateOn.contains(*id))
                key.privateOn.append(*id);
            else if (!heldHere)
                key.privateOn.removeAll(*id);
        }
        const auto at = std::find_if(keys.cbegin(), keys.cend(),
                                     [&](const ManagedKey &k) { return k.fingerprint == key.fingerprint; });
        const std::optional<ManagedKey> existing = at != keys.cend() ? std::optional<ManagedKey>(*at) : std::nullopt;
        if (existing && existing->kind == ManagedKey::Kind::device && heldHere)
            key.kind = ManagedKey::Kind::device;
        // This device knows the hardware that holds the key; the account gets the tag back.
        const bool restoreHardware = !key.hardware && existing && existing->hardware && heldHere;
        if (restoreHardware) {
            key.hardware = existing->hardware;
            restored << key;
        }
        if (!existing || *existing != key) {
            keys.removeIf([&](const ManagedKey &k) { return k.fingerprint == key.fingerprint; });
            keys.append(key);
            changed = true;
        }
    }
    if (changed) {
        setKeys(std::move(keys));
        save();
    }
    for (const ManagedKey &key : restored)
        report(SshKeyChange::saved(key));
}

void SshKeyLibrary::applySyncedRemoval(const QString &fingerprint)
{
    if (isHeld(fingerprint))
        return;
    auto keys = m_keys;
    if (keys.removeIf([&](const ManagedKey &k) { return k.fingerprint == fingerprint; }) == 0)
        return;
    setKeys(std::move(keys));
    save();
}

bool SshKeyLibrary::applySyncedAccess(const QUuid &serverID, const ServerAccess &access)
{
    const auto it = m_access.constFind(serverID);
    if (it != m_access.constEnd() && it->checkedAt >= access.checkedAt)
        return false;
    auto all = m_access;
    all.insert(serverID, access);
    setAccess(std::move(all));
    save();
    return true;
}

bool SshKeyLibrary::sortsBefore(const ManagedKey &a, const ManagedKey &b) const
{
    const auto rank = [&](const ManagedKey &k) { return k.kind == ManagedKey::Kind::device && isHeld(k.fingerprint) ? 0 : 1; };
    const int ra = rank(a);
    const int rb = rank(b);
    if (ra != rb)
        return ra < rb;
    return a.name.toLower() < b.name.toLower();
}

void SshKeyLibrary::setAfterPasswordLogin(AfterPasswordLogin value)
{
    if (replace(m_afterPasswordLogin, value))
        Q_EMIT afterPasswordLoginChanged();
}

void SshKeyLibrary::setKeys(QList<ManagedKey> keys)
{
    if (replace(m_keys, std::move(keys)))
        Q_EMIT keysChanged();
}

void SshKeyLibrary::setAccess(ServerAccessMap access)
{
    if (replace(m_access, std::move(access)))
        Q_EMIT accessChanged();
}

void SshKeyLibrary::setHeld(FingerprintSet held)
{
    if (replace(m_held, std::move(held)))
        Q_EMIT heldChanged();
}

void SshKeyLibrary::setProblem(std::optional<QString> problem)
{
    if (replace(m_problem, std::move(problem)))
        Q_EMIT problemChanged();
}

void SshKeyLibrary::setLoginMethods(LoginMethodMap methods)
{
    if (replace(m_loginMethods, std::move(methods)))
        Q_EMIT loginMethodsChanged();
}

void SshKeyLibrary::setRecordedDeviceKey(std::optional<QString> fingerprint)
{
    if (replace(m_recordedDeviceKey, std::move(fingerprint)))
        Q_EMIT recordedDeviceKeyChanged();
}

void SshKeyLibrary::setDeviceKeyMadeAt(std::optional<Date> date)
{
    if (replace(m_deviceKeyMadeAt, date))
        Q_EMIT deviceKeyMadeAtChanged();
}

void SshKeyLibrary::setFormerDeviceKeys(FingerprintSet fingerprints)
{
    if (replace(m_formerDeviceKeys, std::move(fingerprints)))
        Q_EMIT formerDeviceKeysChanged();
}

void SshKeyLibrary::setDismissedDeviceKeys(FingerprintSet fingerprints)
{
    if (replace(m_dismissedDeviceKeys, std::move(fingerprints)))
        Q_EMIT dismissedDeviceKeysChanged();
}
