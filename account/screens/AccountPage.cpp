/*
 * Presents the sync service's account state to a page and starts the account actions asked for
 * there. Account getters read the service afresh on each call and fall back to a default without
 * an app, so one changed signal is enough to update them. setApp() wires the service's signals to
 * that signal, to refresh() and to takeHandedLink(). The sheet name, the device picked for removal
 * and the handed pairing link are the page's own state. Service calls run as tasks holding guarded
 * pointers, because the page or the service may go first.
 */
#include "account/screens/AccountPage.h"

#include "account/JoinCounts.h"
#include "account/SyncService.h"
#include "account/screens/AccountTexts.h"
#include "app/model/AppModel.h"
#include "app/sidebar/RelativeTime.h"
#include "core/TaskHandle.h"
#include "servers/ConnectionErrors.h"
#include "servers/SshKeyLibrary.h"

#include <QTimeZone>
#include <QVariantMap>

namespace {
// How often "Last synced" is worded again.
constexpr auto tickInterval = std::chrono::seconds(30);
} // namespace

AccountPage::AccountPage(QObject *parent) : QObject(parent)
{
    tick();
}

AccountPage::~AccountPage()
{
    m_ticker.cancel();
}

void AccountPage::tick()
{
    QPointer<AccountPage> self(this);
    Clock &clock = Clock::current();
    // Each firing schedules the next one; the stored timer is what the destructor cancels.
    m_ticker = ClockTimer(clock, clock.schedule(tickInterval, [self, &clock] {
        if (!self)
            return;
        Q_EMIT self->changed();
        // A clock that abandons its timers (the application going) is not given a new one.
        if (!clock.isClosing())
            self->tick();
    }));
}

void AccountPage::setApp(AppModel *app)
{
    if (app == m_app)
        return;
    // Disconnected before m_app changes, since sync() finds the service through m_app.
    if (SyncService *old = sync())
        disconnect(old, nullptr, this, nullptr);
    m_app = app;
    if (SyncService *service = sync()) {
        for (auto signal : {&SyncService::stateChanged, &SyncService::devicesChanged, &SyncService::accountChanged,
                            &SyncService::needsUnlockChanged, &SyncService::removedNoticeChanged})
            connect(service, signal, this, &AccountPage::changed);
        // The page's refresh follows the signed-in email.
        connect(service, &SyncService::stateChanged, this, &AccountPage::refresh);
        connect(service, &SyncService::pendingPairingLinkChanged, this, &AccountPage::takeHandedLink);
    }
    Q_EMIT appChanged();
    Q_EMIT changed();
    // Both are called once directly: an account already signed in or a link already pending would
    // send no signal for this page to catch.
    refresh();
    takeHandedLink();
}

SyncService *AccountPage::sync() const
{
    return m_app ? &m_app->sync() : nullptr;
}

bool AccountPage::signedIn() const
{
    return sync() && sync()->isSignedIn();
}

QString AccountPage::email() const
{
    return sync() ? sync()->email().value_or(QString()) : QString();
}

bool AccountPage::unconfirmed() const
{
    return sync() && sync()->emailConfirmed() == false;
}

QString AccountPage::lastSynced() const
{
    if (!sync() || !sync()->lastSynced())
        return tr("Not yet");
    return namedRelativeTime(*sync()->lastSynced(), Clock::current().now());
}

QString AccountPage::problem() const
{
    return sync() ? sync()->problem().value_or(QString()) : QString();
}

bool AccountPage::needsUnlock() const
{
    return sync() && sync()->needsUnlock();
}

QVariantList AccountPage::devices() const
{
    QVariantList rows;
    if (!sync())
        return rows;
    const Date now = Clock::current().now();
    for (const SyncDevice &device : sync()->devices()) {
        QString caption;
        // Last-seen data wins over the date added. A device with an entry in devicesSeen() gets
        // that text, one without an entry but with added above 0 gets "Added" and a date, and one
        // with neither keeps an empty caption.
        if (sync()->devicesSeen() && sync()->devicesSeen()->contains(device.id))
            caption = deviceSeenText(sync()->devicesSeen()->value(device.id), now, QTimeZone::systemTimeZone());
        else if (device.added > 0)
            caption = tr("Added %1").arg(abbreviatedDate(Date::fromUnix(double(device.added)).toQDateTime()));
        rows << QVariantMap{{QStringLiteral("id"), device.id},
                            {QStringLiteral("name"), device.name},
                            {QStringLiteral("platform"), device.platform},
                            {QStringLiteral("caption"), caption},
                            {QStringLiteral("isThisDevice"), device.isThisDevice}};
    }
    return rows;
}

bool AccountPage::hasRecoveryCode() const
{
    return sync() && sync()->recoveryCode().has_value();
}

QString AccountPage::recoveryCodeMade() const
{
    if (!hasRecoveryCode())
        return {};
    // The check above guarantees a value to dereference.
    const SyncedRecoveryCode &code = *sync()->recoveryCode();
    return tr("%1 on %2").arg(abbreviatedDate(code.madeAt.toQDateTime()), code.deviceName);
}

QString AccountPage::recoveryFooter() const
{
    if (hasRecoveryCode())
        return tr("If you forget your password and lose every device, it gets you back in. A new code replaces it: "
                  "the old one stops working.");
    return tr("If you forget your password and lose every device, it gets you back in. Vantle shows it once and "
              "never keeps it.");
}

QString AccountPage::removedNotice() const
{
    return sync() ? sync()->removedNotice().value_or(QString()) : QString();
}

