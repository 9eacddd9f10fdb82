/*
 * Shows the app's notification mute to QML and passes on the choice to mute or unmute. The getters
 * work out their answer from NotificationMute at the current time and store nothing, so views
 * follow by reading again on changed(). Before componentComplete() finds an app model, they give
 * the look of no mute.
 */
#include "app/window/views/MuteModel.h"

#include "app/model/AppModel.h"
#include "app/model/MuteExpiry.h"
#include "app/model/NotificationMute.h"
#include "core/Clock.h"
#include "servers/views/EngineApp.h"

MuteModel::MuteModel(QObject *parent) : QObject(parent) {}

MuteModel::~MuteModel() = default;

void MuteModel::componentComplete()
{
    AppModel *app = EngineApp::of(this);
    if (!app)
        return;
    m_mute = &app->mute();
    connect(m_mute, &NotificationMute::untilChanged, this, &MuteModel::changed);
    m_expiry = new MuteExpiry(*m_mute, this);
    Q_EMIT changed();
}

bool MuteModel::muted() const
{
    return m_mute && m_mute->isMuted(Clock::current().now());
}

QString MuteModel::menuTitle() const
{
    return m_mute ? m_mute->menuLook(Clock::current().now()).title : tr("Mute Notifications");
}

QString MuteModel::menuSymbol() const
{
    return m_mute ? m_mute->menuLook(Clock::current().now()).symbol : QStringLiteral("bell");
}

QString MuteModel::bellTitle() const
{
    return m_mute ? m_mute->bellLook(Clock::current().now()).title : tr("Mute Notifications");
}

QString MuteModel::bellSymbol() const
{
    return m_mute ? m_mute->bellLook(Clock::current().now()).symbol : QStringLiteral("bell");
}

QString MuteModel::bellHelp() const
{
    return m_mute ? m_mute->bellLook(Clock::current().now()).help : QString();
}

QString MuteModel::label() const
{
    if (!m_mute)
        return {};
    // The end of the mute in force, if there is one; without it the label is empty.
    const auto end = m_mute->active(Clock::current().now());
    return end ? m_mute->label(*end) : QString();
}

QStringList MuteModel::choices() const
{
    return NotificationMute::choiceTexts();
}

void MuteModel::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    Q_EMIT activeChanged();
    // Runs when the view turns active, not on repeated sets. m_expiry is null until
    // componentComplete().
    if (active && m_expiry)
        m_expiry->sceneActivated();
}

void MuteModel::choose(int index)
{
    // The index is a position in choices(); -1, or the list's size, is ignored.
    if (m_mute && index >= 0 && index < NotificationMute::choiceTexts().size())
        m_mute->choose(index);
}

void MuteModel::unmute()
{
    if (m_mute)
        m_mute->unmute();
}
