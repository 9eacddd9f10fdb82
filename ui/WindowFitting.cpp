/*
 * Ties window and screen signals to fit(), which asks WindowFit for a new frame and applies it.
 * Entering a window runs watch(), which first drops the connections to the previous one. These are
 * kept in m_connections because they must end when the item changes windows, not just when it is
 * destroyed.
 */
#include "ui/WindowFitting.h"

#include "ui/model/WindowFit.h"

#include <QLoggingCategory>
#include <QQuickWindow>
#include <QScreen>
#include <QTimer>

Q_LOGGING_CATEGORY(lcWindow, "vantle.window")

WindowFitting::WindowFitting(QQuickItem *parent) : QQuickItem(parent)
{
    connect(this, &QQuickItem::windowChanged, this, &WindowFitting::watch);
}

WindowFitting::~WindowFitting()
{
    unwatch();
}

void WindowFitting::unwatch()
{
    for (const auto &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
}

void WindowFitting::watch(QQuickWindow *window)
{
    unwatch();
    if (!window)
        return;
    // The first check runs later from the event loop, when the window may already be gone.
    QPointer<QWindow> held(window);
    const auto refit = [held] {
        if (held)
            fit(held);
    };
    // The signal also comes when the window loses focus; only gaining it refits.
    m_connections << connect(window, &QWindow::activeChanged, this, [held, refit] {
        if (held && held->isActive())
            refit();
    });
    m_connections << connect(window, &QWindow::windowStateChanged, this, [refit](Qt::WindowState state) {
        if (state != Qt::WindowMinimized)
            refit();
    });
    // Screen connections join the same list, so unwatch() ends them as well.
    const auto watchScreen = [this, refit](QScreen *screen) {
        if (screen)
            m_connections << connect(screen, &QScreen::availableGeometryChanged, this, refit);
    };
    m_connections << connect(window, &QWindow::screenChanged, this, [watchScreen, refit](QScreen *screen) {
        watchScreen(screen);
        refit();
    });
    watchScreen(window->screen());
    // The first check once the window is on screen.
    QTimer::singleShot(0, this, refit);
}

bool WindowFitting::fit(QWindow *window)
{
    if (!window || !window->screen())
        return false;
    const QRect frame = window->frameGeometry();
    const QRect client = window->geometry();
    const auto target = WindowFit::fitted(QRectF(frame), QRectF(window->screen()->availableGeometry()),
                                          window->windowStates().testFlag(Qt::WindowFullScreen));
    // No target means the frame stays as it is.
    if (!target)
        return false;
    qCInfo(lcWindow, "fitted a window to its screen: %d×%d to %d×%d, its minimum %d×%d", frame.width(), frame.height(),
           int(target->width()), int(target->height()), window->minimumWidth(), window->minimumHeight());
    // The frame's decorations stay around the content.
    const QMargins decorations(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                               frame.bottom() - client.bottom());
    // setGeometry() takes the content's area, while the target includes the frame. With a 30-pixel
    // title bar and no other borders, a target of 800×500 leaves 800×470 for the content.
    window->setGeometry(target->toRect().marginsRemoved(decorations));
    return true;
}
