#pragma once

// The app's side of the tunnel: its phase and the work it was given. The tunnel helper program
// that carries the traffic is started by the tunnel area; on this side, giving the tunnel idle
// work is what stops it.

#include "core/tunnel/TunnelWork.h"

#include <QObject>

#include <QCoro/QCoroTask>

class TunnelController : public QObject {
    Q_OBJECT
public:
    enum class Phase { off, connecting, on, reconnecting, disconnecting };
    Q_ENUM(Phase)

    using QObject::QObject;

    // (phase, phaseChanged)
    Phase phase() const { return m_phase; }
    void setPhase(Phase phase);
    // (work, workChanged)
    const TunnelWork &work() const { return m_work; }

    // Makes `work` the tunnel's work; idle work stops the tunnel.
    QCoro::Task<void> apply(TunnelWork work);
    // The tunnel's start step when a main window comes on screen: takes up the app's own tunnel
    // configuration while none is held. Without the tunnel helper there is none to take up.
    QCoro::Task<void> start();
    // Whether the app's windows are visible (onScreen): the tunnel's status is polled more often
    // while they are.
    bool onScreen() const { return m_onScreen; }
    void setOnScreen(bool visible);

Q_SIGNALS:
    void phaseChanged();
    void workChanged();

private:
    Phase m_phase = Phase::off;
    TunnelWork m_work;
    bool m_onScreen = true;
};
