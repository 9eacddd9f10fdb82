#pragma once

// The recovery code sheet: makes a new code for the signed-in account (replacing the one before)
// and shows it once. After account creation it is given the new password and asks for none.

#include "account/screens/AccountForm.h"

#include <QStringList>

class RecoveryCodeForm : public AccountForm {
    Q_OBJECT
    // Set by the create-account sheet; empty: the page asks for the master password.
    Q_PROPERTY(QString newAccountPassword READ newAccountPassword WRITE setNewAccountPassword NOTIFY changed)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY changed)
    Q_PROPERTY(QString code READ code NOTIFY changed)
    // "code", "welcome" or "make".
    Q_PROPERTY(QString page READ page NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    // The orange warning on the make page when an earlier code would stop working; empty when none.
    Q_PROPERTY(QString replacing READ replacing NOTIFY changed)
    Q_PROPERTY(bool canMake READ canMake NOTIFY changed)
    Q_PROPERTY(QStringList codeLines READ codeLines NOTIFY changed)
    Q_PROPERTY(QString spokenCode READ spokenCode NOTIFY changed)
    // The signed-in account's email, for the printed page; empty in every other state.
    Q_PROPERTY(QString email READ email NOTIFY changed)

public:
    using AccountForm::AccountForm;

    const QString &newAccountPassword() const { return m_newAccountPassword; }
    void setNewAccountPassword(const QString &value);
    const QString &password() const { return m_password; }
    void setPassword(const QString &value);
    const QString &code() const { return m_code; }
    QString page() const;
    QString title() const;
    QString replacing() const;
    bool canMake() const;
    QStringList codeLines() const;
    QString spokenCode() const;
    QString email() const;

    Q_INVOKABLE void make();

protected:
    void appSet() override;

private:
    QString m_newAccountPassword, m_password, m_code;
};
