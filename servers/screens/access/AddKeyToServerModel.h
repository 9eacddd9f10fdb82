#pragma once

// The sheet that adds one of the user's keys to a server's authorized keys: the keys not yet in
// the login's file, each installable (also one whose private half is only on another device: its
// public line is all that goes to the server). After an installation it tells the section, which
// reads the file again, and closes. Main thread only.

#include "servers/ManagedKey.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUuid>
#include <QVariantList>

#include <QCoro/QCoroTask>

#include <optional>

class AppModel;

class AddKeyToServerModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QVariantList keys READ keyValues NOTIFY keysChanged)
    Q_PROPERTY(QString emptyText READ emptyText CONSTANT)
    Q_PROPERTY(QString footer READ footer CONSTANT)
    Q_PROPERTY(QString working READ workingText NOTIFY workingChanged)
    Q_PROPERTY(QString problem READ problemText NOTIFY problemChanged)

public:
    AddKeyToServerModel(AppModel &app, QUuid serverID, QSet<QString> installed, QObject *parent = nullptr);

    // "Add a Key to <name>".
    QString title() const;
    // The user's keys in the library's order, without those whose fingerprint is installed.
    QList<ManagedKey> offeredKeys() const;
    QVariantList keyValues() const;
    // "All your keys are already on <name>."
    QString emptyText() const;
    QString footer() const;
    const std::optional<QString> &working() const { return m_working; }
    QString workingText() const { return m_working.value_or(QString()); }
    const std::optional<QString> &problem() const { return m_problem; }
    QString problemText() const { return m_problem.value_or(QString()); }

    // Installs the key's public line. On success `done` then `dismissed`; on failure the problem
    // shows and every key can be installed again.
    QCoro::Task<void> install(ManagedKey key);
    Q_INVOKABLE void install(const QString &fingerprint);
    // "Cancel": closes; an installation already started still finishes and still reports `done`.
    Q_INVOKABLE void cancel();

Q_SIGNALS:
    void keysChanged();
    void workingChanged();
    void problemChanged();
    // A key was installed: the section reads the file again.
    void done();
    // The sheet closes.
    void dismissed();

private:
    void setWorking(std::optional<QString> value);
    void setProblem(std::optional<QString> value);

    QPointer<AppModel> m_app;
    QUuid m_serverID;
    QSet<QString> m_installed;
    QString m_name;
    QString m_user;
    std::optional<QString> m_working;
    std::optional<QString> m_problem;
};
