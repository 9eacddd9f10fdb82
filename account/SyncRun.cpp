// The sync run, the watcher and the small refreshes of the account's lists.

#include "account/SyncService.h"

#include "account/SyncHost.h"
#include "core/Deadline.h"
#include "core/Errors.h"
#include "core/Log.h"
#include "servers/ConnectionErrors.h"

#include <algorithm>

namespace {

// What an account call's failure means for the engine.
enum class Failure { signedOut, keyChanged, signedOutHere, cancelled, other };

// Sorts an error by throwing it again, so the pointer must not be null. The message is filled in
// for signedOut alone, where it is passed on to suspectRemoval.
Failure classify(const std::exception_ptr &error, QString *message = nullptr)
{
    try {
        std::rethrow_exception(error);
    } catch (const CoreError &e) {
        if (e.kind() == CoreError::Kind::signedOut) {
            if (message)
                *message = e.text();
            return Failure::signedOut;
        }
        if (e.kind() == CoreError::Kind::accountKeyChanged)
            return Failure::keyChanged;
    } catch (const SignedOutHere &) {
        return Failure::signedOutHere;
    } catch (const TaskCancelled &) {
        return Failure::cancelled;
    } catch (...) {
        return Failure::other;
    }
    // Reached by a CoreError of any kind not handled above.
    return Failure::other;
}

// Puts the readable description first and the raw error text in brackets after it.
QString stepErrorText(const std::exception_ptr &error)
{
    return describeConnectionError(error) + QStringLiteral(" [") + errorText(error) + QLatin1Char(']');
}

} // namespace

// Turns a throwing call into a value, empty on success. Callers can then co_await while dealing
// with the failure, which C++ forbids inside a catch block.
QCoro::Task<SyncService::Outcome> SyncService::failureOf(QCoro::Task<void> call)
{
    Outcome outcome;
    try {
        co_await std::move(call);
    } catch (...) {
        outcome.failure = std::current_exception();
    }
    co_return outcome;
}

void SyncService::routeRunFailure(const std::exception_ptr &error, const char *what)
{
    QString message;
    switch (classify(error, &message)) {
    case Failure::keyChanged:
        pauseUntilUnlocked();
        break;
    case Failure::signedOut:
        suspectRemoval(message);
        break;
    // The user signed out or the task was stopped: neither is a problem to show.
    case Failure::signedOutHere:
    case Failure::cancelled:
        break;
    case Failure::other:
        setProblem(describeConnectionError(error));
        qCCritical(lcSync, "%s: %s", what, qUtf8Printable(errorText(error)));
        break;
    }
}

// One full run: send what is queued, pull, take the steps, refresh the lists around them, then
// record the result. Failures are routed or shown as a problem, not thrown, so callers learn of
// success through m_lastSynced. A call during another run returns at once.
QCoro::Task<void> SyncService::syncNow()
{
    const auto account = m_account;
    if (!account || !host() || m_syncing)
        co_return;
    // Set before the first wait, so a second call can't slip in while the outbox empties.
    m_syncing = true;
    QPointer<SyncService> self(this);
    // Queued changes go out before the pull, so the pull doesn't bring back a state from before
    // them.
    if (m_outbox)
        co_await m_outbox->finished();
    if (!self)
        co_return;

    std::exception_ptr failure = (co_await failureOf(account->pull())).failure;
    if (!self)
        co_return;
    if (failure) {
        // The flag is cleared on each failure path too; left set, it would block all later runs.
        routeRunFailure(failure, "sync failed");
        m_syncing = false;
        co_return;
    }
    // A pull that worked shows the account still accepts this device.
    if (removalPending())
        setRemovalPending(false);
    setDevices(account->devices());

    // Two sorts of failure are kept apart: steps that failed on their own come back in this list,
    // while an error that ends the whole run is thrown by runSteps and caught below.
    QList<std::pair<QString, std::exception_ptr>> failed;
    try {
        failed = co_await runSteps(account);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        routeRunFailure(failure, "sync failed");
        m_syncing = false;
        co_return;
    }
    QHash<QString, QString> errors;
    for (const auto &[name, error] : failed) {
        qCCritical(lcSync, "syncing %s failed: %s", qUtf8Printable(name), qUtf8Printable(errorText(error)));
        if (!errors.contains(name))
            errors.insert(name, stepErrorText(error));
    }
    // Each step gets a fresh entry with its time, and an error if it had one. A run that ended
    // early never gets here and leaves the earlier entries standing.
    for (const QString &name : stepNames()) {
        SyncStepResult result;
        result.at = Clock::current().now();
        if (errors.contains(name))
            result.error = errors.value(name);
        m_trace.steps.insert(name, result);
    }

    // Other devices' requests for keys this device holds and may hand out.
    if (SyncHost *h = host()) {
        const QList<ManagedKey> keys = h->sshKeys();
        const QSet<QString> held = h->heldKeys();
        QList<KeyRequest> kept;
        for (const KeyRequest &request : account->pendingKeyRequests()) {
            const auto key = std::find_if(keys.cbegin(), keys.cend(),
                                          [&](const ManagedKey &k) { return k.fingerprint == request.keyFingerprint; });
            // A request is listed when its key is known here, its private half is held and it is
            // not an enclave key. A request for a key held only elsewhere is dropped from the
            // list.
            if (key != keys.cend() && held.contains(key->fingerprint) && !key->enclave)
                kept << request;
        }
        setKeyRequests(kept);
    }

    // Stays empty when the account has no such item, which clears a code shown earlier.
    std::optional<SyncedRecoveryCode> code;
    for (const SyncItem &item : account->items(kindText(SyncKind::setting)))
        if (item.id == QLatin1String("recovery_code")) {
            code = SyncedRecoveryCode::fromBody(item.body);
            break;
        }
    setRecoveryCode(code);
    setDevices(account->devices());
    co_await refreshDevicesSeen(false);
    if (!self)
        co_return;
    co_await publishPushTarget();
    if (!self)
        co_return;

    // The lists above are refreshed even when steps failed, but the time of the last sync stays as
    // it was and the first failure is shown.
    if (!failed.isEmpty()) {
        setProblem(describeConnectionError(failed.first().second));
        m_syncing = false;
        co_return;
    }
    setLastSynced(Clock::current().now());
    setProblem(std::nullopt);
    // m_syncing stays set during this call, so no other run begins until the reconciliation is
    // over, and signOut waits for it within its time limit.
    if (SyncHost *h = host())
        co_await h->reconcileAfterSync();
    if (self)
        m_syncing = false;
}

