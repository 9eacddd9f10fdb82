/*
 * Answers the frame's questions from the app model at the moment they are asked and keeps no
 * copies, so the store's and the sync service's signals are passed on as `changed` to make views
 * ask again.
 */
#include "app/sidebar/SidebarFrame.h"

#include "account/SyncService.h"
#include "app/model/AppModel.h"
#include "app/model/DeviceKeys.h"
#include "app/model/KeyringAccess.h"
#include "servers/ServerStore.h"

SidebarFrame::SidebarFrame(QObject *parent) : QObject(parent) {}

AppModel *SidebarFrame::app() const
{
    return m_app;
}

void SidebarFrame::setApp(AppModel *app)
{
    if (m_app == app)
        return;
    // The former app's connections go first, or its stores would still announce changes here after
    // the switch.
    for (const auto &link : std::as_const(m_watch))
        disconnect(link);
    m_watch.clear();
    m_app = app;
    m_staleTags.watch(app);
    if (app) {
        m_watch << connect(&app->store(), &ServerStore::serversChanged, this, &SidebarFrame::changed);
        m_watch << connect(&app->sync(), &SyncService::stateChanged, this, &SidebarFrame::changed);
    }
    Q_EMIT appChanged();
    Q_EMIT changed();
}

bool SidebarFrame::hasServers() const
{
    return m_app && !m_app->store().servers().isEmpty();
}

bool SidebarFrame::offersSignIn() const
{
    // Also while a sign-in runs: it may still fail, and the offer leads back to it.
    return m_app && m_app->sync().state() != SyncService::State::signedIn;
}

// Null without an app, so a view has to allow for none.
QObject *SidebarFrame::keyring() const
{
    return m_app ? &m_app->deviceKeys().keyring() : nullptr;
}
