// Joining and leaving the account, and what follows a removal or a key change made elsewhere.

#include "account/JoinCounts.h"
#include "account/ServerMergePlan.h"
#include "account/SyncHost.h"
#include "account/SyncService.h"

#include "core/Async.h"
#include "core/Deadline.h"
#include "core/Defaults.h"
#include "core/Errors.h"
#include "core/Json.h"
#include "core/Log.h"
#include "servers/ConnectionErrors.h"

namespace {

// An unset callback, an empty address and one of spaces alone are all treated as sync being off.
// Callers run this inside their try block, so the error also puts the state back to signed out.
QString requiredAddress(const std::function<QString()> &address)
{
    const QString text = address ? address().trimmed() : QString();
    if (text.isEmpty())
        throw UserError(QCoreApplication::translate(
            "SyncService", "Account sync is off: set the account service's address in Settings → Account."));
    return text;
}

} // namespace

// --- joining

QCoro::Task<bool> SyncService::signIn(QString email, QString password)
{
    if (!host())
        co_return false;
    setState(State::signingIn);
    std::shared_ptr<SyncAccount> account;
    try {
        // The address is checked before the key is loaded, so without a service address the
        // device's key isn't touched.
        const QString address = requiredAddress(serviceAddress);
        const SyncKey::Loaded key = loadKey();
        account = co_await SyncAccount::signIn(address, email, password, localDevice(key));
    } catch (...) {
        setState(State::signedOut);
        throw;
    }
    // False means the join question is still to be asked: only now, signed in, can the account's
    // contents be compared with this device's.
    co_return co_await finishJoining(account, false);
}

QCoro::Task<bool> SyncService::recover(QString email, QString recoveryCode, QString newPassword)
{
    if (!host())
        co_return false;
    setState(State::signingIn);
    std::shared_ptr<SyncAccount> account;
    try {
        const QString address = requiredAddress(serviceAddress);
        const SyncKey::Loaded key = loadKey();
        // Differs from signIn only in this call, which takes the recovery code and a new password;
        // the joining that follows is the same.
        account = co_await SyncAccount::recover(address, email, recoveryCode, newPassword, localDevice(key));
    } catch (...) {
        setState(State::signedOut);
        throw;
    }
    co_return co_await finishJoining(account, false);
}

QCoro::Task<bool> SyncService::joinByPairing(std::shared_ptr<SyncAccount> account)
{
    // Pairing has already produced a signed-in account, so only the shared last part of joining
    // remains.
    co_return co_await finishJoining(std::move(account), false);
}

QCoro::Task<bool> SyncService::createAccount(QString email, QString password)
{
    if (!host())
        co_return false;
    setState(State::signingIn);
    QPointer<SyncService> self(this);
    // Asked once, before the account exists.
    const JoinCounts counts = joinCounts ? joinCounts(JoinAccount{}) : JoinCounts{};
    if (!counts.isEmpty()) {
        // There is no account yet, so the question is given no email address.
        const bool add = co_await ask(joinQuestionText(thisDeviceWord(), std::nullopt, counts));
        if (!self)
            co_return false;
        // Nothing was created at the service, so a refusal only has to reset the state.
        if (!add) {
            setState(State::signedOut);
            co_return false;
        }
    }
    std::shared_ptr<SyncAccount> account;
    try {
        const QString address = requiredAddress(serviceAddress);
        const SyncKey::Loaded key = loadKey();
        account = co_await SyncAccount::create(address, email, password, localDevice(key));
    } catch (...) {
        if (self)
            setState(State::signedOut);
        throw;
    }
    // True because the question was answered above, and finishJoining must not ask it a second
    // time.
    co_return co_await finishJoining(account, true);
}

