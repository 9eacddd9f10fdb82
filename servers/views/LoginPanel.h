#pragma once

// What the login panels show for one saved server and what their buttons do: "Can't log in to …"
// with the reason and the recovery actions (what the last key login found, trying the keys it did
// not offer, copying a key from another device, logging in with one chosen key, this device's key
// to copy, getting a key from the phone, the log-in sheet), and "… is refusing this network" with
// Try Now. Follows the server, its connection, the key list and the account's devices.

#include <QObject>
#include <QQmlParserStatus>
#include <QStringList>
#include <QUuid>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

class AppModel;
class ServerConnection;
struct ManagedKey;

class LoginPanel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)

    Q_PROPERTY(QString serverID READ serverID WRITE setServerID NOTIFY serverIDChanged)
    Q_PROPERTY(bool serverFound READ serverFound NOTIFY changed)
    // The connection needs a login, or refuses this network for now.
    Q_PROPERTY(bool needsLogin READ needsLogin NOTIFY changed)
    Q_PROPERTY(bool refusingNetwork READ refusingNetwork NOTIFY changed)
    // "Can't log in to <name>" and its description.
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString refusalText READ refusalText NOTIFY changed)
    // "<name> is refusing this network" and its description (the failure, or nothing).
    Q_PROPERTY(QString refusingTitle READ refusingTitle NOTIFY changed)
    Q_PROPERTY(QString refusingDescription READ refusingDescription NOTIFY changed)
    Q_PROPERTY(QStringList outcomeLines READ outcomeLines NOTIFY changed)
    Q_PROPERTY(bool canTryRest READ canTryRest NOTIFY changed)
    // "Copy <key> from <device>…" for each key only the user's other devices hold.
    Q_PROPERTY(QStringList copyTitles READ copyTitles NOTIFY changed)
    // The keys held here, titled for the "Use a Specific Key…" menu ("This Mac's Key" for this
    // device's own); the menu is disabled while a key login runs.
    Q_PROPERTY(QStringList keyTitles READ keyTitles NOTIFY changed)
    Q_PROPERTY(bool keysMenuEnabled READ keysMenuEnabled NOTIFY changed)
    // This device's public key line; empty when it can be neither loaded nor made.
    Q_PROPERTY(QString deviceKeyLine READ deviceKeyLine NOTIFY changed)

public:
    explicit LoginPanel(QObject *parent = nullptr);

    QString serverID() const { return m_serverID; }
    void setServerID(const QString &id);
    bool serverFound() const;
    bool needsLogin() const;
    bool refusingNetwork() const;
    QString title() const;
    QString refusalText() const;
    QString refusingTitle() const;
    QString refusingDescription() const;
    QStringList outcomeLines() const;
    bool canTryRest() const;
    QStringList copyTitles() const;
    QStringList keyTitles() const;
    bool keysMenuEnabled() const;
    QString deviceKeyLine() const { return m_deviceKeyLine; }

    // "Try the Rest": the next login offers exactly the keys the last one did not.
    Q_INVOKABLE void tryRest();
    // "Copy … from …": asks the main window for the key copy sheet.
    Q_INVOKABLE void copyFromElsewhere(int index);
    // A key of the menu: the next login offers that key alone.
    Q_INVOKABLE void useKey(int index);
    // "Get a Key from Your iPhone": the key copy sheet when another device holds a key that suits
    // the server, else the log-in sheet.
    Q_INVOKABLE void getKeyFromOtherDevice();
    // "Log In…": the log-in sheet.
    Q_INVOKABLE void logIn();
    // "Try Now": connects again at once.
    Q_INVOKABLE void tryNow();

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void serverIDChanged();
    void changed();

private:
    ServerConnection *connection() const;
    QString serverName() const;
    void follow();
    void retryWith(QList<ManagedKey> keys);
    QList<ManagedKey> elsewhere() const;

    AppModel *m_app = nullptr;
    QString m_serverID;
    QString m_deviceKeyLine;
    QList<QMetaObject::Connection> m_links;
};
