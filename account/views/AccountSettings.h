#pragma once

// The account page of the settings: the address of the person's own vantle-service (with the pin
// of its certificate), empty by default, and what account sync is doing. While no address is set,
// account sync, pushes and the service's downloads stay off and the page says so.

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqml.h>

class AppModel;
class PushRegistrar;
class SyncService;

class AccountSettings : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString address READ address WRITE setAddress NOTIFY changed)
    Q_PROPERTY(QString savedAddress READ savedAddress NOTIFY changed)
    Q_PROPERTY(bool canSave READ canSave NOTIFY changed)
    Q_PROPERTY(QString problem READ problem NOTIFY changed)
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(QString pushStatus READ pushStatus NOTIFY changed)
    Q_PROPERTY(bool receivesPushes READ receivesPushes NOTIFY changed)

public:
    explicit AccountSettings(QObject *parent = nullptr);

    // The address as typed.
    QString address() const { return m_address; }
    void setAddress(const QString &value);
    QString savedAddress() const;
    bool canSave() const { return m_address.trimmed() != savedAddress(); }
    // Why the typed address cannot be kept; empty when it can.
    QString problem() const { return m_problem; }
    QString status() const;
    // Whether this device receives pushes: the gateway took its registration.
    bool receivesPushes() const;
    // What the page says of pushes to this device; empty while no service address is saved.
    QString pushStatus() const;
    // What it says when the registration failed for `failure` (a sentence of its own, with or
    // without its full stop).
    static QString pushFailureText(const QString &failure);

    // Keeps the typed address (an empty one turns account sync off). A text that is no service
    // address is not kept; problem says why.
    Q_INVOKABLE bool save();

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void changed();

private:
    QPointer<SyncService> m_sync;
    QPointer<PushRegistrar> m_push;
    QPointer<AppModel> m_app;
    QString m_address;
    QString m_problem;
};
