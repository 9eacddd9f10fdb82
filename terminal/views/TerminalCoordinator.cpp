/*
 * Relays between a terminal's model and its view without owning either. Both are held as
 * QPointers, which read null once the object is destroyed, so they are tested before use. Output
 * and queries go to the view; input, grid changes and layout news go to the model, the last two
 * only while the view is in a window.
 */
#include "terminal/views/TerminalCoordinator.h"

#include "core/Defaults.h"
#include "terminal/views/TerminalView.h"

#include <QQuickWindow>

TerminalCoordinator::TerminalCoordinator(TerminalModel *model, TerminalView *view) : m_model(model), m_view(view) {}

void TerminalCoordinator::feed(const QByteArray &bytes)
{
    if (!m_view)
        return;
    m_view->feed(m_filter.filter(bytes));
}

void TerminalCoordinator::reset()
{
    // The filter is cleared with or without a view; only the engine's reset needs one.
    m_filter.clear();
    if (m_view)
        m_view->resetEngine();
}

bool TerminalCoordinator::inWindow() const
{
    return m_view && m_view->window();
}

std::optional<TerminalSizes::Grid> TerminalCoordinator::grid() const
{
    if (!m_view)
        return std::nullopt;
    return TerminalSizes::Grid{m_view->cols(), m_view->rows()};
}

std::optional<QString> TerminalCoordinator::selectedText() const
{
    if (!m_view)
        return std::nullopt;
    const QString text = m_view->selectedText();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

void TerminalCoordinator::sizeChanged(int cols, int rows)
{
    // Views being set up or taken down report sizes that mean nothing.
    if (!inWindow() || !m_model)
        return;
    m_model->requestResize(cols, rows);
    // The resize above goes out even when no place is set.
    if (place)
        TerminalSizes::remember(cols, rows, *place, Defaults::shared());
}

void TerminalCoordinator::send(const QByteArray &bytes)
{
    if (m_model)
        m_model->send(bytes);
}

void TerminalCoordinator::laidOut()
{
    if (m_model && inWindow())
        m_model->viewLaidOut();
}
