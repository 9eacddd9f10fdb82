/*
 * Turns named secrets into items of the current SecretStore and keeps, per service, a list of
 * their names as one more item. Reads go straight to the item; store and remove change the item
 * first, then the list under a process-wide lock. The static vault classes forward to three fixed
 * SecretVault objects. A SecretVault holds just its service name and asks for the current store on
 * each call.
 */
#include "core/vault/Vaults.h"

#include "core/Log.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>

#include <mutex>

namespace {
// The index item of each vault: a JSON array of item names. The names are not secret
// (fingerprints, server ids), so the index may be read without revealing anything.
const QString indexAccount = QStringLiteral("vantle.index");

// Index updates read, change and write the index; one lock keeps two updates from losing one.
std::mutex &indexLock()
{
    // One mutex serves all the vaults. It is not recursive, so code that holds it must not call
    // store(), remove() or removeAll().
    static std::mutex lock;
    return lock;
}

const SecretVault &apiKeys()
{
    // Built on first use, which the language makes thread-safe. The text must match the one in
    // VantleKeychain::services(), or a device reset would miss these items.
    static const SecretVault vault(QStringLiteral("Vantle API keys"));
    return vault;
}
const SecretVault &passwords()
{
    static const SecretVault vault(QStringLiteral("Vantle passwords"));
    return vault;
}
const SecretVault &webSignIns()
{
    static const SecretVault vault(QStringLiteral("Vantle web sign-ins"));
    return vault;
}

const QString apiIndexName = QStringLiteral("api-key-index");
} // namespace

SecretVault::SecretVault(QString service) : m_service(std::move(service)) {}

// Takes no lock itself: a caller that writes the list back must hold indexLock() from before this
// read until after saveNames().
QStringList SecretVault::loadNames() const
{
    const auto data = SecretStore::current().read(m_service, indexAccount);
    if (!data)
        return {};
    const auto doc = QJsonDocument::fromJson(*data);
    QStringList names;
    if (!doc.isArray()) {
        qCWarning(lcVault) << "The index of" << m_service << "is unreadable; it will be rebuilt as items are stored.";
        return names;
    }
    for (const auto &v : doc.array())
        if (v.isString())
            names.append(v.toString());
    return names;
}

void SecretVault::saveNames(const QStringList &names) const
{
    QJsonArray array;
    for (const auto &n : names)
        array.append(n);
    SecretStore::current().write(m_service, indexAccount, QJsonDocument(array).toJson(QJsonDocument::Compact));
}

std::optional<QByteArray> SecretVault::read(const QString &name) const
{
    return SecretStore::current().read(m_service, name);
}

void SecretVault::store(const QByteArray &data, const QString &name) const
{
    // An item under this name would overwrite the vault's own name list.
    if (name == indexAccount)
        throw VaultError::failed(QStringLiteral("reserved item name"));
    // The item goes first: if this throws, the list does not gain a name without an item.
    SecretStore::current().write(m_service, name, data);
    std::lock_guard guard(indexLock());
    auto names = loadNames();
    if (!names.contains(name)) {
        names.append(name);
        names.sort();
        saveNames(names);
    }
}

void SecretVault::remove(const QString &name) const
{
    // If this throws, the name stays listed, so removeAll() can still reach the item.
    SecretStore::current().remove(m_service, name);
    std::lock_guard guard(indexLock());
    auto names = loadNames();
    if (names.removeAll(name) > 0)
        saveNames(names);
}

QStringList SecretVault::names() const
{
    auto names = loadNames();
    names.sort();
    return names;
}

void SecretVault::removeAll() const
{
    // Held for the whole sweep, so no name joins the list halfway. Items go through the store
    // directly because SecretVault::remove() would lock the same mutex again.
    std::lock_guard guard(indexLock());
    for (const QString &name : loadNames())
        SecretStore::current().remove(m_service, name);
    // Last, so a sweep that fails halfway can run again from the same list.
    SecretStore::current().remove(m_service, indexAccount);
}

void ApiKeyVault::store(const QString &value, const QString &fingerprint)
{
    apiKeys().store(value.toUtf8(), fingerprint);
}

std::optional<QString> ApiKeyVault::value(const QString &fingerprint)
{
    const auto data = apiKeys().read(fingerprint);
    if (!data)
        return std::nullopt;
    return QString::fromUtf8(*data);
}

void ApiKeyVault::remove(const QString &fingerprint)
{
    apiKeys().remove(fingerprint);
}

std::optional<QByteArray> ApiKeyVault::loadIndex()
{
    return SecretStore::current().read(apiKeys().service(), apiIndexName);
}

void ApiKeyVault::saveIndex(const QByteArray &index)
{
    SecretStore::current().write(apiKeys().service(), apiIndexName, index);
}

void ApiKeyVault::removeIndex()
{
    SecretStore::current().remove(apiKeys().service(), apiIndexName);
}

std::optional<QByteArray> PasswordVault::read(const QString &serverID)
{
    return passwords().read(serverID);
}

void PasswordVault::store(const QByteArray &data, const QString &serverID)
{
    passwords().store(data, serverID);
}

void PasswordVault::remove(const QString &serverID)
{
    passwords().remove(serverID);
}

QStringList PasswordVault::serverIDs()
{
    return passwords().names();
}

std::optional<QByteArray> WebSignInVault::read(const QString &key)
{
    return webSignIns().read(key);
}

void WebSignInVault::store(const QByteArray &data, const QString &key)
{
    webSignIns().store(data, key);
}

void WebSignInVault::remove(const QString &key)
{
    webSignIns().remove(key);
}

QStringList WebSignInVault::keys()
{
    return webSignIns().names();
}

// The digest is over the UTF-8 bytes: 32 bytes give 64 lower-case hex digits, so the result is 7 +
// 64 = 71 characters whatever the key's length.
QString apiKeyFingerprint(const QString &key)
{
    return QStringLiteral("sha256:")
        + QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex());
}
