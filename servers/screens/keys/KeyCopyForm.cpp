/*
 * Runs the copy of a private key as one cancellable coroutine and turns its progress into the
 * sheet's texts. start() launches copy(), which goes from asking to waiting and then to done,
 * expired or failed, each time through setPhase(). It reaches the account only through the
 * callbacks of KeyCopyAccount. A new start(), a cancel() or the destructor can cut in at any
 * co_await, so copy() tests self there before it goes on. Importing a key file after a failed or
 * expired wait ends in the same arrived() as a key that was sent.
 */
#include "servers/screens/keys/KeyCopyForm.h"

#include "account/JoinCounts.h"
#include "account/SyncService.h"
#include "core/Clock.h"
#include "core/Errors.h"
#include "core/Log.h"
#include "core/TaskHandle.h"
#include "core/sync/SyncAccount.h"
#include "core/sync/SyncDevice.h"
#include "servers/ConnectionErrors.h"
#include "servers/SshKeyLibrary.h"
#include "servers/screens/keys/ImportKeyForm.h"

#include <QTimeZone>

namespace {
const QList<SyncDevice> noCopyDevices;

// The shared_ptr is a parameter by value, so the frame keeps the account alive until the
// cancellation is through, even if the service drops it meanwhile.
QCoro::Task<void> cancelOn(std::shared_ptr<SyncAccount> account, QString requestID)
{
    if (account)
        co_await account->cancelKeyRequest(std::move(requestID));
}

// Cancelling a request on the account never reports anything.
void cancelQuietly(const KeyCopyAccount &account, const QString &requestID)
{
    // Without a signed-in account there is nothing to cancel the request on.
    if (!account.cancelRequest || !account.signedIn || !account.signedIn())
        return;
    // A task of its own with its own copy of the callback: cancel() closes the sheet right after
    // this, and the cancellation must not end with the form.
    startTask("cancelling a key request", [cancel = account.cancelRequest, requestID](TaskHandle) -> QCoro::Task<void> {
        try {
            co_await cancel(requestID);
        } catch (const std::exception &error) {
            qCInfo(lcSync, "cancelling a key request failed: %s", qUtf8Printable(errorText(error)));
        }
    });
}
} // namespace

KeyCopyAccount KeyCopyAccount::of(SyncService &sync)
{
    QPointer<SyncService> service(&sync);
    KeyCopyAccount account;
    // The callbacks hold the service weakly. Once it is gone, refreshing and syncing do nothing,
    // while requestKey and receivedKey throw NotSignedIn, since they have no result to give.
    account.signedIn = [service] { return service && service->account() != nullptr; };
    account.refreshDevicesSeen = [service](bool force) -> QCoro::Task<void> {
        if (service)
            co_await service->refreshDevicesSeen(force);
    };
    account.requestKey = [service](ManagedKey key) -> QCoro::Task<QString> {
        if (!service)
            throw NotSignedIn();
        co_return co_await service->requestKey(std::move(key));
    };
    account.receivedKey = [service](QString id, QString fingerprint) -> QCoro::Task<std::optional<QString>> {
        if (!service)
            throw NotSignedIn();
        co_return co_await service->receivedKey(std::move(id), std::move(fingerprint));
    };
    account.cancelRequest = [service](QString id) { return cancelOn(service ? service->account() : nullptr, std::move(id)); };
    account.syncNow = [service]() -> QCoro::Task<void> {
        if (service)
            co_await service->syncNow();
    };
    return account;
}

KeyCopyForm::KeyCopyForm(SshKeyLibrary *library, SyncService *sync, KeyCopyAccount account, ManagedKey key,
                         std::function<void()> onCopied, QObject *parent)
    : QObject(parent),
      m_library(library),
      m_sync(sync),
      m_account(std::move(account)),
      m_key(std::move(key)),
      m_onCopied(std::move(onCopied))
{
    // The texts name the holder and when it was last seen, and both come from the service's device
    // data.
    if (sync)
        connect(sync, &SyncService::devicesChanged, this, &KeyCopyForm::changed);
}

KeyCopyForm::~KeyCopyForm()
{
    // Closing the sheet ends the copy; the request stays open on the account.
    if (m_task)
        m_task->cancel();
}