// The common end of all the ways to join. The account is already signed in at the service, so a
// refusal or a failure to store its secrets has to sign it out there again through abandonAccount.
QCoro::Task<bool> SyncService::finishJoining(std::shared_ptr<SyncAccount> account, bool alreadyAsked)
{
    QPointer<SyncService> self(this);
    setState(State::signingIn);
    if (!alreadyAsked) {
        const bool keep = co_await confirmJoin(account);
        if (!self)
            co_return false;
        if (!keep) {
            co_await abandonAccount(account);
            co_return false;
        }
    }
    // C++ allows no co_await inside a catch block, so the failure is kept, the account abandoned,
    // and the error thrown again afterwards.
    std::exception_ptr failure;
    try {
        // Comes before started, so that an account whose secrets can't be stored never begins to
        // run.
        m_shelf.saveSecrets(account->secretsJSON());
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        co_await abandonAccount(account);
        std::rethrow_exception(failure);
    }
    started(account);
    co_await syncNow();
    co_return true;
}

// Returns whether to go on joining. When this device has nothing to add there is no question and
// the answer is yes; a missing host or a destroyed service gives no.
QCoro::Task<bool> SyncService::confirmJoin(std::shared_ptr<SyncAccount> account)
{
    if (!host())
        co_return false;
    QPointer<SyncService> self(this);
    try {
        // A failed read is logged and the counts are made from whatever the account object holds,
        // so being offline for a moment doesn't stop the join.
        co_await account->pull();
    } catch (const std::exception &e) {
        qCWarning(lcSync, "reading the account before joining failed: %s", qUtf8Printable(errorText(e)));
    }
    if (!self || !host())
        co_return false;
    // Passwords count as included unless the account has a readable setting that says otherwise.
    bool includePasswords = true;
    for (const SyncItem &item : account->items(kindText(SyncKind::setting)))
        if (item.id == QLatin1String("server_passwords")) {
            if (const auto setting = SyncedPasswordSetting::fromBody(item.body))
                includePasswords = setting->enabled;
            break;
        }
    const JoinCounts counts = joinCounts ? joinCounts(JoinAccount{account.get(), includePasswords}) : JoinCounts{};
    if (counts.isEmpty())
        co_return true;
    co_return co_await ask(joinQuestionText(thisDeviceWord(), account->email(), counts));
}

QCoro::Task<bool> SyncService::ask(QString text)
{
    // Answers a question that is still open with no, so that the coroutine waiting on it ends
    // before its callback is replaced.
    answerJoinQuestion(false);
    Promise<bool> answer;
    // A promise can be fulfilled once, hence the test before it.
    m_joinAnswer = [answer](bool value) {
        if (!answer.isSettled())
            answer.fulfil(value);
    };
    // Published after the callback is stored, so a listener that answers at once finds it in
    // place.
    setJoinQuestion(JoinQuestion{QUuid::createUuid(), text});
    co_return co_await std::move(answer);
}

void SyncService::answerJoinQuestion(bool answer)
{
    setJoinQuestion(std::nullopt);
    // The member is emptied before the callback runs. The resumed code may ask a new question, and
    // clearing afterwards would throw that one's callback away. A second answer finds nothing
    // pending and does nothing.
    if (auto pending = std::exchange(m_joinAnswer, nullptr))
        pending(answer);
}

QCoro::Task<void> SyncService::abandonAccount(std::shared_ptr<SyncAccount> account)
{
    QPointer<SyncService> self(this);
    // The service is told first; the stored account is forgotten once that attempt is over.
    co_await signOutAtService(account);
    if (!self)
        co_return;
    forgetStoredAccount();
    setState(State::signedOut);
}

void SyncService::setPendingPairingLink(std::optional<QString> link)
{
    m_pendingPairingLink = std::move(link);
    Q_EMIT pendingPairingLinkChanged();
}

std::optional<QString> SyncService::pairingProblem(const QString &pairingText) const
{
    // Signed out, there is nothing to check against and no problem is reported; approveDevice
    // throws NotSignedIn in that case.
    if (!m_account)
        return std::nullopt;
    return m_account->checkPairing(pairingText.trimmed());
}

