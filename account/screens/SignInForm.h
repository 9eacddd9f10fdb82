#pragma once

// The Sign In sheet: the account's email and master password, and the way into recovery with a
// recovery code in the same sheet.

#include "account/screens/AccountForm.h"

class SignInForm : public AccountForm {
    Q_OBJECT
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY changed)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY changed)
    Q_PROPERTY(bool recovering READ recovering NOTIFY changed)
    Q_PROPERTY(bool canSignIn READ canSignIn NOTIFY changed)

public:
    using AccountForm::AccountForm;

    const QString &email() const { return m_email; }
    void setEmail(const QString &value);
    const QString &password() const { return m_password; }
    void setPassword(const QString &value);
    bool recovering() const { return m_recovering; }
    bool canSignIn() const { return !working() && m_email.contains(QLatin1Char('@')) && !m_password.isEmpty(); }

    Q_INVOKABLE void signIn();
    // "Forgot Password?": the recovery page, with the password emptied.
    Q_INVOKABLE void forgotPassword();
    // The recovery page's Back: the sign-in form as it was, with an empty password.
    Q_INVOKABLE void back();

private:
    QString m_email, m_password;
    bool m_recovering = false;
};
