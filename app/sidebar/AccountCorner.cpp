#include "app/sidebar/AccountCorner.h"

#include "account/SyncService.h"
#include "app/model/AppModel.h"
#include "core/Defaults.h"

AccountCorner::AccountCorner(QObject *parent) : QObject(parent) {}

AppModel *AccountCorner::app() const
{
    return m_app;
}

void AccountCorner::setApp(AppModel *app)
{
    if (m_app == app)
        return;
    disconnect(m_watch);
    m_app = app;
    if (m_app)
        m_watch = connect(&m_app->sync(), &SyncService::stateChanged, this, &AccountCorner::changed);
    Q_EMIT changed();
}

bool AccountCorner::signedIn() const
{
    return m_app && m_app->sync().isSignedIn();
}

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
    return mail ? tr("Account: %1").arg(*mail) : tr("Not signed in");
}

QList<MenuEntry> AccountCorner::entries(bool signedIn)
{
    return {MenuEntry::button(QStringLiteral("device"), tr("Device Settings…"), QStringLiteral("gearshape")),
            MenuEntry::button(QStringLiteral("account"), signedIn ? tr("Account") : tr("Sign In…"),
                              QStringLiteral("person.crop.circle")),
            MenuEntry::button(QStringLiteral("usage"), tr("Usage…"), QStringLiteral("chart.bar")),
            MenuEntry::button(QStringLiteral("archive"), tr("Archived Chats…"), QStringLiteral("archivebox"))};
}

void AccountCorner::trigger(const QString &action)
{
    if (!m_app)
        return;
    if (action == QLatin1String("device") || action == QLatin1String("account")) {
        // The page first, so that the window opens (or comes to the front) on it.
        Defaults::shared().setString(QString::fromLatin1(settingsTabKey), action);
        Q_EMIT openSettings();
    } else if (action == QLatin1String("usage")) {
        Q_EMIT openUsage();
    } else if (action == QLatin1String("archive")) {
        m_app->setShowingArchive(true);
    }
}
