#pragma once

// The app's incubation controller: objects the engine makes in the background (a Loader's or a
// list's asynchronous views) are made in short slices, each a turn of the event loop of its own,
// so that input, timers and the windows' frames come between them and no slice holds up a window
// for longer than a small part of a frame.

#include <QObject>
#include <QQmlIncubationController>
#include <QTimer>

class FrameIncubationController : public QObject, public QQmlIncubationController {
    Q_OBJECT

public:
    // The time one slice makes objects for. An object's own step (its creation, a binding, its
    // completion) is never cut, so a slice can last longer by one step.
    static constexpr int sliceMicroseconds = 3000;

    explicit FrameIncubationController(QObject *parent = nullptr);

    // Makes objects for one slice now; true when some are left for later slices.
    bool incubateSlice();

protected:
    void incubatingObjectCountChanged(int count) override;

private:
    QTimer m_next;
};
