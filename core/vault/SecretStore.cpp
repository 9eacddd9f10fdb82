/*
 * Chooses which secret store the process uses, builds the vault errors and implements the
 * in-memory store. Callers go through one atomic pointer: null means the keychain store, anything
 * else is a store installed in its place, which the pointer does not own.
 */
#include "core/vault/SecretStore.h"

#include <QCoreApplication>

#include <atomic>

// The Secret Service store; defined in KeychainSecretStore.cpp.
SecretStore &keychainSecretStore();

namespace {
std::atomic<SecretStore *> g_store{nullptr};

QString itemKey(const QString &service, const QString &account)
{
    // The null character keeps pairs apart: "ab" with "c" and "a" with "bc" would otherwise both
    // become "abc".
    return service + QChar(0) + account;
}
} // namespace

VaultError VaultError::unavailable()
{
    return VaultError(
        Kind::unavailable,
        QCoreApplication::translate("VaultError", "The keyring is locked or not running, so saved secrets can't be read."));
}

VaultError VaultError::failed(const QString &detail)
{
    return VaultError(Kind::failed, QCoreApplication::translate("VaultError", "The keyring failed: %1").arg(detail));
}

bool DeviceLock::refused(const std::exception_ptr &error)
{
    // Rethrowing a null exception_ptr is undefined, so no error is answered first.
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const VaultError &e) {
        return e.kind() == VaultError::Kind::unavailable;
    } catch (...) {
        return false;
    }
}

SecretStore &SecretStore::current()
{
    if (auto *installed = g_store.load())
        return *installed;
    return keychainSecretStore();
}

void SecretStore::setCurrent(SecretStore *store)
{
    g_store.store(store);
}

// The earlier pointer is saved before the new one is installed, so nested scopes must end in
// reverse order. The store must outlive the scope.
ScopedSecretStore::ScopedSecretStore(SecretStore &store) : m_previous(g_store.load())
{
    SecretStore::setCurrent(&store);
}

ScopedSecretStore::~ScopedSecretStore()
{
    SecretStore::setCurrent(m_previous);
}

void MemorySecretStore::check() const
{
    // Called with m_lock held, as the flag can change from another thread.
    if (m_unavailable)
        throw VaultError::unavailable();
}

std::optional<QByteArray> MemorySecretStore::read(const QString &service, const QString &account)
{
    std::lock_guard guard(m_lock);
    check();
    auto it = m_items.constFind(itemKey(service, account));
    if (it == m_items.cend())
        return std::nullopt;
    return *it;
}

void MemorySecretStore::write(const QString &service, const QString &account, const QByteArray &data)
{
    std::lock_guard guard(m_lock);
    check();
    m_items.insert(itemKey(service, account), data);
}

void MemorySecretStore::remove(const QString &service, const QString &account)
{
    std::lock_guard guard(m_lock);
    check();
    m_items.remove(itemKey(service, account));
}

void MemorySecretStore::setUnavailable(bool unavailable)
{
    std::lock_guard guard(m_lock);
    m_unavailable = unavailable;
}

int MemorySecretStore::count() const
{
    std::lock_guard guard(m_lock);
    // Counts even while the store is set unavailable, unlike the calls above.
    return int(m_items.size());
}