// Takes the steps in the order of stepNames and returns the ones that failed. An ordinary failure
// doesn't stop the steps after it.
QCoro::Task<QList<std::pair<QString, std::exception_ptr>>> SyncService::runSteps(std::shared_ptr<SyncAccount> account)
{
    QList<std::pair<QString, std::exception_ptr>> failures;
    QPointer<SyncService> self(this);
    // The steps' writes and the account's confirmations are saved once, as the steps end.
    struct Held {
        QPointer<SyncService> sync;
        std::shared_ptr<SyncAccount> account;
        Held(SyncService *s, std::shared_ptr<SyncAccount> a) : sync(s), account(std::move(a))
        {
            sync->m_settlesHeld = true;
            account->beginWrites();
        }
        // Runs however the steps end, thrown errors included. The account is kept alive by the
        // shared pointer, so endWrites is reached even when the service has gone.
        ~Held()
        {
            account->endWrites();
            if (!sync)
                return;
            sync->m_settlesHeld = false;
            // Saves the ledger once for the run, and only if a step changed it.
            if (sync->m_ledgerUnsaved)
                sync->saveLedger();
        }
    } held(this, account);
    for (const QString &name : stepNames()) {
        // Tested before each step because the previous one may have waited long enough for a
        // sign-out to begin. The error is one that routeRunFailure passes over in silence.
        if (!self || m_leaving)
            throw SignedOutHere();
        const Step step = m_steps.value(name);
        if (!step)
            continue;
        std::exception_ptr failure;
        try {
            co_await step(*this, account);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!failure)
            continue;
        // A locked account would fail the remaining steps in the same way, so the run ends here
        // and the error decides what happens next.
        if (isAccountLockedError(failure))
            std::rethrow_exception(failure);
        failures.append(std::make_pair(name, failure));
    }
    co_return failures;
}

