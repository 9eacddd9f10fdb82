/*
 * Lends connections out under a count of those in use. acquire() takes a place and an idle
 * connection if there is one, and the lease's end brings both back through giveBack(). Idle and
 * leased connections together never exceed m_largest; dedicated() ones are not counted. The pool
 * must outlive its leases, which point to it.
 */
#include "service/storage/PgPool.h"

namespace svc {

PgPool::Lease &PgPool::Lease::operator=(Lease &&other) noexcept
{
    if (this != &other) {
        // The connection held so far goes back first; the lease moved from is left without one, so
        // its own release() does nothing.
        release();
        m_pool = other.m_pool;
        m_connection = std::move(other.m_connection);
    }
    return *this;
}

PgPool::Lease::~Lease()
{
    release();
}

void PgPool::Lease::release()
{
    if (m_pool && m_connection)
        m_pool->giveBack(std::move(m_connection));
    m_connection.reset();
}

std::unique_ptr<PgPool> PgPool::open(const std::string &conninfo, size_t largest, std::string *error)
{
    std::unique_ptr<PgPool> pool(new PgPool(conninfo, largest < 1 ? 1 : largest));
    auto first = PgConnection::connect(conninfo, error);
    if (!first)
        return nullptr;
    pool->m_free.push_back(std::move(first));
    return pool;
}

PgPool::~PgPool() = default;

PgPool::Lease PgPool::acquire()
{
    std::unique_ptr<PgConnection> connection;
    {
        std::unique_lock lock(m_mutex);
        m_returned.wait(lock, [this] { return !m_free.empty() || m_out < m_largest; });
        // The place is taken under the lock, but connecting happens outside it, so a slow connect
        // does not hold up the other threads.
        ++m_out;
        if (!m_free.empty()) {
            connection = std::move(m_free.back());
            m_free.pop_back();
        }
    }
    // If the reset fails too, the connection is dropped and a new one is tried below.
    if (connection && !connection->usable() && !connection->reset())
        connection.reset();
    if (!connection) {
        std::string error;
        connection = PgConnection::connect(m_conninfo, &error);
        if (!connection) {
            {
                std::lock_guard lock(m_mutex);
                // The place must be given up again, or each failed connect would shrink the pool
                // for good; the notify lets a waiting thread try in its turn.
                --m_out;
            }
            m_returned.notify_one();
            throw PgError("cannot reach the database: " + error);
        }
    }
    return Lease(this, std::move(connection));
}

std::unique_ptr<PgConnection> PgPool::dedicated()
{
    std::string error;
    auto connection = PgConnection::connect(m_conninfo, &error);
    if (!connection)
        throw PgError("cannot reach the database: " + error);
    return connection;
}

void PgPool::giveBack(std::unique_ptr<PgConnection> connection)
{
    if (connection->usable() && connection->inTransaction()) {
        try {
            connection->script("ROLLBACK");
        } catch (const PgError &) {
            // A connection that cannot roll back is dropped, so that no later lease starts inside
            // the old transaction.
            connection.reset();
        }
    }
    {
        std::lock_guard lock(m_mutex);
        --m_out;
        if (connection && connection->usable())
            m_free.push_back(std::move(connection));
    }
    // Sent even when the connection was dropped, since the freed place lets a waiting thread make
    // a new one.
    m_returned.notify_one();
}

} // namespace svc
