#pragma once

// The create-key sheet: a name (empty: this device's name + " key") and the last failure. Only
// software Ed25519 keys are made here: this device has no hardware that holds keys. Main thread.

#include <QObject>
#include <QPointer>
#include <QString>

class SshKeyLibrary;

class CreateKeyForm : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(QString problem READ problem NOTIFY changed)

public:
    CreateKeyForm(SshKeyLibrary *library, QString deviceName, QObject *parent = nullptr);

    QString name() const { return m_name; }
    void setName(const QString &name);
    QString problem() const { return m_problem; }

    // "Create": makes and lists the key; finished() on success, the problem line otherwise.
    Q_INVOKABLE void create();

Q_SIGNALS:
    void changed();
    void finished();

private:
    QPointer<SshKeyLibrary> m_library;
    QString m_deviceName;
    QString m_name;
    QString m_problem;
};
