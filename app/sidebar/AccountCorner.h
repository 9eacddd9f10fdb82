#pragma once

// The account corner at the foot of the sidebar: whether this device is signed in to an account
// (the label, the avatar's initial and its accessibility label) and the account menu: Device
// Settings…, Sign In… or Account, Usage…, Archived Chats…. Items that open a window are handed to
// the view as signals, after the Settings window's page has been written.

#include "app/sidebar/MenuEntry.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class AppModel;
Q_MOC_INCLUDE("app/model/AppModel.h")

class AccountCorner : public QObject {
    Q_OBJECT
    Q_PROPERTY(AppModel *app READ app WRITE setApp NOTIFY changed)
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY changed)
    // The account's email while signed in (empty while the account does not name it), else
    // "Not signed in".
    Q_PROPERTY(QString label READ label NOTIFY changed)
    // The avatar's initial: the email's first character upper-cased; empty for the person symbol.
    Q_PROPERTY(QString initial READ initial NOTIFY changed)
    Q_PROPERTY(QString accessibleName READ accessibleName NOTIFY changed)
    Q_PROPERTY(QVariantList entries READ entriesVariant NOTIFY changed)

public:
    // The user default naming the Settings window's page.
    static constexpr const char *settingsTabKey = "settings.tab";

    explicit AccountCorner(QObject *parent = nullptr);

    AppModel *app() const;
    void setApp(AppModel *app);
    bool signedIn() const;
    // The account's email; none while signed out (also while signing in).
    std::optional<QString> email() const;
    QString label() const;
    QString initial() const;
    QString accessibleName() const;

    // The menu for a signed-in state (or not).
    static QList<MenuEntry> entries(bool signedIn);
    QVariantList entriesVariant() const { return MenuEntry::toVariant(entries(signedIn())); }
    // Runs the entry with the action word.
    Q_INVOKABLE void trigger(const QString &action);

Q_SIGNALS:
    void changed();
    // The Settings window, on the page just written to "settings.tab".
    void openSettings();
    // The Usage window.
    void openUsage();

private:
    QPointer<AppModel> m_app;
    QMetaObject::Connection m_watch;
};
