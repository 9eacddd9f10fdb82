#include "ui/FrameIncubationController.h"

#include <QElapsedTimer>

FrameIncubationController::FrameIncubationController(QObject *parent) : QObject(parent)
{
    // The next slice comes once the events already waiting (a frame among them) are handled.
    m_next.setSingleShot(true);
    m_next.setInterval(0);
    connect(&m_next, &QTimer::timeout, this, [this] {
        if (incubateSlice())
            m_next.start();
    });
}

bool FrameIncubationController::incubateSlice()
{
    QElapsedTimer slice;
    slice.start();
    // The engine's own budget is counted in whole milliseconds: a slice is made of its shortest
    // ones (each at least one step) while a whole one still fits in the slice's time.
    constexpr qint64 engineBudget = 1'000'000;
    do
        incubateFor(1);
    while (incubatingObjectCount() > 0 && slice.nsecsElapsed() + engineBudget <= qint64(sliceMicroseconds) * 1000);
    return incubatingObjectCount() > 0;
}

void FrameIncubationController::incubatingObjectCountChanged(int count)
{
    if (count > 0 && !m_next.isActive())
        m_next.start();
}
