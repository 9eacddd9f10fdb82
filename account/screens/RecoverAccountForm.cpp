/*
 * Recovers an account from an email, a recovery code and a new password typed twice. The setters
 * feed canRecover(), recover() checks it again and hands copies of the fields to a coroutine, and
 * success asks the sheet to close. The form and the service are tested for null because either may
 * go while the call runs.
 */
#include "account/screens/RecoverAccountForm.h"

#include "account/SyncService.h"
#include "account/screens/AccountTexts.h"

void RecoverAccountForm::setEmail(const QString &value)
{
    m_email = value;
    Q_EMIT changed();
}

void RecoverAccountForm::setCode(const QString &value)
{
    m_code = value;
    Q_EMIT changed();
}

void RecoverAccountForm::setPassword(const QString &value)
{
    m_password = value;
    Q_EMIT changed();
}

void RecoverAccountForm::setAgain(const QString &value)
{
    m_again = value;
    Q_EMIT changed();
}

QString RecoverAccountForm::passwordFooter() const
{
    return newPasswordFooter(m_password, m_again,
                             tr("It replaces your old password. Your recovery code keeps working until you make a new one."));
}

bool RecoverAccountForm::canRecover() const
{
    // The email check is only a first filter: any text with an "@" passes, and the service decides
    // the rest. A code counted at 25 characters keeps recovery off; one counted at 26 passes.
    return !working() && m_email.contains(QLatin1Char('@')) && recoveryCodeCharacters(m_code) >= shortestCode
        && newPasswordReady(m_password, m_again);
}

void RecoverAccountForm::recover()
{
    SyncService *service = sync();
    if (!canRecover() || !service)
        return;
    QPointer<SyncService> guard(service);
    run(
        "recover account",
        [guard, email = trimmedEmail(m_email), code = m_code,
         password = m_password](QPointer<AccountForm> self) -> QCoro::Task<void> {
            if (!guard)
                throw NotSignedIn();
            co_await guard->recover(email, code, password);
            if (self)
                Q_EMIT self->closeRequested();
        },
        [](const std::exception_ptr &e) {
            // This refusal is recognised by its wording, so the text here must match the service's
            // answer. If it doesn't, the failure falls through to the general text.
            if (serviceRefusalSays(e, QLatin1String("wrong email or recovery code")))
                return tr("That email and recovery code don't match an account.");
            return accountFailureText(e);
        });
}
