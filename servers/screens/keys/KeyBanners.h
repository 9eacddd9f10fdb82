#pragma once

// The sidebar's key banners: one per pending request of another of the user's devices for a key
// this device holds (Decline, Send), and, after this device's own key was replaced, the servers
// that still trust only the old one (Add Key with the saved password, or copy the new key's line).
// Each request's banner keeps its own state for as long as the request is pending. Main thread.

#include "core/sync/SyncRecords.h"
#include "servers/ManagedKey.h"
#include "servers/Server.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <QVariantList>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class ServerPasswords;
class ServerStore;
class SshKeyLibrary;
class SyncService;

class KeyRequestBanner : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString requestID READ requestID CONSTANT)
    Q_PROPERTY(QString text READ text NOTIFY changed)
    Q_PROPERTY(bool working READ working NOTIFY changed)
    Q_PROPERTY(QString problem READ problem NOTIFY changed)

public:
    KeyRequestBanner(SyncService *sync, SshKeyLibrary *library, KeyRequest request, QObject *parent = nullptr);

    QString requestID() const { return m_request.id; }
    // The key's name as this device lists it; "a key" for one it does not list.
    QString keyName() const;
    // "<device> asks for your key <name>"
    QString text() const;
    bool working() const { return m_working; }
    QString problem() const { return m_problem; }

    QCoro::Task<void> declineNow();
    QCoro::Task<void> sendNow();
    Q_INVOKABLE void decline();
    Q_INVOKABLE void send();

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> run(bool sending);

    QPointer<SyncService> m_sync;
    QPointer<SshKeyLibrary> m_library;
    KeyRequest m_request;
    bool m_working = false;
    QString m_problem;
};

class NewDeviceKeyBanner : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    // [{id, name, canAdd, problem}]
    Q_PROPERTY(QVariantList servers READ serverRows NOTIFY changed)
    Q_PROPERTY(bool working READ working NOTIFY changed)
    // This device's public key line for the copy buttons; empty when it cannot be had.
    Q_PROPERTY(QString deviceLine READ deviceLine NOTIFY changed)

public:
    // `addDeviceKey` adds this device's key to a server over a login with its saved password;
    // `deviceLine` gives this device's public key line (or throws).
    NewDeviceKeyBanner(SshKeyLibrary *library, SyncService *sync, ServerStore *store, ServerPasswords *passwords,
                       std::function<QCoro::Task<void>(QUuid)> addDeviceKey, std::function<QString()> deviceLine,
                       QObject *parent = nullptr);

    // The former device keys the banner is about, as of now.
    QList<ManagedKey> replaced() const;
    bool shown() const { return !replaced().isEmpty(); }
    // The saved servers that list a former device key but not the current one, by name.
    QList<Server> servers() const;
    QVariantList serverRows() const;
    bool working() const { return m_working.has_value(); }
    QString deviceLine() const;
    const QHash<QUuid, QString> &problems() const { return m_problems; }

    // The close button: these former keys no longer call for the banner.
    Q_INVOKABLE void dismiss();
    QCoro::Task<void> addKeyNow(QUuid serverID);
    Q_INVOKABLE void addKey(const QString &serverID);

Q_SIGNALS:
    void changed();

private:
    QPointer<SshKeyLibrary> m_library;
    QPointer<SyncService> m_sync;
    QPointer<ServerStore> m_store;
    QPointer<ServerPasswords> m_passwords;
    std::function<QCoro::Task<void>(QUuid)> m_addDeviceKey;
    std::function<QString()> m_deviceLine;
    std::optional<QUuid> m_working;
    QHash<QUuid, QString> m_problems;
};

// The request banners, one per pending request, in the account's order.
class KeyRequestBanners : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<QObject *> banners READ bannerObjects NOTIFY changed)

public:
    KeyRequestBanners(SyncService *sync, SshKeyLibrary *library, QObject *parent = nullptr);

    QList<KeyRequestBanner *> banners() const { return m_banners; }
    QList<QObject *> bannerObjects() const;

Q_SIGNALS:
    void changed();

private:
    void follow();

    QPointer<SyncService> m_sync;
    QPointer<SshKeyLibrary> m_library;
    QList<KeyRequestBanner *> m_banners;
};
