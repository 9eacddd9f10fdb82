/*
 * Puts the app's password store, server list and key library behind one page model that keeps only
 * the app pointer. Getters read the sources on each call, and the sources' signals are forwarded
 * to changed(), which makes the view read again. setAfterLogin(), turnOff() and forget() emit
 * nothing themselves and rely on those signals. Without an app the page reads as empty and off,
 * and these writes do nothing.
 */
#include "servers/screens/pages/PasswordsSettingsModel.h"

#include "app/model/AppModel.h"
#include "core/LocaleText.h"
#include "servers/ServerStore.h"
#include "servers/SshKeyLibrary.h"
#include "servers/access/ServerPasswords.h"

#include <QVariantMap>

#include <algorithm>

PasswordsSettingsModel::PasswordsSettingsModel(QObject *parent) : QObject(parent) {}

AppModel *PasswordsSettingsModel::app() const
{
    return m_app;
}

void PasswordsSettingsModel::setApp(AppModel *app)
{
    if (app == m_app)
        return;
    // The old app's sources are disconnected first, or their changes would go on refreshing a page
    // that shows another app. The QPointer reads as null when that app is already destroyed.
    if (m_app) {
        disconnect(&m_app->passwords(), nullptr, this, nullptr);
        disconnect(&m_app->store(), nullptr, this, nullptr);
        disconnect(&m_app->sshKeys(), nullptr, this, nullptr);
    }
    m_app = app;
    if (app) {
        // The braced list compiles only while the three signals have the same signature.
        for (auto signal : {&ServerPasswords::savedChanged, &ServerPasswords::enabledChanged, &ServerPasswords::problemChanged})
            connect(&app->passwords(), signal, this, &PasswordsSettingsModel::changed);
        connect(&app->store(), &ServerStore::serversChanged, this, &PasswordsSettingsModel::changed);
        connect(&app->sshKeys(), &SshKeyLibrary::afterPasswordLoginChanged, this, &PasswordsSettingsModel::changed);
    }
    Q_EMIT changed();
}

QStringList PasswordsSettingsModel::afterLoginChoices() const
{
    // afterLogin() and setAfterLogin() cast between a position in this list and
    // AfterPasswordLogin, so the order here must follow the enum's values.
    return {tr("Ask"), tr("Always install this device's key"), tr("Never install a key")};
}

int PasswordsSettingsModel::afterLogin() const
{
    return m_app ? static_cast<int>(m_app->sshKeys().afterPasswordLogin()) : 0;
}

void PasswordsSettingsModel::setAfterLogin(int index)
{
    // An index such as -1, which Qt's pickers use for no selection, is dropped before the cast.
    // The upper bound takes never as the last value, so a value added after it would be refused
    // here.
    if (!m_app || index < 0 || index > static_cast<int>(AfterPasswordLogin::never))
        return;
    m_app->sshKeys().saveAfterPasswordLogin(static_cast<AfterPasswordLogin>(index));
}

bool PasswordsSettingsModel::enabled() const
{
    return m_app && m_app->passwords().enabled();
}

QList<Server> PasswordsSettingsModel::savedServers() const
{
    QList<Server> out;
    if (!m_app)
        return out;
    const QSet<QUuid> &ids = m_app->passwords().saved();
    // Walking the store instead of the ids leaves out a saved id that has no stored server, so it
    // is neither listed nor counted in turnOffTitle(). The order up to here is the store's.
    for (const Server &server : m_app->store().servers())
        if (ids.contains(server.id))
            out << server;
    // Servers whose names compare equal keep their store order.
    std::stable_sort(out.begin(), out.end(),
                     [](const Server &a, const Server &b) { return LocaleText::standardCompare(a.name, b.name) < 0; });
    return out;
}

QVariantList PasswordsSettingsModel::saved() const
{
    QVariantList out;
    for (const Server &server : savedServers())
        out << QVariantMap{{QStringLiteral("id"), server.id.toString(QUuid::WithoutBraces)},
                           {QStringLiteral("name"), server.name},
                           {QStringLiteral("address"), server.address()}};
    return out;
}

QString PasswordsSettingsModel::turnOffTitle() const
{
    const qsizetype count = savedServers().size();
    // One saved password gives "Forget the saved password?", three give "Forget all 3 saved
    // passwords?".
    const QString what = count == 1 ? tr("the saved password") : tr("all ") + QString::number(count) + tr(" saved passwords");
    return tr("Forget ") + what + QLatin1Char('?');
}

QString PasswordsSettingsModel::problem() const
{
    return m_app ? m_app->passwords().problemText() : QString();
}

bool PasswordsSettingsModel::setEnabled(bool on)
{
    if (!m_app)
        return false;
    if (!on && !savedServers().isEmpty()) {
        // The toggle goes on showing "on" until the person confirms.
        Q_EMIT changed();
        // The decision is now the view's; turnOff() applies it without this check.
        return true;
    }
    m_app->passwords().setEnabled(on);
    return false;
}

void PasswordsSettingsModel::turnOff()
{
    if (m_app)
        m_app->passwords().setEnabled(false);
}

QString PasswordsSettingsModel::forgetTitle(const QString &serverID) const
{
    // An id with no stored server leaves the name in the title empty.
    const auto server = m_app ? m_app->store().server(QUuid::fromString(serverID)) : std::nullopt;
    return tr("Forget the saved password for ") + (server ? server->name : QString()) + QLatin1Char('?');
}

void PasswordsSettingsModel::forget(const QString &serverID)
{
    if (m_app)
        m_app->passwords().forget(QUuid::fromString(serverID));
}
