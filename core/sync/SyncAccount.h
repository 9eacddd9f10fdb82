#pragma once

// The client of the user's one end-to-end-encrypted account at vantle-service. The service keeps
// only ciphertext, public keys and signatures: item bodies and the account key are sealed here,
// with keys from the master password (which never leaves this device) or sent sealed between
// devices. Main thread only; every request is signed by this device's key.

#include "core/sync/AccountDevices.h"
#include "core/sync/AppliedVersions.h"
#include "core/sync/ItemSeal.h"
#include "core/sync/SyncDevice.h"
#include "core/sync/SyncRecords.h"
#include "core/sync/SyncWire.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <utility>

class SyncSigner;

class SyncAccount : public std::enable_shared_from_this<SyncAccount> {
public:
    // Where this device stands: its data folder, its name and platform, its key.
    struct Local {
        QString dataDir;
        QString deviceName;
        QString platform;
        QByteArray signingPublicKey;
        std::shared_ptr<SyncSigner> signer;
    };

    // Opening an account; each gives it signed in and throws CoreError (authenticationFailed for
    // a wrong email or master password, failed with the service's sentence otherwise).
    static QCoro::Task<std::shared_ptr<SyncAccount>> create(QString serviceAddress, QString email, QString password, Local local);
    static QCoro::Task<std::shared_ptr<SyncAccount>> signIn(QString serviceAddress, QString email, QString password, Local local);
    static QCoro::Task<std::shared_ptr<SyncAccount>> recover(QString serviceAddress, QString email, QString recoveryCode,
                                                             QString newPassword, Local local);
    static QCoro::Task<std::shared_ptr<SyncAccount>> restore(QString secretsJson, Local local);
    // The account a pairing offer of this device received (see PairingOffer).
    static std::shared_ptr<SyncAccount> joined(ServiceAddress address, const QByteArray &payload, QString deviceId, Local local);

    ~SyncAccount();

    QString email() const { return m_email; }
    // Everything needed to reopen the account here, for the keyring only.
    QString secretsJSON() const;

    // Brings the local copy (items, devices, key requests) up to date.
    QCoro::Task<void> pull();
    // The items of a kind, by id.
    QList<SyncItem> items(const QString &kind) const;
    // Each write carries a version inside its seal; a deletion is a sealed tombstone.
    QCoro::Task<void> putItem(QString kind, QString id, QByteArray bodyJson);
    QCoro::Task<void> deleteItem(QString kind, QString id);
    // A run of writes (a sync's steps): the versions its writes give their items are saved once,
    // when the run ends, instead of after each write. The version counter is kept before use
    // either way; a version not saved is only learnt again from the account at the next pull.
    void beginWrites();
    void endWrites();
    // How many bodies from the service this device refused: older than what it applied, a
    // deletion without a seal, or a body that does not open. None of them changed anything here.
    qint64 refusedBodies() const { return m_versions.refused(); }
    // The account's devices that a device of the account vouched for (this one included); a
    // device the service lists without that is left out.
    QList<SyncDevice> devices() const { return m_devices.devices(); }
    // Each device with when it was last seen (seconds since 1970), none when never.
    QCoro::Task<QList<std::pair<QString, std::optional<qint64>>>> lastSeen();
    QCoro::Task<bool> emailConfirmed();
    // True when the address is already confirmed (then nothing is sent).
    QCoro::Task<bool> resendConfirmation();
    // Waits up to `longestSeconds` for a change made elsewhere; true when one came.
    QCoro::Task<bool> waitForChanges(int longestSeconds);

    // Why a pairing text cannot be approved here, or none when it fits.
    std::optional<QString> checkPairing(const QString &pairingText) const;
    QCoro::Task<void> approvePairing(QString pairingText);

    // Takes the account key again after another device changed it (a device was removed).
    QCoro::Task<void> unlock(QString masterPassword);
    // Removes another device and gives the account a new key, sealing every item again.
    QCoro::Task<void> removeDevice(QString deviceId, QString masterPassword);
    QCoro::Task<void> deleteAccount(QString masterPassword);
    // A new recovery code (the earlier one stops working); shown to the person once.
    QCoro::Task<QString> makeRecoveryCode(QString masterPassword);
    QCoro::Task<void> changePassword(QString currentPassword, QString newPassword);
    QCoro::Task<void> signOut();
    QCoro::Task<void> setPushTarget(QString gateway, QString targetId, QByteArray secret, QByteArray publicKey);

    // Other devices' requests for keys, checked to be signed by a vouched-for current device.
    QList<KeyRequest> pendingKeyRequests() const { return m_devices.keyRequests(); }
    QCoro::Task<QString> requestKey(QString keyFingerprint);
    // The number of the given devices that are current devices of the account.
    QCoro::Task<int> announceKeyRequest(QString requestId, QStringList deviceIds);
    QCoro::Task<void> declineKeyRequest(QString requestId);
    QCoro::Task<void> sendKey(QString requestId, QString privateKeyText);
    QCoro::Task<std::optional<QString>> receivedKey(QString requestId);
    QCoro::Task<void> cancelKeyRequest(QString requestId);

