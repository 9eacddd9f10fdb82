#pragma once

// Account sync as the rest of the app reaches it: whether an account is signed in, the account's
// devices, and the changes of the synced stores that go to the account as items (kind, id, a put
// with a JSON body or a delete). While no account is signed in nothing is queued, nothing is sent
// and a sync pass does nothing. Main thread only.

#include "core/sync/SyncDevice.h"
#include "servers/ManagedKey.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

struct ApiKeyChange;
struct ChatConnectionChange;
struct ForwardChange;
struct PasswordChange;
struct SnippetChange;

// One change of an account item: a put with its body, or a delete.
struct SyncChange {
    std::optional<QJsonObject> body; // none: delete
    static SyncChange put(QJsonObject body) { return {std::move(body)}; }
    static SyncChange remove() { return {}; }
    bool isDelete() const { return !body; }
    bool operator==(const SyncChange &) const = default;
};

class SyncService : public QObject {
    Q_OBJECT
public:
    enum class State { signedOut, signingIn, signedIn };
    Q_ENUM(State)

    using QObject::QObject;

    // (state, stateChanged)
    State state() const { return m_state; }
    bool isSignedIn() const { return m_state == State::signedIn; }
    // Leaves the account on this device: nothing more is queued or sent from here. The account and
    // the other devices keep everything.
    virtual void signOutHere();

    // The account's devices and when each was last seen (none: not known).
    const QList<SyncDevice> &devices() const { return m_devices; }
    const std::optional<DevicesSeen> &devicesSeen() const { return m_devicesSeen; }
    // The account's id of this device; none when the account lists none as this one.
    std::optional<QString> thisDeviceID() const;
    // Reads the account's device list again (not within a minute of the last read unless forced).
    virtual QCoro::Task<void> refreshDevicesSeen(bool force);

    // Records a change of an item for the account; nothing while signed out.
    virtual void queue(const QString &kind, const QString &id, const SyncChange &change);
    // The stores' changes, as items.
    void apiKeysChanged(const ApiKeyChange &change);
    void passwordsChanged(const PasswordChange &change);
    void sshKeysChanged(const SshKeyChange &change);
    void snippetsChanged(const SnippetChange &change);
    void forwardsChanged(const ForwardChange &change);
    void chatConnectionsChanged(const ChatConnectionChange &change);

    // One sync pass; nothing while signed out.
    virtual QCoro::Task<void> syncNow();
    // Syncs until a pass completed or `limit` passed; false at once without an account.
    virtual QCoro::Task<bool> syncSoon(std::chrono::milliseconds limit);
    // Tells the account this device's push target when it changed; nothing while signed out.
    virtual QCoro::Task<void> publishPushTarget();
    // Checks whether this device was removed from the account, when such a check is pending;
    // nothing while signed out.
    virtual QCoro::Task<void> resumePendingRemoval();
    // Waits until the account restore begun at launch has ended; at once when none runs.
    virtual QCoro::Task<void> awaitRestore();
    // Starts watching the account for changes unless that runs; nothing while signed out.
    virtual void startWatching();

    // The key request of another device the main window is asked to show (shownKeyRequest,
    // shownKeyRequestChanged).
    const std::optional<QString> &shownKeyRequest() const { return m_shownKeyRequest; }
    void setShownKeyRequest(std::optional<QString> requestID);
    // The ids of the account's open key requests from other devices (keyRequests,
    // keyRequestsChanged); none while signed out.
    const QStringList &keyRequests() const { return m_keyRequests; }

    // True while the account waits for the master password after its key changed elsewhere
    // (needsUnlock, needsUnlockChanged); a successful unlock clears it.
    bool needsUnlock() const { return m_needsUnlock; }
    // Unlocks the account with its master password. Throws a UserError with the sentence to show
    // when the password is wrong or the account cannot be reached. This device keeps no account
    // engine of its own, so here it always says so.
    virtual QCoro::Task<void> unlock(QString masterPassword);
    // The notice shown after this device was removed from the account or the account was deleted
    // elsewhere (removedNotice, removedNoticeChanged); none otherwise.
    const std::optional<QString> &removedNotice() const { return m_removedNotice; }
    // The person read the notice.
    void dismissRemovedNotice() { setRemovedNotice(std::nullopt); }
    // Set by the account engine as the account tells it.
    void setNeedsUnlock(bool value);
    void setRemovedNotice(std::optional<QString> notice);

    // The app model, held weakly.
    QPointer<QObject> app;

Q_SIGNALS:
    void stateChanged();
    void devicesChanged();
    void shownKeyRequestChanged();
    void keyRequestsChanged();
    void needsUnlockChanged();
    void removedNoticeChanged();

protected:
    void setState(State state);
    void setDevices(QList<SyncDevice> devices, std::optional<DevicesSeen> seen);
    void setKeyRequests(QStringList requestIDs);

private:
    State m_state = State::signedOut;
    QList<SyncDevice> m_devices;
    std::optional<DevicesSeen> m_devicesSeen;
    std::optional<QString> m_shownKeyRequest;
    QStringList m_keyRequests;
    bool m_needsUnlock = false;
    std::optional<QString> m_removedNotice;
};
