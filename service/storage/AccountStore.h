#pragma once

// Where the service keeps accounts, devices, items, pairing offers and key requests. One
// implementation per database; the account logic sees only this.

#include "service/storage/Records.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace svc {

class Scheduler;

class AccountStore {
public:
    virtual ~AccountStore() = default;

    // Writes join one transaction, begun by the first write; commit() ends it. The account logic
    // commits once per turn of the loop, before any answer of that turn leaves, so nothing a
    // client was told can be lost by a crash after it. False when the writes were not kept (the
    // database went away): the turn's answers must then be errors.
    virtual bool commit() = 0;
    // Ends the turn's transaction as commit() does, but may let the loop go on while the database
    // keeps it: `done` runs on `loop` with commit()'s answer. No other store call comes before it
    // unless mayOverlap() allows the next turn to begin.
    // Stores whose commits are quick (SQLite under WAL writes to the kernel) commit at once.
    virtual void commitThen(Scheduler & /*loop*/, std::function<void(bool kept)> done) { done(commit()); }
    // Whether the loop may serve the next turn's requests while `out` turns' commits have not come
    // back (their `done` not yet run). A store that allows it keeps each turn's writes apart and
    // checks, with the turn's commit, that nothing it built on changed meanwhile; the loop keeps
    // back requests of devices whose requests a turn out served, and requests of no device.
    virtual bool mayOverlap(size_t out) const { return out == 0; }

    // Several service instances on one database: tells the others that the account changed, with
    // the turn's commit. A store only one instance uses has nobody to tell.
    virtual void announceChange(int64_t /*account*/) {}
    // Calls `changed` on `loop` when another instance announced a change; account 0 means any may
    // have changed (notices were lost). An empty function stops listening.
    virtual void watchChanges(Scheduler & /*loop*/, std::function<void(int64_t account)> /*changed*/) {}

    virtual std::optional<AccountRecord> accountByEmail(const std::string &email) = 0;
    virtual std::optional<AccountRecord> account(int64_t id) = 0;
    // Gives the new account's id.
    virtual int64_t insertAccount(const AccountRecord &account) = 0;
    virtual void updateAccount(const AccountRecord &account) = 0;
    // Ends an account: its items, offers and key requests go, its keys are cleared, its email is
    // freed and its devices learn of it as "account_deleted".
    virtual void deleteAccount(int64_t id) = 0;

    virtual std::optional<DeviceRecord> device(const std::string &id) = 0;
    // The device, read to check a signed request's counter, and its account (in `account`). A
    // store several instances share keeps the device's row locked until the turn commits, so that
    // two instances never both accept one counter (a request replayed to each).
    virtual std::optional<DeviceRecord> deviceForRequest(const std::string &id, std::optional<AccountRecord> *account)
    {
        auto found = device(id);
        if (found)
            *account = this->account(found->account);
        return found;
    }
    // The devices of the requests a turn is about to serve, read (and, where deviceForRequest
    // locks, locked) at once, so that deviceForRequest finds them without asking the database
    // again. Those of them whose requests change items (`changing`) have their accounts' rows
    // taken for numbering the changes too. Only a hint: a store may ignore it.
    virtual void prefetchDevices(const std::vector<std::string> & /*ids*/, const std::vector<std::string> & /*changing*/ = {}) {}
    // As prefetchDevices(), but may let the loop go on while the database reads them: `done`
    // runs on `loop` once they are read (or the read failed: the turn's requests then hear so).
    // No other store call comes before it; one that does waits for the read.
    virtual void prefetchDevicesThen(Scheduler & /*loop*/, const std::vector<std::string> &ids,
                                     const std::vector<std::string> &changing, std::function<void()> done)
    {
        prefetchDevices(ids, changing);
        done();
    }
    virtual std::vector<DeviceRecord> devices(int64_t account) = 0;
    // The account with its devices, as a wake of its waiting devices reads them; a store may read
    // both at once. Nothing when there is no such account.
    virtual std::optional<AccountRecord> accountWithDevices(int64_t id, std::vector<DeviceRecord> *devicesOut)
    {
        auto found = account(id);
        if (found)
            *devicesOut = devices(id);
        return found;
    }
    virtual void insertDevice(const DeviceRecord &device) = 0;
    virtual void updateDevice(const DeviceRecord &device) = 0;
    // The request counter and last-seen time only (every signed request writes them). A store
    // may keep them until the turn commits; its reads of the device give them meanwhile.
    virtual void updateDeviceCounter(const DeviceRecord &device) = 0;

    // Puts (body) or deletes (none) an item as the account's next change; gives its number. A
    // store may write the turn's puts together, before its next statement or with its commit.
    virtual int64_t putItem(int64_t account, const std::string &kind, const std::string &id,
                            const std::optional<std::string> &body) = 0;
    // The items changed after `since`, oldest change first, at most `limit`.
    virtual std::vector<ItemRecord> itemsSince(int64_t account, int64_t since, size_t limit) = 0;
    virtual std::optional<ItemRecord> item(int64_t account, const std::string &kind, const std::string &id) = 0;

    virtual std::optional<OfferRecord> offer(const std::string &id) = 0;
    virtual void insertOffer(const OfferRecord &offer) = 0;
    virtual void updateOffer(const OfferRecord &offer) = 0;
    virtual void deleteOffer(const std::string &id) = 0;
    virtual void deleteExpiredOffers(int64_t now) = 0;

    virtual std::optional<KeyRequestRecord> keyRequest(const std::string &id) = 0;
    virtual std::vector<KeyRequestRecord> keyRequests(int64_t account) = 0;
    virtual void insertKeyRequest(const KeyRequestRecord &request) = 0;
    virtual void updateKeyRequest(const KeyRequestRecord &request) = 0;
};

} // namespace svc
