#pragma once

// What the Set Up sheet offers when the chosen agents won't run as the login it was reached as
// (root with no agent sandbox to be had): an ordinary login of the server for the agents, with the
// Vantle Daemon running under it. It explains why, takes the new login's name (checked, so that
// it is a plain login name and never shell words), and gives the administrator's commands that
// make it, reachable with the same SSH keys; the server is then set up as that login. The sheet can
// also make the login itself (with this device's key) and go on to set the server up as it; the
// offer then tells that it is at work and what went wrong. Main thread only.

#include <QObject>
#include <QString>
#include <QStringList>

class AgentLoginOffer : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString explanation READ explanation NOTIFY changed)
    Q_PROPERTY(QString loginName READ loginName WRITE setLoginName NOTIFY changed)
    // Why the name can't be used; empty when it can.
    Q_PROPERTY(QString problem READ problem NOTIFY changed)
    // The commands that make the login; empty while the name can't be used.
    Q_PROPERTY(QString commands READ commands NOTIFY changed)
    Q_PROPERTY(QString afterwards READ afterwards NOTIFY changed)
    // The sheet is making the login.
    Q_PROPERTY(bool creating READ creating NOTIFY changed)
    // Why the last making of the login failed; empty when it did not.
    Q_PROPERTY(QString createProblem READ createProblem NOTIFY changed)

public:
    explicit AgentLoginOffer(QObject *parent = nullptr);

    // The agents, as people name them, that won't run as this login; none: nothing is offered.
    void setRefusers(const QStringList &agents);
    // The server's address as the person reaches it, for what to do once the login is made.
    void setHost(const QString &host);

    bool shown() const { return !m_refusers.isEmpty(); }
    QString title() const;
    QString explanation() const;
    QString loginName() const { return m_loginName; }
    void setLoginName(const QString &name);
    QString problem() const;
    QString commands() const;
    QString afterwards() const;
    bool creating() const { return m_creating; }
    QString createProblem() const { return m_createProblem; }
    void setCreating(bool creating);
    void setCreateProblem(const QString &problem);

    // Whether `name` may be the new login's name: a lowercase letter or "_" first, then lowercase
    // letters, digits, "_" or "-", at most 32 in all, and not "root".
    static bool validLoginName(const QString &name);

Q_SIGNALS:
    void changed();

private:
    QStringList m_refusers;
    QString m_host;
    QString m_loginName = QStringLiteral("vantle");
    bool m_creating = false;
    QString m_createProblem;
};
