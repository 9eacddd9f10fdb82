#pragma once

// The devices and accounts that signed requests read, kept in memory as the SQLite store last
// read or wrote them, so that a request's device and account cost no statement. Only one
// service uses an SQLite file, so nothing changes these rows behind the store's back; the store
// keeps the copies in step with each of its writes, and forgets them all when a turn's writes
// were not kept (a copy may hold what went). Bounded: past `limit` rows of either kind it starts
// again.

#include "service/storage/Records.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>

namespace svc {

class SqliteRowCache {
public:
    explicit SqliteRowCache(size_t limit = 20000) : m_limit(limit) {}

    const DeviceRecord *device(const std::string &id) const;
    // The account, when it is kept.
    const AccountRecord *account(int64_t id) const;

    void keepDevice(const DeviceRecord &device);
    void keepAccount(const AccountRecord &account);
    // A kept device's counter, its window and when it was last seen; nothing when it is not kept.
    void noteCounter(const DeviceRecord &device);
    // A kept account's cursor.
    void noteCursor(int64_t account, int64_t cursor);
    // The account and every device of it are read again from the database when next asked for.
    void forgetAccount(int64_t account);
    void forgetDevice(const std::string &id);
    void clear();

private:
    size_t m_limit;
    std::unordered_map<std::string, DeviceRecord> m_devices;
    std::unordered_map<int64_t, AccountRecord> m_accounts;
};

} // namespace svc
