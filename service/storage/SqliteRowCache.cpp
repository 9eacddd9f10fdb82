/*
 * Holds copies of rows in two hash maps: the keep calls add or replace whole rows, the note calls
 * patch rows already held, and the forget calls drop them.
 */
#include "service/storage/SqliteRowCache.h"

#include <iterator>

namespace svc {

// The pointer leads into the map itself, so it must not be used after the row is dropped.
const DeviceRecord *SqliteRowCache::device(const std::string &id) const
{
    const auto found = m_devices.find(id);
    return found == m_devices.end() ? nullptr : &found->second;
}

const AccountRecord *SqliteRowCache::account(int64_t id) const
{
    const auto found = m_accounts.find(id);
    return found == m_accounts.end() ? nullptr : &found->second;
}

void SqliteRowCache::keepDevice(const DeviceRecord &device)
{
    // Replacing a held row adds none, so it never empties the map. With a limit of 2 and a and b
    // held, keeping b replaces it, while keeping c leaves c alone.
    if (m_devices.size() >= m_limit && !m_devices.count(device.id))
        m_devices.clear();
    m_devices.insert_or_assign(device.id, device);
}

void SqliteRowCache::keepAccount(const AccountRecord &account)
{
    if (m_accounts.size() >= m_limit && !m_accounts.count(account.id))
        m_accounts.clear();
    m_accounts.insert_or_assign(account.id, account);
}

void SqliteRowCache::noteCounter(const DeviceRecord &device)
{
    const auto found = m_devices.find(device.id);
    if (found == m_devices.end())
        return;
    found->second.counter = device.counter;
    found->second.window = device.window;
    found->second.lastSeen = device.lastSeen;
}

void SqliteRowCache::noteCursor(int64_t account, int64_t cursor)
{
    const auto found = m_accounts.find(account);
    if (found != m_accounts.end())
        found->second.cursor = cursor;
}

void SqliteRowCache::forgetAccount(int64_t account)
{
    m_accounts.erase(account);
    // erase() returns the next iterator, as the erased one can no longer be advanced.
    for (auto it = m_devices.begin(); it != m_devices.end();)
        it = it->second.account == account ? m_devices.erase(it) : std::next(it);
}

void SqliteRowCache::forgetDevice(const std::string &id)
{
    m_devices.erase(id);
}

void SqliteRowCache::clear()
{
    m_devices.clear();
    m_accounts.clear();
}

} // namespace svc
