#pragma once

// What the sidebar's frame shows around its list: the list while any server is saved, else the
// empty state, which also offers signing in while the account is not signed in; and the keyring
// notice above them (the app's KeyringAccess). While it shows, a tag filter that no saved server
// carries any more is cleared.

#include "app/sidebar/StaleTagFilter.h"

#include <QObject>
#include <QPointer>

class AppModel;
Q_MOC_INCLUDE("app/model/AppModel.h")

class SidebarFrame : public QObject {
    Q_OBJECT
    Q_PROPERTY(AppModel *app READ app WRITE setApp NOTIFY appChanged)
    Q_PROPERTY(bool hasServers READ hasServers NOTIFY changed)
    // "Sign In to Bring Your Servers" shows: the account is signed out or signing in.
    Q_PROPERTY(bool offersSignIn READ offersSignIn NOTIFY changed)
    // The app's KeyringAccess; none without an app.
    Q_PROPERTY(QObject *keyring READ keyring NOTIFY appChanged)

public:
    explicit SidebarFrame(QObject *parent = nullptr);

    AppModel *app() const;
    void setApp(AppModel *app);
    bool hasServers() const;
    bool offersSignIn() const;
    QObject *keyring() const;

Q_SIGNALS:
    void appChanged();
    void changed();

private:
    QPointer<AppModel> m_app;
    QList<QMetaObject::Connection> m_watch;
    StaleTagFilter m_staleTags;
};
