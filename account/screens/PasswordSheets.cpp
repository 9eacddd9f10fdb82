/*
 * Runs the three actions that need the master password typed again: changing it, removing another
 * device and deleting the account. Setters store what is typed and emit changed, so QML reads the
 * can... properties again. An action tests the same condition, copies its input into a coroutine
 * and passes that to run along with a function that turns a failure into text. The call may
 * outlast the sheet, so form, page and service are held as QPointers and tested before use.
 */
#include "account/screens/PasswordSheets.h"

#include "account/SyncService.h"
#include "account/screens/AccountTexts.h"
#include "agents/ApiKeyLibrary.h"
#include "app/model/AppModel.h"
#include "core/sync/SyncAccount.h"
#include "servers/ConnectionErrors.h"

// --- change password

void ChangePasswordForm::setPage(AccountPage *page)
{
    m_page = page;
    Q_EMIT changed();
}

void ChangePasswordForm::setCurrent(const QString &value)
{
    m_current = value;
    Q_EMIT changed();
}

void ChangePasswordForm::setPassword(const QString &value)
{
    m_password = value;
    Q_EMIT changed();
}

void ChangePasswordForm::setAgain(const QString &value)
{
    m_again = value;
    Q_EMIT changed();
}

QString ChangePasswordForm::passwordFooter() const
{
    return newPasswordFooter(m_password, m_again,
                             tr("Your other devices stay signed in. New devices sign in with the new password."));
}

bool ChangePasswordForm::canChange() const
{
    // Serves as the button's state and as the guard in change(), so a second call while one is
    // working does nothing.
    return !working() && !m_current.isEmpty() && newPasswordReady(m_password, m_again);
}

void ChangePasswordForm::change()
{
    SyncService *service = sync();
    if (!canChange() || !service)
        return;
    QPointer<SyncService> guard(service);
    QPointer<AccountPage> page = m_page;
    // The typed strings are captured by value, so edits made during the call don't reach it.
    // Captures live in the lambda object and not in the coroutine frame, so that object must stay
    // alive until the task ends.
    run(
        "change password",
        [guard, page, current = m_current, password = m_password](QPointer<AccountForm> self) -> QCoro::Task<void> {
            // A destroyed service and a service without an account both end as NotSignedIn.
            const auto account = guard ? guard->account() : nullptr;
            if (!account)
                throw NotSignedIn();
            co_await account->changePassword(current, password);
            // The page learns of it even when this sheet has gone.
            if (page)
                page->markPasswordChanged();
            if (self)
                Q_EMIT self->closeRequested();
        },
        [](const std::exception_ptr &e) { return accountFailureText(e, tr("That isn't your current master password.")); });
}

// --- remove a device

void RemoveDeviceForm::setPage(AccountPage *page)
{
    m_page = page;
    // The device is copied once, here, so a later change of the page's removing() isn't followed.
    // Without a page there is no device: name() is empty and canRemove() stays false.
    m_device = page ? page->removing() : std::nullopt;
    Q_EMIT changed();
}

void RemoveDeviceForm::setPassword(const QString &value)
{
    m_password = value;
    Q_EMIT changed();
}

void RemoveDeviceForm::setChangePassword(bool value)
{
    m_changePassword = value;
    Q_EMIT changed();
}

void RemoveDeviceForm::remove()
{
    SyncService *service = sync();
    if (!canRemove() || !service)
        return;
    QPointer<SyncService> guard(service);
    QPointer<AccountPage> page = m_page;
    // canRemove() has already checked that m_device holds a value, which this dereference and the
    // one for the name below rely on.
    const SyncDevice device = *m_device;
    run(
        "remove device",
        [guard, page, device, password = m_password](QPointer<AccountForm> self) -> QCoro::Task<void> {
            if (!guard)
                throw NotSignedIn();
            co_await guard->removeDevice(device, password);
            // The cast gives null when the form has been destroyed, so this one test covers both
            // the type and the lifetime.
            auto *form = qobject_cast<RemoveDeviceForm *>(self.data());
            // The choice is read from the form after the removal, not captured at the start, so
            // switching it during the call still counts. If the sheet has gone, the page is told
            // false.
            if (page)
                page->removalDone(form && form->m_changePassword);
            if (form)
                Q_EMIT form->closeRequested();
        },
        [name = m_device->name](const std::exception_ptr &e) {
            // Only a refused login is blamed on the password; other failures name the device. The
            // two-argument arg fills both places in one pass, so a device name containing "%2" is
            // left as it is.
            if (isRefusedLogin(e))
                return tr("That isn't your master password.");
            return tr("Couldn't remove %1: %2").arg(name, describeConnectionError(e));
        });
}

// --- delete the account

void DeleteAccountForm::setPassword(const QString &value)
{
    m_password = value;
    Q_EMIT changed();
}

QString DeleteAccountForm::explanation() const
{
    return tr("Deleting your account removes it from %1 for good: the encrypted copy of your servers, API keys, saved "
              "passwords and SSH key names, your devices' sign-ins and your recovery code.")
        .arg(accountServiceDomain(app()));
}

void DeleteAccountForm::deleteAccount()
{
    SyncService *service = sync();
    if (!canDelete() || !service)
        return;
    QPointer<SyncService> guard(service);
    run(
        "delete account",
        [guard, password = m_password](QPointer<AccountForm> self) -> QCoro::Task<void> {
            if (!guard)
                throw NotSignedIn();
            co_await guard->deleteAccount(password);
            // The sheet isn't asked to close here: m_deleted moves it to its next state, where
            // clearThisDevice() may run. The flag also keeps canDelete() false even if a password
            // is typed again.
            if (auto *form = qobject_cast<DeleteAccountForm *>(self.data())) {
                form->m_password.clear();
                form->m_deleted = true;
                Q_EMIT form->changed();
            }
        },
        [](const std::exception_ptr &e) { return accountFailureText(e, tr("That isn't your master password.")); });
}

void DeleteAccountForm::clearThisDevice()
{
    // Local data goes only after the account's deletion has succeeded in this form.
    if (!m_deleted || !app())
        return;
    AppModel &model = *app();
    // Servers with what this computer keeps for them, and every SSH key but the device keys.
    model.forgetAccountData();
    // Iterates over its own copy of the list, since remove() changes the library during the loop.
    const QList<ApiKey> keys = model.keys().keys();
    for (const ApiKey &key : keys)
        model.keys().remove(key);
    m_cleared = true;
    Q_EMIT changed();
}
