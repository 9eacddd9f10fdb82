#pragma once

// What tests of app profiles against the real vantle-service share: a profile's account shelf
// and engine set-up over its own keyring and folder, pairing a second profile, and running tasks while the manual clock passes in small steps
// (the service's replies take real time, which the guard bounds).

#include "GuardedTask.h"
#include "TestSupport.h"

#include "account/SyncService.h"
#include "core/Clock.h"
#include "core/sync/PairingOffer.h"
#include "core/sync/SyncAccount.h"
#include "core/sync/SyncKey.h"
#include "core/sync/SyncSecrets.h"
#include "core/vault/SecretStore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTest>

#include <functional>
#include <stdexcept>

namespace testing_support {

// The account's secrets in `ring`, its data in the folder `data`.
inline SyncService::AccountShelf profileShelf(MemorySecretStore &ring, const QString &data)
{
    MemorySecretStore *store = &ring;
    return SyncService::AccountShelf{[store] {
                                         ScopedSecretStore scoped(*store);
                                         return SyncSecrets::load();
                                     },
                                     [store](const QString &json) {
                                         ScopedSecretStore scoped(*store);
                                         SyncSecrets::save(json);
                                     },
                                     [store] {
                                         ScopedSecretStore scoped(*store);
                                         SyncSecrets::remove();
                                     },
                                     [data] { QDir(data).removeRecursively(); }};
}

// Points a profile's engine at the service at `address`, with its device key in `ring`, its data
// in the folder `data` and `name` as its device name.
inline void placeProfile(SyncService &sync, MemorySecretStore &ring, const QString &data, const QString &address,
                         const QString &name)
{
    MemorySecretStore *store = &ring;
    sync.serviceAddress = [address] { return address; };
    sync.loadKey = [store] {
        ScopedSecretStore scoped(*store);
        return SyncKey::loadOrCreate();
    };
    sync.dataDirectory = [data] {
        QDir().mkpath(data);
        return data;
    };
    sync.deviceName = [name] { return name; };
}

// Lets `step` seconds of virtual time pass at a time until `done` holds; false when the guard ran out.
inline bool driveUntil(ManualClock &clock, const std::function<bool()> &done, double step = 0.1)
{
    QElapsedTimer guard;
    guard.start();
    while (!done()) {
        if (guard.elapsed() > guardMs)
            return false;
        QTest::qWait(2);
        clock.advanceSeconds(step);
    }
    return true;
}

// Runs the task to its end as driveUntil lets time pass; throws when the guard runs out.
template <typename T>
T drive(ManualClock &clock, QCoro::Task<T> task, double step = 0.1)
{
    Pending<T> pending(std::move(task));
    if (!driveUntil(
            clock, [&] { return pending.done(); }, step))
        throw std::runtime_error("the task did not end within the guard");
    return pending.result();
}

// `laptop` joins the account `desk` is signed in to: a pairing offer made on the laptop, its code
// (as `typed` turns it into what a person pastes) approved on the desk, `step` seconds of virtual
// time passing at a time. The name the desk approved, empty when the pairing did not finish.
inline QString pairDevice(
    ManualClock &clock, const QString &address, SyncService &desk, SyncService &laptop, const SyncAccount::Local &laptopLocal,
    const std::function<QString(const QString &)> &typed = [](const QString &code) { return code; }, double step = 0.1)
{
    auto offer = awaitGuarded(PairingOffer::create(address, laptopLocal));
    Pending<std::optional<QString>> approving(desk.approveDevice(typed(offer->link())));
    std::shared_ptr<SyncAccount> joined;
    const bool approved = driveUntil(
        clock,
        [&] {
            if (!joined && !approving.done())
                joined = awaitGuarded(offer->approval());
            return joined != nullptr || approving.done();
        },
        step);
    if (!approved || !joined || !drive(clock, laptop.joinByPairing(joined), step))
        return {};
    if (!driveUntil(
            clock, [&] { return approving.done(); }, step))
        return {};
    return approving.result().value_or(QString());
}

} // namespace testing_support
