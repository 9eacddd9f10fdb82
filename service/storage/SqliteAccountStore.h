#pragma once

// The account store in one SQLite file (WAL), the service's default: no set-up. Its schema is
// brought up to date by numbered migrations when it opens.

#include "service/storage/AccountStore.h"
#include "service/storage/SqliteRowCache.h"

#include <memory>
#include <string>

class Database;

namespace svc {

class WalCheckpointer;

class SqliteAccountStore final : public AccountStore {
public:
    // Opens or makes the file and runs the migrations it lacks; nothing on failure, with the
    // reason in `error`.
    static std::unique_ptr<SqliteAccountStore> open(const std::string &path, std::string *error);
    ~SqliteAccountStore() override;

    // The schema version the file has after opening.
    int schemaVersion();

    bool commit() override;
    std::optional<AccountRecord> accountByEmail(const std::string &email) override;
    std::optional<AccountRecord> account(int64_t id) override;
    int64_t insertAccount(const AccountRecord &account) override;
    void updateAccount(const AccountRecord &account) override;
    void deleteAccount(int64_t id) override;
    std::optional<DeviceRecord> device(const std::string &id) override;
    std::optional<DeviceRecord> deviceForRequest(const std::string &id, std::optional<AccountRecord> *account) override;
    std::vector<DeviceRecord> devices(int64_t account) override;
    void insertDevice(const DeviceRecord &device) override;
    void updateDevice(const DeviceRecord &device) override;
    void updateDeviceCounter(const DeviceRecord &device) override;
    int64_t putItem(int64_t account, const std::string &kind, const std::string &id,
                    const std::optional<std::string> &body) override;
    std::vector<ItemRecord> itemsSince(int64_t account, int64_t since, size_t limit) override;
    std::optional<ItemRecord> item(int64_t account, const std::string &kind, const std::string &id) override;
    std::optional<OfferRecord> offer(const std::string &id) override;
    void insertOffer(const OfferRecord &offer) override;
    void updateOffer(const OfferRecord &offer) override;
    void deleteOffer(const std::string &id) override;
    void deleteExpiredOffers(int64_t now) override;
    std::optional<KeyRequestRecord> keyRequest(const std::string &id) override;
    std::vector<KeyRequestRecord> keyRequests(int64_t account) override;
    void insertKeyRequest(const KeyRequestRecord &request) override;
    void updateKeyRequest(const KeyRequestRecord &request) override;

private:
    explicit SqliteAccountStore(std::unique_ptr<Database> db);
    void migrate();
    std::unique_ptr<Database> m_db;
    // The database refused a statement of the open turn.
    bool m_turnFailed = false;
    // The devices and accounts requests read, as this store wrote or read them last.
    SqliteRowCache m_rows;
    // After the database, so that it stops first.
    std::unique_ptr<WalCheckpointer> m_checkpointer;
};

} // namespace svc
