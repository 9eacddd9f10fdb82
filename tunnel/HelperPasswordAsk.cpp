/*
 * Each change to the sheet's state is written in full before the one shared changed(), and a call
 * that alters nothing stays silent.
 */
#include "tunnel/HelperPasswordAsk.h"

#include "core/auth/LocalAuthentication.h"

HelperPasswordAsk::HelperPasswordAsk(QObject *parent) : QObject(parent), m_user(LocalAuthentication::currentUser()) {}

void HelperPasswordAsk::open()
{
    // A sheet already open keeps its mistake.
    if (m_asking)
        return;
    m_asking = true;
    m_mistake.clear();
    Q_EMIT changed();
}

void HelperPasswordAsk::close()
{
    // The setters work on a closed sheet too, so m_asking alone cannot tell that nothing is left
    // to reset.
    if (!m_asking && !m_busy && m_mistake.isEmpty())
        return;
    m_asking = false;
    m_busy = false;
    m_mistake.clear();
    Q_EMIT changed();
}

void HelperPasswordAsk::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    Q_EMIT changed();
}

void HelperPasswordAsk::setMistake(const QString &mistake)
{
    if (mistake == m_mistake)
        return;
    m_mistake = mistake;
    Q_EMIT changed();
}
