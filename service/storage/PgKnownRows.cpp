/*
 * Keeps the last known device and account rows in two maps, and a third map with the time another
 * instance last changed an account. Rows enter through the note methods, are brought up to date by
 * the learn methods after a commit, and leave when forgotten, changed elsewhere or crowded out.
 * find() answers only when it has both the device and its account. Nothing here locks, so calls
 * must not overlap.
 */
#include "service/storage/PgKnownRows.h"

#include <iterator>

namespace svc {

void PgKnownRows::enable(bool on)
{
    m_enabled = on;
    if (!on)
        clear();
}

bool PgKnownRows::find(const std::string &device, int64_t now, const Device **deviceOut, const Account **accountOut) const
{
    if (!m_enabled)
        return false;
    const auto d = m_devices.find(device);
    if (d == m_devices.end())
        return false;
    const auto a = m_accounts.find(d->second.record.account);
    if (a == m_accounts.end())
        return false;
    // A row noted during the quiet time is kept but not served: after a change at 50000, find()
    // refuses at 59999 and answers from 60000.
    if (const auto elsewhere = m_changedElsewhere.find(a->first);
        elsewhere != m_changedElsewhere.end() && now - elsewhere->second < quietMillis)
        return false;
    *deviceOut = &d->second;
    *accountOut = &a->second;
    // The pointers lead into the maps and hold only until the row is erased or its map cleared,
    // which noting another row can do.
    return true;
}

void PgKnownRows::noteDevice(const DeviceRecord &device, const std::string &version)
{
    if (!m_enabled)
        return;
    if (m_devices.size() >= mostRows && !m_devices.count(device.id))
        m_devices.clear();
    m_devices[device.id] = {device, version};
}

void PgKnownRows::noteAccount(const AccountRecord &account, const std::string &version)
{
    if (!m_enabled)
        return;
    if (m_accounts.size() >= mostRows && !m_accounts.count(account.id))
        m_accounts.clear();
    m_accounts[account.id] = {account, version};
}

void PgKnownRows::learnDevice(const std::string &id, int64_t counter, int64_t window, int64_t lastSeen,
                              const std::string &version)
{
    // A commit brings only the changed fields, too few to build a record from, so an unknown
    // device stays unknown. The version must change with them, or the next commit's check would
    // compare against an outdated row.
    const auto d = m_devices.find(id);
    if (d == m_devices.end())
        return;
    d->second.record.counter = counter;
    d->second.record.window = window;
    d->second.record.lastSeen = lastSeen;
    d->second.version = version;
}

void PgKnownRows::learnAccount(int64_t id, int64_t cursor, const std::string &version)
{
    const auto a = m_accounts.find(id);
    if (a == m_accounts.end())
        return;
    a->second.record.cursor = cursor;
    a->second.version = version;
}

void PgKnownRows::forgetDevice(const std::string &id)
{
    m_devices.erase(id);
}

void PgKnownRows::forgetAccount(int64_t id)
{
    m_accounts.erase(id);
}

void PgKnownRows::changedElsewhere(int64_t account, int64_t now)
{
    if (account == 0) {
        clear();
        return;
    }
    // The device rows may stay, since find() gives nothing without the account.
    m_accounts.erase(account);
    if (m_changedElsewhere.size() >= mostRows)
        for (auto e = m_changedElsewhere.begin(); e != m_changedElsewhere.end();)
            e = now - e->second >= quietMillis ? m_changedElsewhere.erase(e) : std::next(e);
    if (m_changedElsewhere.size() >= mostRows)
        m_changedElsewhere.clear();
    m_changedElsewhere[account] = now;
}

// m_changedElsewhere is left alone, so quiet times already running outlast a clear.
void PgKnownRows::clear()
{
    m_devices.clear();
    m_accounts.clear();
}

} // namespace svc
