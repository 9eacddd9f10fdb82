/*
 * Turns the state of the sync service, the usage store and the server list into the corner's texts
 * and menu, and carries out the menu's actions. The one signal changed() notifies for every
 * property, so any change makes the view read them all again. A background loop refreshes the
 * usage figures while the corner is active and has an app; changes to either, to the server list
 * or to a connection's state go through restartUsage(), which starts or cancels it. The app is
 * held by a weak pointer, so each use checks it first.
 */
#include "app/sidebar/AccountCorner.h"

#include "account/JoinCounts.h"
#include "account/SyncService.h"
#include "app/model/AppModel.h"
#include "core/Defaults.h"
#include "connection/ServerConnection.h"
#include "servers/ServerStore.h"
#include "servers/SshKeyLibrary.h"
#include "usage/UsageStore.h"

AccountCorner::AccountCorner(QObject *parent) : QObject(parent) {}

AccountCorner::~AccountCorner()
{
    // Tells a usage pass that is still waiting to stop; it sees this at its next check.
    m_usage.cancel();
}

AppModel *AccountCorner::app() const
{
    return m_app;
}

void AccountCorner::setApp(AppModel *app)
{
    if (m_app == app)
        return;
    // The old app may live on, and its signals would otherwise keep driving this corner.
    for (const auto &c : std::as_const(m_watch))
        disconnect(c);
    m_watch.clear();
    m_app = app;
    if (m_app) {
        SyncService &sync = m_app->sync();
        m_watch << connect(&sync, &SyncService::stateChanged, this, &AccountCorner::changed)
                << connect(&sync, &SyncService::needsUnlockChanged, this, &AccountCorner::changed)
                << connect(&m_app->usage(), &UsageStore::plansChanged, this, &AccountCorner::changed)
                << connect(&m_app->usage(), &UsageStore::providerBarsChanged, this, &AccountCorner::changed)
                << connect(&m_app->usage(), &UsageStore::watchedChanged, this, &AccountCorner::changed)
                << connect(&m_app->store(), &ServerStore::serversChanged, this, [this] {
                       watchConnections();
                       restartUsage();
                   });
    }
    // Runs for a null app too: that drops the connections to the old app's servers and cancels the
    // loop.
    watchConnections();
    restartUsage();
    Q_EMIT changed();
}

bool AccountCorner::signedIn() const
{
    return m_app && m_app->sync().isSignedIn();
}

bool AccountCorner::needsUnlock() const
{
    return m_app && m_app->sync().needsUnlock();
}

// Two kinds of "no address" are kept apart: nullopt means signed out, an empty string means signed
// in to an account that names none. label() relies on this, showing "Not signed in" only for the
// first.
std::optional<QString> AccountCorner::email() const
{
    if (!signedIn())
        return std::nullopt;
    return m_app->sync().email().value_or(QString());
}

QString AccountCorner::label() const
{
    return email().value_or(tr("Not signed in"));
}

QString AccountCorner::initial() const
{
    const auto mail = email();
    return mail && !mail->isEmpty() ? mail->left(1).toUpper() : QString();
}

QString AccountCorner::accessibleName() const
{
    const auto mail = email();
    QString name = mail ? tr("Account: %1").arg(*mail) : tr("Not signed in");
    if (needsUnlock())
        name += tr(", sync paused");
    return name;
}

bool AccountCorner::hasPlanInfo() const
{
    return m_app && m_app->usage().hasPlanInfo();
}

void AccountCorner::setUsageEntries(const QVariantList &entries)
{
    // An equal list is dropped, so a binding that writes the same entries again does not set off
    // another round of changed().
    if (m_usageEntries == entries)
        return;
    m_usageEntries = entries;
    Q_EMIT changed();
}

// Depends on its arguments alone, so a menu can be built for any state without an app.
// entriesVariant() counts on the order of the first items here.
QList<MenuEntry> AccountCorner::entries(bool signedIn, bool needsUnlock, const QList<MenuEntry> &usage)
{
    QList<MenuEntry> out;
    if (needsUnlock)
        out << MenuEntry::button(QStringLiteral("unlock"), tr("Unlock Sync…"), QStringLiteral("lock"));
    out << MenuEntry::button(QStringLiteral("device"), tr("Device Settings…"), QStringLiteral("gearshape"))
        << MenuEntry::button(QStringLiteral("account"), signedIn ? tr("Account") : tr("Sign In…"),
                             QStringLiteral("person.crop.circle"));
    out << usage;
    out << MenuEntry::button(QStringLiteral("usage"), tr("Usage…"), QStringLiteral("chart.bar"))
        << MenuEntry::button(QStringLiteral("archive"), tr("Archived Chats…"), QStringLiteral("archivebox"));
    if (signedIn) {
        MenuEntry signOut = MenuEntry::button(QStringLiteral("signOut"), tr("Sign Out…"),
                                              QStringLiteral("rectangle.portrait.and.arrow.right"));
        signOut.destructive = true;
        out << MenuEntry::divider() << signOut;
    }
    return out;
}

