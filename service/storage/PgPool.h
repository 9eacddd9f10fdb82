#pragma once

// Connections to one PostgreSQL database, shared by the service's stores and any threads they
// run on: a store leases a connection for a turn of work and gives it back; a broken one is made
// anew. Several service instances may use one database this way, each with its own pool.

#include "service/storage/PgConnection.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace svc {

class PgPool {
public:
    // A connection held until the lease ends. A transaction left open on it is rolled back on return.
    class Lease {
    public:
        Lease() = default;
        Lease(PgPool *pool, std::unique_ptr<PgConnection> connection) : m_pool(pool), m_connection(std::move(connection)) {}
        Lease(Lease &&other) noexcept = default;
        Lease &operator=(Lease &&other) noexcept;
        ~Lease();
        explicit operator bool() const { return bool(m_connection); }
        PgConnection *operator->() const { return m_connection.get(); }
        PgConnection &operator*() const { return *m_connection; }
        void release();

    private:
        PgPool *m_pool = nullptr;
        std::unique_ptr<PgConnection> m_connection;
    };

    // Connects once to check the database can be reached; nothing on failure, with the reason
    // (without any password) in `error`.
    static std::unique_ptr<PgPool> open(const std::string &conninfo, size_t largest, std::string *error);
    ~PgPool();

    // A free connection, a new one while fewer than `largest` are out, or else the next one given
    // back. Throws PgError when the database cannot be reached.
    Lease acquire();
    // A connection of its own, outside the pool (for LISTEN, which holds one for good).
    std::unique_ptr<PgConnection> dedicated();

    const std::string &conninfo() const { return m_conninfo; }
    // The most connections out at once.
    size_t largest() const { return m_largest; }
    // The connection string as logs may show it.
    std::string redacted() const { return pgRedacted(m_conninfo); }

private:
    PgPool(std::string conninfo, size_t largest) : m_conninfo(std::move(conninfo)), m_largest(largest) {}
    void giveBack(std::unique_ptr<PgConnection> connection);

    const std::string m_conninfo;
    const size_t m_largest;
    std::mutex m_mutex;
    std::condition_variable m_returned;
    std::vector<std::unique_ptr<PgConnection>> m_free;
    size_t m_out = 0;
};

} // namespace svc
