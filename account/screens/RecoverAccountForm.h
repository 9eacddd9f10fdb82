#pragma once

// The recovery page of the sign-in sheet: the account's email, a recovery code and a new master
// password typed twice. A recovery signs this device in with the new password.

#include "account/screens/AccountForm.h"

class RecoverAccountForm : public AccountForm {
    Q_OBJECT
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY changed)
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY changed)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY changed)
    Q_PROPERTY(QString again READ again WRITE setAgain NOTIFY changed)
    Q_PROPERTY(QString passwordFooter READ passwordFooter NOTIFY changed)
    Q_PROPERTY(bool canRecover READ canRecover NOTIFY changed)

public:
    using AccountForm::AccountForm;

    // The fewest letters and digits a recovery code has.
    static constexpr int shortestCode = 26;

    const QString &email() const { return m_email; }
    void setEmail(const QString &value);
    const QString &code() const { return m_code; }
    void setCode(const QString &value);
    const QString &password() const { return m_password; }
    void setPassword(const QString &value);
    const QString &again() const { return m_again; }
    void setAgain(const QString &value);
    QString passwordFooter() const;
    bool canRecover() const;

    Q_INVOKABLE void recover();

private:
    QString m_email, m_code, m_password, m_again;
};
