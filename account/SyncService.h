#pragma once

// The account sync engine: keeps this device signed in to the user's one end-to-end-encrypted
// account, sends each local change of a synced store to it as an item (kind, id, JSON body)
// through an ordered outbox and a persisted ledger, runs the per-kind steps that apply the other
// devices' items, watches the account for changes, and carries out the account's operations
// (create, sign in, recover, pair, approve, sign out, delete, remove a device, key requests) and
// the handling of a removal made elsewhere or a changed account key. While no account is signed in
// nothing is queued, nothing is sent and a sync run does nothing. Main thread only.

#include "account/JoinCounts.h"
#include "account/Ledger.h"
#include "account/SyncedBodies.h"
#include "core/Date.h"
#include "core/TrackedTask.h"
#include "core/sync/SyncAccount.h"
#include "core/sync/SyncDevice.h"
#include "core/sync/SyncKey.h"
#include "core/sync/SyncRecords.h"
#include "connection/wire/RequestParams.h"
#include "servers/ManagedKey.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class Defaults;
class SyncAccount;
class SyncHost;
struct SyncedApiKey;
struct SavedPassword;
struct Snippet;
struct ChatConnection;

// One change of an account item: a put of a body (in body form, encoded when it is sent), a put of
// ready JSON text, or a delete.
struct SyncChange {
    enum class Kind { put, putJSON, remove };
    Kind kind = Kind::remove;
    QJsonObject body;
    QByteArray json;
    static SyncChange put(QJsonObject body) { return {Kind::put, std::move(body), {}}; }
    static SyncChange putJSON(QByteArray json) { return {Kind::putJSON, {}, std::move(json)}; }
    static SyncChange remove() { return {}; }
    bool isDelete() const { return kind == Kind::remove; }
    bool operator==(const SyncChange &) const = default;
};

// The body of an "api_key" item.
QJsonObject syncedApiKeyBody(const SyncedApiKey &key);
// The key an "api_key" body carries; none when it does not read as one.
std::optional<SyncedApiKey> syncedApiKeyFromBody(const QByteArray &body);
// The bodies of "ssh_key" and "snippet" items (ISO dates), and the records they carry; none when
// a body does not read as one.
QJsonObject sshKeyBody(const ManagedKey &key);
std::optional<ManagedKey> sshKeyFromBody(const QByteArray &body);
QJsonObject snippetBody(const Snippet &snippet);
// The body of a "chat_connection" item: the whole record, dates as ISO text.
QJsonObject chatConnectionBody(const ChatConnection &connection);
// The body of a "chat_look" item: {"choices": group id -> item id}, the table's keys as they are.
QJsonObject chatLookBody(const QMap<QString, QString> &look);
std::optional<QMap<QString, QString>> chatLookFromBody(const QByteArray &body);
std::optional<Snippet> snippetFromBody(const QByteArray &body, const QUuid &id);
// The body of a "password" item: {"ssh", "sudo"}, both always written.
QJsonObject passwordBody(const SavedPassword &password);

// The outcome of one step of the last sync run.
struct SyncStepResult {
    Date at;
    std::optional<QString> error;
    bool operator==(const SyncStepResult &) const = default;
};

// The sync run's record of its steps, and of chat looks' sending and pulling.
struct ChatLookSyncTrace {
    std::optional<Date> lastPush;
    std::optional<Date> lastPull;
    std::optional<QString> lastError;
    // Every "chat_look" item the account held at the last chat looks step, unreadable ones too.
    std::optional<QList<SyncItem>> accountItems;
    QHash<QString, SyncStepResult> steps;
};

// This device isn't signed in to an account.
class NotSignedIn : public UserError {
public:
    NotSignedIn();
};
// This device was signed out while the operation ran; whoever catches it stays silent.
class SignedOutHere : public std::exception {
public:
    const char *what() const noexcept override { return "signed out here"; }
};

// True for the errors after which a sync step must stop: signed out, key changed, SignedOutHere.
bool isAccountLockedError(const std::exception_ptr &error);

// The account client's data folder ("sync" in the app's data folder, mode 0700), made when asked.
QString syncDataDirectory();
// This device's name for the account: the host name, "linux" when the system gives none.
QString thisDeviceName();

enum class KeyRequestStatus { found, gone, undecided };
KeyRequestStatus keyRequestStatus(const QString &id, bool synced, const QList<KeyRequest> &requests);

class SyncService : public QObject {
    Q_OBJECT
public:
    enum class State { signedOut, signingIn, signedIn };
    Q_ENUM(State)

