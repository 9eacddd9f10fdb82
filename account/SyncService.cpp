/*
 * Drives this device's end of account sync: it reopens the stored account, keeps the state that
 * views read through change signals, and sends local changes in order. A change passes through
 * queue(), which writes it to the ledger before a task hands it to send(), and send() settles it
 * only after the account has taken it, so work cut short stays owed. The free functions above the
 * class turn records into item bodies and back, and the reading ones return nothing for a body of
 * the wrong shape. Signing out clears the account pointer first, and later steps test that pointer
 * to know whether they may act. Coroutines hold the service through a QPointer and test it after a
 * wait, because the object can be destroyed while they are suspended.
 */
#include "account/SyncService.h"

#include "account/SyncHost.h"
#include "account/SyncKinds.h"
#include "agents/ApiKeyLibrary.h"
#include "chat/connections/ChatConnectionLibrary.h"
#include "chat/looks/ChatLookStore.h"
#include "core/AppEnvironment.h"
#include "core/AppPaths.h"
#include "core/Defaults.h"
#include "core/Errors.h"
#include "core/Json.h"
#include "core/Log.h"
#include "core/sync/SyncSecrets.h"
#include "core/vault/SecretStore.h"
#include "forwards/SavedForward.h"
#include "servers/ConnectionErrors.h"
#include "servers/access/ServerPasswords.h"
#include "terminal/snippets/SnippetLibrary.h"
#include "usage/PlanChoice.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSysInfo>

#include <algorithm>

namespace {
// The notice is stored under this key and read back by the constructor, so renaming it would lose
// a notice saved by an earlier run.
const QString removedNoticeKey = QStringLiteral("sync.removedNotice");
} // namespace

NotSignedIn::NotSignedIn() : UserError(QCoreApplication::translate("SyncService", "This device isn't signed in to an account."))
{}

// The pointer must hold an exception, since rethrowing a null one is undefined behaviour. A
// CoreError of another kind gives false, as does any unrelated type.
bool isAccountLockedError(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const CoreError &e) {
        return e.kind() == CoreError::Kind::signedOut || e.kind() == CoreError::Kind::accountKeyChanged;
    } catch (const SignedOutHere &) {
        return true;
    } catch (...) {
        return false;
    }
    return false;
}

