#pragma once

// The "Log in with" picker of a server's page: this device's key, each other key whose private
// half is on this device, and the saved password while one is saved. Choosing records the method
// in the key library and makes the server's connection log in again with it at once. Main thread
// only.

#include "servers/ManagedKey.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <QVariantList>

class AppModel;

class LogInWithPickerModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject *app READ appObject WRITE setAppObject NOTIFY optionsChanged)
    Q_PROPERTY(QString serverId READ serverIdText WRITE setServerIdText NOTIFY optionsChanged)
    Q_PROPERTY(QVariantList options READ optionValues NOTIFY optionsChanged)
    Q_PROPERTY(int selected READ selectedIndex NOTIFY optionsChanged)

public:
    struct Option {
        QString title;
        LoginMethod method;
        bool operator==(const Option &) const = default;
    };

    LogInWithPickerModel(AppModel &app, QUuid serverID, QObject *parent = nullptr);
    // For QML: `app` and `serverId` are set before the picker shows.
    explicit LogInWithPickerModel(QObject *parent = nullptr);

    void bind(AppModel *app, QUuid serverID);
    QObject *appObject() const;
    void setAppObject(QObject *app);
    QString serverIdText() const;
    void setServerIdText(const QString &id);

    QList<Option> options() const;
    QVariantList optionValues() const;
    // The method the server logs in with: the stored one, else the one its last check gives.
    LoginMethod selection() const;
    // The option showing the selection; -1 when none does (a stored key no longer held here).
    int selectedIndex() const;

    void choose(const LoginMethod &method);
    Q_INVOKABLE void choose(int option);

Q_SIGNALS:
    void optionsChanged();

private:
    QPointer<AppModel> m_app;
    QUuid m_serverID;
};