    // Where the account's secrets are kept: the keyring in the app.
    struct AccountShelf {
        std::function<std::optional<QString>()> loadSecrets;
        std::function<void(const QString &)> saveSecrets;
        std::function<void()> deleteSecrets;
        std::function<void()> removeLog; // removes the account's data folder; never throws
        static AccountShelf production();
    };

    struct JoinQuestion {
        QUuid id;
        QString text;
        bool operator==(const JoinQuestion &) const = default;
    };

    // One step of a sync run, for one kind of items: the synced stores plug in here.
    using Step = std::function<QCoro::Task<void>(SyncService &, std::shared_ptr<SyncAccount>)>;
    // The steps, in the order a run takes them (the synced kinds of account/SyncKinds.cpp).
    static const QStringList &stepNames();

    // The app's settings and the keyring.
    explicit SyncService(QObject *parent = nullptr);
    SyncService(Defaults &ledgerDefaults, AccountShelf shelf, QObject *parent = nullptr);
    ~SyncService() override;

    // --- what the app installs (replaceable in tests)
    // The app model (held weakly) and what the engine asks of it.
    void attach(QObject *appModel, SyncHost *appHost);
    QPointer<QObject> app;
    // The account service's address with its pin; empty: account sync is off.
    std::function<QString()> serviceAddress;
    std::function<SyncKey::Loaded()> loadKey = [] { return SyncKey::loadOrCreate(); };
    std::function<QString()> dataDirectory = [] { return syncDataDirectory(); };
    std::function<QString()> deviceName = [] { return thisDeviceName(); };
    // The check that the person at this device is its owner (their login password through PAM);
    // refuses until the app installs it.
    std::function<QCoro::Task<bool>(QString)> confirmsOwner;
    // This device's current push target, or none (no target registered, no push key).
    std::function<std::optional<DevicePush>()> pushTarget;
    void setStep(const QString &name, Step step);
    // What this device holds that an account lacks, as the join question counts it (each synced
    // kind's own count, account/SyncSteps.h installs it); none: nothing is counted.
    std::function<JoinCounts(const JoinAccount &account)> joinCounts;
    Duration removalCheckDelay = std::chrono::seconds(5);

    // --- state (each with a change signal)
    State state() const { return m_state; }
    bool isSignedIn() const { return m_state == State::signedIn; }
    std::optional<QString> email() const;
    const QList<SyncDevice> &devices() const { return m_devices; }
    const std::optional<DevicesSeen> &devicesSeen() const { return m_devicesSeen; }
    // The account's id of this device; none when the account lists none as this one.
    std::optional<QString> thisDeviceID() const;
    const std::optional<Date> &lastSynced() const { return m_lastSynced; }
    const std::optional<QString> &problem() const { return m_problem; }
    const std::optional<SyncedRecoveryCode> &recoveryCode() const { return m_recoveryCode; }
    bool needsUnlock() const { return m_needsUnlock; }
    // Set by the engine's lock; public for the views' previews.
    void setNeedsUnlock(bool value);
    const std::optional<Date> &lockedSince() const { return m_lockedSince; }
    const QList<KeyRequest> &keyRequests() const { return m_keyRequests; }
    const std::optional<QString> &shownKeyRequest() const { return m_shownKeyRequest; }
    void setShownKeyRequest(std::optional<QString> requestID);
    const std::optional<QString> &removedNotice() const { return m_removedNotice; }
    void setRemovedNotice(std::optional<QString> notice);
    void dismissRemovedNotice() { setRemovedNotice(std::nullopt); }
    const std::optional<JoinQuestion> &joinQuestion() const { return m_joinQuestion; }
    // A new device's pairing link the app was handed (a clicked link), for the add-device sheet to
    // check; none once the account page took it.
    const std::optional<QString> &pendingPairingLink() const { return m_pendingPairingLink; }
    void setPendingPairingLink(std::optional<QString> link);
    const std::optional<bool> &emailConfirmed() const { return m_emailConfirmed; }
    const ChatLookSyncTrace &chatLookTrace() const { return m_trace; }
    ChatLookSyncTrace &chatLookTrace() { return m_trace; }
    const Ledger &ledger() const { return m_ledger; }
    Ledger &ledger() { return m_ledger; }
    void saveLedger();
    Defaults &ledgerDefaults() const { return *m_defaults; }
    std::shared_ptr<SyncAccount> account() const { return m_account; }
    bool isSyncing() const { return m_syncing; }

    // Leaves the account on this device at once, without clearing its data (the device erase
    // clears it itself): nothing more is queued or sent from here.
    void signOutHere();

