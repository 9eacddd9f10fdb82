#pragma once

// The app's one store of SSH key knowledge: the user's keys, which of them this device holds,
// per server what the last check found and how to log in, and this device's own key with the
// keys it replaced. Kept in "ssh-keys.json" (private halves only in the key vault), written whole
// after every change. Main thread only.

#include "core/Date.h"
#include "core/Errors.h"
#include "servers/ManagedKey.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

struct SyncDevice;

using ServerAccessMap = QHash<QUuid, ServerAccess>;
using LoginMethodMap = QHash<QUuid, LoginMethod>;
using FingerprintSet = QSet<QString>;

class SshKeyLibrary : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<ManagedKey> keys READ keys NOTIFY keysChanged)
    Q_PROPERTY(ServerAccessMap access READ access NOTIFY accessChanged)
    Q_PROPERTY(FingerprintSet held READ held NOTIFY heldChanged)
    Q_PROPERTY(std::optional<QString> problem READ problem NOTIFY problemChanged)
    Q_PROPERTY(AfterPasswordLogin afterPasswordLogin READ afterPasswordLogin WRITE setAfterPasswordLogin NOTIFY
                   afterPasswordLoginChanged)
    Q_PROPERTY(LoginMethodMap loginMethods READ loginMethods NOTIFY loginMethodsChanged)
    Q_PROPERTY(std::optional<QString> recordedDeviceKey READ recordedDeviceKey NOTIFY recordedDeviceKeyChanged)
    Q_PROPERTY(std::optional<Date> deviceKeyMadeAt READ deviceKeyMadeAt NOTIFY deviceKeyMadeAtChanged)
    Q_PROPERTY(FingerprintSet formerDeviceKeys READ formerDeviceKeys NOTIFY formerDeviceKeysChanged)
    Q_PROPERTY(FingerprintSet dismissedDeviceKeys READ dismissedDeviceKeys NOTIFY dismissedDeviceKeysChanged)

public:
    // The library's own error.
    class KeyProblem : public UserError {
    public:
        enum class Case { unreadable };
        explicit KeyProblem(Case problem);
        Case problem() const { return m_problem; }
        bool operator==(const KeyProblem &other) const { return m_problem == other.m_problem; }

    private:
        Case m_problem;
    };

    // Reads the after-password choice from the defaults, the file at `url` and the vault. Never
    // fails: a missing, unreadable or undecodable file gives an empty library (an unreadable one
    // is moved aside before the first save replaces it).
    explicit SshKeyLibrary(QString url, QObject *parent = nullptr);

    // Observed state.
    const QList<ManagedKey> &keys() const { return m_keys; }
    const ServerAccessMap &access() const { return m_access; }
    const FingerprintSet &held() const { return m_held; }
    const std::optional<QString> &problem() const { return m_problem; }
    AfterPasswordLogin afterPasswordLogin() const { return m_afterPasswordLogin; }
    void setAfterPasswordLogin(AfterPasswordLogin value);
    const LoginMethodMap &loginMethods() const { return m_loginMethods; }
    const std::optional<QString> &recordedDeviceKey() const { return m_recordedDeviceKey; }
    const std::optional<Date> &deviceKeyMadeAt() const { return m_deviceKeyMadeAt; }
    const FingerprintSet &formerDeviceKeys() const { return m_formerDeviceKeys; }
    const FingerprintSet &dismissedDeviceKeys() const { return m_dismissedDeviceKeys; }
    QString url() const { return m_url; }

    // Set by the app model at start; each does nothing once the model is gone.
    std::function<void(const SshKeyChange &)> onChange;
    std::function<void(const QUuid &)> onLoginMethodChange;
    std::function<std::optional<QString>()> thisDeviceID = [] { return std::optional<QString>(); };

    // Store.
    void save();
    void add(const ManagedKey &key);
    void applySyncedKeys(ManagedKey key);
    // The same for many keys at once, with one write of the file.
    void applySyncedKeys(const QList<ManagedKey> &keys);
    void applySyncedRemoval(const QString &fingerprint);
    bool applySyncedAccess(const QUuid &serverID, const ServerAccess &access);
    // The order of the key lists: this device's key first, then by lower-cased name.
    bool sortsBefore(const ManagedKey &a, const ManagedKey &b) const;

    // Key operations.
    void refresh(const QString &devicePublicLine, const QString &deviceName, bool createdNow);
    // Reads again which private keys this device holds (the keyring answers again); a problem
    // that came from the earlier read goes.
    void reloadHeld();
    ManagedKey generate(const QString &name, bool enclave);
    // Stores an OpenSSH (or PEM) private key in the key vault once it reads as a key; throws the
    // sentence of what is wrong with the text (empty, too long, a wrong or missing passphrase, no
    // key) and stores nothing then. The file form reads a key file of this device.
    ManagedKey importKey(const QString &privateText, const QString &passphrase, const QString &name);
    ManagedKey importKeyFile(const QString &path, const QString &passphrase, const QString &name);
    // The longest text taken as a private key: far above any key, even RSA 16384 with a comment.
    static constexpr qsizetype importedKeyTextLimit = 64 * 1024;
    ManagedKey rename(const ManagedKey &key, const QString &name);
    void remove(const ManagedKey &key);
    void keepKeysHeldHere();
    QStringList holders(const ManagedKey &key, const QList<SyncDevice> &devices, const std::optional<DevicesSeen> &seen,
                        const QString &thisDeviceName) const;
    QString holderSummary(const ManagedKey &key, const QList<SyncDevice> &devices) const;
    QList<ManagedKey> replacedKeys(const QList<SyncDevice> &devices, const std::optional<DevicesSeen> &seen, Date now) const;
    QList<QUuid> serversNeedingDeviceKey(const QList<ManagedKey> &replaced) const;
    void dismissFormerDeviceKeys(const QList<ManagedKey> &keys);

    // Lookups.
    std::optional<ManagedKey> deviceKey() const;
    QList<ManagedKey> keysHere() const;
    QList<ManagedKey> otherKeysHere() const;
    std::optional<ManagedKey> key(const std::optional<QString> &fingerprint) const;
    QList<QUuid> serversWithKey(const QString &fingerprint) const;

    // Login selection.
    LoginMethod loginMethodFor(const QUuid &serverID) const;
    QList<ManagedKey> keysToTry(const QUuid &serverID) const;
    QList<ManagedKey> keysElsewhere(const QUuid &serverID, const QList<SyncDevice> &devices,
                                    const std::optional<DevicesSeen> &seen) const;
    std::optional<ManagedKey> keyToCopy(const QUuid &serverID, const QList<SyncDevice> &devices,
                                        const std::optional<DevicesSeen> &seen) const;

    // Per-server changes.
    void setLoginMethod(const LoginMethod &method, const QUuid &serverID);
    void chooseLoginMethod(const LoginMethod &method, const QUuid &serverID);
    void noteWorkingKey(const QString &fingerprint, const QUuid &serverID);
    void recordAccess(const QUuid &serverID, const QString &login, const QStringList &refused);
    void noteKeyLogin(const QUuid &serverID, const QString &login, const QStringList &fingerprints);
    void forgetServer(const QUuid &serverID);
    // The old server's access record and login method now belong to the new server (a server
    // record replaced another); the new server's own are kept. The moved access is reported.
    void moveServer(const QUuid &from, const QUuid &to);
    void saveAfterPasswordLogin(AfterPasswordLogin value);

