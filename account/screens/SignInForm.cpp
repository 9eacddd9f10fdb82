/*
 * Signs in with an email and master password, and switches the same sheet to recovery and back
 * through m_recovering. signIn() works on copies of the fields, so the call doesn't depend on the
 * form staying open.
 */
#include "account/screens/SignInForm.h"

#include "account/SyncService.h"
#include "account/screens/AccountTexts.h"

void SignInForm::setEmail(const QString &value)
{
    m_email = value;
    Q_EMIT changed();
}

void SignInForm::setPassword(const QString &value)
{
    m_password = value;
    Q_EMIT changed();
}

void SignInForm::signIn()
{
    SyncService *service = sync();
    if (!canSignIn() || !service)
        return;
    QPointer<SyncService> guard(service);
    run(
        "sign in",
        [guard, email = trimmedEmail(m_email), password = m_password](QPointer<AccountForm> self) -> QCoro::Task<void> {
            if (!guard)
                throw NotSignedIn();
            co_await guard->signIn(email, password);
            // Reached only on success: a failed sign-in throws at the await, which leaves the
            // password in the field and the sheet open.
            if (auto *form = qobject_cast<SignInForm *>(self.data())) {
                form->m_password.clear();
                Q_EMIT form->closeRequested();
            }
        },
        [](const std::exception_ptr &e) {
            return accountFailureText(e, tr("That email and master password don't match an account."));
        });
}

void SignInForm::forgotPassword()
{
    // Only the password is emptied; the email stays for when the user comes back.
    m_password.clear();
    m_recovering = true;
    Q_EMIT changed();
}

void SignInForm::back()
{
    m_recovering = false;
    Q_EMIT changed();
}