QCoro::Task<std::optional<QString>> SyncService::approveDevice(QString pairingText)
{
    const auto account = m_account;
    if (!account)
        throw NotSignedIn();
    const QString text = pairingText.trimmed();
    if (const auto problem = account->checkPairing(text))
        throw CoreError::failed(*problem);
    QPointer<SyncService> self(this);
    const bool owner = confirmsOwner ? co_await confirmsOwner(QStringLiteral("Add a new device to your account.")) : false;
    if (!owner)
        throw TaskCancelled();
    // The ids from before the approval. With A and B known and A, B and C listed later, C is the
    // new device and its name is returned.
    QSet<QString> known;
    for (const SyncDevice &d : account->devices())
        known.insert(d.id);
    co_await account->approvePairing(text);
    // Looks up to ten times, a second apart plus the time of each pull. A failed look is only
    // logged. An empty result means the device hasn't shown up yet; the approval itself still
    // stands.
    for (int look = 0; look < 10; ++look) {
        try {
            co_await sleep(std::chrono::seconds(1));
        } catch (const TaskCancelled &) {
        }
        try {
            co_await account->pull();
        } catch (...) {
            qCDebug(lcSync, "a look for the new device failed: %s", qUtf8Printable(errorText(std::current_exception())));
        }
        if (!self)
            co_return std::nullopt;
        setDevices(account->devices());
        for (const SyncDevice &d : account->devices())
            if (!known.contains(d.id))
                co_return d.name;
    }
    co_return std::nullopt;
}

// --- leaving

QCoro::Task<void> SyncService::signOut()
{
    // Leaves in a fixed order: stop the background tasks, let queued changes go out, end a running
    // sync, clear the synced data, sign out at the service, then forget the account. Each wait is
    // followed by a check that the service still exists.
    QPointer<SyncService> self(this);
    cancelWatcher();
    cancelRemovalCheck();
    setRemovalPending(false);
    // Gives queued changes up to five seconds to reach the account, while it is still signed in.
    // After that they are given up.
    if (m_outbox && !m_outbox->isFinished()) {
        try {
            co_await withDeadline(std::chrono::seconds(5), m_outbox->finished());
        } catch (...) {
            qCInfo(lcSync, "signing out without the outbox sent: %s", qUtf8Printable(errorText(std::current_exception())));
        }
        if (!self)
            co_return;
    }
    // With the member empty, a syncNow called from here on returns at once. The local pointer
    // keeps the account usable for the sign-out below.
    const auto account = std::exchange(m_account, nullptr);
    // Makes a run in progress stop before its next step, since runSteps tests this flag.
    m_leaving = true;
    // Waits at most 15 seconds for that run, so that its steps don't write synced data back after
    // it was cleared. Uptime is used because the wall clock can be changed.
    const Duration deadline = Clock::current().uptime() + std::chrono::seconds(15);
    while (m_syncing && Clock::current().uptime() < deadline) {
        try {
            co_await sleep(std::chrono::milliseconds(100));
        } catch (const TaskCancelled &) {
            break; // the clock went: nothing will wake a sleep again
        }
        if (!self)
            co_return;
    }
    // Done before the service is contacted, so the data goes from this device even when the
    // service can't be reached.
    if (SyncHost *h = host()) {
        co_await h->clearSyncedData();
        if (!self)
            co_return;
    }
    if (account) {
        co_await signOutAtService(account);
        if (!self)
            co_return;
    }
    forgetStoredAccount();
    emptyLedger();
    clearAccountFields(false);
    m_leaving = false;
}

QCoro::Task<void> SyncService::deleteAccount(QString masterPassword)
{
    const auto account = m_account;
    if (!account)
        throw NotSignedIn();
    QPointer<SyncService> self(this);
    // A failure, such as a wrong password, is thrown before anything local changes. Unlike
    // signOut, this path doesn't call clearSyncedData.
    co_await account->deleteAccount(masterPassword);
    if (!self)
        co_return;
    cancelWatcher();
    cancelRemovalCheck();
    setRemovalPending(false);
    forgetStoredAccount();
    emptyLedger();
    m_account.reset();
    clearAccountFields(true);
}

