/*
 * Keeps the terminal font size in the settings rather than in a member, so value() reads it afresh
 * and the zoom methods step from there through set().
 */
#include "terminal/TerminalFontSize.h"

#include "core/Defaults.h"
#include "terminal/TerminalSizes.h"

#include <algorithm>

TerminalFontSize::TerminalFontSize(Defaults *defaults, QObject *parent) : QObject(parent), m_defaults(defaults) {}

Defaults &TerminalFontSize::defaults() const
{
    return m_defaults ? *m_defaults : Defaults::shared();
}

TerminalFontSize &TerminalFontSize::shared()
{
    static TerminalFontSize *one = new TerminalFontSize();
    return *one;
}

double TerminalFontSize::value() const
{
    return TerminalSizes::fontSize(defaults());
}

void TerminalFontSize::zoomIn()
{
    set(std::min(value() + 1, largest));
}

void TerminalFontSize::zoomOut()
{
    set(std::max(value() - 1, smallest));
}

void TerminalFontSize::actualSize()
{
    set(actual);
}

void TerminalFontSize::set(double size)
{
    // At the limit, zooming in from 28 gives min(29, 28) = 28, so nothing is stored or signalled.
    if (size == value())
        return;
    defaults().setDouble(QStringLiteral("terminal.fontSize"), size);
    Q_EMIT valueChanged();
}
