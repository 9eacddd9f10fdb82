/*
 * Runs one cancellable pairing task at a time: create an offer, show it, poll for approval, then
 * join the approved account. start() is the single way in, reached from setApp(), setRunning() and
 * newCode(), and it replaces the run before it. After each wait the task checks that the object
 * still exists before touching it.
 */
#include "account/screens/PairThisDevice.h"

#include "account/SyncService.h"
#include "app/model/AppModel.h"
#include "core/Clock.h"
#include "core/AppEnvironment.h"
#include "core/Errors.h"
#include "core/sync/PairingOffer.h"
#include "core/sync/SyncAccount.h"
#include "servers/ConnectionErrors.h"

PairThisDevice::PairThisDevice(QObject *parent) : QObject(parent) {}

PairThisDevice::~PairThisDevice()
{
    if (m_run)
        m_run->cancel();
}

void PairThisDevice::setApp(AppModel *app)
{
    if (app == m_app)
        return;
    m_app = app;
    Q_EMIT changed();
    // App and running may be set in either order; whichever comes second starts the run.
    start();
}

QString PairThisDevice::link() const
{
    return m_offer ? m_offer->link() : QString();
}

QString PairThisDevice::checkCode() const
{
    return m_offer ? m_offer->checkCode() : QString();
}

void PairThisDevice::setRunning(bool running)
{
    if (running == m_running)
        return;
    m_running = running;
    Q_EMIT runningChanged();
    if (running)
        start();
    else if (m_run)
        m_run->cancel();
}

void PairThisDevice::newCode()
{
    start();
}

void PairThisDevice::start()
{
    if (m_run)
        m_run->cancel();
    m_run.reset();
    // A finished join blocks further runs, so the result page stays even if newCode() is called.
    if (!m_running || !m_app || !m_signedInAs.isEmpty())
        return;
    if (!m_problem.isEmpty()) {
        m_problem.clear();
        Q_EMIT changed();
    }
    QPointer<PairThisDevice> self(this);
    m_run = startTask("pair this device", [self](TaskHandle handle) -> QCoro::Task<void> {
        if (self)
            co_await self->pair(handle);
    });
}

QCoro::Task<void> PairThisDevice::pair(TaskHandle handle)
{
    QPointer<PairThisDevice> self(this);
    QPointer<SyncService> sync = &m_app->sync();
    try {
        const QString address = sync->serviceAddress ? sync->serviceAddress() : AppEnvironment::accountServiceAddress();
        auto offer = co_await PairingOffer::create(address, sync->thisDevice());
        // A cancelled run must stop here, or its late offer could replace the one a newer run is
        // showing.
        if (!self || handle.isCancelled())
            co_return;
        m_offer = offer;
        Q_EMIT changed();
        for (;;) {
            std::shared_ptr<SyncAccount> account;
            // Without its app model the engine cannot take an account: the poll counts as none.
            if (sync && sync->app)
                account = co_await offer->approval();
            // An approval that arrives after cancellation is dropped before the join begins.
            handle.throwIfCancelled();
            if (!self || !sync)
                co_return;
            if (account) {
                const QString email = account->email();
                const bool joined = co_await sync->joinByPairing(account);
                if (!self)
                    co_return;
                // Cancellation is not checked after the join: an account that has joined is
                // reported even if the page stopped running meanwhile.
                if (joined) {
                    m_signedInAs = email;
                    Q_EMIT changed();
                } else {
                    Q_EMIT closeRequested();
                }
                co_return;
            }
            co_await sleep(pollInterval, handle);
            if (!self)
                co_return;
        }
    } catch (const TaskCancelled &) {
        co_return;
    } catch (...) {
        // One failed poll ends the wait and shows its problem until the next start(). A cancelled
        // run stays silent, since a newer one may own m_problem.
        if (self && !handle.isCancelled()) {
            m_problem = describeConnectionError(std::current_exception());
            Q_EMIT changed();
        }
    }
}

AppModel *PairThisDevice::app() const
{
    return m_app;
}
