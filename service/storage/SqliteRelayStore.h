/*
 * Declares a RelayStore that owns its Database and can be made only through open(), as the
 * constructor is private.
 */
#pragma once

// The relay's store in its own SQLite file (WAL), beside the account and push stores.

#include "service/storage/RelayStore.h"

#include <memory>
#include <string>

// Only declared here, so the destructor has to be defined where Database is complete, as
// unique_ptr needs that to delete it.
class Database;

namespace svc {

class SqliteRelayStore final : public RelayStore {
public:
    // Null on failure. `error` must point to a string, as a failed migration writes its reason
    // there unchecked.
    static std::unique_ptr<SqliteRelayStore> open(const std::string &path, std::string *error);
    ~SqliteRelayStore() override;

    void commit() override;
    std::optional<RelayMessageRecord> message(const std::string &mailbox, const std::string &id) override;
    int64_t insertMessage(const RelayMessageRecord &message) override;
    // Stops at `limit` messages or about `bytes` of sealed bodies, whichever comes first.
    std::vector<RelayMessageRecord> messages(const std::string &mailbox, int64_t since, int64_t now, size_t limit,
                                             size_t bytes) override;
    void markDelivered(const std::string &mailbox, int64_t seq) override;
    std::pair<size_t, size_t> waiting(const std::string &mailbox) override;
    void deleteExpired(int64_t now) override;
    bool takeCollection(const std::string &mailbox, int64_t at) override;
    void forgetCollectionsBefore(int64_t at) override;
    std::optional<RelayMailboxRecord> mailbox(const std::string &owner) override;
    bool putMailbox(const RelayMailboxRecord &mailbox) override;

private:
    explicit SqliteRelayStore(std::unique_ptr<Database> db);
    void migrate();
    std::unique_ptr<Database> m_db;
};

} // namespace svc
