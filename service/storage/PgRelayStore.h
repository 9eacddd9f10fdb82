#pragma once

// The relay's store on PostgreSQL, beside the accounts: instances sharing one database hand over
// a message left through any of them. Each call is a statement of its own (committed at once),
// on a connection leased from the pool; the schema is brought up to date when it opens.

#include "service/storage/RelayStore.h"

#include <memory>
#include <string>

namespace svc {

class PgPool;

class PgRelayStore final : public RelayStore {
public:
    // Runs the migrations the database lacks; nothing on failure, with the reason in `error`.
    static std::unique_ptr<PgRelayStore> open(PgPool &pool, std::string *error);

    void commit() override {}
    std::optional<RelayMessageRecord> message(const std::string &mailbox, const std::string &id) override;
    // A message another instance took under the same mailbox and id meanwhile is the one kept.
    int64_t insertMessage(const RelayMessageRecord &message) override;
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
    explicit PgRelayStore(PgPool &pool) : m_pool(pool) {}
    PgPool &m_pool;
};

} // namespace svc
