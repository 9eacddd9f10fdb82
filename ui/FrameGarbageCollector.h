#pragma once

// Asks the script engine for a garbage collection at a calm moment: right after a window's frame,
// while the app's windows keep drawing (so while views are made and changed, which is when the
// engine's heap fills). The engine would otherwise collect on its own whenever an allocation
// finds its heap full, in the middle of whatever was running (making a view, applying a streamed
// change, drawing), and that work and the pass together would hold up the window for longer than
// a frame. A pass asked for in time leaves the engine room enough not to start one of its own.

#include <QObject>
#include <QPointer>
#include <QSet>

class QJSEngine;
class QQuickWindow;

class FrameGarbageCollector : public QObject {
    Q_OBJECT

public:
    // A pass comes after this many frames drawn since the last one (by all windows together): a
    // second's worth while the windows keep drawing, none while they are still.
    static constexpr int framesBetween = 60;

    // Watches the frames of every window the app shows.
    explicit FrameGarbageCollector(QJSEngine &engine, QObject *parent = nullptr);

    // The passes asked for so far.
    int collections() const { return m_collections; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watch(QQuickWindow *window);
    void frameSwapped();

    QPointer<QJSEngine> m_engine;
    QSet<QQuickWindow *> m_windows;
    int m_frames = 0;
    bool m_due = false;
    int m_collections = 0;
};
