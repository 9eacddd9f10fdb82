#pragma once

// The sheet that asks for the person's password when only sudo can install the tunnel helper and
// nobody else can ask for it: whether it is open, whether an install with the typed password runs,
// and what went wrong with the last one. DirectTunnel opens and answers it; the password itself
// is never kept here. Main thread only.

#include <QObject>
#include <QString>

class HelperPasswordAsk : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool asking READ asking NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString mistake READ mistake NOTIFY changed)
    Q_PROPERTY(QString user READ user CONSTANT)

public:
    explicit HelperPasswordAsk(QObject *parent = nullptr);

    bool asking() const { return m_asking; }
    bool busy() const { return m_busy; }
    QString mistake() const { return m_mistake; }
    // The login whose password sudo asks for.
    QString user() const { return m_user; }

    void open();
    void close();
    void setBusy(bool busy);
    void setMistake(const QString &mistake);

Q_SIGNALS:
    void changed();

private:
    bool m_asking = false;
    bool m_busy = false;
    QString m_mistake;
    QString m_user;
};