    // --- start-up
    // Reopens the account of the last run, once per process, however many wait.
    virtual QCoro::Task<void> awaitRestore();
    // The keyring answers again (it was unlocked): an account that waited for it at start is
    // reopened now.
    void keyringAnswered();
    bool waitsForKeyring() const { return m_waitsForKeyring; }
    // The account was restored or adopted: kept, signed in, watched.
    void started(std::shared_ptr<SyncAccount> account);
    // Starts the watcher unless it runs, there is no account or the account is locked.
    virtual void startWatching();

    // --- the outbox
    // Records a change of an item for the account and sends it after the ones before it;
    // nothing while signed out.
    virtual void queue(SyncKind kind, const QString &id, const SyncChange &change);
    // Performs one change against `account` and settles the ledger. Throws the first error.
    QCoro::Task<void> send(SyncChange change, SyncKind kind, QString id, std::shared_ptr<SyncAccount> account);
    // A send of the chat look under `key` failed: the trace's last error and the log say so.
    void recordChatLookFailure(const QString &key, const std::exception_ptr &error);
    // Waits until every change queued so far was handled.
    QCoro::Task<void> drainOutbox();

    // The dismissed notices changed: their setting is queued (nothing while sync has no app model).
    // The synced stores report their own changes through their kinds' descriptors
    // (account/SyncedKind.h); the notices are the app model's own table, so the app reports them.
    void changed(const SyncedNoticeDismissals &notices);
    // The API-key library's vault read for a saved key and its current defaults.
    std::function<std::optional<SyncedApiKey>(const QString &fingerprint)> apiKeyRecord;
    std::function<QMap<QString, QString>()> apiKeyDefaults;

    // --- the sync run and the watcher
    virtual QCoro::Task<void> syncNow();
    // Runs a sync once one can run, within `limit`; whether a run finished cleanly.
    virtual QCoro::Task<bool> syncSoon(std::chrono::milliseconds limit);
    virtual QCoro::Task<void> refreshDevicesSeen(bool force);
    QCoro::Task<void> refreshEmailConfirmed();
    // Tells the account this device's push target when it changed.
    virtual QCoro::Task<void> publishPushTarget();

    // --- joining an account (true: kept; false: the join question was declined or the app went)
    QCoro::Task<bool> createAccount(QString email, QString password);
    QCoro::Task<bool> signIn(QString email, QString password);
    QCoro::Task<bool> recover(QString email, QString recoveryCode, QString newPassword);
    QCoro::Task<bool> joinByPairing(std::shared_ptr<SyncAccount> account);
    // Admits a new device; its name, or none when it did not show within ten seconds.
    QCoro::Task<std::optional<QString>> approveDevice(QString pairingText);
    // Why the account cannot use a pairing text (trimmed here); none when it can, or when this
    // device has no account to ask.
    std::optional<QString> pairingProblem(const QString &pairingText) const;
    void answerJoinQuestion(bool answer);
    // This device as a pairing offer presents it: its data folder, name, platform and sync key
    // (loaded, or made on first use; throws when it can be neither).
    SyncAccount::Local thisDevice() const { return localDevice(loadKey()); }

    // --- leaving
    virtual QCoro::Task<void> signOut();
    QCoro::Task<void> deleteAccount(QString masterPassword);
    QCoro::Task<void> removeDevice(SyncDevice device, QString masterPassword);
    QCoro::Task<QString> makeRecoveryCode(QString masterPassword);
    QCoro::Task<bool> resendConfirmation();

    // --- removal and lock
    void suspectRemoval(const QString &reason);
    QCoro::Task<void> checkRemoval(std::shared_ptr<SyncAccount> account);
    virtual QCoro::Task<void> resumePendingRemoval();
    void pauseUntilUnlocked();
    virtual QCoro::Task<void> unlock(QString masterPassword);
    QCoro::Task<void> wipe(std::shared_ptr<SyncAccount> account, QString reason);

