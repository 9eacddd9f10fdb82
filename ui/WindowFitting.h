#pragma once

// An invisible item that keeps its window inside the usable area of the window's screen: placed
// anywhere in a window's content, it shrinks and moves the window whenever the window becomes
// active, comes back from being minimised, moves to another screen or the screens change, and
// once right after it is placed.

#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class QWindow;

class WindowFitting : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit WindowFitting(QQuickItem *parent = nullptr);
    ~WindowFitting() override;

    // Fits the window now; true when its frame was changed.
    static bool fit(QWindow *window);

private:
    void watch(QQuickWindow *window);
    void unwatch();

    QList<QMetaObject::Connection> m_connections;
};