Q_SIGNALS:
    void keysChanged();
    void accessChanged();
    void heldChanged();
    void problemChanged();
    void afterPasswordLoginChanged();
    void loginMethodsChanged();
    void recordedDeviceKeyChanged();
    void deviceKeyMadeAtChanged();
    void formerDeviceKeysChanged();
    void dismissedDeviceKeysChanged();

private:
    void load();
    void report(const SshKeyChange &change);
    bool isHeld(const QString &fingerprint) const { return m_held.contains(fingerprint); }
    // The position of the first key with the fingerprint, -1 when none.
    qsizetype indexOfKey(const QString &fingerprint) const;
    bool hasRecentHolder(const ManagedKey &key, const QList<SyncDevice> &devices, const std::optional<DevicesSeen> &seen,
                         Date now) const;
    LoginMethod automaticChoice(const QUuid &serverID) const;
    void storeNormalised(const LoginMethod &method, const QUuid &serverID);

    void setKeys(QList<ManagedKey> keys);
    void setAccess(ServerAccessMap access);
    void setHeld(FingerprintSet held);
    void setProblem(std::optional<QString> problem);
    void setLoginMethods(LoginMethodMap methods);
    void setRecordedDeviceKey(std::optional<QString> fingerprint);
    void setDeviceKeyMadeAt(std::optional<Date> date);
    void setFormerDeviceKeys(FingerprintSet fingerprints);
    void setDismissedDeviceKeys(FingerprintSet fingerprints);

    QString m_url;
    bool m_unreadableFile = false; // the file on disk could not be read and was not replaced yet
    QList<ManagedKey> m_keys;
    ServerAccessMap m_access;
    FingerprintSet m_held;
    std::optional<QString> m_problem;
    // `m_problem` says that the held keys couldn't be read.
    bool m_problemFromHeld = false;
    AfterPasswordLogin m_afterPasswordLogin = AfterPasswordLogin::ask;
    LoginMethodMap m_loginMethods;
    std::optional<QString> m_recordedDeviceKey;
    std::optional<Date> m_deviceKeyMadeAt;
    FingerprintSet m_formerDeviceKeys;
    FingerprintSet m_dismissedDeviceKeys;
};
