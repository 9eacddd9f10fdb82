#pragma once

// The rename sheet of a key: the new name (cleaned by the key library to one line without CR, NUL
// or other line separators before it can reach any authorized_keys) and the last failure. Main thread.

#include "servers/ManagedKey.h"

#include <QObject>
#include <QPointer>
#include <QString>

class SshKeyLibrary;

class RenameKeyForm : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(QString prompt READ prompt CONSTANT)
    Q_PROPERTY(bool canRename READ canRename NOTIFY changed)
    Q_PROPERTY(QString problem READ problem NOTIFY changed)

public:
    RenameKeyForm(SshKeyLibrary *library, ManagedKey key, QObject *parent = nullptr);

    QString name() const { return m_name; }
    void setName(const QString &name);
    QString prompt() const { return m_key.name; }
    bool canRename() const { return !m_name.trimmed().isEmpty(); }
    QString problem() const { return m_problem; }

    Q_INVOKABLE void rename();

Q_SIGNALS:
    void changed();
    void finished();

private:
    QPointer<SshKeyLibrary> m_library;
    ManagedKey m_key;
    QString m_name;
    QString m_problem;
};