QCoro::Task<void> SyncService::removeDevice(SyncDevice device, QString masterPassword)
{
    const auto account = m_account;
    if (!account)
        throw NotSignedIn();
    QPointer<SyncService> self(this);
    co_await account->removeDevice(device.id, masterPassword);
    if (!self)
        co_return;
    // The secrets are read from the account again and stored, so that what is on disk matches the
    // account after the removal.
    m_shelf.saveSecrets(account->secretsJSON());
    setDevices(account->devices());
}

QCoro::Task<QString> SyncService::makeRecoveryCode(QString masterPassword)
{
    const auto account = m_account;
    if (!account || !host())
        throw NotSignedIn();
    QPointer<SyncService> self(this);
    const QString code = co_await account->makeRecoveryCode(masterPassword);
    if (!self)
        co_return code;
    const SyncedRecoveryCode record{Clock::current().now(), deviceName()};
    setRecoveryCode(record);
    // The code is already valid at the service, so failing to note it in the account is only
    // logged. Throwing here would keep the code from the user who has to write it down.
    try {
        co_await send(SyncChange::put(record.toBody()), SyncKind::setting, QStringLiteral("recovery_code"), account);
    } catch (const std::exception &e) {
        qCCritical(lcSync, "noting the recovery code failed: %s", qUtf8Printable(errorText(e)));
    }
    co_return code;
}

QCoro::Task<bool> SyncService::resendConfirmation()
{
    const auto account = m_account;
    if (!account)
        throw NotSignedIn();
    QPointer<SyncService> self(this);
    const bool alreadyConfirmed = co_await account->resendConfirmation();
    if (alreadyConfirmed && self)
        setEmailConfirmed(true);
    // The account says whether the address was already confirmed; the caller gets the opposite,
    // true when confirmation is still outstanding.
    co_return !alreadyConfirmed;
}

// --- removal and lock

void SyncService::suspectRemoval(const QString &reason)
{
    if (!m_account || m_wiping)
        return;
    const auto account = m_account;
    QPointer<SyncService> self(this);
    // An earlier check couldn't get an answer and now the account has refused again: that is taken
    // as confirmation, and the wipe starts without another check.
    if (removalPending()) {
        startTask("wiping after a removal", [self, account, reason](TaskHandle) -> QCoro::Task<void> {
            if (self)
                co_await self->wipe(account, reason);
        });
        return;
    }
    // One check at a time; further refusals while it runs add nothing.
    if (m_removalCheck && !m_removalCheck->isFinished())
        return;
    cancelWatcher();
    m_removalCheck = TrackedTask::start("checking for a removal", [self, account](TaskHandle handle) -> QCoro::Task<void> {
        if (!self)
            co_return;
        try {
            co_await sleep(self->removalCheckDelay, handle);
        } catch (const TaskCancelled &) {
        }
        // A cancelled sleep ends up here too, and the cancelled handle then stops the check.
        if (handle.isCancelled() || !self)
            co_return;
        co_await self->checkRemoval(account);
    });
}