    // This device's id at the service.
    QString deviceID() const { return m_signing.device; }

    // The kind of the items that vouch for a device: by the device's id, its signing key and push
    // key. Sealed with the account key like every item, so only a holder of the key can add a
    // device to what the others trust; the service can list a device, never make it trusted.
    static QString deviceStatementKind() { return QStringLiteral("device"); }
    // The kind of the item that keeps the current recovery code's public key.
    static QString recoveryKeyKind() { return QStringLiteral("recovery_key"); }
    // The kind of the item by which the account records that its bodies carry versions: sealed
    // by the first device that sealed the earlier ones again. Any body with a version another
    // device wrote says the same; a device that knows it takes no body of the earlier format.
    static QString sealFormatKind() { return QStringLiteral("seal_format"); }

private:
    SyncAccount(ServiceAddress address, Local local);
    struct AccountKeys; // what GET /v1/account gives, opened with the password
    QCoro::Task<AccountKeys> openWithPassword(QString password);
    // Takes up the account that was made, signed in to or recovered: its id, this device's standing, its key.
    void takeUp(const QString &email, const QJsonObject &joined, const QByteArray &accountKey);
    // What a device removal sends: every item sealed with the new key, the key sealed with the
    // password's key and to the recovery code. (Built outside coroutines: GCC 12 destroys
    // temporaries of braced lists in a coroutine twice.)
    QJsonObject removalBody(const QString &deviceId, const AccountKeys &keys, const QByteArray &newKey,
                            const ItemVersion &statementGone) const;
    QCoro::Task<QJsonObject> call(QByteArray method, QString target, std::optional<QJsonObject> body = std::nullopt);
    // Reads every page since the cursor into the local copy.
    QCoro::Task<void> pullInto(qint64 since, bool replace);
    void applyPage(const QJsonObject &page);
    // Where an item's body came from: the service's word is checked and refusals counted; the
    // device's own copy is only checked.
    enum class Source { service, copy };
    void takeItem(const QString &kind, const QString &id, const QJsonValue &body, Source source);
    // What a body this device applied tells of the account's format.
    void noteFormat(const QString &kind, const ItemSeal::Opened &opened);
    // Bodies (and deletions) of the earlier format from the service are held back until a pull
    // has read every page: taken only if nothing in it showed that the account has moved on.
    void settleEarlier();
    void refuse(const QString &kind, const char *why, Source source);
    // Sends what the service should hold but does not (a newer write it kept back, an item it
    // lost), and seals the items of the earlier format again with versions.
    QCoro::Task<void> catchUp();
    QCoro::Task<void> send(QString kind, QString id, QByteArray sealed);
    // With the next version of this device, or the one given.
    QCoro::Task<void> write(QString kind, QString id, std::optional<QByteArray> body,
                            std::optional<ItemVersion> version = std::nullopt);
    void hold(const QString &kind, const QString &id, const QByteArray &sealed);
    // Writes this device's statement when the account holds none that fits it.
    QCoro::Task<void> vouchForSelf();
    QCoro::Task<void> vouchOnJoining();
    // The signing key a statement of the account gives the device, or none.
    std::optional<QByteArray> vouchedKey(const QString &deviceId) const;
    void loadVersions();
    void saveVersions() const;
    int m_writesHeld = 0;           // runs of writes going on
    bool m_versionsUnsaved = false; // a write in one of them gave an item its version
    void loadCopy();
    void saveCopy() const;
    QString copyPath() const;

    SyncWire m_wire;
    Local m_local;
    SyncSigning m_signing;
    QString m_email;
    QString m_accountId;
    QByteArray m_accountKey;
    qint64 m_cursor = 0;
    // One item as this device holds it: the sealed text as sent, and what it opened to.
    struct Held {
        QByteArray sealed;
        ItemSeal::Opened opened;
    };
    // kind → id → the item, tombstones included (they are items of the account too)
    QHash<QString, QMap<QString, Held>> m_items;
    AppliedVersions m_versions;
    // Earlier-format bodies from the service a pull has not settled yet (none: a deletion).
    QHash<std::pair<QString, QString>, std::optional<Held>> m_earlierPending;
    // Items the service holds an older write of, or none: sent again by catchUp.
    QSet<std::pair<QString, QString>> m_behind;
    // While everything is read again under a new key: the items not yet seen under it.
    QSet<std::pair<QString, QString>> m_unconfirmed;
    // The devices and their key requests, as the last pull gave them.
    AccountDevices m_devices{m_wire, m_signing};
    QByteArray m_pushKey; // this device's, once told to the account
};
