#include "tunnel/TunnelController.h"

#include "core/Log.h"

void TunnelController::setPhase(Phase phase)
{
    if (phase == m_phase)
        return;
    m_phase = phase;
    Q_EMIT phaseChanged();
}

QCoro::Task<void> TunnelController::apply(TunnelWork work)
{
    if (!(work == m_work)) {
        m_work = std::move(work);
        Q_EMIT workChanged();
    }
    if (m_work.isIdle()) {
        setPhase(Phase::off);
    } else if (m_phase == Phase::off) {
        // The tunnel helper is not part of this build: the work waits for it.
        qCInfo(lcTunnel, "the tunnel has work but no helper to carry it");
    }
    co_return;
}

QCoro::Task<void> TunnelController::start()
{
    qCDebug(lcTunnel, "no tunnel configuration to take up: the tunnel helper is not part of this build");
    co_return;
}

void TunnelController::setOnScreen(bool visible)
{
    m_onScreen = visible;
}
