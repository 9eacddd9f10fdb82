#pragma once

// The sheets that act on the signed-in account with its master password: change it, remove
// another device, delete the account. Each reports to the account page that opened it, even when
// its call ends after the sheet has closed.

#include "account/screens/AccountForm.h"
#include "account/screens/AccountPage.h"

Q_MOC_INCLUDE("account/screens/AccountPage.h")

class ChangePasswordForm : public AccountForm {
    Q_OBJECT
    Q_PROPERTY(AccountPage *page READ page WRITE setPage NOTIFY changed)
    Q_PROPERTY(QString current READ current WRITE setCurrent NOTIFY changed)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY changed)
    Q_PROPERTY(QString again READ again WRITE setAgain NOTIFY changed)
    Q_PROPERTY(QString passwordFooter READ passwordFooter NOTIFY changed)
    Q_PROPERTY(bool canChange READ canChange NOTIFY changed)

public:
    using AccountForm::AccountForm;

    AccountPage *page() const { return m_page; }
    void setPage(AccountPage *page);
    const QString &current() const { return m_current; }
    void setCurrent(const QString &value);
    const QString &password() const { return m_password; }
    void setPassword(const QString &value);
    const QString &again() const { return m_again; }
    void setAgain(const QString &value);
    QString passwordFooter() const;
    bool canChange() const;

    Q_INVOKABLE void change();

private:
    QPointer<AccountPage> m_page;
    QString m_current, m_password, m_again;
};

class RemoveDeviceForm : public AccountForm {
    Q_OBJECT
    Q_PROPERTY(AccountPage *page READ page WRITE setPage NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY changed)
    Q_PROPERTY(bool changePassword READ changePassword WRITE setChangePassword NOTIFY changed)
    Q_PROPERTY(bool canRemove READ canRemove NOTIFY changed)

public:
    using AccountForm::AccountForm;

    // The page whose removing device this sheet removes.
    AccountPage *page() const { return m_page; }
    void setPage(AccountPage *page);
    QString name() const { return m_device ? m_device->name : QString(); }
    const QString &password() const { return m_password; }
    void setPassword(const QString &value);
    bool changePassword() const { return m_changePassword; }
    void setChangePassword(bool value);
    bool canRemove() const { return !working() && !m_password.isEmpty() && m_device; }

    Q_INVOKABLE void remove();

private:
    QPointer<AccountPage> m_page;
    std::optional<SyncDevice> m_device;
    QString m_password;
    bool m_changePassword = false;
};

class DeleteAccountForm : public AccountForm {
    Q_OBJECT
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY changed)
    Q_PROPERTY(bool deleted READ deleted NOTIFY changed)
    Q_PROPERTY(bool cleared READ cleared NOTIFY changed)
    Q_PROPERTY(bool canDelete READ canDelete NOTIFY changed)
    Q_PROPERTY(QString explanation READ explanation CONSTANT)

public:
    using AccountForm::AccountForm;

    const QString &password() const { return m_password; }
    void setPassword(const QString &value);
    bool deleted() const { return m_deleted; }
    bool cleared() const { return m_cleared; }
    bool canDelete() const { return !working() && !m_password.isEmpty() && !m_deleted; }
    QString explanation() const;

    // After the confirmation: deletes the account with the password as typed.
    Q_INVOKABLE void deleteAccount();
    // After the deletion: this computer's servers, API keys, saved passwords and SSH keys (its
    // own device keys stay) go too.
    Q_INVOKABLE void clearThisDevice();

private:
    QString m_password;
    bool m_deleted = false;
    bool m_cleared = false;
};
