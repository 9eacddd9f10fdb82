/*
 * Folds repeated request() calls into one due() signal by posting an event to itself, with at most
 * one of them in the queue.
 */
#include "ui/NextTurn.h"

#include <QCoreApplication>
#include <QEvent>

namespace {

QEvent::Type turnEvent()
{
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

} // namespace

NextTurn::NextTurn(QObject *parent) : QObject(parent) {}

void NextTurn::request()
{
    if (!m_posted) {
        m_posted = true;
        QCoreApplication::postEvent(this, new QEvent(turnEvent()));
    }
    m_wanted = true;
}

bool NextTurn::event(QEvent *event)
{
    if (event->type() != turnEvent())
        return QObject::event(event);
    // Both flags are cleared before due() is emitted, so a request() made by a connected slot
    // posts a fresh event.
    m_posted = false;
    if (m_wanted) {
        m_wanted = false;
        Q_EMIT due();
    }
    return true;
}
