// The key library's operations on the key list itself: this device's key at start, making,
// importing, renaming and removing keys, where a key's private half lives, and the keys this
// device's key replaced.

#include "core/keys/SshKeyVault.h"
#include "servers/SshKeyLibrary.h"

#include "core/Clock.h"
#include "core/keys/SshKeys.h"
#include "core/keys/DeviceKeyFile.h"
#include "core/sync/SyncDevice.h"
#include "core/vault/Vaults.h"

#include <QFile>

namespace {
const QString deviceAlgorithm = QStringLiteral("ecdsa-sha2-nistp256");
const QString secureEnclave = QStringLiteral("secure_enclave");

} // namespace

void SshKeyLibrary::refresh(const QString &devicePublicLine, const QString &deviceName, bool createdNow)
{
    // When the vault read fails, what we knew stays.
    reloadHeld();
    const auto fingerprint = sshKeyFingerprint(devicePublicLine);
    if (!fingerprint)
        return;
    auto held = m_held;
    held.insert(*fingerprint);
    setHeld(std::move(held));

    if (!m_recordedDeviceKey || *m_recordedDeviceKey != *fingerprint || createdNow) {
        if (m_recordedDeviceKey && *m_recordedDeviceKey != *fingerprint) {
            auto former = m_formerDeviceKeys;
            former.insert(*m_recordedDeviceKey);
            setFormerDeviceKeys(std::move(former));
        }
        if (createdNow)
            setDeviceKeyMadeAt(Clock::current().now());
        setRecordedDeviceKey(*fingerprint);
        save();
    }

    // Enclave keys held here from before hardware tags existed get theirs, announced once.
    for (qsizetype i = 0; i < m_keys.size(); ++i) {
        const auto &k = m_keys.at(i);
        if (!k.enclave || k.hardware || !isHeld(k.fingerprint))
            continue;
        auto keys = m_keys;
        keys[i].hardware = secureEnclave;
        const ManagedKey tagged = keys.at(i);
        setKeys(std::move(keys));
        save();
        report(SshKeyChange::saved(tagged));
    }

    const qsizetype index = indexOfKey(*fingerprint);
    if (index < 0) {
        ManagedKey record;
        record.fingerprint = *fingerprint;
        record.name = deviceName;
        try {
            record.publicLine = sshPublicKeyWithName(devicePublicLine, deviceName);
        } catch (const std::exception &) {
            record.publicLine = devicePublicLine;
        }
        record.algorithm = deviceAlgorithm;
        record.kind = ManagedKey::Kind::device;
        if (const auto id = thisDeviceID())
            record.privateOn = {*id};
        record.createdAt = Clock::current().now();
        record.enclave = true;
        record.hardware = secureEnclave;
        auto keys = m_keys;
        keys.append(record);
        setKeys(std::move(keys));
        save();
        report(SshKeyChange::saved(record));
    } else if (m_keys.at(index).kind != ManagedKey::Kind::device) {
        auto keys = m_keys;
        keys[index].kind = ManagedKey::Kind::device;
        setKeys(std::move(keys));
        save();
    }
}

ManagedKey SshKeyLibrary::generate(const QString &name, bool enclave)
{
    ManagedKey record;
    record.name = cleanKeyName(name);
    record.kind = ManagedKey::Kind::generated;
    if (enclave) {
        const auto made = SshKeyVault::makeEnclaveKey();
        record.publicLine = made.signer->publicKeyLine(record.name);
        const auto fingerprint = sshKeyFingerprint(record.publicLine);
        if (!fingerprint)
            throw KeyProblem(KeyProblem::Case::unreadable);
        SshKeyVault::storeEnclave(made.blob, *fingerprint);
        record.fingerprint = *fingerprint;
        record.algorithm = deviceAlgorithm;
        record.enclave = true;
        record.hardware = secureEnclave;
    } else {
        const SshKey key = generateSshKey(QStringLiteral("ed25519"), record.name);
        SshKeyVault::storeSoftware(key.privateOpenssh, key.fingerprint);
        record.fingerprint = key.fingerprint;
        record.publicLine = key.publicLine;
        record.algorithm = key.algorithm;
    }
    if (const auto id = thisDeviceID())
        record.privateOn = {*id};
    record.createdAt = Clock::current().now();
    auto held = m_held;
    held.insert(record.fingerprint);
    setHeld(std::move(held));
    add(record);
    return record;
}

ManagedKey SshKeyLibrary::importKey(const QString &privateText, const QString &passphrase, const QString &name)
{
    // Pasted or read text is checked as a key before anything is stored; text far longer than any
    // private key is refused unread.
    if (privateText.trimmed().isEmpty())
        throw UserError(tr("Paste the private key, or choose its file."));
    if (privateText.size() > importedKeyTextLimit)
        throw UserError(tr("This isn't a private key this app can read."));
    const SshKey key = importSshKey(privateText.trimmed(),
                                    passphrase.isEmpty() ? std::nullopt : std::optional<QString>(passphrase));
    ManagedKey record;
    record.name = cleanKeyName(name.isEmpty() ? key.comment : name);
    record.publicLine = sshPublicKeyWithName(key.publicLine, record.name);
    SshKeyVault::storeSoftware(key.privateOpenssh, key.fingerprint);
    auto held = m_held;
    held.insert(key.fingerprint);
    setHeld(std::move(held));

    record.fingerprint = key.fingerprint;
    record.algorithm = key.algorithm;
    if (const auto existing = this->key(key.fingerprint)) {
        record.kind = existing->kind;
        record.createdAt = existing->createdAt;
        record.privateOn = existing->privateOn;
    } else {
        record.kind = ManagedKey::Kind::imported;
        record.createdAt = Clock::current().now();
    }
    if (const auto id = thisDeviceID())
        record.privateOn.append(*id);
    record.privateOn.removeDuplicates();
    add(record);
    return record;
}

