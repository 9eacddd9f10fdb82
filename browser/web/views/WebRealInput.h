#pragma once

// Real mouse and key input into a web tab's view, made as the window system hands a person's
// input to it: the page sees trusted events. Which element to hit, and when, is the caller's.
// Main thread; nothing reports failure (an event that cannot be delivered is left out).

#include <QList>
#include <QPointF>
#include <QString>
#include <QEvent>

#include <QCoro/QCoroTask>

#include <optional>

class QQuickItem;

namespace WebRealInput {

// A point of the page (CSS pixels of its viewport) in the view's coordinates; none outside it.
std::optional<QPointF> viewPoint(const QPointF &pagePoint, const QQuickItem *view);
// One mouse event per type (QEvent::MouseMove, MouseButtonPress, MouseButtonRelease; the left
// button), 40 ms apart. A view in no window gets nothing.
QCoro::Task<void> send(QList<QEvent::Type> types, QPointF point, QQuickItem *view);
// Moved, pressed and released at the point; the keyboard focus goes back to where it was when
// that was outside the view.
QCoro::Task<void> click(QPointF point, QQuickItem *view);
// One key down and one key up with `text` and the key `key` (Qt::Key), with `modifiers` held.
void pressKey(const QString &text, int key, QQuickItem *view, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// Text committed into the page's focused field as an input method commits it.
void insertText(const QString &text, QQuickItem *view);

} // namespace WebRealInput
