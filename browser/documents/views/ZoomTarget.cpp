/*
 * Makes a view its control's target once the control is set and the component complete, whichever
 * comes last.
 */
#include "browser/documents/views/ZoomTarget.h"

#include "browser/documents/views/ZoomControl.h"

ZoomTarget::~ZoomTarget()
{
    // Another view may have taken over by now, and its registration must stay.
    if (m_control && m_control->target() == this)
        m_control->setTarget(nullptr);
}

void ZoomTarget::componentComplete()
{
    m_complete = true;
    if (m_control)
        m_control->setTarget(this);
}

void ZoomTarget::setControl(ZoomControl *control)
{
    if (m_control == control)
        return;
    if (m_control && m_control->target() == this)
        m_control->setTarget(nullptr);
    m_control = control;
    if (control && m_complete)
        control->setTarget(this);
    Q_EMIT controlChanged();
}
