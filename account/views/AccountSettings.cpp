/*
 * Holds the typed service address beside the saved one and words the state of sync and pushes. The
 * saved address, account state and push state are read afresh on each call, so the texts depend on
 * changed being emitted: by save() and setAddress() here, and by the signals connected in
 * componentComplete(). save() is where an address is checked and stored.
 */
#include "account/views/AccountSettings.h"

#include "account/SyncService.h"
#include "app/model/AppModel.h"
#include "app/model/PushRegistrar.h"
#include "core/AppEnvironment.h"
#include "core/Errors.h"
#include "core/sync/SyncWire.h"
#include "servers/views/EngineApp.h"

// The field starts with the saved address, so canSave() has nothing to offer until the text is
// edited.
AccountSettings::AccountSettings(QObject *parent) : QObject(parent), m_address(AppEnvironment::accountServiceAddress()) {}

void AccountSettings::componentComplete()
{
    AppModel *app = EngineApp::of(this);
    if (!app)
        return;
    m_sync = &app->sync();
    connect(m_sync, &SyncService::stateChanged, this, &AccountSettings::changed);
    connect(m_sync, &SyncService::accountChanged, this, &AccountSettings::changed);
    m_app = app;
    m_push = &app->push();
    connect(m_push, &PushRegistrar::standingChanged, this, &AccountSettings::changed);
    connect(m_push, &PushRegistrar::targetChanged, this, &AccountSettings::changed);
    Q_EMIT changed();
}

bool AccountSettings::receivesPushes() const
{
    // A registration alone isn't enough: an address must be saved and the registrar must have a
    // target too.
    return !savedAddress().isEmpty() && m_push && m_push->target() && m_push->standing() == PushRegistrar::Standing::registered;
}

QString AccountSettings::pushStatus() const
{
    if (savedAddress().isEmpty() || !m_push)
        return {};
    if (receivesPushes()) {
        // When the service is reached through a forwarded connection, the text names that server,
        // because pushes then wait while the app is closed.
        if (const auto server = m_app ? m_app->serviceForwardedBy() : std::nullopt)
            return tr("This computer receives pushes while Vantle runs. While it's closed they wait at the account "
                      "service on %1, which this computer reaches only through Vantle's SSH connection.")
                .arg(*server);
        return tr("This computer receives pushes, also while Vantle is closed.");
    }
    if (m_push->standing() == PushRegistrar::Standing::failed)
        return pushFailureText(m_push->failure());
    return tr("This computer isn't registered for pushes yet.");
}

QString AccountSettings::pushFailureText(const QString &failure)
{
    // The reason is a sentence of its own: most end in their own full stop, which must not be
    // doubled.
    QString why = failure.trimmed();
    // Makes the reason fit between two sentences: "connection refused" becomes "Connection
    // refused.", while "Try again!" is left alone. The empty checks come first because front()
    // needs at least one character.
    if (!why.isEmpty() && why.front().isLower())
        why.front() = why.front().toUpper();
    if (!why.isEmpty() && !why.endsWith(QLatin1Char('.')) && !why.endsWith(QLatin1Char('!')) && !why.endsWith(QLatin1Char('?')))
        why += QLatin1Char('.');
    return why.isEmpty()
        ? tr("This computer doesn't receive pushes yet. Vantle tries again when the account service can be reached.")
        : tr("This computer doesn't receive pushes yet. %1 Vantle tries again when the account service can be "
             "reached.")
              .arg(why);
}

void AccountSettings::setAddress(const QString &value)
{
    // An unchanged value returns early, which keeps the current problem text and avoids a needless
    // signal.
    if (value == m_address)
        return;
    m_address = value;
    m_problem.clear();
    Q_EMIT changed();
}

QString AccountSettings::savedAddress() const
{
    return AppEnvironment::accountServiceAddress();
}

bool AccountSettings::save()
{
    const QString text = m_address.trimmed();
    // Empty text skips the parser, since it is the valid way to turn sync off.
    if (!text.isEmpty()) {
        try {
            ServiceAddress::parse(text);
        } catch (const UserError &e) {
            // A refused address leaves the saved one untouched and the typed text in place to be
            // corrected.
            m_problem = e.message();
            Q_EMIT changed();
            return false;
        }
    }
    AppEnvironment::setAccountServiceAddress(text);
    // The trimmed text goes back into the field: " host " is saved and shown as "host", and
    // canSave() becomes false.
    m_address = text;
    m_problem.clear();
    Q_EMIT changed();
    return true;
}

QString AccountSettings::status() const
{
    // The order matters: a missing address outranks the account's state, and any state other than
    // signedOut or signingIn is worded as signed in.
    if (savedAddress().isEmpty())
        return tr("Account sync is off. To sync this computer's servers and keys with your other devices, enter the "
                  "address of your vantle-service above (vantle-service show-pin prints its pin). Pushes stay off "
                  "until then too.");
    if (!m_sync || m_sync->state() == SyncService::State::signedOut)
        return tr("This computer isn't signed in to an account.");
    if (m_sync->state() == SyncService::State::signingIn)
        return tr("Signing in…");
    QString text = tr("Signed in as %1.").arg(m_sync->email().value_or(QString()));
    // A sync problem doesn't hide the account; it follows as a second sentence after "Signed in as
    // ...".
    if (m_sync->problem())
        text += QLatin1Char(' ') + *m_sync->problem();
    return text;
}
