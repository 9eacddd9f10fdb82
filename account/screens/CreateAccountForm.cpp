/*
 * Collects an email and a password typed twice, and creates the account from copies of them. The
 * setters signal each edit so that the footer and canCreate() are read again. create() ends in one
 * of three ways: the recovery-code stage, a request to close, or a failure text.
 */
#include "account/screens/CreateAccountForm.h"

#include "account/SyncService.h"
#include "account/screens/AccountTexts.h"

void CreateAccountForm::setEmail(const QString &value)
{
    m_email = value;
    Q_EMIT changed();
}

void CreateAccountForm::setPassword(const QString &value)
{
    m_password = value;
    Q_EMIT changed();
}

void CreateAccountForm::setAgain(const QString &value)
{
    m_again = value;
    Q_EMIT changed();
}

QString CreateAccountForm::passwordFooter() const
{
    return newPasswordFooter(m_password, m_again,
                             tr("It unlocks your account on new devices. It never leaves this device; %1 only ever sees "
                                "keys derived from it.")
                                 .arg(accountServiceDomain(app())));
}

bool CreateAccountForm::canCreate() const
{
    // The email needs only an @ somewhere; the password rules are those behind the footer.
    return !working() && m_email.contains(QLatin1Char('@')) && newPasswordReady(m_password, m_again);
}

void CreateAccountForm::create()
{
    SyncService *service = sync();
    if (!canCreate() || !service)
        return;
    // Copied before the call, so edits made during it do not change what is sent. Only the email
    // is trimmed; spaces in a password count.
    const QString email = trimmedEmail(m_email);
    const QString password = m_password;
    QPointer<SyncService> guard(service);
    run(
        "create account",
        [guard, email, password](QPointer<AccountForm> self) -> QCoro::Task<void> {
            if (!guard)
                throw NotSignedIn();
            const bool kept = co_await guard->createAccount(email, password);
            auto *form = qobject_cast<CreateAccountForm *>(self.data());
            if (!form)
                co_return;
            if (kept) {
                // m_password stays for the recovery-code step. With this field empty the two no
                // longer match, so canCreate() turns false and a second create() does nothing.
                form->m_again.clear();
                form->m_created = true;
                Q_EMIT form->changed();
            } else {
                // False means the account was not kept here, so there is no recovery code to go on
                // to.
                Q_EMIT form->closeRequested();
            }
        },
        [](const std::exception_ptr &e) { return accountFailureText(e); });
}
