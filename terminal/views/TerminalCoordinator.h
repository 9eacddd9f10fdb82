#pragma once

// One view of a terminal as its model sees it: output from the model passes the view's window
// resize filter into the view's engine; typed bytes and grid changes go back to the model.

#include "terminal/TerminalModel.h"
#include "terminal/WindowResizeFilter.h"

#include <QPointer>

class TerminalView;

class TerminalCoordinator final : public TerminalScreenSink {
    Q_OBJECT
public:
    TerminalCoordinator(TerminalModel *model, TerminalView *view);

    void feed(const QByteArray &bytes) override;
    void reset() override;
    bool hasView() const override { return !m_view.isNull(); }
    bool inWindow() const override;
    std::optional<TerminalSizes::Grid> grid() const override;
    std::optional<QString> selectedText() const override;

    // The view's engine reported a new grid: the terminal follows it, and the place remembers it.
    void sizeChanged(int cols, int rows);
    // Bytes the person typed, pasted or clicked.
    void send(const QByteArray &bytes);
    // The view was laid out.
    void laidOut();

    // Where the view's grid is remembered: none when the host remembers no sizes.
    std::optional<TerminalSizes::Place> place;

private:
    QPointer<TerminalModel> m_model;
    QPointer<TerminalView> m_view;
    WindowResizeFilter m_filter;
};
