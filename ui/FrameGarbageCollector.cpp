#include "ui/FrameGarbageCollector.h"

#include <QCoreApplication>
#include <QEvent>
#include <QJSEngine>
#include <QQuickWindow>
#include <QTimer>

FrameGarbageCollector::FrameGarbageCollector(QJSEngine &engine, QObject *parent) : QObject(parent), m_engine(&engine)
{
    // A window is watched from the first time it shows.
    QCoreApplication::instance()->installEventFilter(this);
}

bool FrameGarbageCollector::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show && watched->isWindowType())
        if (auto *window = qobject_cast<QQuickWindow *>(watched))
            watch(window);
    return false;
}

void FrameGarbageCollector::watch(QQuickWindow *window)
{
    if (m_windows.contains(window))
        return;
    m_windows.insert(window);
    connect(window, &QQuickWindow::frameSwapped, this, &FrameGarbageCollector::frameSwapped);
    connect(window, &QObject::destroyed, this, [this, window] { m_windows.remove(window); });
}

void FrameGarbageCollector::frameSwapped()
{
    if (++m_frames < framesBetween || m_due)
        return;
    // The pass runs as a turn of the event loop of its own, once the frame's own turn is over.
    m_due = true;
    QTimer::singleShot(0, this, [this] {
        m_due = false;
        if (!m_engine)
            return;
        m_engine->collectGarbage();
        ++m_collections;
        m_frames = 0;
    });
}
