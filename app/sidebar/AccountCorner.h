#pragma once

// The account corner at the foot of the sidebar: whether this device is signed in to an account
// (the label, the avatar's initial and its accessibility label), whether sync waits for the master
// password, and the account menu: Unlock Sync…, Device Settings…, Sign In… or Account, the usage
// section, Usage…, Archived Chats… and Sign Out… with its question. Items that open a window are
// handed to the view as signals, after the Settings window's page has been written. While the
// corner is on screen it keeps the usage figures fresh, starting again at once when the number of
// connected servers changes.

#include "app/sidebar/MenuEntry.h"
#include "core/Clock.h"
#include "core/TaskHandle.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include <optional>

class AppModel;
Q_MOC_INCLUDE("app/model/AppModel.h")

class AccountCorner : public QObject {
    Q_OBJECT
    Q_PROPERTY(AppModel *app READ app WRITE setApp NOTIFY changed)
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY changed)
    Q_PROPERTY(bool needsUnlock READ needsUnlock NOTIFY changed)
    // The account's email while signed in (empty while the account does not name it), else
    // "Not signed in".
    Q_PROPERTY(QString label READ label NOTIFY changed)
    // The avatar's initial: the email's first character upper-cased; empty for the person symbol.
    Q_PROPERTY(QString initial READ initial NOTIFY changed)
    Q_PROPERTY(QString accessibleName READ accessibleName NOTIFY changed)
    // The usage section's entries, as the view's usage model lays them out.
    Q_PROPERTY(QVariantList usageEntries READ usageEntries WRITE setUsageEntries NOTIFY changed)
    Q_PROPERTY(QVariantList entries READ entriesVariant NOTIFY changed)
    // Whether the usage glance is shown above the menu button.
    Q_PROPERTY(bool hasPlanInfo READ hasPlanInfo NOTIFY changed)
    // The sign-out question is up, and its message.
    Q_PROPERTY(bool confirmingSignOut READ confirmingSignOut NOTIFY changed)
    Q_PROPERTY(QString signOutTitle READ signOutTitle NOTIFY changed)
    Q_PROPERTY(QString signOutMessage READ signOutMessage NOTIFY changed)
    // On screen: the usage loop runs.
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY changed)

public:
    // The user default naming the Settings window's page.
    static constexpr const char *settingsTabKey = "settings.tab";
    // The pause between two passes of the usage loop.
    static constexpr Duration usageEvery = std::chrono::seconds(300);

    explicit AccountCorner(QObject *parent = nullptr);
    ~AccountCorner() override;

    AppModel *app() const;
    void setApp(AppModel *app);
    bool signedIn() const;
    bool needsUnlock() const;
    // The account's email; none while signed out (also while signing in).
    std::optional<QString> email() const;
    QString label() const;
    QString initial() const;
    QString accessibleName() const;
    bool hasPlanInfo() const;

    QVariantList usageEntries() const { return m_usageEntries; }
    void setUsageEntries(const QVariantList &entries);

    // The menu for a state: the usage section's entries go between "Account" and "Usage…".
    static QList<MenuEntry> entries(bool signedIn, bool needsUnlock, const QList<MenuEntry> &usage = {});
    QVariantList entriesVariant() const;
    // Runs the entry with the action word.
    Q_INVOKABLE void trigger(const QString &action);

    bool confirmingSignOut() const { return m_confirmingSignOut; }
    QString signOutTitle() const;
    // The question's message: what signing out removes, and the SSH keys made here that stay.
    QString signOutMessage() const;
    // The question's answer: true signs this device out of the account.
    Q_INVOKABLE void answerSignOut(bool signOut);

    bool active() const { return m_active; }
    void setActive(bool active);
    // How many saved servers are connected now.
    int connectedServers() const;

Q_SIGNALS:
    void changed();
    // The Settings window, on the page just written to "settings.tab".
    void openSettings();
    // The Usage window.
    void openUsage();

private:
    void watchConnections();
    void restartUsage();
    QCoro::Task<void> keepUsageFresh(TaskHandle handle);

    QPointer<AppModel> m_app;
    QList<QMetaObject::Connection> m_watch;
    QList<QMetaObject::Connection> m_connectionWatch;
    QVariantList m_usageEntries;
    bool m_confirmingSignOut = false;
    bool m_active = false;
    KeyedTask m_usage;
};