    // --- key requests
    QCoro::Task<QString> requestKey(ManagedKey key);
    QCoro::Task<void> declineKeyRequest(KeyRequest request);
    QCoro::Task<void> sendKey(KeyRequest request);
    // The private key text another device sent for the request, once it is there and is the key
    // that was asked for; none before. Throws CoreError when another key came.
    QCoro::Task<std::optional<QString>> receivedKey(QString requestId, QString fingerprint);

Q_SIGNALS:
    void stateChanged();
    void devicesChanged();
    void shownKeyRequestChanged();
    void keyRequestsChanged();
    void needsUnlockChanged();
    void removedNoticeChanged();
    void joinQuestionChanged();
    void pendingPairingLinkChanged();
    // lastSynced, problem, recoveryCode, lockedSince, emailConfirmed
    void accountChanged();

protected:
    void setState(State state);
    void setDevices(QList<SyncDevice> devices);
    void setDevices(QList<SyncDevice> devices, std::optional<DevicesSeen> seen)
    {
        setDevices(std::move(devices));
        setDevicesSeen(std::move(seen));
    }
    void setDevicesSeen(std::optional<DevicesSeen> seen);
    void setKeyRequests(QList<KeyRequest> requests);
    void setProblem(std::optional<QString> problem);
    void setLastSynced(std::optional<Date> when);

private:
    SyncHost *host() const { return app ? m_host : nullptr; }
    SyncAccount::Local localDevice(const SyncKey::Loaded &key) const;
    QCoro::Task<void> restore();
    QCoro::Task<void> watch(TaskHandle handle);
    QCoro::Task<QList<std::pair<QString, std::exception_ptr>>> runSteps(std::shared_ptr<SyncAccount> account);
    void routeRunFailure(const std::exception_ptr &error, const char *what);
    QCoro::Task<bool> ask(QString text);
    QCoro::Task<bool> confirmJoin(std::shared_ptr<SyncAccount> account);
    QCoro::Task<bool> finishJoining(std::shared_ptr<SyncAccount> account, bool alreadyAsked);
    QCoro::Task<void> abandonAccount(std::shared_ptr<SyncAccount> account);
    QCoro::Task<bool> openAccount(std::function<QCoro::Task<std::shared_ptr<SyncAccount>>(SyncAccount::Local)> open);
    void clearAccountFields(bool keepEmailConfirmed);
    // Deletes the stored secrets and the account's data folder; failures are logged.
    void forgetStoredAccount();
    // Ends this device's sign-in at the service; a refusal is logged, never thrown.
    static QCoro::Task<void> signOutAtService(std::shared_ptr<SyncAccount> account);
    // Runs an account call to its end; its failure, or none. (A task's value cannot be an
    // exception_ptr itself.)
    struct Outcome {
        std::exception_ptr failure;
    };
    static QCoro::Task<Outcome> failureOf(QCoro::Task<void> call);
    void emptyLedger();
    bool removalPending() const;
    void setRemovalPending(bool pending);
    void setRecoveryCode(std::optional<SyncedRecoveryCode> code);
    void setEmailConfirmed(std::optional<bool> confirmed);
    void setJoinQuestion(std::optional<JoinQuestion> question);
    void cancelWatcher();
    void cancelRemovalCheck();

    Defaults *m_defaults;
    AccountShelf m_shelf;
    SyncHost *m_host = nullptr;
    QHash<QString, Step> m_steps;
    Ledger m_ledger;
    std::shared_ptr<SyncAccount> m_account;
    QString m_email;

    State m_state = State::signedOut;
    QList<SyncDevice> m_devices;
    std::optional<DevicesSeen> m_devicesSeen;
    std::optional<Date> m_devicesSeenAt;
    // The account's devices when the dates were read: a device the list gained since has none yet.
    QSet<QString> m_devicesSeenFor;
    std::optional<Date> m_lastSynced;
    std::optional<QString> m_problem;
    std::optional<SyncedRecoveryCode> m_recoveryCode;
    bool m_needsUnlock = false;
    std::optional<Date> m_lockedSince;
    QList<KeyRequest> m_keyRequests;
    std::optional<QString> m_shownKeyRequest;
    std::optional<QString> m_removedNotice;
    std::optional<JoinQuestion> m_joinQuestion;
    std::optional<QString> m_pendingPairingLink;
    std::optional<bool> m_emailConfirmed;
    ChatLookSyncTrace m_trace;
    std::optional<DevicePush> m_publishedPush;

    bool m_syncing = false;
    // While a run's steps go, what the account confirms is saved in the ledger at their end (each
    // step saves the ledger as it finishes), not after each change.
    bool m_settlesHeld = false;
    bool m_ledgerUnsaved = false;
    bool m_leaving = false;
    bool m_wiping = false;
    std::optional<TrackedTask> m_outbox;
    std::optional<TaskHandle> m_watcher;
    std::optional<TrackedTask> m_removalCheck;
    std::optional<TrackedTask> m_restoreTask;
    bool m_restoreFinished = false;
    // The restore found the keyring locked or absent and waits for it.
    bool m_waitsForKeyring = false;
    // The one caller waiting for the join question's answer.
    std::function<void(bool)> m_joinAnswer;
};
