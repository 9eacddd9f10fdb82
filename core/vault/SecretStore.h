#pragma once

// Where the vaults keep their items: the desktop's Secret Service by default, memory in tests.
// Calls are synchronous and may be made from any thread.

#include "core/Errors.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <mutex>
#include <optional>

// A vault could not be read or written. `unavailable` means no keyring answers or it is locked:
// the app waits for the user to unlock it. Its text never carries a secret.
class VaultError : public UserError {
public:
    enum class Kind { unavailable, failed };
    VaultError(Kind kind, QString message) : UserError(std::move(message)), m_kind(kind) {}
    Kind kind() const { return m_kind; }
    static VaultError unavailable();
    static VaultError failed(const QString &detail);

private:
    Kind m_kind;
};

// Whether an error comes from the keyring refusing because it is locked or absent.
struct DeviceLock {
    static bool refused(const std::exception_ptr &error);
};

class SecretStore {
public:
    virtual ~SecretStore() = default;

    // None when no item is stored under service and account. Throws VaultError.
    virtual std::optional<QByteArray> read(const QString &service, const QString &account) = 0;
    // Creates or replaces the item. Throws VaultError.
    virtual void write(const QString &service, const QString &account, const QByteArray &data) = 0;
    // Deletes the item; nothing when there is none. Throws VaultError.
    virtual void remove(const QString &service, const QString &account) = 0;

    // The store in use: the Secret Service unless one was installed. The caller keeps ownership
    // of what it installs; nullptr goes back to the Secret Service.
    static SecretStore &current();
    static void setCurrent(SecretStore *store);
};

// Items in memory, for tests. `setUnavailable(true)` makes every call fail as a locked keyring.
class MemorySecretStore final : public SecretStore {
public:
    std::optional<QByteArray> read(const QString &service, const QString &account) override;
    void write(const QString &service, const QString &account, const QByteArray &data) override;
    void remove(const QString &service, const QString &account) override;

    void setUnavailable(bool unavailable);
    int count() const;

private:
    void check() const;
    mutable std::mutex m_lock;
    QHash<QString, QByteArray> m_items;
    bool m_unavailable = false;
};

// Installs a store for the lifetime of the object (tests).
class ScopedSecretStore {
public:
    explicit ScopedSecretStore(SecretStore &store);
    ~ScopedSecretStore();
    ScopedSecretStore(const ScopedSecretStore &) = delete;
    ScopedSecretStore &operator=(const ScopedSecretStore &) = delete;

private:
    SecretStore *m_previous;
};
