#pragma once

// The Settings page about server passwords: what follows a password login, whether server
// passwords are saved at all (turning it off forgets every saved one, after asking when there are
// any), and the servers that have a saved password, each of which can be forgotten.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>

class AppModel;
struct Server;
Q_MOC_INCLUDE("app/model/AppModel.h")

class PasswordsSettingsModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(AppModel *app READ app WRITE setApp NOTIFY changed)
    // "Ask", "Always install this device's key", "Never install a key", in this order.
    Q_PROPERTY(QStringList afterLoginChoices READ afterLoginChoices CONSTANT)
    Q_PROPERTY(int afterLogin READ afterLogin WRITE setAfterLogin NOTIFY changed)
    Q_PROPERTY(bool enabled READ enabled NOTIFY changed)
    // The saved servers by name, {id, name, address}.
    Q_PROPERTY(QVariantList saved READ saved NOTIFY changed)
    Q_PROPERTY(QString turnOffTitle READ turnOffTitle NOTIFY changed)
    Q_PROPERTY(QString problem READ problem NOTIFY changed)

public:
    explicit PasswordsSettingsModel(QObject *parent = nullptr);

    AppModel *app() const;
    void setApp(AppModel *app);
    QStringList afterLoginChoices() const;
    int afterLogin() const;
    void setAfterLogin(int index);
    bool enabled() const;
    QVariantList saved() const;
    QList<Server> savedServers() const;
    QString turnOffTitle() const;
    QString problem() const;

    // The toggle: on, or off with nothing saved, applies at once and answers false; off with
    // saved passwords changes nothing and answers true, for the view to ask first.
    Q_INVOKABLE bool setEnabled(bool on);
    // "Turn Off and Forget".
    Q_INVOKABLE void turnOff();
    Q_INVOKABLE QString forgetTitle(const QString &serverID) const;
    Q_INVOKABLE void forget(const QString &serverID);

Q_SIGNALS:
    void changed();

private:
    QPointer<AppModel> m_app;
};