ManagedKey SshKeyLibrary::importKeyFile(const QString &path, const QString &passphrase, const QString &name)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw UserError(tr("Vantle couldn't read that file."));
    if (file.size() > importedKeyTextLimit)
        throw UserError(tr("This isn't a private key this app can read."));
    return importKey(QString::fromUtf8(file.read(importedKeyTextLimit + 1)), passphrase, name);
}

ManagedKey SshKeyLibrary::rename(const ManagedKey &key, const QString &name)
{
    const QString cleaned = cleanKeyName(name);
    const qsizetype index = indexOfKey(key.fingerprint);
    if (index < 0)
        return key;
    auto keys = m_keys;
    keys[index].name = cleaned;
    setKeys(keys);
    // A failure here leaves the new name in memory; the next save writes it.
    keys[index].publicLine = sshPublicKeyWithName(key.publicLine, cleaned);
    const ManagedKey renamed = keys.at(index);
    setKeys(std::move(keys));
    save();
    report(SshKeyChange::saved(renamed));
    return renamed;
}

void SshKeyLibrary::remove(const ManagedKey &given)
{
    // A copy: `given` may be one of our own records, which setKeys frees.
    const ManagedKey key = given;
    try {
        SshKeyVault::remove(key.fingerprint);
    } catch (const std::exception &) {
        // The record goes anyway.
    }
    auto held = m_held;
    held.remove(key.fingerprint);
    setHeld(std::move(held));
    auto keys = m_keys;
    keys.removeIf([&](const ManagedKey &k) { return k.fingerprint == key.fingerprint; });
    setKeys(std::move(keys));
    auto methods = m_loginMethods;
    methods.removeIf([&](const auto &entry) { return entry.value().isKey() && entry.value().fingerprint == key.fingerprint; });
    setLoginMethods(std::move(methods));
    save();
    report(SshKeyChange::removed(key));
}

void SshKeyLibrary::keepKeysHeldHere()
{
    auto keys = m_keys;
    keys.removeIf([&](const ManagedKey &k) { return !isHeld(k.fingerprint); });
    setKeys(std::move(keys));
    setAccess({});
    setLoginMethods({});
    save();
}

bool SshKeyLibrary::hasRecentHolder(const ManagedKey &key, const QList<SyncDevice> &devices,
                                    const std::optional<DevicesSeen> &seen, Date now) const
{
    return !keyHolders(key.privateOn, thisDeviceID(), devices, seen, now).first.isEmpty();
}

QStringList SshKeyLibrary::holders(const ManagedKey &key, const QList<SyncDevice> &devices,
                                   const std::optional<DevicesSeen> &seen, const QString &thisDeviceName) const
{
    QStringList names;
    if (isHeld(key.fingerprint))
        names.append(thisDeviceName);
    for (const auto &holder : keyHolders(key.privateOn, thisDeviceID(), devices, seen, Clock::current().now()).first)
        names.append(holder.name);
    return names;
}

QString SshKeyLibrary::holderSummary(const ManagedKey &key, const QList<SyncDevice> &devices) const
{
    const auto thisDevice = thisDeviceID();
    QStringList platforms;
    for (const auto &id : key.privateOn) {
        if (thisDevice && id == *thisDevice)
            continue;
        const auto device = std::find_if(devices.begin(), devices.end(), [&](const SyncDevice &d) { return d.id == id; });
        if (device != devices.end())
            platforms.append(device->platform);
    }
    if (key.kind == ManagedKey::Kind::device && m_recordedDeviceKey == key.fingerprint && DeviceKeyFile::exists())
        return QStringLiteral("Key file");
    return key.typeName(platforms, isHeld(key.fingerprint));
}

QList<ManagedKey> SshKeyLibrary::replacedKeys(const QList<SyncDevice> &devices, const std::optional<DevicesSeen> &seen,
                                              Date now) const
{
    const auto device = deviceKey();
    if (!device)
        return {};
    const bool recentlyReplaced = m_deviceKeyMadeAt && now.secondsSince(*m_deviceKeyMadeAt) < recentHolderWindow;
    const auto thisDevice = thisDeviceID();
    QList<ManagedKey> out;
    for (const auto &k : m_keys) {
        if (k.kind != ManagedKey::Kind::device || !k.enclave || k.fingerprint == device->fingerprint || isHeld(k.fingerprint)
            || m_dismissedDeviceKeys.contains(k.fingerprint))
            continue;
        const bool sameDevice = (thisDevice && k.privateOn.contains(*thisDevice)) || k.name == device->name;
        if (m_formerDeviceKeys.contains(k.fingerprint)
            || (recentlyReplaced && k.createdAt < device->createdAt && sameDevice && !hasRecentHolder(k, devices, seen, now)))
            out.append(k);
    }
    return out;
}

QList<QUuid> SshKeyLibrary::serversNeedingDeviceKey(const QList<ManagedKey> &replaced) const
{
    const auto device = deviceKey();
    if (!device)
        return {};
    QList<QUuid> out;
    for (auto it = m_access.begin(); it != m_access.end(); ++it) {
        const bool listsReplaced = std::any_of(replaced.begin(), replaced.end(),
                                               [&](const ManagedKey &k) { return it->lists(k.fingerprint); });
        if (listsReplaced && !it->lists(device->fingerprint))
            out.append(it.key());
    }
    return out;
}

void SshKeyLibrary::dismissFormerDeviceKeys(const QList<ManagedKey> &keys)
{
    auto dismissed = m_dismissedDeviceKeys;
    for (const auto &k : keys)
        dismissed.insert(k.fingerprint);
    setDismissedDeviceKeys(std::move(dismissed));
    save();
}