QString AccountPage::domain() const
{
    return accountServiceDomain(m_app);
}

void AccountPage::setSheet(const QString &name)
{
    // A name that matches no sheet becomes the empty string, which stands for no open sheet.
    // Naming the sheet that is already open returns early and so keeps its link. An empty optional
    // also differs from addDevice, so closing the sheet clears the link too.
    const auto sheet = accountSheetNamed(name);
    const QString value = sheet ? accountSheetName(*sheet) : QString();
    if (value == m_sheet)
        return;
    m_sheet = value;
    // A handed link belongs to the add-device sheet it opened, and goes with it.
    if (sheet != AccountSheet::addDevice)
        m_handedLink.clear();
    Q_EMIT changed();
}

void AccountPage::takeHandedLink()
{
    SyncService *service = sync();
    if (!service || !service->pendingPairingLink())
        return;
    // Another sheet at work is not swept away; the link waits for it to close.
    if (!m_sheet.isEmpty() && m_sheet != accountSheetName(AccountSheet::addDevice))
        return;
    // Copied before the service's link is cleared. Clearing first also means that a change signal
    // sent from there, which leads back into this method, finds no link and returns.
    const QString link = *service->pendingPairingLink();
    service->setPendingPairingLink(std::nullopt);
    m_handedLink = link;
    m_sheet = accountSheetName(AccountSheet::addDevice);
    Q_EMIT changed();
}

void AccountPage::remove(const QString &deviceID)
{
    if (!sync())
        return;
    // Nothing is removed here: the matching device is only held in m_removing until
    // removalClosed() drops it. An unknown id, or the id of this device, changes nothing.
    for (const SyncDevice &device : sync()->devices())
        if (device.id == deviceID && !device.isThisDevice) {
            m_removing = device;
            Q_EMIT changed();
            return;
        }
}

void AccountPage::removalDone(bool changePasswordNext)
{
    // Only noted, without a signal; removalClosed() acts on it.
    m_changePasswordNext = changePasswordNext;
}

void AccountPage::removalClosed()
{
    // Tracks whether there is anything to announce. After remove() and removalDone(true), this
    // call empties m_removing, opens the changePassword sheet and sends one signal; a second call
    // finds neither device nor flag and sends none.
    bool moved = m_removing.has_value();
    m_removing.reset();
    if (m_changePasswordNext) {
        m_changePasswordNext = false;
        m_sheet = accountSheetName(AccountSheet::changePassword);
        moved = true;
    }
    if (moved)
        Q_EMIT changed();
}

void AccountPage::markPasswordChanged()
{
    m_passwordChanged = true;
    Q_EMIT changed();
}

QString AccountPage::signOutTitle() const
{
    const QString address = email();
    return address.isEmpty() ? tr("Sign out of your account?") : tr("Sign out of %1?").arg(address);
}

QString AccountPage::signOutMessage() const
{
    // Without an app the summary is worded for 0 keys.
    return signOutSummary(m_app ? int(m_app->sshKeys().otherKeysHere().size()) : 0);
}

void AccountPage::syncNow()
{
    QPointer<SyncService> service = sync();
    if (!service)
        return;
    // The task holds only the service, so the sync does not depend on the page staying open.
    startTask("sync now", [service](TaskHandle) -> QCoro::Task<void> {
        if (service)
            co_await service->syncNow();
    });
}

void AccountPage::resendLink()
{
    QPointer<SyncService> service = sync();
    // One request runs at a time; the flag is reset after success and failure alike.
    if (!service || m_resending)
        return;
    m_resending = true;
    m_resent.clear();
    Q_EMIT changed();
    QPointer<AccountPage> self(this);
    startTask("resend confirmation", [self, service](TaskHandle) -> QCoro::Task<void> {
        QString outcome;
        try {
            // Thrown inside the try, so a service that has gone is worded by the same handler as a
            // failed request.
            if (!service)
                throw NotSignedIn();
            const bool sent = co_await service->resendConfirmation();
            outcome = sent ? tr("Sent: check your inbox for the link.") : tr("Your email is confirmed.");
        } catch (...) {
            outcome = describeConnectionError(std::current_exception());
        }
        if (!self)
            co_return;
        self->m_resent = outcome;
        self->m_resending = false;
        Q_EMIT self->changed();
    });
}

void AccountPage::signOut()
{
    QPointer<SyncService> service = sync();
    if (!service)
        return;
    startTask("sign out", [service](TaskHandle) -> QCoro::Task<void> {
        if (service)
            co_await service->signOut();
    });
}

void AccountPage::dismissRemovedNotice()
{
    if (sync())
        sync()->setRemovedNotice(std::nullopt);
}

void AccountPage::refresh()
{
    QPointer<SyncService> service = sync();
    const QString key = email();
    // stateChanged can arrive many times for one account, so the email last handled is remembered:
    // the same email again returns here, a different one goes through. An empty email starts
    // nothing and leaves the remembered one in place.
    if (!service || key.isEmpty() || key == m_refreshedFor)
        return;
    // Set before the task starts, so a state change during the refresh does not start a second
    // one.
    m_refreshedFor = key;
    startTask("account page refresh", [service](TaskHandle) -> QCoro::Task<void> {
        if (!service)
            co_return;
        co_await service->refreshDevicesSeen(true);
        // Checked again because the service may have been destroyed during the first await.
        if (service)
            co_await service->refreshEmailConfirmed();
    });
}

AppModel *AccountPage::app() const
{
    return m_app;
}
