#pragma once

// The account page: what this computer's account is doing and where every account action
// starts. It keeps no account state of its own; it shows what SyncService holds and routes the
// page's sheets: which one is up, the removal sheet for one device, and the change-password
// sheet that follows a removal that asked for it.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include <optional>

#include "core/Clock.h"
#include "core/sync/SyncDevice.h"

class AppModel;
Q_MOC_INCLUDE("app/model/AppModel.h")
class SyncService;

class AccountPage : public QObject {
    Q_OBJECT
    Q_PROPERTY(AppModel *app READ app WRITE setApp NOTIFY appChanged)
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY changed)
    Q_PROPERTY(QString email READ email NOTIFY changed)
    Q_PROPERTY(bool unconfirmed READ unconfirmed NOTIFY changed)
    Q_PROPERTY(QString lastSynced READ lastSynced NOTIFY changed)
    Q_PROPERTY(QString problem READ problem NOTIFY changed)
    Q_PROPERTY(bool needsUnlock READ needsUnlock NOTIFY changed)
    // Each device: id, name, platform, caption, isThisDevice.
    Q_PROPERTY(QVariantList devices READ devices NOTIFY changed)
    Q_PROPERTY(bool hasRecoveryCode READ hasRecoveryCode NOTIFY changed)
    Q_PROPERTY(QString recoveryCodeMade READ recoveryCodeMade NOTIFY changed)
    Q_PROPERTY(QString recoveryFooter READ recoveryFooter NOTIFY changed)
    Q_PROPERTY(QString removedNotice READ removedNotice NOTIFY changed)
    Q_PROPERTY(QString domain READ domain NOTIFY changed)
    // The account sheet on screen by name ("signIn"); empty: none.
    Q_PROPERTY(QString sheet READ sheet WRITE setSheet NOTIFY changed)
    // The device whose removal sheet is up (id and name); empty: none.
    Q_PROPERTY(QString removingID READ removingID NOTIFY changed)
    Q_PROPERTY(QString removingName READ removingName NOTIFY changed)
    Q_PROPERTY(bool passwordChanged READ passwordChanged NOTIFY changed)
    Q_PROPERTY(bool resending READ resending NOTIFY changed)
    Q_PROPERTY(QString resent READ resent NOTIFY changed)
    Q_PROPERTY(QString signOutTitle READ signOutTitle NOTIFY changed)
    Q_PROPERTY(QString signOutMessage READ signOutMessage NOTIFY changed)
    // A clicked pairing link the add-device sheet starts with; empty when it was opened by hand.
    Q_PROPERTY(QString handedLink READ handedLink NOTIFY changed)

public:
    explicit AccountPage(QObject *parent = nullptr);
    ~AccountPage() override;

    AppModel *app() const;
    void setApp(AppModel *app);

    bool signedIn() const;
    QString email() const;
    // The account said the address is not confirmed (not knowing yet counts as confirmed).
    bool unconfirmed() const;
    QString lastSynced() const;
    QString problem() const;
    bool needsUnlock() const;
    QVariantList devices() const;
    bool hasRecoveryCode() const;
    QString recoveryCodeMade() const;
    QString recoveryFooter() const;
    QString removedNotice() const;
    QString domain() const;

    QString sheet() const { return m_sheet; }
    // A name that is no sheet closes the one up.
    void setSheet(const QString &name);
    QString removingID() const { return m_removing ? m_removing->id : QString(); }
    QString removingName() const { return m_removing ? m_removing->name : QString(); }
    std::optional<SyncDevice> removing() const { return m_removing; }
    bool passwordChanged() const { return m_passwordChanged; }
    bool resending() const { return m_resending; }
    QString resent() const { return m_resent; }
    QString signOutTitle() const;
    QString signOutMessage() const;
    QString handedLink() const { return m_handedLink; }

    Q_INVOKABLE void closeSheet()
    {
        setSheet({});
        takeHandedLink();
    }
    // "Remove…" on a device row: its removal sheet.
    Q_INVOKABLE void remove(const QString &deviceID);
    // The removal went through; whether the password is to be changed next.
    Q_INVOKABLE void removalDone(bool changePasswordNext);
    // The removal sheet has closed, however: the change-password sheet follows when it was asked for.
    Q_INVOKABLE void removalClosed();
    // The change-password sheet's report.
    Q_INVOKABLE void markPasswordChanged();
    Q_INVOKABLE void syncNow();
    Q_INVOKABLE void resendLink();
    Q_INVOKABLE void signOut();
    // The removed notice has been on screen: it goes for good.
    Q_INVOKABLE void dismissRemovedNotice();
    // The page came on screen: fresh last-seen dates and the email's confirmation.
    Q_INVOKABLE void refresh();

Q_SIGNALS:
    void appChanged();
    void changed();

private:
    SyncService *sync() const;
    void tick();
    void takeHandedLink();

    QPointer<AppModel> m_app;
    QString m_sheet;
    std::optional<SyncDevice> m_removing;
    bool m_changePasswordNext = false;
    bool m_passwordChanged = false;
    bool m_resending = false;
    QString m_resent;
    QString m_refreshedFor;
    QString m_handedLink;
    ClockTimer m_ticker;
};
