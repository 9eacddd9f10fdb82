/*
 * Emits a signal from Qt Quick's polish pass, scheduled on request.
 */
#include "chat/window/views/PolishStep.h"

PolishStep::PolishStep(QQuickItem *parent) : QQuickItem(parent) {}

void PolishStep::request()
{
    polish();
}

void PolishStep::updatePolish()
{
    Q_EMIT due();
}
