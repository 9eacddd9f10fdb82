#pragma once

// UnlockAccount: the master-password prompt after the account's key changed on another device.
// It starts with an empty password, not working and no problem; a successful unlock clears the
// account's need to unlock, which closes the prompt.

#include <QObject>
#include <QPointer>
#include <QString>

class SyncService;

class UnlockAccount : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY changed)
    Q_PROPERTY(bool working READ working NOTIFY changed)
    Q_PROPERTY(QString problem READ problem NOTIFY changed)
    Q_PROPERTY(bool canUnlock READ canUnlock NOTIFY changed)

public:
    explicit UnlockAccount(SyncService &sync, QObject *parent = nullptr);

    const QString &password() const { return m_password; }
    void setPassword(const QString &value);
    bool working() const { return m_working; }
    const QString &problem() const { return m_problem; }
    // A password is typed and no unlock runs.
    bool canUnlock() const { return !m_working && !m_password.isEmpty(); }

    // Unlocks with the typed password; a failure shows its sentence and keeps the password for
    // another try.
    Q_INVOKABLE void unlock();

Q_SIGNALS:
    void changed();
    void unlocked();

private:
    QPointer<SyncService> m_sync;
    QString m_password;
    bool m_working = false;
    QString m_problem;
};
