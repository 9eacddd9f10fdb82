/*
 * Passes the sync service's prompt state on to QML: the getters read the service directly, and
 * three of its signals are joined into changed. Until componentComplete() has found the app model,
 * the getters answer false, empty or null.
 */
#include "account/views/AccountPrompts.h"

#include "account/SyncService.h"
#include "app/model/AppModel.h"
#include "servers/views/EngineApp.h"

AccountPrompts::AccountPrompts(QObject *parent) : QObject(parent) {}

void AccountPrompts::componentComplete()
{
    // Done here and not in the constructor, because QML attaches its context to an object only
    // after constructing it.
    AppModel *app = EngineApp::of(this);
    if (!app)
        return;
    m_sync = &app->sync();
    // As a child of this object, the unlock model is destroyed together with it.
    m_unlock = new UnlockAccount(*m_sync, this);
    connect(m_sync, &SyncService::needsUnlockChanged, this, &AccountPrompts::changed);
    connect(m_sync, &SyncService::removedNoticeChanged, this, &AccountPrompts::changed);
    connect(m_sync, &SyncService::stateChanged, this, &AccountPrompts::changed);
    // Bindings may already have read the empty values, so they are told to read again.
    Q_EMIT changed();
}

bool AccountPrompts::needsUnlock() const
{
    return m_sync && m_sync->needsUnlock();
}

bool AccountPrompts::syncPaused() const
{
    return m_sync && m_sync->isSignedIn() && m_sync->needsUnlock();
}

QString AccountPrompts::removedNotice() const
{
    return m_sync ? m_sync->removedNotice().value_or(QString()) : QString();
}

void AccountPrompts::dismissRemovedNotice()
{
    if (m_sync)
        m_sync->dismissRemovedNotice();
}