// Asks the account by pulling. Success means the device still belongs, a changed key pauses sync
// until the password is given, and a signed-out reply wipes. Any other failure, such as no
// network, proves nothing and leaves the removal pending.
QCoro::Task<void> SyncService::checkRemoval(std::shared_ptr<SyncAccount> account)
{
    // The account may have been left or replaced while the check was waiting.
    if (account != m_account || m_wiping) {
        m_removalCheck.reset();
        co_return;
    }
    QPointer<SyncService> self(this);
    const std::exception_ptr failure = (co_await failureOf(account->pull())).failure;
    if (!self)
        co_return;
    QString message;
    CoreError::Kind kind = CoreError::Kind::failed;
    bool accountError = false;
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const CoreError &e) {
            kind = e.kind();
            message = e.text();
            accountError = kind == CoreError::Kind::signedOut || kind == CoreError::Kind::accountKeyChanged;
        } catch (...) {
            kind = CoreError::Kind::failed; // any other failure: the account could not be asked
        }
    }
    if (!failure) {
        setRemovalPending(false);
        qCInfo(lcSync, "still signed in after a refusal");
        startWatching();
        co_await syncNow();
    } else if (accountError && kind == CoreError::Kind::accountKeyChanged) {
        setRemovalPending(false);
        pauseUntilUnlocked();
    } else if (accountError) {
        // The account's own text goes along, since wipe reads from it whether the account was
        // deleted.
        co_await wipe(account, message);
    } else {
        // While this is set, the next refusal wipes at once, and resumePendingRemoval can ask
        // again.
        setRemovalPending(true);
        qCCritical(lcSync, "couldn't ask whether this device was removed: %s", qUtf8Printable(errorText(failure)));
    }
    if (self)
        m_removalCheck.reset();
}

QCoro::Task<void> SyncService::resumePendingRemoval()
{
    if (!removalPending() || (m_removalCheck && !m_removalCheck->isFinished()) || !m_account || m_wiping)
        co_return;
    const auto account = m_account;
    QPointer<SyncService> self(this);
    const TrackedTask task = TrackedTask::start("checking for a removal", [self, account](TaskHandle) -> QCoro::Task<void> {
        if (self)
            co_await self->checkRemoval(account);
    });
    // A check that ended within start has already reset m_removalCheck; storing it now would put a
    // finished task back.
    if (!task.isFinished())
        m_removalCheck = task;
    co_await task.finished();
}

void SyncService::pauseUntilUnlocked()
{
    cancelWatcher();
    // Can be called repeatedly while locked. The time and the signal belong to the first call, so
    // m_lockedSince keeps the moment the lock began.
    if (!m_needsUnlock) {
        m_lockedSince = Clock::current().now();
        setNeedsUnlock(true);
        Q_EMIT accountChanged();
    }
    setProblem(describeConnectionError(std::make_exception_ptr(CoreError::accountKeyChanged())));
}

QCoro::Task<void> SyncService::unlock(QString masterPassword)
{
    const auto account = m_account;
    if (!account)
        throw NotSignedIn();
    QPointer<SyncService> self(this);
    co_await account->unlock(masterPassword);
    if (!self)
        co_return;
    m_shelf.saveSecrets(account->secretsJSON());
    // Has to be cleared before startWatching, because the watch loop ends while an unlock is
    // needed.
    setNeedsUnlock(false);
    if (m_lockedSince) {
        m_lockedSince.reset();
        Q_EMIT accountChanged();
    }
    setProblem(std::nullopt);
    co_await syncNow();
    if (self)
        startWatching();
}

QCoro::Task<void> SyncService::wipe(std::shared_ptr<SyncAccount> account, QString reason)
{
    if (account != m_account || m_wiping)
        co_return;
    QPointer<SyncService> self(this);
    // Keeps suspectRemoval, checkRemoval and a second wipe out while signOut waits.
    m_wiping = true;
    // Read now, because signOut clears the account's fields and the notice still needs the
    // address.
    const QString email = m_state == State::signedIn ? m_email : account->email();
    qCInfo(lcSync, "removed from the account elsewhere: wiping");
    m_removalCheck.reset(); // the running check itself, not cancelled
    // signOut cancels the removal check it finds in the member, which is why the member was
    // emptied first: this code may be running inside that check.
    co_await signOut();
    if (!self)
        co_return;
    setRemovedNotice(removedNoticeText(thisDeviceWord(), email, reason.contains(QStringLiteral("deleted"), Qt::CaseInsensitive)));
    m_wiping = false;
}
