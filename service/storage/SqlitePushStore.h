#pragma once

// The push gateway's store in its own SQLite file (WAL), beside the account store's: pushes come
// and go far more often than account changes, and neither store waits on the other's writes.

#include "service/storage/PushStore.h"

#include <memory>
#include <string>

class Database;

namespace svc {

class SqlitePushStore final : public PushStore {
public:
    // Opens or makes the file and brings its schema up to date; nothing on failure, with the
    // reason in `error`.
    static std::unique_ptr<SqlitePushStore> open(const std::string &path, std::string *error);
    ~SqlitePushStore() override;

    void commit() override;
    std::optional<PushTargetRecord> target(const std::string &id) override;
    void insertTarget(const PushTargetRecord &target) override;
    void updateTarget(const PushTargetRecord &target) override;
    int64_t insertPush(const PushRecord &push) override;
    std::vector<PushRecord> pushes(const std::string &target, int64_t since, int64_t now, size_t limit) override;
    void deletePushesUpTo(const std::string &target, int64_t seq) override;
    size_t pushCount(const std::string &target) override;
    void trimPushes(const std::string &target, size_t keep) override;
    void deleteExpiredPushes(int64_t now) override;

private:
    explicit SqlitePushStore(std::unique_ptr<Database> db);
    void migrate();
    std::unique_ptr<Database> m_db;
};

} // namespace svc
