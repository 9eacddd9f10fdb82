/*
 * Runs the queued pieces in order until the turn's time is spent. A piece answering false stays at
 * the front and resumes next turn.
 */
#include "chat/window/PiecewiseRelease.h"

#include <QMetaObject>

void PiecewiseRelease::finish()
{
    // Each piece frees what it holds when it is destroyed.
    m_pieces.clear();
}

void PiecewiseRelease::schedule()
{
    if (m_scheduled)
        return;
    m_scheduled = true;
    QMetaObject::invokeMethod(
        &m_context, [this] { turn(); }, Qt::QueuedConnection);
}

void PiecewiseRelease::turn()
{
    // Cleared first, or the schedule() below would return without posting another turn.
    m_scheduled = false;
    QElapsedTimer timer;
    timer.start();
    while (!m_pieces.empty() && timer.nsecsElapsed() < turnBudgetNs) {
        if (!m_pieces.front()(timer))
            break;
        m_pieces.pop_front();
    }
    if (!m_pieces.empty())
        schedule();
}
