#pragma once

// The Create Account sheet: an email and a master password typed twice. Once the account exists
// the sheet goes on to its recovery code, given the new password; a declined join question
// closes it without an account.

#include "account/screens/AccountForm.h"

class CreateAccountForm : public AccountForm {
    Q_OBJECT
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY changed)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY changed)
    Q_PROPERTY(QString again READ again WRITE setAgain NOTIFY changed)
    Q_PROPERTY(bool created READ created NOTIFY changed)
    Q_PROPERTY(QString passwordFooter READ passwordFooter NOTIFY changed)
    Q_PROPERTY(bool canCreate READ canCreate NOTIFY changed)

public:
    using AccountForm::AccountForm;

    const QString &email() const { return m_email; }
    void setEmail(const QString &value);
    const QString &password() const { return m_password; }
    void setPassword(const QString &value);
    const QString &again() const { return m_again; }
    void setAgain(const QString &value);
    bool created() const { return m_created; }
    QString passwordFooter() const;
    bool canCreate() const;

    Q_INVOKABLE void create();

private:
    QString m_email, m_password, m_again;
    bool m_created = false;
};