QVariantList AccountCorner::entriesVariant() const
{
    // Built without usage entries, because the view's are already variants and are put in below.
    QVariantList out = MenuEntry::toVariant(entries(signedIn(), needsUnlock()));
    // The usage section's entries come as the view's usage model made them, after "Account".
    const qsizetype at = needsUnlock() ? 3 : 2;
    // With "unlock" shown, the list starts unlock, device, account, so the first usage entry goes
    // to index 3; without it, to 2. Adding i keeps their order. An item added above "usage" in
    // entries() must be counted in this index as well.
    for (qsizetype i = 0; i < m_usageEntries.size(); ++i)
        out.insert(at + i, m_usageEntries.at(i));
    return out;
}

void AccountCorner::trigger(const QString &action)
{
    if (!m_app)
        return;
    const auto openPage = [this](const char *page) {
        // The page first, so that the window opens (or comes to the front) on it.
        Defaults::shared().setString(QString::fromLatin1(settingsTabKey), QString::fromLatin1(page));
        Q_EMIT openSettings();
    };
    // Unlocking has no page of its own: it is done on the account page.
    if (action == QLatin1String("unlock") || action == QLatin1String("account")) {
        openPage("account");
    } else if (action == QLatin1String("device")) {
        openPage("device");
    } else if (action == QLatin1String("usage")) {
        Q_EMIT openUsage();
    } else if (action == QLatin1String("archive")) {
        m_app->setShowingArchive(true);
    } else if (action == QLatin1String("signOut") && signedIn() && !m_confirmingSignOut) {
        // Only raises the question; answerSignOut() does the signing out. The entry does nothing
        // while signed out or while the question is already up.
        m_confirmingSignOut = true;
        Q_EMIT changed();
    }
}

QString AccountCorner::signOutTitle() const
{
    const auto mail = email();
    return mail && !mail->isEmpty() ? tr("Sign out of %1?").arg(*mail) : tr("Sign out of your account?");
}

QString AccountCorner::signOutMessage() const
{
    return signOutSummary(thisDeviceWord(), m_app ? int(m_app->sshKeys().otherKeysHere().size()) : 0);
}

void AccountCorner::answerSignOut(bool signOut)
{
    // Takes one answer for each question. The flag is cleared before the task starts, so a second
    // click on the button cannot start a second sign-out.
    if (!m_confirmingSignOut)
        return;
    m_confirmingSignOut = false;
    Q_EMIT changed();
    if (!signOut || !m_app)
        return;
    // The task holds the service weakly and does nothing if it is gone by the time the task runs.
    QPointer<SyncService> sync(&m_app->sync());
    startTask("sign out", [sync](TaskHandle) -> QCoro::Task<void> {
        if (sync)
            co_await sync->signOut();
    });
}

void AccountCorner::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    restartUsage();
    Q_EMIT changed();
}

int AccountCorner::connectedServers() const
{
    if (!m_app)
        return 0;
    int n = 0;
    for (const Server &server : m_app->store().servers())
        if (m_app->connection(server.id).state().kind == ServerConnection::State::Kind::connected)
            ++n;
    return n;
}

void AccountCorner::watchConnections()
{
    // Without this, a server that stays in the list would be connected a second time, and each of
    // its state changes would restart the usage twice.
    for (const auto &c : std::as_const(m_connectionWatch))
        disconnect(c);
    m_connectionWatch.clear();
    if (!m_app)
        return;
    for (const Server &server : m_app->store().servers())
        m_connectionWatch << connect(&m_app->connection(server.id), &ServerConnection::stateChanged, this,
                                     &AccountCorner::restartUsage);
}

void AccountCorner::restartUsage()
{
    // Off screen or without an app there is nothing to keep fresh, so the loop ends and does not
    // idle.
    if (!m_active || !m_app) {
        m_usage.cancel();
        return;
    }
    // Keyed on the connected count: a server connecting or dropping starts a fresh pass at once.
    m_usage.restart(connectedServers(), "account corner usage",
                    [this](TaskHandle handle) { return keepUsageFresh(std::move(handle)); });
}

// Loads the month's usage, then the plans, then the providers' usage, one after the other, and
// pauses before the next pass. The corner, the app or the task can end during any wait, so all
// three are checked after each one before anything is touched again. The app is a copy taken at
// the start, so setApp() during a pass cannot mix two apps in it.
QCoro::Task<void> AccountCorner::keepUsageFresh(TaskHandle handle)
{
    QPointer<AccountCorner> self(this);
    QPointer<AppModel> app = m_app;
    while (self && app && !handle.isCancelled()) {
        co_await app->usage().load(UsagePeriod::thisMonth, true, *app);
        if (!self || !app || handle.isCancelled())
            co_return;
        co_await app->usage().refreshPlans(*app, false);
        if (!self || !app || handle.isCancelled())
            co_return;
        co_await app->usage().refreshProviderUsage(*app);
        if (!self || !app || handle.isCancelled())
            co_return;
        // The pause starts when a pass is done, so a pass of 20 seconds puts 320 seconds between
        // two starts. The loop's condition makes the check after it.
        co_await sleep(usageEvery, handle);
    }
}
