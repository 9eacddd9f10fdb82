/*
 * Takes a pasted pairing link through three pages: entry, confirmation and result. No page is
 * stored; it follows from which of m_addedName and m_pending is set. continueWithLink() fills
 * m_pending, and add() approves exactly that text, then swaps it for m_addedName.
 */
#include "account/screens/AddDeviceForm.h"

#include "account/SyncService.h"
#include "account/screens/AccountTexts.h"
#include "core/sync/PairingOffer.h"
#include "servers/ConnectionErrors.h"

void AddDeviceForm::setLink(const QString &value)
{
    // m_pending keeps its own copy of the link, so a change here does not alter what add()
    // approves.
    m_link = value;
    Q_EMIT changed();
}

QString AddDeviceForm::page() const
{
    // Tested for presence, not content: an added device without a name is held as an empty string
    // and still shows the result.
    if (m_addedName)
        return QStringLiteral("result");
    if (m_pending)
        return QStringLiteral("confirm");
    return QStringLiteral("entry");
}

QString AddDeviceForm::headline() const
{
    if (m_pending && m_pending->deviceName)
        return tr("Add %1 to your account?").arg(*m_pending->deviceName);
    return tr("Add a new device to your account?");
}

QString AddDeviceForm::doneTitle() const
{
    if (m_addedName && !m_addedName->isEmpty())
        return tr("%1 was added").arg(*m_addedName);
    return tr("Your new device was added");
}

void AddDeviceForm::continueWithLink()
{
    if (!canContinue())
        return;
    PairingCheck check;
    try {
        check = pairingCheck(m_link.trimmed());
    } catch (const std::exception &) {
        setProblem(tr("That isn't a code for adding a device. On the new device, choose Add This Device with a QR "
                      "Code, then scan or copy its code."));
        return;
    }
    // The link is readable by now; this asks the service for an objection to it. Without a service
    // the confirmation still opens, but add() then does nothing.
    if (const SyncService *service = sync())
        if (const auto problem = service->pairingProblem(m_link)) {
            m_pending.reset();
            setProblem(pairingErrorText(*problem));
            return;
        }
    m_pending = Pending{m_link, check.checkCode, check.deviceName};
    setProblem({});
}

void AddDeviceForm::cancelConfirmation()
{
    m_pending.reset();
    setProblem({});
}

void AddDeviceForm::add()
{
    SyncService *service = sync();
    // Stops a second click during the call and a repeat after success.
    if (working() || m_addedName || !m_pending || !service)
        return;
    QPointer<SyncService> guard(service);
    run(
        "add device",
        [guard, text = m_pending->text](QPointer<AccountForm> self) -> QCoro::Task<void> {
            // The service may be gone by the time the task body runs.
            if (!guard)
                throw NotSignedIn();
            const std::optional<QString> name = co_await guard->approveDevice(text);
            // The sheet may have closed during the wait; the approval has then finished, with no
            // form left to update.
            if (auto *form = qobject_cast<AddDeviceForm *>(self.data())) {
                form->m_addedName = name.value_or(QString());
                form->m_pending.reset();
                Q_EMIT form->changed();
            }
        },
        [](const std::exception_ptr &e) { return pairingErrorText(describeConnectionError(e)); });
}
