/*
 * Builds Qt mouse, key and input-method events and delivers them to the view's window or, for
 * committed text, to the item that has the focus. Mouse points are in the view's coordinates,
 * which viewPoint() works out from the page's. Mouse sequences are coroutines that pause after
 * each event, so they hold the view by a QPointer and check it again; keys and text are delivered
 * at once.
 */
#include "browser/web/views/WebRealInput.h"

#include <QTimer>

#include <QCoro/QCoroTimer>

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

namespace WebRealInput {

namespace {
// An item counts as inside itself, and a null item is inside nothing.
bool inside(const QQuickItem *item, const QQuickItem *view)
{
    for (const QQuickItem *i = item; i; i = i->parentItem())
        if (i == view)
            return true;
    return false;
}
// The pause after each event, in which other work (the person's input too) may run.
QCoro::Task<void> pause()
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(40);
    // (The timer's own awaiter: one on its private timeout signal would bind the signal's
    // placeholder argument, which Qt passes as a null pointer, to a reference.)
    co_await timer;
}
} // namespace

std::optional<QPointF> viewPoint(const QPointF &pagePoint, const QQuickItem *view)
{
    if (!view)
        return std::nullopt;
    // A missing or zero zoom counts as 1. At zoom 1.5 the page's point (100, 40) becomes (150,
    // 60). The right and bottom edges are outside: in a view 800 wide, x = 800 gives none.
    const double zoom = view->property("zoomFactor").toDouble();
    const double scale = zoom > 0 ? zoom : 1.0;
    const QPointF point(pagePoint.x() * scale, pagePoint.y() * scale);
    if (point.x() < 0 || point.y() < 0 || point.x() >= view->width() || point.y() >= view->height())
        return std::nullopt;
    return point;
}

QCoro::Task<void> send(QList<QEvent::Type> types, QPointF point, QQuickItem *view)
{
    QPointer<QQuickItem> target(view);
    for (const QEvent::Type type : types) {
        // The pause lets other work run, which may delete the view or take it out of its window;
        // the rest of the sequence is then left out.
        if (!target || !target->window())
            co_return;
        QQuickWindow *window = target->window();
        // Worked out again for each event, as the view or its window may have moved during the
        // pause.
        const QPointF scene = target->mapToScene(point);
        const QPointF global = window->mapToGlobal(scene);
        const bool press = type == QEvent::MouseButtonPress;
        const bool release = type == QEvent::MouseButtonRelease;
        // Qt's two button fields differ: one names the button that caused the event, the other
        // those still held after it. A release therefore names the left button but holds none.
        const Qt::MouseButton button = press || release ? Qt::LeftButton : Qt::NoButton;
        const Qt::MouseButtons buttons = press ? Qt::LeftButton : Qt::NoButton;
        QMouseEvent event(type, scene, scene, global, button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &event);
        co_await pause();
    }
}

QCoro::Task<void> click(QPointF point, QQuickItem *view)
{
    QPointer<QQuickItem> target(view);
    // Noted before the press, which may move the focus, and held by a QPointer since the item may
    // be gone after the pauses.
    QPointer<QQuickItem> keys = view && view->window() ? view->window()->activeFocusItem() : nullptr;
    QList<QEvent::Type> types;
    types << QEvent::MouseMove << QEvent::MouseButtonPress << QEvent::MouseButtonRelease;
    co_await send(types, point, view);
    if (target && keys && !inside(keys, target))
        keys->forceActiveFocus(Qt::OtherFocusReason);
}

void pressKey(const QString &text, int key, QQuickItem *view, Qt::KeyboardModifiers modifiers)
{
    if (!view || !view->window())
        return;
    QQuickWindow *window = view->window();
    // The keys go to the page: to the part of it that has the focus, else to the view itself.
    if (!inside(window->activeFocusItem(), view))
        view->forceActiveFocus(Qt::OtherFocusReason);
    QKeyEvent down(QEvent::KeyPress, key, modifiers, text);
    QCoreApplication::sendEvent(window, &down);
    QKeyEvent up(QEvent::KeyRelease, key, modifiers, text);
    QCoreApplication::sendEvent(window, &up);
}

void insertText(const QString &text, QQuickItem *view)
{
    if (!view || !view->window())
        return;
    QQuickWindow *window = view->window();
    if (!inside(window->activeFocusItem(), view))
        view->forceActiveFocus(Qt::OtherFocusReason);
    // Asked for after the focus was moved, so the text goes to whichever item ended up with it.
    QQuickItem *target = window->activeFocusItem();
    if (!target)
        return;
    QInputMethodEvent event;
    event.setCommitString(text);
    QCoreApplication::sendEvent(target, &event);
}

} // namespace WebRealInput