// mkpath succeeds on a folder that already exists, so the permissions are set again on every call
// and not just when the folder is made.
QString syncDataDirectory()
{
    const QString path = AppPaths::appSupport() + QStringLiteral("/sync");
    QDir().mkpath(path);
    // The account's local copy is sealed, but its folder is this user's alone all the same.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

// A host name made of blanks trims to nothing and becomes "linux". The development suffix is added
// last, so it follows the fallback name too.
QString thisDeviceName()
{
    QString name = QSysInfo::machineHostName().trimmed();
    if (name.isEmpty())
        name = QStringLiteral("linux");
    if (AppEnvironment::isDevelopment())
        name += QStringLiteral(" (Vantle Dev)");
    return name;
}

// A request in the list is found whether or not a sync has run. A missing one counts as gone only
// when synced is true: with an empty list, synced false gives undecided and synced true gives
// gone.
KeyRequestStatus keyRequestStatus(const QString &id, bool synced, const QList<KeyRequest> &requests)
{
    if (std::any_of(requests.cbegin(), requests.cend(), [&](const KeyRequest &r) { return r.id == id; }))
        return KeyRequestStatus::found;
    return synced ? KeyRequestStatus::gone : KeyRequestStatus::undecided;
}

QJsonObject syncedApiKeyBody(const SyncedApiKey &key)
{
    QJsonObject o{{QStringLiteral("label"), key.label},
                  {QStringLiteral("env_name"), key.envName},
                  {QStringLiteral("value"), key.value},
                  {QStringLiteral("added_at"), syncedDateText(key.addedAt)}};
    // The field is left out when there is no earlier place, and syncedApiKeyFromBody reads its
    // absence as none.
    if (key.movedFrom)
        o.insert(QStringLiteral("moved_from"), *key.movedFrom);
    return o;
}

std::optional<SyncedApiKey> syncedApiKeyFromBody(const QByteArray &body)
{
    const auto o = decodeSyncedBody(body);
    if (!o)
        return std::nullopt;
    const QJsonValue label = o->value(QLatin1String("label"));
    const QJsonValue envName = o->value(QLatin1String("env_name"));
    const QJsonValue value = o->value(QLatin1String("value"));
    const auto addedAt = parseSyncedDate(o->value(QLatin1String("added_at")));
    const QJsonValue movedFrom = o->value(QLatin1String("moved_from"));
    // The types are checked before converting because toString() on a number or a missing field
    // would quietly give an empty string. A moved_from that is absent or null is accepted, but one
    // that is, say, a number rejects the whole body.
    if (!label.isString() || !envName.isString() || !value.isString() || !addedAt
        || !(movedFrom.isUndefined() || movedFrom.isNull() || movedFrom.isString()))
        return std::nullopt;
    SyncedApiKey key{label.toString(), envName.toString(), value.toString(), *addedAt, std::nullopt};
    if (movedFrom.isString())
        key.movedFrom = movedFrom.toString();
    return key;
}

// The date field named here must match the one in sshKeyFromBody, as the two are each other's
// inverse.
QJsonObject sshKeyBody(const ManagedKey &key)
{
    return recordBody(key.toJson(), {QStringLiteral("createdAt")});
}

std::optional<ManagedKey> sshKeyFromBody(const QByteArray &body)
{
    const auto record = bodyRecord(body, {QStringLiteral("createdAt")});
    if (!record)
        return std::nullopt;
    // Only DecodeError means an unreadable record; an exception of another type passes on to the
    // caller.
    try {
        return ManagedKey::fromJson(*record);
    } catch (const DecodeError &) {
        return std::nullopt;
    }
}

QJsonObject snippetBody(const Snippet &snippet)
{
    return recordBody(snippet.toJson(), {QStringLiteral("updatedAt")});
}

std::optional<Snippet> snippetFromBody(const QByteArray &body, const QUuid &id)
{
    const auto record = bodyRecord(body, {QStringLiteral("updatedAt")});
    if (!record)
        return std::nullopt;
    try {
        Snippet snippet = Snippet::fromJson(*record);
        // The id the caller gives replaces the one in the body, so a snippet cannot end up under
        // an id other than the one it was asked for.
        snippet.id = id;
        return snippet;
    } catch (const DecodeError &) {
        return std::nullopt;
    }
}

QJsonObject chatConnectionBody(const ChatConnection &connection)
{
    return recordBody(connection.toJson(),
                      {QStringLiteral("createdAt"), QStringLiteral("updatedAt"), QStringLiteral("expiresAt")});
}

QJsonObject chatLookBody(const QMap<QString, QString> &look)
{
    QJsonObject choices;
    for (auto it = look.cbegin(); it != look.cend(); ++it)
        choices.insert(it.key(), it.value());
    return QJsonObject{{QStringLiteral("choices"), choices}};
}

// One value that is not a string rejects the whole look, so a caller never gets half a table. An
// empty choices object is valid and gives an empty map, which differs from no result.
std::optional<QMap<QString, QString>> chatLookFromBody(const QByteArray &body)
{
    const auto object = decodeSyncedBody(body);
    if (!object)
        return std::nullopt;
    const QJsonValue choices = object->value(QLatin1String("choices"));
    if (!choices.isObject())
        return std::nullopt;
    QMap<QString, QString> look;
    const QJsonObject table = choices.toObject();
    for (auto it = table.begin(); it != table.end(); ++it) {
        if (!it.value().isString())
            return std::nullopt;
        look.insert(it.key(), it.value().toString());
    }
    return look;
}

QJsonObject passwordBody(const SavedPassword &password)
{
    return QJsonObject{{QStringLiteral("ssh"), password.ssh}, {QStringLiteral("sudo"), password.sudo}};
}

// The folder's path is spelled out here because syncDataDirectory() would create the folder before
// it could be removed. The two paths must stay the same. A replaced dataDirectory does not change
// what this shelf removes.
SyncService::AccountShelf SyncService::AccountShelf::production()
{
    return {[] { return SyncSecrets::load(); }, [](const QString &json) { SyncSecrets::save(json); },
            [] { SyncSecrets::remove(); }, [] { QDir(AppPaths::appSupport() + QStringLiteral("/sync")).removeRecursively(); }};
}

const QStringList &SyncService::stepNames()
{
    // Built once, on the first call, in the order syncedKinds() lists the kinds. The returned
    // reference stays valid afterwards.
    static const QStringList names = [] {
        QStringList out;
        for (const SyncedKind *kind : syncedKinds())
            out << QString::fromLatin1(kind->stepName);
        return out;
    }();
    return names;
}

SyncService::SyncService(QObject *parent) : SyncService(Defaults::shared(), AccountShelf::production(), parent) {}

// The settings object is kept as a plain pointer and must outlive the service.
SyncService::SyncService(Defaults &ledgerDefaults, AccountShelf shelf, QObject *parent)
    : QObject(parent), m_defaults(&ledgerDefaults), m_shelf(std::move(shelf))
{
    m_ledger = Ledger::load(ledgerDefaults);
    // The stored notice goes through the setter, which writes the same value back. The signal it
    // may emit reaches nobody, since nothing can be connected yet.
    setRemovedNotice(ledgerDefaults.stringValue(removedNoticeKey));
}

// The outbox is not cancelled here: its tasks check their QPointer after each wait and end by
// themselves.
SyncService::~SyncService()
{
    cancelWatcher();
    cancelRemovalCheck();
}

// The app model is held weakly but the host is a plain pointer. host() gives null once the app
// model is gone, so the host has to live at least as long as the app model.
void SyncService::attach(QObject *appModel, SyncHost *appHost)
{
    app = appModel;
    m_host = appHost;
}

// A step set under a name already in use replaces the earlier one.
void SyncService::setStep(const QString &name, Step step)
{
    m_steps.insert(name, std::move(step));
}

// --- state

std::optional<QString> SyncService::email() const
{
    // The state decides, not the text: clearAccountFields leaves m_email as it was, so without
    // this test the last account's address would still be given out after a sign-out.
    if (m_state != State::signedIn)
        return std::nullopt;
    return m_email;
}

// Like the setters below, it stays silent on an equal value and stores the new one before the
// signal, so a slot that reads the getter sees the new value.
void SyncService::setState(State state)
{
    if (state == m_state)
        return;
    m_state = state;
    Q_EMIT stateChanged();
}

void SyncService::setDevices(QList<SyncDevice> devices)
{
    if (devices == m_devices)
        return;
    m_devices = std::move(devices);
    Q_EMIT devicesChanged();
}

// Shares devicesChanged with the device list, so setting both at once can emit the signal twice.
void SyncService::setDevicesSeen(std::optional<DevicesSeen> seen)
{
    if (seen == m_devicesSeen)
        return;
    m_devicesSeen = std::move(seen);
    Q_EMIT devicesChanged();
}

std::optional<QString> SyncService::thisDeviceID() const
{
    for (const auto &device : m_devices)
        if (device.isThisDevice)
            return device.id;
    return std::nullopt;
}

void SyncService::setKeyRequests(QList<KeyRequest> requests)
{
    if (requests == m_keyRequests)
        return;
    m_keyRequests = std::move(requests);
    Q_EMIT keyRequestsChanged();
}

void SyncService::setShownKeyRequest(std::optional<QString> requestID)
{
    if (requestID == m_shownKeyRequest)
        return;
    m_shownKeyRequest = std::move(requestID);
    Q_EMIT shownKeyRequestChanged();
}

void SyncService::setNeedsUnlock(bool value)
{
    if (value == m_needsUnlock)
        return;
    m_needsUnlock = value;
    Q_EMIT needsUnlockChanged();
}

void SyncService::setRemovedNotice(std::optional<QString> notice)
{
    // Every assignment is written through, equal or not.
    if (notice)
        m_defaults->setString(removedNoticeKey, *notice);
    else if (m_defaults->contains(removedNoticeKey))
        m_defaults->remove(removedNoticeKey);
    if (notice == m_removedNotice)
        return;
    m_removedNotice = std::move(notice);
    Q_EMIT removedNoticeChanged();
}

void SyncService::setJoinQuestion(std::optional<JoinQuestion> question)
{
    if (question == m_joinQuestion)
        return;
    m_joinQuestion = std::move(question);
    Q_EMIT joinQuestionChanged();
}

// Problem, last sync, recovery code and email confirmation share the one accountChanged signal, so
// a listener has to read them all again.
void SyncService::setProblem(std::optional<QString> problem)
{
    if (problem == m_problem)
        return;
    m_problem = std::move(problem);
    Q_EMIT accountChanged();
}

void SyncService::setLastSynced(std::optional<Date> when)
{
    if (when == m_lastSynced)
        return;
    m_lastSynced = when;
    Q_EMIT accountChanged();
}

void SyncService::setRecoveryCode(std::optional<SyncedRecoveryCode> code)
{
    if (code == m_recoveryCode)
        return;
    m_recoveryCode = std::move(code);
    Q_EMIT accountChanged();
}

void SyncService::setEmailConfirmed(std::optional<bool> confirmed)
{
    if (confirmed == m_emailConfirmed)
        return;
    m_emailConfirmed = confirmed;
    Q_EMIT accountChanged();
}

void SyncService::saveLedger()
{
    // Any save writes the whole ledger, which also covers changes that send() settled without
    // saving.
    m_ledgerUnsaved = false;
    m_ledger.save(*m_defaults);
}

void SyncService::emptyLedger()
{
    m_ledger = Ledger();
    saveLedger();
}

// The flag lives in the settings so that it outlasts a quit: restore() then checks the removal
// instead of syncing. An absent value counts as false.
bool SyncService::removalPending() const
{
    return m_defaults->boolValue(QStringLiteral("sync.removalPending")).value_or(false);
}

void SyncService::setRemovalPending(bool pending)
{
    m_defaults->setBool(QStringLiteral("sync.removalPending"), pending);
}

void SyncService::cancelWatcher()
{
    if (m_watcher)
        m_watcher->cancel();
    m_watcher.reset();
}

void SyncService::cancelRemovalCheck()
{
    if (m_removalCheck)
        m_removalCheck->cancel();
    m_removalCheck.reset();
}

SyncAccount::Local SyncService::localDevice(const SyncKey::Loaded &key) const
{
    return {dataDirectory(), deviceName(), QStringLiteral("linux"), key.publicKey, key.signer};
}

// --- start-up

QCoro::Task<void> SyncService::restore()
{
    // The test for signedOut also keeps a restore from running into a sign-in that is under way.
    // Without the app model nothing is restored.
    if (m_account || m_state != State::signedOut || !app)
        co_return;
    // Without a service address account sync stays off; the stored account waits for one.
    if (serviceAddress && serviceAddress().trimmed().isEmpty())
        co_return;
    // Cleared at each attempt and set again only if the keyring refuses once more, so
    // keyringAnswered() can retry as often as needed.
    m_waitsForKeyring = false;
    std::optional<QString> secrets;
    try {
        secrets = m_shelf.loadSecrets();
    } catch (...) {
        const auto error = std::current_exception();
        qCWarning(lcSync, "reading the account's secrets failed: %s", qUtf8Printable(errorText(error)));
        // A locked or absent keyring hides the secrets without removing them: the account and its
        // data folder wait for the keyring to answer.
        if (DeviceLock::refused(error)) {
            m_waitsForKeyring = true;
            co_return;
        }
    }
    if (!secrets) {
        m_shelf.removeLog();
        co_return;
    }
    std::shared_ptr<SyncAccount> account;
    try {
        const SyncKey::Loaded key = loadKey();
        account = co_await SyncAccount::restore(*secrets, localDevice(key));
    } catch (...) {
        const auto error = std::current_exception();
        // The device key may come from the keyring as well, so a refusal at this stage waits just
        // like one while reading the secrets. Other errors become the shown problem, with the
        // secrets and the data folder left in place and the state still signedOut.
        if (DeviceLock::refused(error)) {
            qCWarning(lcSync, "the account waits for the keyring: %s", qUtf8Printable(errorText(error)));
            m_waitsForKeyring = true;
            co_return;
        }
        setProblem(describeConnectionError(error));
        qCCritical(lcSync, "restoring the account failed: %s", qUtf8Printable(errorText(error)));
        co_return;
    }
    // The account is adopted before the first sync or removal check, so the service is already
    // signed in and watched while either runs.
    started(account);
    if (removalPending())
        co_await checkRemoval(account);
    else
        co_await syncNow();
}

// The first caller starts the task and later ones wait for that same task. Once it ends, every
// further call returns at once, even if the restore failed or is waiting for the keyring; that
// second attempt comes from keyringAnswered().
QCoro::Task<void> SyncService::awaitRestore()
{
    if (m_restoreFinished)
        co_return;
    if (m_restoreTask) {
        co_await m_restoreTask->finished();
        co_return;
    }
    QPointer<SyncService> self(this);
    const TrackedTask task = TrackedTask::start("restoring the account", [self](TaskHandle) -> QCoro::Task<void> {
        if (self)
            co_await self->restore();
    });
    // Stored before the wait, since a second caller arriving during it must find the task and not
    // start another restore.
    m_restoreTask = task;
    co_await task.finished();
    if (!self)
        co_return;
    m_restoreTask.reset();
    m_restoreFinished = true;
}

void SyncService::keyringAnswered()
{
    // While the first restore still runs, a second one beside it could open the same account
    // twice.
    if (!m_waitsForKeyring || m_restoreTask)
        return;
    QPointer<SyncService> self(this);
    startTask("restoring the account after the keyring", [self](TaskHandle) -> QCoro::Task<void> {
        if (self)
            co_await self->restore();
    });
}

void SyncService::started(std::shared_ptr<SyncAccount> account)
{
    m_account = std::move(account);
    m_email = m_account->email();
    // With the state already signedIn, setState() would stay silent although email() may now give
    // another address, so the signal is sent by hand.
    if (m_state == State::signedIn)
        Q_EMIT stateChanged(); // another email
    setState(State::signedIn);
    // Comes last because startWatching() does nothing until m_account is set.
    startWatching();
}

void SyncService::startWatching()
{
    // A watcher that has finished does not count as running, so a new one can take its place. A
    // locked account gets none until needsUnlock is cleared.
    if ((m_watcher && !m_watcher->isFinished()) || !m_account || m_needsUnlock)
        return;
    QPointer<SyncService> self(this);
    const TaskHandle task = startTask("watching the account", [self](TaskHandle handle) -> QCoro::Task<void> {
        if (self)
            co_await self->watch(handle);
    });
    // The task may have ended before this line is reached, and then there is nothing to keep for
    // cancelling.
    if (!task.isFinished())
        m_watcher = task;
}

// The watcher and the removal check stop first, so neither acts on an account that is being taken
// apart. Then the account is let go, its stored copy and the ledger are cleared, and the fields
// that views read are reset last.
void SyncService::signOutHere()
{
    cancelWatcher();
    cancelRemovalCheck();
    setRemovalPending(false);
    // The member is emptied before anything else is cleared, so queue() takes no more changes from
    // here on. The task's own shared pointer keeps the account alive until the service has been
    // told.
    if (auto account = std::exchange(m_account, nullptr))
        startTask("signing out at the account", [account](TaskHandle) { return signOutAtService(account); });
    forgetStoredAccount();
    emptyLedger();
    clearAccountFields(false);
}

// A failure to delete the secrets is only logged, so the data folder is removed in either case.
void SyncService::forgetStoredAccount()
{
    try {
        m_shelf.deleteSecrets();
    } catch (const std::exception &e) {
        qCWarning(lcSync, "deleting the account's secrets failed: %s", qUtf8Printable(errorText(e)));
    }
    m_shelf.removeLog();
}

// Static and given just the account, so it needs no living service. The device is signed out
// locally whatever the answer is.
QCoro::Task<void> SyncService::signOutAtService(std::shared_ptr<SyncAccount> account)
{
    try {
        co_await account->signOut();
    } catch (const std::exception &e) {
        qCInfo(lcSync, "the account service did not take the sign-out: %s", qUtf8Printable(errorText(e)));
    }
}

// The removed notice is not touched, so it can still be read after the sign-out that it explains.
void SyncService::clearAccountFields(bool keepEmailConfirmed)
{
    setDevices({});
    setDevicesSeen(std::nullopt);
    m_devicesSeenAt.reset();
    m_devicesSeenFor.clear();
    // Forgotten with the account, because publishPushTarget() would otherwise take an unchanged
    // target as already known to the next account and skip it.
    m_publishedPush.reset();
    setLastSynced(std::nullopt);
    setProblem(std::nullopt);
    setRecoveryCode(std::nullopt);
    setNeedsUnlock(false);
    // This field has no setter, so the signal is emitted here, and only when there was a value to
    // clear.
    if (m_lockedSince) {
        m_lockedSince.reset();
        Q_EMIT accountChanged();
    }
    if (!keepEmailConfirmed)
        setEmailConfirmed(std::nullopt);
    setKeyRequests({});
    // Comes last so that slots on stateChanged find the other fields already emptied.
    setState(State::signedOut);
}

// --- the outbox

void SyncService::queue(SyncKind kind, const QString &id, const SyncChange &change)
{
    if (!m_account)
        return;
    // Noted and saved before the send starts, so a quit in between leaves the change owed and not
    // lost.
    m_ledger.note(kind, id, change.isDelete());
    saveLedger();
    // A copy of the current last task, taken before m_outbox is replaced. Each task waits for the
    // one before it: with A, B and C queued, C waits for B and B for A, which keeps a put and a
    // later delete of one item in order.
    const std::optional<TrackedTask> previous = m_outbox;
    QPointer<SyncService> self(this);
    m_outbox = TrackedTask::start("sending a change", [self, previous, kind, id, change](TaskHandle) -> QCoro::Task<void> {
        if (previous)
            co_await previous->finished();
        if (!self)
            co_return;
        // Read when the task's turn comes, not when the change was queued. If signOutHere() has
        // emptied it by then, the task ends without sending.
        const auto account = self->m_account;
        if (!account)
            co_return;
        // The failure is kept and sorted out below, so the task itself ends normally and the next
        // change in the chain still gets its turn.
        std::exception_ptr failure;
        try {
            co_await self->send(change, kind, id, account);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!failure || !self)
            co_return;
        // A changed key pauses the account and a signed-out answer starts the removal check;
        // neither sets a problem text. Every other error, including other CoreError kinds, goes on
        // to the lines below. The change stays owed in the ledger, as send() settles only after
        // success.
        try {
            std::rethrow_exception(failure);
        } catch (const CoreError &e) {
            if (e.kind() == CoreError::Kind::accountKeyChanged) {
                self->pauseUntilUnlocked();
                co_return;
            }
            if (e.kind() == CoreError::Kind::signedOut) {
                self->suspectRemoval(e.text());
                co_return;
            }
        } catch (...) {
            qCDebug(lcSync, "a change failed with an error of its own kind");
        }
        const QString worded = describeConnectionError(failure);
        self->setProblem(worded);
        if (kind == SyncKind::chatLook)
            self->recordChatLookFailure(id, failure);
        qCCritical(lcSync, "sending a change failed: %s", qUtf8Printable(errorText(failure)));
    });
}

void SyncService::recordChatLookFailure(const QString &key, const std::exception_ptr &error)
{
    m_trace.lastError = syncedDateText(Clock::current().now()) + QLatin1Char(' ') + key + QStringLiteral(": ")
        + describeConnectionError(error) + QStringLiteral(" [") + errorText(error) + QLatin1Char(']');
    qCCritical(lcSync, "sending chat look %s failed: %s", qUtf8Printable(key), qUtf8Printable(errorText(error)));
}

// Waiting for the last task is enough, since it waits for all those before it. Changes queued
// after this call are not waited for.
QCoro::Task<void> SyncService::drainOutbox()
{
    if (m_outbox)
        co_await m_outbox->finished();
}

QCoro::Task<void> SyncService::send(SyncChange change, SyncKind kind, QString id, std::shared_ptr<SyncAccount> account)
{
    const QString kindName = kindText(kind);
    QPointer<SyncService> self(this);
    if (change.kind == SyncChange::Kind::put) {
        co_await account->putItem(kindName, id, encodeSyncedBody(change.body));
    } else if (change.kind == SyncChange::Kind::putJSON) {
        co_await account->putItem(kindName, id, change.json);
    } else {
        // A server's record may stand in the account under its UUID in other letter cases too.
        QStringList ids{id};
        // Equal UUIDs can differ as text: for an id "AB…" the account may also hold "ab…", and
        // both are deleted, since the one left behind would keep the record in the account. The
        // first comparison keeps the id itself from being listed twice.
        if (isUuidKind(kind)) {
            if (const auto uuid = parseUuid(id)) {
                for (const SyncItem &item : account->items(kindName))
                    if (item.id != id && parseUuid(item.id) == uuid)
                        ids << item.id;
                ids.sort();
            }
        }
        for (const QString &each : ids)
            co_await account->deleteItem(kindName, each);
    }
    // The account has taken the change by now, but the ledger belongs to the service, which may
    // have gone during the wait.
    if (!self)
        co_return;
    // Reached only when every call above succeeded. If the second of two deletes throws, the
    // change stays owed and the next attempt deletes both ids again.
    m_ledger.settle(kind, id, change.isDelete());
    // Not saved at once, the change would only be sent again after a quit: the ledger keeps it
    // owed until saved.
    if (m_settlesHeld)
        m_ledgerUnsaved = true;
    else
        saveLedger();
    if (kind == SyncKind::chatLook)
        m_trace.lastPush = Clock::current().now();
}

// --- the stores' changes

void SyncService::changed(const SyncedNoticeDismissals &notices)
{
    if (app)
        queue(SyncKind::setting, QStringLiteral("dismissed_notices"), SyncChange::put(notices.toBody()));
}

// --- the push target

QCoro::Task<void> SyncService::publishPushTarget()
{
    const auto account = m_account;
    if (!account || !host())
        co_return;
    const std::optional<DevicePush> target = pushTarget ? pushTarget() : std::nullopt;
    // An unchanged target is not sent again, which makes repeated calls cheap.
    if (!target || m_publishedPush == target)
        co_return;
    QPointer<SyncService> self(this);
    try {
        // The public key is kept as base64 text and sent as raw bytes, while the secret goes as
        // the UTF-8 bytes of its text.
        co_await account->setPushTarget(target->gateway, target->targetId, target->secret.toUtf8(),
                                        QByteArray::fromBase64(target->publicKey.toLatin1()));
    } catch (const std::exception &e) {
        qCCritical(lcSync, "publishing the push target failed: %s", qUtf8Printable(errorText(e)));
        co_return;
    }
    // Remembered only after success, so a failed attempt is repeated at the next call.
    if (self)
        m_publishedPush = target;
}
