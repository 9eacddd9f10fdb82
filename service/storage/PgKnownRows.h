#pragma once

// What one instance last knew of devices' and accounts' rows on PostgreSQL, each with its version
// (the row's xmin): a turn whose devices are all known serves them without reading them again,
// and its commit checks that no row it built on changed meanwhile. Known only while the instance
// hears the others' changes, and never for an account another instance changed lately.

#include "service/storage/Records.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>

namespace svc {

class PgKnownRows {
public:
    struct Device {
        DeviceRecord record;
        std::string version;
    };
    struct Account {
        AccountRecord record;
        std::string version;
    };

    // Off, nothing is known (and nothing noted is kept).
    void enable(bool on);
    bool enabled() const { return m_enabled; }

    // The device and its account as last known, unless another instance changed the account
    // within the last quietMillis before `now`.
    bool find(const std::string &device, int64_t now, const Device **deviceOut, const Account **accountOut) const;

    // Rows as read.
    void noteDevice(const DeviceRecord &device, const std::string &version);
    void noteAccount(const AccountRecord &account, const std::string &version);
    // Rows as this instance's commit left them; only rows known already.
    void learnDevice(const std::string &id, int64_t counter, int64_t window, int64_t lastSeen, const std::string &version);
    void learnAccount(int64_t id, int64_t cursor, const std::string &version);
    void forgetDevice(const std::string &id);
    void forgetAccount(int64_t id);
    // Another instance changed `account` (0: any account may have changed).
    void changedElsewhere(int64_t account, int64_t now);
    void clear();

    // The most rows kept of each kind: past it what is known is forgotten and read again.
    static constexpr size_t mostRows = 100000;
    static constexpr int64_t quietMillis = 10000;

private:
    bool m_enabled = false;
    std::unordered_map<std::string, Device> m_devices;
    std::unordered_map<int64_t, Account> m_accounts;
    std::unordered_map<int64_t, int64_t> m_changedElsewhere; // account → when another instance changed it
};

} // namespace svc