QString KeyCopyForm::title() const
{
    return tr("Copy ") + m_key.name;
}

QString KeyCopyForm::phaseName() const
{
    switch (m_phase) {
    case Phase::asking:
        return QStringLiteral("asking");
    case Phase::waiting:
        return QStringLiteral("waiting");
    case Phase::done:
        return QStringLiteral("done");
    case Phase::expired:
        return QStringLiteral("expired");
    case Phase::failed:
        return QStringLiteral("failed");
    }
    return {};
}

std::optional<KeyHolder> KeyCopyForm::holder() const
{
    const auto &devices = m_sync ? m_sync->devices() : noCopyDevices;
    const auto seen = m_sync ? m_sync->devicesSeen() : std::nullopt;
    // keyHolders gives two lists: first holds the devices seen recently enough to answer, second
    // the others. Only the first list counts here, and its first entry is the device the sheet
    // names.
    const auto recent = keyHolders(m_key.privateOn, m_library ? m_library->thisDeviceID() : std::nullopt, devices, seen,
                                   Clock::current().now())
                            .first;
    if (recent.isEmpty())
        return std::nullopt;
    return recent.first();
}

QString KeyCopyForm::holderName() const
{
    const auto named = holder();
    // A holder with an empty name gets the general wording too, so a sentence never has a gap
    // where the name belongs.
    return named && !named->name.isEmpty() ? named->name : tr("your other device");
}

QString KeyCopyForm::statusText() const
{
    switch (m_phase) {
    case Phase::asking:
        return tr("Asking ") + holderName() + QStringLiteral("\u2026");
    case Phase::waiting:
        return tr("Waiting for ") + holderName() + QStringLiteral("\u2026");
    case Phase::done:
        return m_key.name + tr(" is on this computer now.");
    case Phase::expired: {
        const auto named = holder();
        return named ? named->name + tr(" didn't send it in time.") : tr("No device sent it in time.");
    }
    case Phase::failed:
        return m_failure;
    }
    return {};
}

QString KeyCopyForm::seenText() const
{
    if (m_phase != Phase::waiting)
        return {};
    const auto named = holder();
    if (!named || !named->lastSeen)
        return {};
    return deviceSeenText(*named->lastSeen, Clock::current().now(), QTimeZone::systemTimeZone());
}

QString KeyCopyForm::footer() const
{
    // The 10 minutes in these texts are requestLasts (600 seconds) written out, so a change to
    // that constant has to be made here as well.
    if (m_phase == Phase::waiting)
        return tr("It's sealed to this computer on the way, and the request ends after 10 minutes.");
    if (m_phase == Phase::expired)
        return tr("The request ended after 10 minutes. Ask again with Vantle open on ") + holderName()
            + tr(", or import the key file here.");
    return {};
}

void KeyCopyForm::setPhase(Phase phase, QString failure)
{
    // Each phase replaces the failure text, so going back to asking clears the sentence of the
    // attempt before.
    m_phase = phase;
    m_failure = std::move(failure);
    // The id is kept only while waiting, so cancel() can't act on a request that has already been
    // answered or has expired.
    if (phase != Phase::waiting)
        m_requestID.reset();
    Q_EMIT changed();
}

void KeyCopyForm::start()
{
    // Only one copy may drive the phase. The earlier one finds its handle cancelled after its
    // current co_await and leaves without changing anything.
    if (m_task)
        m_task->cancel();
    QPointer<KeyCopyForm> self(this);
    m_task = std::make_unique<TaskHandle>(
        startTask("copying a key from another device", [self](TaskHandle handle) -> QCoro::Task<void> {
            if (self)
                co_await self->copy(handle);
        }));
}

