/*
 * Makes a recovery code from the master password and shows it, with the visible page derived from
 * which strings are filled instead of being stored. make() sends the password through SyncService,
 * and the returned code in m_code switches page() to "code". Changes in the service are passed on
 * as changed, because replacing() and email() read straight from it.
 */
#include "account/screens/RecoveryCodeForm.h"

#include "account/SyncService.h"
#include "account/screens/AccountTexts.h"


void RecoveryCodeForm::appSet()
{
    if (SyncService *service = sync()) {
        // A unique connection keeps a repeated appSet() from connecting twice and emitting changed
        // twice for one event.
        connect(service, &SyncService::accountChanged, this, &AccountForm::changed, Qt::UniqueConnection);
        connect(service, &SyncService::stateChanged, this, &AccountForm::changed, Qt::UniqueConnection);
    }
}

void RecoveryCodeForm::setNewAccountPassword(const QString &value)
{
    m_newAccountPassword = value;
    Q_EMIT changed();
}

void RecoveryCodeForm::setPassword(const QString &value)
{
    m_password = value;
    Q_EMIT changed();
}

QString RecoveryCodeForm::page() const
{
    // The code is tested first because make() leaves m_newAccountPassword filled. In the other
    // order a new account would stay on "welcome" after its code was made.
    if (!m_code.isEmpty())
        return QStringLiteral("code");
    if (!m_newAccountPassword.isEmpty())
        return QStringLiteral("welcome");
    return QStringLiteral("make");
}

QString RecoveryCodeForm::title() const
{
    return page() == QLatin1String("welcome") ? tr("Account Created") : tr("Recovery Code");
}

QString RecoveryCodeForm::replacing() const
{
    const SyncService *service = sync();
    // No service or no earlier code gives an empty text, which means there is nothing to warn
    // about.
    if (!service || !service->recoveryCode())
        return {};
    const auto &made = *service->recoveryCode();
    return tr("This replaces the code made %1 on %2. The old one stops working.")
        .arg(abbreviatedDate(made.madeAt.toQDateTime()), made.deviceName);
}

bool RecoveryCodeForm::canMake() const
{
    // Either password will do: the one handed over after account creation or the one typed on the
    // page.
    return !working() && (!m_newAccountPassword.isEmpty() || !m_password.isEmpty());
}

QStringList RecoveryCodeForm::codeLines() const
{
    return recoveryCodeLines(m_code);
}

QString RecoveryCodeForm::spokenCode() const
{
    return recoveryCodeSpoken(m_code);
}

QString RecoveryCodeForm::email() const
{
    const SyncService *service = sync();
    return service && service->isSignedIn() ? service->email().value_or(QString()) : QString();
}

void RecoveryCodeForm::make()
{
    SyncService *service = sync();
    if (!canMake() || !service)
        return;
    // The password handed over at account creation wins over a typed one; the typed one is used
    // only when the first is empty.
    const QString password = m_newAccountPassword.isEmpty() ? m_password : m_newAccountPassword;
    QPointer<SyncService> guard(service);
    run(
        "make recovery code",
        [guard, password](QPointer<AccountForm> self) -> QCoro::Task<void> {
            if (!guard)
                throw NotSignedIn();
            const QString code = co_await guard->makeRecoveryCode(password);
            // The code is kept only in this form, so one that arrives after the form has gone is
            // dropped. The typed password is emptied once it has served; after a failure it stays
            // for another try.
            if (auto *form = qobject_cast<RecoveryCodeForm *>(self.data())) {
                form->m_code = code;
                form->m_password.clear();
                Q_EMIT form->changed();
            }
        },
        [](const std::exception_ptr &e) { return accountFailureText(e, tr("That isn't your master password.")); });
}
