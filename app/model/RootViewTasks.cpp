/*
 * Starts, cancels and guards the background work tied to a main window's appearance and
 * activation. appear() launches startUp() and status() as two separate tasks and keeps their
 * handles for disappear(), while the tasks started on activation are not kept and run on by
 * themselves. The model and this object are held through QPointers, since either can go while a
 * sequence is suspended.
 */
#include "app/model/RootViewTasks.h"

#include "chat/looks/LooksUpdater.h"

#include "account/SyncService.h"
#include "app/model/AppModel.h"
#include "app/model/AppStatus.h"
#include "app/model/ConnectionUpkeep.h"
#include "core/Errors.h"
#include "forwards/ForwardRunner.h"
#include "servers/ServerStore.h"
#include "tunnel/TunnelController.h"

RootViewTasks::RootViewTasks(AppModel *app, QObject *parent) : QObject(parent), m_app(app) {}

std::function<QCoro::Task<void>()> RootViewTasks::dailyLooksCheck(AppModel *app)
{
    return [app = QPointer<AppModel>(app)]() -> QCoro::Task<void> {
        if (app)
            co_await app->looks().check(false);
    };
}

RootViewTasks::~RootViewTasks()
{
    // Does nothing if the view already went; otherwise it cancels the tasks and removes the
    // observer before the members are destroyed.
    disappear();
}

void RootViewTasks::setUnlockLater(bool value)
{
    if (value == m_unlockLater)
        return;
    m_unlockLater = value;
    Q_EMIT unlockLaterChanged();
}

void RootViewTasks::appear()
{
    if (m_appeared || !m_app)
        return;
    // Set before the tasks start, because startUp() reads it to learn whether the view is still
    // there.
    m_appeared = true;
    Q_EMIT appearedChanged();
    QPointer<AppModel> app = m_app;
    QPointer<RootViewTasks> self(this);
    // Handlers of the signal above have run by now, so the model is tested again.
    if (app)
        app->forwardRunner().startAutomatically();
    m_startUp = startTask("the main window's start-up", [self](TaskHandle) -> QCoro::Task<void> {
        if (self)
            co_await self->startUp();
    });
    m_status = startTask("the main window's status checks", [self](TaskHandle) -> QCoro::Task<void> {
        if (self)
            co_await self->status();
    });
}

void RootViewTasks::cancelTasks()
{
    for (auto *task : {&m_startUp, &m_status}) {
        if (*task)
            (*task)->cancel();
        task->reset();
    }
}

void RootViewTasks::disappear()
{
    if (!m_appeared)
        return;
    // Cleared first, so a startUp() that resumes later stops instead of going on to the account
    // restore.
    m_appeared = false;
    cancelTasks();
    if (m_occlusion && m_app)
        m_app->upkeep().stopWatchingOcclusion(*m_occlusion);
    m_occlusion.reset();
    Q_EMIT appearedChanged();
}

QCoro::Task<void> RootViewTasks::startUp()
{
    QPointer<AppModel> app = m_app;
    QPointer<RootViewTasks> self(this);
    if (!app)
        co_return;
    ConnectionUpkeep &upkeep = app->upkeep();
    upkeep.connectAll();
    upkeep.startWatchers();
    upkeep.startRestKeeper();
    // An observer from an earlier run is removed before its id is overwritten; without the id it
    // could no longer be stopped.
    if (m_occlusion)
        upkeep.stopWatchingOcclusion(*m_occlusion);
    m_occlusion = upkeep.watchOcclusion();
    co_await app->tunnel().load();
    // startUp() gets no task handle, so it looks at m_appeared to notice that the view went during
    // the tunnel's step.
    if (!app || !self || !m_appeared)
        co_return;
    co_await app->sync().awaitRestore();
}

QCoro::Task<void> RootViewTasks::status()
{
    QPointer<AppModel> app = m_app;
    QPointer<RootViewTasks> self(this);
    if (!app || !AppStatus::isEnabled())
        co_return;
    // The window's first check, whatever the spacing of the due checks.
    AppStatus &status = app->appStatus();
    // A check already under way is not doubled; the sequence goes straight on to the looks.
    if (!status.checking()) {
        status.setChecking(true);
        co_await status.check();
        // Done even if the window has gone, since the flag belongs to the app's status: left set,
        // it would make the next window skip its first check.
        if (app)
            app->appStatus().setChecking(false);
    }
    if (!self || !app || !looksCheck)
        co_return;
    co_await looksCheck();
}

void RootViewTasks::sceneActivated()
{
    QPointer<AppModel> app = m_app;
    if (!app)
        return;
    setUnlockLater(false);
    app->upkeep().reconnectDropped();
    startTask("syncing the account", [app](TaskHandle) -> QCoro::Task<void> {
        if (app)
            co_await app->sync().syncNow();
    });
    if (AppStatus::isEnabled()) {
        // Copied so that the task can run it without this object, which may be destroyed while the
        // due check is waiting.
        const auto looks = looksCheck;
        startTask("the status checks when due", [app, looks](TaskHandle) -> QCoro::Task<void> {
            if (!app)
                co_return;
            co_await app->appStatus().refreshIfDue(false);
            if (app && looks)
                co_await looks();
        });
    }
    app->sync().startWatching();
}

void RootViewTasks::sceneDeactivated()
{
    if (m_app)
        m_app->store().saveNow();
}

void RootViewTasks::applicationWillTerminate()
{
    if (m_app)
        m_app->forwardRunner().stopAll();
}
