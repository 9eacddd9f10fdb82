#pragma once

// The API keys the Set Up sheet offers a server's daemon after a run: the user's keys of the known
// providers, at most one checked per provider, and the send of the checked ones as the daemon's
// defaults, with the sentence of a send that failed. Main thread only.

#include "agents/ApiKey.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <QVariantList>

#include <QCoro/QCoroTask>

class AppModel;

class SetupKeysOffer : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantList providers READ providers NOTIFY changed)
    Q_PROPERTY(bool sending READ sending NOTIFY changed)
    Q_PROPERTY(QString problem READ problem NOTIFY changed)

public:
    SetupKeysOffer(AppModel &app, QUuid serverID, QObject *parent = nullptr);

    // Per provider in the known order, its name and its keys (fingerprint, label, last4, checked),
    // the default key first; providers without keys are left out.
    QVariantList providers() const;
    // Variable name → fingerprint of the key checked for it.
    const QHash<QString, QString> &chosen() const { return m_chosen; }
    bool contains(const ApiKey &key) const { return m_chosen.value(key.envName) == key.fingerprint; }
    bool sending() const { return m_sending; }
    QString problem() const { return m_problem; }

    // Checks a key (in place of another of its provider), or unchecks it when it was checked.
    Q_INVOKABLE void toggle(const QString &fingerprint);
    // Sends the checked keys (nothing at all when none is); true when that went through, else the
    // failure's sentence is kept for the sheet and the choice stays.
    QCoro::Task<bool> send(QString serverName);

Q_SIGNALS:
    void changed();

private:
    QPointer<AppModel> m_app;
    QUuid m_serverID;
    QHash<QString, QString> m_chosen;
    bool m_sending = false;
    QString m_problem;
};