QCoro::Task<void> KeyCopyForm::copy(TaskHandle handle)
{
    QPointer<KeyCopyForm> self(this);
    // The frame needs its own callbacks and key, as the form and its members may be destroyed
    // during any co_await below.
    const KeyCopyAccount account = m_account;
    const ManagedKey key = m_key;
    setPhase(Phase::asking);
    try {
        // Comes before the request because holder() chooses the device to name from the last-seen
        // times.
        co_await account.refreshDevicesSeen(true);
        if (!self || handle.isCancelled())
            co_return;
        const QString id = co_await account.requestKey(key);
        if (!self || handle.isCancelled())
            co_return;
        // Counted from the moment the request is filed, so the time the owner takes to confirm is
        // not lost. For a request filed at 12:00:00, a look at 12:09:58 still goes out, and the
        // first pass at or after 12:10:00 expires.
        const Date deadline = Clock::current().now().addingSeconds(requestLasts);
        m_requestID = id;
        setPhase(Phase::waiting);
        int empty = 0;
        while (!handle.isCancelled()) {
            if (Clock::current().now() >= deadline) {
                cancelQuietly(account, id);
                setPhase(Phase::expired);
                co_return;
            }
            // Signing out ends the wait at the next look instead of letting it run to the
            // deadline.
            if (!account.signedIn())
                throw NotSignedIn();
            const std::optional<QString> text = co_await account.receivedKey(id, key.fingerprint);
            if (!self || handle.isCancelled())
                co_return;
            if (text) {
                if (!m_library)
                    co_return;
                // If the import throws, arrived() is not reached and the handler below shows the
                // failure, so done is shown only for a key that was imported.
                m_library->importKey(*text, QString(), key.name);
                arrived();
                co_return;
            }
            // Syncs after every second look that found nothing: empty is 0 after the first look,
            // so there is no sync, 1 after the second, so there is one, then again at 3 and 5.
            // With a look every 2 seconds that is about every 4 seconds, plus the time the calls
            // take.
            if (empty % 2 == 1) {
                co_await account.syncNow();
                if (!self || handle.isCancelled())
                    co_return;
            }
            ++empty;
            co_await sleep(seconds(lookEvery), handle);
            if (!self)
                co_return;
        }
    } catch (const TaskCancelled &) {
        // The owner did not confirm: the sheet closes. A cancelled wait changes nothing.
        if (self && m_phase == Phase::asking && !handle.isCancelled())
            Q_EMIT finished();
    } catch (const std::exception &error) {
        // A cancelled copy reports nothing, because a newer copy may already own the phase.
        if (!self || handle.isCancelled())
            co_return;
        const QString sentence = describeConnectionError(error);
        // A request that ran out on the account's side is told apart by the words of its sentence.
        // If that wording changes, the sheet shows failed instead of expired.
        if (sentence.contains(QStringLiteral("No device sent the key in time"), Qt::CaseInsensitive))
            setPhase(Phase::expired);
        else
            setPhase(Phase::failed, sentence);
    }
}

void KeyCopyForm::arrived()
{
    // The phase is set first, so code run by the callback already finds the form done.
    setPhase(Phase::done);
    if (m_onCopied)
        m_onCopied();
}

void KeyCopyForm::cancel()
{
    // While still asking there is no id yet, so only the task is cancelled. This has to come
    // before finished, whose receiver may dismiss the form.
    if (m_phase == Phase::waiting && m_requestID)
        cancelQuietly(m_account, *m_requestID);
    if (m_task)
        m_task->cancel();
    Q_EMIT finished();
}

ImportKeyForm *KeyCopyForm::importing() const
{
    return m_importing;
}

void KeyCopyForm::startImporting()
{
    // Only once a copy has ended, so an import and a running wait don't compete for the phase.
    if (m_phase != Phase::expired && m_phase != Phase::failed)
        return;
    // Drops an import form that is still open, so there is at most one.
    importingDismissed();
    m_importing = new ImportKeyForm(m_library, this);
    connect(m_importing, &ImportKeyForm::imported, this, [this] { arrived(); });
    connect(m_importing, &ImportKeyForm::finished, this, &KeyCopyForm::importingDismissed);
    Q_EMIT importingChanged();
}

void KeyCopyForm::importingDismissed()
{
    if (!m_importing)
        return;
    // Often called from the import form's own finished signal, where deleting the sender at once
    // would pull it away mid-emission. The pointer is cleared by hand because a QPointer turns
    // null only at the real deletion, and the view must read null when importingChanged arrives.
    m_importing->deleteLater();
    m_importing = nullptr;
    Q_EMIT importingChanged();
}