// Loops on long waits at the service and runs a sync when one reports a change. It ends when it is
// cancelled, the account is left or an unlock is needed.
QCoro::Task<void> SyncService::watch(TaskHandle handle)
{
    QPointer<SyncService> self(this);
    Duration backoff = std::chrono::seconds(2);
    const Duration longest = std::chrono::seconds(60);
    while (!handle.isCancelled() && self && self->m_account && !self->m_needsUnlock) {
        // Held locally so the account survives the wait even if the service signs out.
        const auto account = m_account;
        const Duration start = Clock::current().uptime();
        bool changed = false;
        std::exception_ptr failure;
        try {
            // The service holds the wait up to 20 seconds; the deadline only covers a reply that
            // never comes, and the handle ends the wait at once when the watcher is stopped.
            changed = co_await withDeadline(std::chrono::seconds(30), account->waitForChanges(20), handle);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            co_return;
        if (!failure) {
            qCDebug(lcSync, "waited for changes: %d", int(changed));
            if (changed && !handle.isCancelled()) {
                co_await syncNow();
                if (!self)
                    co_return;
            } else if (Clock::current().uptime() - start < std::chrono::seconds(2)) {
                // A wait that came back at once with nothing: the service is not holding waits.
                try {
                    // Without this pause the loop would ask again immediately, over and over.
                    co_await sleep(std::chrono::seconds(15), handle);
                } catch (const TaskCancelled &) {
                }
            }
            // A wait that succeeded ends the row of failures, so the next one starts from two
            // seconds again.
            backoff = std::chrono::seconds(2);
            continue;
        }
        if (handle.isCancelled())
            co_return;
        QString message;
        switch (classify(failure, &message)) {
        case Failure::keyChanged:
            // The run's pull meets the same error and pauses for the master password.
            co_await syncNow();
            if (!self)
                co_return;
            break;
        case Failure::signedOut:
            // When this starts a check it also cancels the watcher, so the loop ends at its next
            // test; checkRemoval starts watching again if the device still belongs.
            suspectRemoval(message);
            break;
        default:
            qCInfo(lcSync, "waiting for changes failed: %s", qUtf8Printable(errorText(failure)));
            break;
        }
        try {
            co_await sleep(backoff, handle);
        } catch (const TaskCancelled &) {
        }
        // Repeated failures wait 2, 4, 8, 16 and 32 seconds, then 60 each time, as 64 is cut to
        // the limit.
        backoff = std::min(backoff * 2, longest);
    }
    // Only a watcher that ended by itself clears the member. After a cancellation the member may
    // already hold a newer watcher.
    if (self && !handle.isCancelled())
        self->m_watcher.reset();
}

// Runs a sync for a caller with limited time and tells whether it succeeded. The limit covers the
// wait before the run, not the run itself.
QCoro::Task<bool> SyncService::syncSoon(std::chrono::milliseconds limit)
{
    QPointer<SyncService> self(this);
    const Duration deadline = Clock::current().uptime() + limit;
    bool expected = m_account != nullptr;
    if (!expected) {
        try {
            // Stored secrets mean an account that hasn't been started yet, as just after launch,
            // so it is worth waiting for. If they can't be read, none is expected.
            expected = m_shelf.loadSecrets().has_value();
        } catch (...) {
            qCWarning(lcSync, "reading the account's secrets failed: %s", qUtf8Printable(errorText(std::current_exception())));
        }
    }
    // Also waits out a run in progress, because syncNow would return at once without doing
    // anything.
    while ((expected && !m_account) || m_syncing) {
        if (Clock::current().uptime() >= deadline)
            co_return false;
        try {
            co_await sleep(std::chrono::milliseconds(100));
        } catch (const TaskCancelled &) {
            co_return false;
        }
        if (!self)
            co_return false;
    }
    if (!m_account)
        co_return false;
    // syncNow reports nothing back, so success is seen from the time of the last sync having
    // moved.
    const auto before = m_lastSynced;
    co_await syncNow();
    co_return self &&m_lastSynced != before;
}

QCoro::Task<void> SyncService::refreshDevicesSeen(bool force)
{
    const auto account = m_account;
    if (!account)
        co_return;
    const Date now = Clock::current().now();
    // Read at most once a minute, unless the account gained a device since (one just paired would
    // show as signed out, and its keys as old, until the next read).
    const bool newDevice = std::any_of(m_devices.cbegin(), m_devices.cend(),
                                       [this](const SyncDevice &d) { return !m_devicesSeenFor.contains(d.id); });
    // With no new device, a read 40 seconds ago is still good, and one 60 seconds ago is repeated.
    // force skips the test.
    if (!force && !newDevice && m_devicesSeenAt && now.secondsSince(*m_devicesSeenAt) < 60)
        co_return;
    // Noted before the wait, so a device that joins during the call still counts as new and causes
    // another read next time.
    QSet<QString> asked;
    for (const SyncDevice &d : m_devices)
        asked.insert(d.id);
    QPointer<SyncService> self(this);
    QList<std::pair<QString, std::optional<qint64>>> seen;
    try {
        seen = co_await account->lastSeen();
    } catch (const std::exception &e) {
        qCCritical(lcSync, "devices last seen: %s", qUtf8Printable(errorText(e)));
        co_return;
    }
    if (!self)
        co_return;
    DevicesSeen map;
    for (const auto &[id, seconds] : seen) {
        // If an id comes twice, its first entry is kept.
        if (map.contains(id))
            continue;
        qint64 at = 0;
        if (seconds) {
            at = *seconds;
        } else {
            // Without a time from the service, the device list's own value is used, and failing
            // that 0, which shows as the start of 1970.
            for (const SyncDevice &d : m_devices)
                if (d.id == id) {
                    at = d.lastSeen.value_or(0);
                    break;
                }
        }
        map.insert(id, Date::fromUnix(double(at)));
    }
    setDevicesSeen(map);
    // Set only after a successful read, so a failed one can be tried again without waiting out the
    // minute.
    m_devicesSeenAt = Clock::current().now();
    m_devicesSeenFor = asked;
}

QCoro::Task<void> SyncService::refreshEmailConfirmed()
{
    const auto account = m_account;
    if (!account)
        co_return;
    QPointer<SyncService> self(this);
    try {
        const bool confirmed = co_await account->emailConfirmed();
        // On failure nothing is set and the earlier value stays.
        if (self)
            setEmailConfirmed(confirmed);
    } catch (...) {
        qCDebug(lcSync, "asking whether the email is confirmed failed: %s", qUtf8Printable(errorText(std::current_exception())));
    }
}
