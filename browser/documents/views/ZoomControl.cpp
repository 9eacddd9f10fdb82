/*
 * Forwards zoom commands to the current target, drops them when there is none, and announces a new
 * target or the loss of one.
 */
#include "browser/documents/views/ZoomControl.h"

void ZoomControl::setTarget(ZoomTarget *target)
{
    if (m_target == target)
        return;
    // Otherwise the old target's later destruction would clear the new one.
    disconnect(m_gone);
    m_target = target;
    if (target)
        m_gone = connect(target, &QObject::destroyed, this, [this] {
            m_target = nullptr;
            Q_EMIT targetChanged();
        });
    Q_EMIT targetChanged();
}

void ZoomControl::zoomIn()
{
    if (m_target)
        m_target->zoomIn();
}

void ZoomControl::zoomOut()
{
    if (m_target)
        m_target->zoomOut();
}

void ZoomControl::actualSize()
{
    if (m_target)
        m_target->actualSize();
}

void ZoomControl::fit()
{
    if (m_target)
        m_target->fit();
}
