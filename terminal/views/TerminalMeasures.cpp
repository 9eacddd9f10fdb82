/*
 * Hands TerminalSizes two callbacks, one for the cell at a font size and one for a window's size.
 * Both measure afresh on each call, and the second yields nothing when no window is focused or
 * visible.
 */
#include "terminal/views/TerminalMeasures.h"

#include "terminal/TerminalSizes.h"
#include "terminal/views/TerminalRowPainter.h"

#include <QGuiApplication>
#include <QWindow>

namespace TerminalMeasures {

void install()
{
    TerminalSizes::Measures measures;
    measures.cell = [](double size) {
        // No colours are given, as only the cell's size is read from this look.
        const TerminalLook look = TerminalLook::make(size, {}, {});
        return QSizeF(look.cellWidth, look.cellHeight);
    };
    measures.window = []() -> std::optional<QSizeF> {
        QWindow *window = QGuiApplication::focusWindow();
        if (!window)
            for (QWindow *candidate : QGuiApplication::topLevelWindows())
                if (candidate->isVisible()) {
                    window = candidate;
                    break;
                }
        if (!window)
            return std::nullopt;
        return QSizeF(window->size());
    };
    TerminalSizes::setMeasures(std::move(measures));
}

} // namespace TerminalMeasures
